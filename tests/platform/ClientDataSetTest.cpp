/*
 * Tests the client data set as an editable, in-memory table: packets are loaded into it, a cursor
 * walks the rows, and edits go through a buffer to the rows and a change log. The log is what
 * Delta sends, MergeChangeLog accepts and CancelUpdates undoes, so many tests compare ChangeCount
 * and the row codes after each step. Other tests follow the events and the notices sent through a
 * data source to its links, and the last ones cover appended packets and row views. A refused
 * operation is expected to leave rows, cursor and state as they were.
 */
#include "platform/TClientDataSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/TDataSource.h"

using namespace vcl;

namespace {

// The composition items, trimmed to what the cases need.
TDataPacket items_packet() {
  // Built anew on each call, so a test may alter its packet or load the same rows again. Values
  // follow the order of Fields; the accented name is there for the searches that ignore case.
  TDataPacket p;
  p.Fields = {{"CDITFORPRECO", TFieldType::String, 3},
              {"NMITFORPRECO", TFieldType::String, 50},
              {"VRPEFORMPREC", TFieldType::Float, 0}};
  p.Rows = {{"001", "Frete", 1.5}, {"002", "Imposto", 12.0}, {"003", "Ação", 3.25}};
  return p;
}

// Each test starts on the first of three rows, in browse state and with an empty log.
struct Items : ::testing::Test {
  TClientDataSet cds;
  void SetUp() override {
    // Error messages carry this name as a prefix.
    cds.SetName("cdsItens");
    cds.SetData(PacketToVariant(items_packet()));
  }
  std::string code() { return cds.FieldByName("CDITFORPRECO").AsString(); }
  std::vector<std::string> codes() {
    std::vector<std::string> out;
    // ValueAt reads by row number, so listing the codes neither moves the cursor nor runs scroll
    // handlers.
    for (int r = 0; r < cds.RecordCount(); ++r) out.push_back(cds.ValueAt(r, 0).AsString());
    return out;
  }
};

// Records what links and the data source hear.
struct Recorder : TDataLink {
  // Holds the notices in the order they came, so a test can check their sequence and not only that
  // they arrived.
  std::vector<std::string> heard;
  void DataSetChanged() override { heard.push_back("changed"); }
  void RecordChanged(TField* f) override { heard.push_back("record " + (f ? f->FieldName() : "")); }
  void DataSetScrolled() override { heard.push_back("scrolled"); }
  void StateChanged() override { heard.push_back("state"); }
  void FocusControlRequested(TField& f) override { heard.push_back("focus " + f.FieldName()); }
};

}  // namespace

TEST_F(Items, LoadsAndWalks) {
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(cds.RecordCount(), 3);
  EXPECT_EQ(cds.RecNo(), 1);
  EXPECT_TRUE(cds.Bof());
  EXPECT_FALSE(cds.Eof());
  std::vector<std::string> seen;
  for (cds.First(); !cds.Eof(); cds.Next()) seen.push_back(code());
  EXPECT_EQ(seen, (std::vector<std::string>{"001", "002", "003"}));
  // Eof comes from trying to go past the last row, not from reaching it: the loop ends with the
  // cursor still on row 3, and Prior clears the flag.
  EXPECT_EQ(cds.RecNo(), 3);
  cds.Prior();
  EXPECT_FALSE(cds.Eof());
  EXPECT_EQ(cds.RecNo(), 2);
  // MoveBy returns the rows really moved, with their sign: from row 2 only 1 of the 5 is possible,
  // and from row 3 going back 5 gives -2.
  EXPECT_EQ(cds.MoveBy(5), 1);
  EXPECT_TRUE(cds.Eof());
  EXPECT_EQ(cds.MoveBy(-5), -2);
  EXPECT_TRUE(cds.Bof());
  cds.SetRecNo(2);
  EXPECT_EQ(code(), "002");
}

TEST_F(Items, FailedBeforePostKeepsTheInsertAndItsValues) {
  cds.BeforePost = [](TDataSet&) { throw EDatabaseError("Código deve ser informado."); };
  cds.Append();
  cds.FieldByName("CDITFORPRECO").SetAsString("004");
  cds.FieldByName("VRPEFORMPREC").SetAsFloat(2.0);
  EXPECT_THROW(cds.Post(), EDatabaseError);
  EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
  EXPECT_EQ(code(), "004");
  EXPECT_EQ(cds.FieldByName("VRPEFORMPREC").AsFloat(), 2.0);
  EXPECT_EQ(cds.ChangeCount(), 0);
  // Nor may a move get past the refused post.
  EXPECT_THROW(cds.First(), EDatabaseError);
  EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
  EXPECT_EQ(cds.RecNo(), 4);

  cds.BeforePost = nullptr;
  // The values typed before the refusal are still in the buffer, so a second Post is enough and
  // logs one change.
  cds.Post();
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(cds.ChangeCount(), 1);
}

TEST_F(Items, BeforeHandlersThatRaiseChangeNothing) {
  // The handler under test is a pointer to member, so one loop can set and clear a different event
  // in each case. The actions capture nothing, which lets them convert to plain function pointers.
  struct Case {
    const char* name;
    TDataSetNotifyEvent TDataSet::*event;
    void (*act)(TClientDataSet&);
  };
  const Case cases[] = {
      {"insert", &TDataSet::BeforeInsert, [](TClientDataSet& d) { d.Insert(); }},
      {"edit", &TDataSet::BeforeEdit, [](TClientDataSet& d) { d.Edit(); }},
      {"delete", &TDataSet::BeforeDelete, [](TClientDataSet& d) { d.Delete(); }},
      {"scroll", &TDataSet::BeforeScroll, [](TClientDataSet& d) { d.Next(); }},
      {"close", &TDataSet::BeforeClose, [](TClientDataSet& d) { d.Close(); }},
      {"load", &TDataSet::BeforeOpen,
       [](TClientDataSet& d) { d.SetData(PacketToVariant(TDataPacket{})); }},
  };
  for (const Case& c : cases) {
    cds.SetData(PacketToVariant(items_packet()));
    // Row 2 shows both kinds of damage: a cursor sent back to the first row and one moved on to
    // the next.
    cds.Next();
    cds.*(c.event) = [](TDataSet&) { throw EAbort(); };
    EXPECT_THROW(c.act(cds), EAbort) << c.name;
    // Cleared at once, or the handler would also refuse what the next round does to set itself up.
    cds.*(c.event) = nullptr;
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse) << c.name;
    EXPECT_EQ(cds.RecNo(), 2) << c.name;
    EXPECT_EQ(codes(), (std::vector<std::string>{"001", "002", "003"})) << c.name;
    EXPECT_EQ(cds.ChangeCount(), 0) << c.name;
  }
  // An edit refused at BeforeCancel stays an edit with its value.
  cds.Edit();
  cds.FieldByName("NMITFORPRECO").SetAsString("Outro");
  cds.BeforeCancel = [](TDataSet&) { throw EAbort(); };
  EXPECT_THROW(cds.Cancel(), EAbort);
  EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
  EXPECT_EQ(cds.FieldByName("NMITFORPRECO").AsString(), "Outro");
}

TEST_F(Items, EventOrderOfInsertPostAndScroll) {
  std::vector<std::string> order;
  // The text pointer is captured by value because the parameter is gone when the handler runs;
  // only the list is shared by reference.
  const auto log = [&](const char* what) { return [&order, what](TDataSet&) { order.push_back(what); }; };
  cds.BeforeInsert = log("BeforeInsert");
  cds.OnNewRecord = log("OnNewRecord");
  cds.AfterInsert = log("AfterInsert");
  cds.BeforeScroll = log("BeforeScroll");
  cds.AfterScroll = log("AfterScroll");
  cds.BeforePost = log("BeforePost");
  cds.AfterPost = log("AfterPost");
  cds.Insert();
  cds.FieldByName("CDITFORPRECO").SetAsString("009");
  cds.Post();
  // Inserting moves the cursor to a new row, so the scroll pair is woven into the insert events.
  // Post stays on its row and brings no scroll.
  EXPECT_EQ(order, (std::vector<std::string>{"BeforeInsert", "BeforeScroll", "OnNewRecord",
                                             "AfterInsert", "AfterScroll", "BeforePost",
                                             "AfterPost"}));
  order.clear();
  // A load gives AfterScroll without BeforeScroll, as no row is left behind. With a pair for each
  // of the three moves after it, that makes seven entries.
  cds.SetData(PacketToVariant(items_packet()));
  cds.Next();
  cds.Prior();
  cds.Last();
  cds.Next();  // Last already set Eof: nothing happens
  EXPECT_EQ(order, (std::vector<std::string>{"AfterScroll", "BeforeScroll", "AfterScroll",
                                             "BeforeScroll", "AfterScroll", "BeforeScroll",
                                             "AfterScroll"}));
}

TEST_F(Items, InsertAppendAndCancel) {
  cds.Next();
  // Insert opens the new row in front of the current one, which is why RecNo stays 2 while the
  // count grows to 4.
  cds.Insert();
  EXPECT_EQ(cds.RecNo(), 2);
  EXPECT_EQ(cds.RecordCount(), 4);
  EXPECT_TRUE(cds.FieldByName("CDITFORPRECO").IsNull());
  cds.Cancel();
  EXPECT_EQ(codes(), (std::vector<std::string>{"001", "002", "003"}));
  EXPECT_EQ(code(), "002");

  cds.Append();
  EXPECT_EQ(cds.RecNo(), 4);
  cds.FieldByName("CDITFORPRECO").SetAsString("004");
  cds.Cancel();
  // Cancel goes back to the row that was current before Append, not to the last row of the list.
  EXPECT_EQ(code(), "002");
  EXPECT_EQ(cds.ChangeCount(), 0);

  // Once posted, the row keeps the place where it was opened: ahead of "002".
  cds.Insert();
  cds.FieldByName("CDITFORPRECO").SetAsString("010");
  cds.Post();
  EXPECT_EQ(codes(), (std::vector<std::string>{"001", "010", "002", "003"}));
}

TEST(ClientDataSet, EditOnEmptyInserts) {
  TClientDataSet cds;
  cds.AddField("CDFILIAL", TFieldType::String, 4);
  cds.CreateDataSet();
  EXPECT_TRUE(cds.IsEmpty());
  // Record numbers count from 1; 0 means there is no current record.
  EXPECT_EQ(cds.RecNo(), 0);
  // With no row to edit, Edit starts an insert instead of failing.
  cds.Edit();
  EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
  cds.FieldByName("CDFILIAL").SetAsString("0001");
  cds.Post();
  EXPECT_EQ(cds.RecordCount(), 1);
  EXPECT_EQ(cds.RecNo(), 1);
}

TEST_F(Items, MovingPostsAModifiedRecordAndDropsAnUntouchedInsert) {
  cds.Edit();
  cds.FieldByName("NMITFORPRECO").SetAsString("Frete CIF");
  // Leaving the row posts the edit, so one change is logged without a call to Post.
  cds.Next();
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(cds.ValueAt(0, 1).AsString(), "Frete CIF");
  EXPECT_EQ(cds.ChangeCount(), 1);

  cds.Append();  // a grid's Down on the last row, then Up again
  cds.Prior();
  EXPECT_EQ(cds.RecordCount(), 3);
  EXPECT_EQ(cds.ChangeCount(), 1);

  // Defaults from OnNewRecord do not make the row worth keeping either.
  cds.OnNewRecord = [](TDataSet& d) { d.FieldByName("VRPEFORMPREC").SetAsFloat(0); };
  cds.Append();
  EXPECT_EQ(cds.FieldByName("VRPEFORMPREC").AsFloat(), 0.0);
  // The row is judged by what was set after OnNewRecord, so the default 0 is dropped along with it
  // and the count is 3 again.
  cds.First();
  EXPECT_EQ(cds.RecordCount(), 3);
}

TEST_F(Items, ChangeLogFollowsEachRow) {
  // Edit twice: one change, first original kept.
  cds.Edit();
  cds.FieldByName("CDITFORPRECO").SetAsString("101");
  cds.Post();
  cds.Edit();
  cds.FieldByName("CDITFORPRECO").SetAsString("201");
  cds.Post();
  EXPECT_EQ(cds.ChangeCount(), 1);
  EXPECT_EQ(cds.FieldByName("CDITFORPRECO").OldValue().AsString(), "001");

  // Insert then edit it: still one insert; OldValue of an inserted row is Null.
  cds.Append();
  cds.FieldByName("CDITFORPRECO").SetAsString("004");
  cds.Post();
  cds.Edit();
  cds.FieldByName("NMITFORPRECO").SetAsString("Seguro");
  cds.Post();
  // The later edit is folded into the pending insert: the row has no loaded original to go back
  // to, and the log holds one modification and one insert.
  EXPECT_TRUE(cds.FieldByName("CDITFORPRECO").OldValue().IsNull());
  EXPECT_EQ(cds.ChangeCount(), 2);

  // Another insert deleted again leaves no trace.
  cds.Append();
  cds.FieldByName("CDITFORPRECO").SetAsString("005");
  cds.Post();
  EXPECT_EQ(cds.ChangeCount(), 3);
  // The row was never in the loaded data, so deleting it removes its log entry instead of adding a
  // delete.
  cds.Delete();
  EXPECT_EQ(cds.ChangeCount(), 2);

  // A delete of a loaded row; an edit that changes nothing is no change.
  cds.SetRecNo(2);
  cds.Delete();
  // The delete left the cursor on "003", whose name already is this one. Setting the same value
  // logs nothing, so the count of 3 is the modification, the insert and the delete.
  cds.Edit();
  cds.FieldByName("NMITFORPRECO").SetAsString("Ação");
  cds.Post();
  EXPECT_EQ(cds.ChangeCount(), 3);

  const TDataPacket delta = PacketFromVariant(cds.Delta());
  // A delta has changes and no rows, and each change holds the values that its kind needs: the
  // originals to find a row, the current ones to write.
  ASSERT_TRUE(delta.IsDelta);
  EXPECT_TRUE(delta.Rows.empty());
  ASSERT_EQ(delta.Changes.size(), 3u);
  EXPECT_EQ(delta.Changes[0].Kind, TUpdateKind::Modified);
  EXPECT_EQ(delta.Changes[0].Original[0].AsString(), "001");  // the key the server locates by
  EXPECT_EQ(delta.Changes[0].Current[0].AsString(), "201");
  EXPECT_EQ(delta.Changes[1].Kind, TUpdateKind::Inserted);
  EXPECT_EQ(delta.Changes[1].Current[1].AsString(), "Seguro");
  EXPECT_EQ(delta.Changes[2].Kind, TUpdateKind::Deleted);
  EXPECT_EQ(delta.Changes[2].Original[0].AsString(), "002");

  // Data carries the log too, so a server sees the deleted rows.
  const TDataPacket data = PacketFromVariant(cds.Data());
  // The three rows are those still present, "201", "003" and "004"; the deleted "002" is found in
  // the changes alone.
  EXPECT_EQ(data.Rows.size(), 3u);
  EXPECT_EQ(data.Changes.size(), 3u);

  // Accepts the current values as the new originals, so OldValue of the first row turns from "001"
  // into "201" and the delta is empty.
  cds.MergeChangeLog();
  EXPECT_EQ(cds.ChangeCount(), 0);
  EXPECT_EQ(codes(), (std::vector<std::string>{"201", "003", "004"}));
  cds.First();
  EXPECT_EQ(cds.FieldByName("CDITFORPRECO").OldValue().AsString(), "201");
  EXPECT_TRUE(PacketFromVariant(cds.Delta()).Changes.empty());
  EXPECT_FALSE(PacketFromVariant(cds.Data()).IsDelta);
}

TEST_F(Items, CancelUpdatesRestoresRowsOrderAndValues) {
  // Mixes two deletes, an edit and an insert so that places shift in between: "000" goes in ahead
  // of "001" while "002" is already gone. Undoing has to put the rows back in their loaded order,
  // not just bring them back.
  cds.SetRecNo(2);
  cds.Delete();
  cds.First();
  cds.Edit();
  cds.FieldByName("VRPEFORMPREC").SetAsFloat(99);
  cds.Post();
  cds.Insert();
  cds.FieldByName("CDITFORPRECO").SetAsString("000");
  cds.Post();
  cds.Last();
  cds.Delete();
  ASSERT_EQ(codes(), (std::vector<std::string>{"000", "001"}));
  cds.CancelUpdates();
  EXPECT_EQ(codes(), (std::vector<std::string>{"001", "002", "003"}));
  EXPECT_EQ(cds.ValueAt(0, 2).AsDouble(), 1.5);
  EXPECT_EQ(cds.ChangeCount(), 0);
}

// The screens' save: post, send the delta, merge only when the server took it.
TEST_F(Items, AFailedSaveKeepsTheChangeUntilCancelUpdates) {
  const auto save = [&](bool server_ok) {
    const Variant delta = cds.Delta();
    // Thrown ahead of the merge, so the change stays in the log and can be sent again or undone.
    // Merging first would lose it on a failure.
    if (!server_ok) throw EServerError("Falha ao gravar.");
    cds.MergeChangeLog();
    return delta;
  };
  cds.Edit();
  cds.FieldByName("VRPEFORMPREC").SetAsFloat(7);
  cds.Post();
  EXPECT_THROW(save(false), EServerError);
  EXPECT_EQ(cds.ChangeCount(), 1);
  EXPECT_EQ(PacketFromVariant(cds.Delta()).Changes.size(), 1u);
  cds.CancelUpdates();
  EXPECT_EQ(cds.ChangeCount(), 0);
  EXPECT_EQ(cds.FieldByName("VRPEFORMPREC").AsFloat(), 1.5);
}

TEST(ClientDataSet, LogChangesOffWritesStraightToTheBase) {
  TClientDataSet cds;
  cds.SetData(PacketToVariant(items_packet()));
  // From here on changes go into the base rows and leave no trace: "015" is inserted before "002",
  // and "003" is deleted for good.
  cds.SetLogChanges(false);
  cds.Next();
  cds.Insert();
  cds.FieldByName("CDITFORPRECO").SetAsString("015");
  cds.Post();
  cds.Last();
  cds.Delete();
  EXPECT_EQ(cds.ChangeCount(), 0);
  cds.SetLogChanges(true);
  cds.First();
  cds.Delete();
  // Undoes just the delete made after logging was on again. "001" returns, while "015" stays and
  // "003" does not come back.
  cds.CancelUpdates();
  std::vector<std::string> codes;
  for (int r = 0; r < cds.RecordCount(); ++r) codes.push_back(cds.ValueAt(r, 0).AsString());
  EXPECT_EQ(codes, (std::vector<std::string>{"001", "015", "002"}));
}

TEST(ClientDataSet, PersistentFieldsRefuseAPacketLackingOne) {
  TClientDataSet cds;
  cds.SetName("cdsErro");
  // Fields declared beforehand fix what a packet must bring and the type its values take.
  cds.AddField("NMPRODUTO", TFieldType::String, 50);
  cds.AddField("VRPRECO", TFieldType::Float);
  TDataPacket good;
  good.Fields = {{"vrpreco", TFieldType::Integer, 0},  // other order, other case, integer
                 {"NMPRODUTO", TFieldType::String, 50},
                 {"DSMOTIVO", TFieldType::String, 80}};
  good.Rows = {{10, "Café", "sem custo"}};
  cds.SetData(PacketToVariant(good));
  // The undeclared column does not become a field. Declared ones are found by name whatever the
  // case or order, and the integer 10 is converted to the declared float.
  EXPECT_EQ(cds.FieldCount(), 2);
  EXPECT_EQ(cds.FieldByName("NMPRODUTO").AsString(), "Café");
  EXPECT_EQ(cds.FieldByName("VRPRECO").Value().Type(), VarType::Double);
  EXPECT_EQ(cds.FieldByName("VRPRECO").AsFloat(), 10.0);
  // The column nobody declared goes back with Data.
  EXPECT_EQ(PacketFromVariant(cds.Data()).FieldIndex("DSMOTIVO"), 2);

  TDataPacket lacking;
  lacking.Fields = {{"NMPRODUTO", TFieldType::String, 50}};
  lacking.Rows = {{"Chá"}};
  try {
    cds.SetData(PacketToVariant(lacking));
    FAIL() << "loaded a packet without VRPRECO";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "cdsErro: Campo 'VRPRECO' não encontrado.");
  }
  // The packet is checked before anything is replaced, so the earlier row is still there after the
  // refusal.
  EXPECT_EQ(cds.RecordCount(), 1);
  EXPECT_EQ(cds.FieldByName("NMPRODUTO").AsString(), "Café");

  TDataPacket wrong_type = good;
  // Field type and value are changed together, so the packet agrees with itself and is refused
  // only for clashing with the declared float.
  wrong_type.Fields[0].DataType = TFieldType::String;
  wrong_type.Rows = {{"dez", "Chá", ""}};
  EXPECT_THROW(cds.SetData(PacketToVariant(wrong_type)), EDatabaseError);
  EXPECT_THROW(cds.SetData(Variant(Null)), EDatabaseError);
  EXPECT_EQ(cds.FieldByName("NMPRODUTO").AsString(), "Café");
}

TEST(ClientDataSet, FieldsFromThePacketStayValidAcrossLoads) {
  TClientDataSet cds;
  cds.SetData(PacketToVariant(items_packet()));
  // The reference is kept across the second load: controls and handlers may hold a field, so a
  // load has to reuse the object for a name and just update its place, here from 1 to 0.
  TField& name = cds.FieldByName("NMITFORPRECO");
  TDataPacket other;
  other.Fields = {{"NMITFORPRECO", TFieldType::String, 50}};
  other.Rows = {{"Outro"}};
  cds.SetData(PacketToVariant(other));
  EXPECT_EQ(&cds.FieldByName("nmitforpreco"), &name);
  EXPECT_EQ(name.Index(), 0);
  EXPECT_EQ(name.AsString(), "Outro");
  // Fields that came from a packet go away when a later packet lacks them, unlike declared ones,
  // for which such a packet is refused.
  EXPECT_EQ(cds.FindField("CDITFORPRECO"), nullptr);
  try {
    cds.SetName("cdsItens");
    cds.FieldByName("CDITFORPRECO");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "cdsItens: Campo 'CDITFORPRECO' não encontrado.");
  }
}

TEST_F(Items, LocateByOneOrMoreFields) {
  struct Case {
    const char* fields;
    Variant values;
    // As the cases show, the first option ignores case, accented letters included, and the second
    // accepts the beginning of a value.
    TLocateOptions options;
    int rec_no;  // 0: not found
  };
  const Case cases[] = {
      {"CDITFORPRECO", "003", {}, 3},
      {"cditforpreco", VarArrayOf({"002"}), {}, 2},
      {"NMITFORPRECO", "AÇÃO", {}, 0},
      {"NMITFORPRECO", "AÇÃO", {true, false}, 3},
      {"NMITFORPRECO", "aç", {true, true}, 3},
      {"NMITFORPRECO", "Imp", {false, true}, 2},
      {"NMITFORPRECO", "imp", {false, true}, 0},
      {"CDITFORPRECO;VRPEFORMPREC", VarArrayOf({"002", 12}), {}, 2},
      {"CDITFORPRECO;VRPEFORMPREC", VarArrayOf({"002", 13}), {}, 0},
      {"VRPEFORMPREC", 3.25, {}, 3},
  };
  for (const Case& c : cases) {
    cds.First();
    // Counted from after First, so the move back to the start is left out; the handler refers to
    // this local and is removed before it goes out of scope.
    int scrolls = 0;
    cds.AfterScroll = [&](TDataSet&) { ++scrolls; };
    const bool found = cds.Locate(c.fields, c.values, c.options);
    cds.AfterScroll = nullptr;
    EXPECT_EQ(found, c.rec_no != 0) << c.fields << " " << VarToStr(c.values);
    // A failed search leaves the cursor on row 1 and runs no scroll event.
    EXPECT_EQ(cds.RecNo(), c.rec_no != 0 ? c.rec_no : 1) << c.fields;
    EXPECT_EQ(scrolls, found ? 1 : 0) << c.fields;
  }
  // An unknown field, and two fields with a single value, are errors of the call and raise instead
  // of giving false.
  EXPECT_THROW(cds.Locate("NADA", "x"), EDatabaseError);
  EXPECT_THROW(cds.Locate("CDITFORPRECO;NMITFORPRECO", "x"), EDatabaseError);
}

TEST_F(Items, BookmarksNameRecordsNotPositions) {
  cds.SetRecNo(3);
  const TBookmark mark = cds.GetBookmark();
  cds.First();
  cds.Insert();
  // With this row in front, "003" is the fourth record; deleting "002" makes it the third. The
  // mark has to find it by identity through both shifts.
  cds.FieldByName("CDITFORPRECO").SetAsString("000");
  cds.Post();
  cds.SetRecNo(3);
  cds.Delete();  // "002"
  ASSERT_TRUE(cds.BookmarkValid(mark));
  cds.GotoBookmark(mark);
  EXPECT_EQ(code(), "003");
  cds.Delete();
  // Once its record is deleted the mark is invalid, and going to it raises instead of landing on a
  // neighbour.
  EXPECT_FALSE(cds.BookmarkValid(mark));
  EXPECT_THROW(cds.GotoBookmark(mark), EDatabaseError);
  EXPECT_FALSE(cds.BookmarkValid(std::nullopt));
}

TEST_F(Items, DeleteEmptyAndCounts) {
  cds.Last();
  // There is no next row to take the place, so the cursor falls back to "002" and Eof is set.
  cds.Delete();
  EXPECT_TRUE(cds.Eof());
  EXPECT_EQ(code(), "002");
  cds.EmptyDataSet();
  EXPECT_TRUE(cds.IsEmpty());
  EXPECT_EQ(cds.RecordCount(), 0);
  EXPECT_EQ(cds.RecNo(), 0);
  EXPECT_TRUE(cds.Bof() && cds.Eof());
  // The delete above had been logged; emptying clears the log together with the rows.
  EXPECT_EQ(cds.ChangeCount(), 0);
  // Reading a field without a current record gives Null, or "" as text, also after Close. Deleting
  // or moving does raise.
  EXPECT_TRUE(cds.FieldByName("CDITFORPRECO").IsNull());
  EXPECT_EQ(code(), "");
  EXPECT_THROW(cds.Delete(), EDatabaseError);
  cds.Close();
  EXPECT_EQ(cds.State(), TDataSetState::dsInactive);
  EXPECT_TRUE(cds.FieldByName("CDITFORPRECO").IsNull());
  EXPECT_THROW(cds.Next(), EDatabaseError);
}

TEST_F(Items, FieldValuesNeedEditModeAndFollowTheFieldType) {
  TField& code_field = cds.FieldByName("CDITFORPRECO");
  TField& value = cds.FieldByName("VRPEFORMPREC");
  try {
    code_field.SetAsString("009");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Data set não está em modo de edição ou inserção");
  }
  cds.Edit();
  code_field.SetAsString("12345");  // size 3: cut, as the VCL does
  EXPECT_EQ(code_field.AsString(), "123");
  // The limit is 50 and the first 60 characters are plain letters, so the cut falls before the
  // accented ones.
  cds.FieldByName("NMITFORPRECO").SetValue(std::string(60, 'a') + "ção");
  EXPECT_EQ(cds.FieldByName("NMITFORPRECO").AsString().size(), 50u);
  value.SetText("12,75");
  EXPECT_EQ(value.AsFloat(), 12.75);
  EXPECT_EQ(value.DisplayText(), "12,75");
  try {
    // Text typed by the user takes the comma as decimal separator. A refused text leaves the
    // previous value, 12.75.
    value.SetText("1.5");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'1.5' não é um valor numérico válido.");
  }
  EXPECT_EQ(value.AsFloat(), 12.75);
  // Empty text clears the field to Null. AsFloat then gives 0.0, so IsNull is what tells an empty
  // value from a real zero.
  value.SetText("");
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(value.DisplayText(), "");
  EXPECT_EQ(value.AsFloat(), 0.0);
  // In binary floating point the sum is slightly above 0.3; the display text must not show that.
  value.SetAsFloat(0.1 + 0.2);
  EXPECT_EQ(value.DisplayText(), "0,3");
  EXPECT_EQ(value.Alignment(), TAlignment::taRightJustify);
  EXPECT_EQ(code_field.Alignment(), TAlignment::taLeftJustify);
  EXPECT_EQ(code_field.DisplayLabel(), "CDITFORPRECO");
  // Refused even though the record is in edit mode: being editable and being writable are separate
  // conditions.
  code_field.SetReadOnly(true);
  EXPECT_THROW(code_field.SetAsString("1"), EDatabaseError);
  cds.Cancel();
  EXPECT_EQ(code_field.AsString(), "001");
}

TEST(ClientDataSet, DisplayTextUsesTheEditMask) {
  TClientDataSet cds;
  cds.AddField("CDARVPROD", TFieldType::String, 20);
  cds.CreateDataSet();
  cds.Append();
  cds.FieldByName("CDARVPROD").SetAsString("1020304");
  cds.Post();
  TField& f = cds.FieldByName("CDARVPROD");
  EXPECT_EQ(f.DisplayText(), "1020304");
  // The mask changes what is displayed, both through the field and by cell, while Text still gives
  // the bare digits as stored.
  f.SetEditMask("99.99.999;0; ");
  EXPECT_EQ(f.DisplayText(), "10.20.304");
  EXPECT_EQ(cds.DisplayTextAt(0, 0), "10.20.304");
  EXPECT_EQ(f.Text(), "1020304");
}

TEST_F(Items, LinksHearChangesAndDisableControlsHoldsThemBack) {
  TDataSource dts;
  Recorder link;
  std::vector<TDataSetState> states;
  dts.OnStateChange = [&](TDataSource& s) { states.push_back(s.State()); };
  dts.AddLink(&link);
  // Attaching a data set that is already open tells the link twice, first the state and then the
  // data.
  dts.SetDataSet(&cds);
  EXPECT_EQ(link.heard, (std::vector<std::string>{"state", "changed"}));
  link.heard.clear();

  // One notice for the move, one for entering edit, one for the value, one for the focus request,
  // then two for the post: the state goes back to browse and the record has changed.
  cds.Next();
  cds.Edit();
  cds.FieldByName("NMITFORPRECO").SetAsString("x");
  cds.FieldByName("NMITFORPRECO").FocusControl();
  cds.Post();
  EXPECT_EQ(link.heard, (std::vector<std::string>{"scrolled", "state", "record NMITFORPRECO",
                                                  "focus NMITFORPRECO", "state", "changed"}));
  link.heard.clear();

  cds.DisableControls();
  // The calls nest, so as many EnableControls are needed. The first one releases nothing, and the
  // second sends a single "changed" for the whole loop.
  cds.DisableControls();
  for (cds.First(); !cds.Eof(); cds.Next()) {
    cds.Edit();
    cds.FieldByName("VRPEFORMPREC").SetAsFloat(1);
    cds.Post();
  }
  cds.EnableControls();
  EXPECT_TRUE(link.heard.empty());
  EXPECT_TRUE(cds.ControlsDisabled());
  cds.EnableControls();
  EXPECT_FALSE(cds.ControlsDisabled());
  EXPECT_EQ(link.heard, (std::vector<std::string>{"changed"}));

  // The edits made under DisableControls are absent from the states below: they ended in browse,
  // where they began, so the source had no state change to report.
  cds.Close();
  cds.SetData(PacketToVariant(items_packet()));
  EXPECT_EQ(states, (std::vector<TDataSetState>{TDataSetState::dsBrowse, TDataSetState::dsEdit,
                                                TDataSetState::dsBrowse, TDataSetState::dsInactive,
                                                TDataSetState::dsBrowse}));
}

TEST_F(Items, NewDataInAnOpenDataSetIsHeardAsAStateChange) {
  TDataSource dts;
  Recorder link;
  int state_changes = 0;
  dts.OnStateChange = [&](TDataSource&) { ++state_changes; };
  dts.AddLink(&link);
  dts.SetDataSet(&cds);
  // Attaching was reported too; cleared so that only the loads count.
  state_changes = 0;
  link.heard.clear();

  // Browse before and after: what follows the state must still look at the new rows.
  TDataPacket empty = items_packet();
  empty.Rows.clear();
  cds.SetData(PacketToVariant(empty));
  EXPECT_EQ(state_changes, 1);
  EXPECT_EQ(link.heard, (std::vector<std::string>{"state", "changed"}));

  // Loaded while the controls are held back: told once they are enabled again.
  link.heard.clear();
  cds.DisableControls();
  cds.SetData(PacketToVariant(items_packet()));
  cds.EnableControls();
  EXPECT_EQ(state_changes, 2);
  EXPECT_EQ(link.heard, (std::vector<std::string>{"state", "changed"}));
  cds.DisableControls();
  cds.EnableControls();
  EXPECT_EQ(state_changes, 2) << "only a reload makes an unchanged state heard";
}

TEST(ClientDataSet, LinksSourcesAndDataSetsDieInAnyOrder) {
  // Held by pointers so that the test can choose the order in which they die.
  auto cds = std::make_unique<TClientDataSet>();
  cds->SetData(PacketToVariant(items_packet()));
  auto dts = std::make_unique<TDataSource>();
  dts->SetDataSet(cds.get());
  auto early = std::make_unique<Recorder>();
  Recorder late;
  dts->AddLink(early.get());
  dts->AddLink(&late);
  // The link is destroyed while attached. The move that follows must reach the remaining link
  // without touching this one.
  early.reset();
  cds->Next();
  EXPECT_EQ(late.heard.back(), "scrolled");
  // The source must forget the destroyed data set and report inactive; its links are told, so that
  // controls can go blank.
  cds.reset();
  EXPECT_EQ(dts->DataSet(), nullptr);
  EXPECT_EQ(dts->State(), TDataSetState::dsInactive);
  EXPECT_EQ(late.heard.back(), "changed");
  // The link outlives its source and must not keep pointing at it.
  dts.reset();
  EXPECT_EQ(late.LinkedSource(), nullptr);
}

// A handler that removes a link while the data set notifies must not break the walk.
TEST(ClientDataSet, LinkRemovedDuringANotification) {
  TClientDataSet cds;
  cds.SetData(PacketToVariant(items_packet()));
  TDataSource dts;
  dts.SetDataSet(&cds);
  Recorder second;
  struct Remover : Recorder {
    TDataSource* source = nullptr;
    Recorder* other = nullptr;
    // Takes the second link off in the middle of the walk that would reach it next.
    void DataSetScrolled() override { source->RemoveLink(other); }
  } first;
  first.source = &dts;
  first.other = &second;
  // Order matters: this link has to hear the scroll before the one it removes. Both join after the
  // data set is attached, and joining sends them nothing, so the second list can be expected
  // empty.
  dts.AddLink(&first);
  dts.AddLink(&second);
  cds.Next();
  EXPECT_TRUE(second.heard.empty());
}

TEST(ClientDataSet, DisplayTextOfEachType) {
  TClientDataSet cds;
  cds.AddField("D", TFieldType::Date);
  cds.AddField("I", TFieldType::Integer);
  cds.AddField("B", TFieldType::Boolean);
  cds.CreateDataSet();
  // The value is set with its own type and must be displayed in the suite's format.
  struct Case {
    int field;
    Variant value;
    const char* text;
  };
  const Case cases[] = {
      {0, Variant(TDateTime{45000}), "15/03/2023"},
      {0, Variant(TDateTime{45000.5}), "15/03/2023 12:00:00"},
      {0, Variant(TDateTime{1e300}), "1e+300"},  // beyond the calendar: shown, not raised
      {1, Variant(-42), "-42"},
      {2, Variant(true), "True"},
      {1, Variant(Null), ""},
  };
  // The values are set on a new row because a field can be written only in insert or edit mode.
  cds.Append();
  for (const Case& c : cases) {
    cds.Fields(c.field).SetValue(c.value);
    EXPECT_EQ(cds.Fields(c.field).DisplayText(), c.text);
  }
  // Typed dates are read day first: this is 1 February, 323 days after 45000, hence 45323.
  cds.Fields(0).SetText("01/02/2024");
  EXPECT_EQ(cds.Fields(0).AsDateTime().value, 45323.0);
  EXPECT_THROW(cds.Fields(0).SetText("32/01/2024"), EConvertError);
  cds.Fields(1).SetText("7");
  EXPECT_EQ(cds.Fields(1).AsInteger(), 7);
  EXPECT_THROW(cds.Fields(1).SetText("7,5"), EConvertError);
  // The typed word is accepted in Portuguese, although the display text of the same value is
  // "True".
  cds.Fields(2).SetText("Sim");
  EXPECT_TRUE(cds.Fields(2).AsBoolean());
}

TEST(ClientDataSet, DeclaredIntegerRefusesFloatsThatAreNoIntegers) {
  // One value has a fraction, the other is whole but far too large for an integer; neither may be
  // rounded or clipped.
  for (const double v : {1.5, 1e300}) {
    TClientDataSet cds;
    cds.AddField("NRSEQ", TFieldType::Integer);
    TDataPacket p;
    p.Fields = {{"NRSEQ", TFieldType::Float, 0}};
    p.Rows = {{4.0}, {v}};
    EXPECT_THROW(cds.SetData(PacketToVariant(p)), EDatabaseError) << v;
    // The first row, 4.0, could be converted, but nothing is loaded when a later one cannot.
    // Without the bad row the same packet loads, and 4.0 becomes an Integer.
    EXPECT_FALSE(cds.Active());
    p.Rows.pop_back();
    cds.SetData(PacketToVariant(p));
    EXPECT_EQ(cds.FieldByName("NRSEQ").Value().Type(), VarType::Integer);
  }
}

TEST_F(Items, ARaiseInOnNewRecordUndoesTheInsert) {
  cds.Next();
  cds.OnNewRecord = [](TDataSet& d) {
    // Sets a value before raising, so there is a half-filled row to remove. The cursor has to
    // return to "002" as well.
    d.FieldByName("CDITFORPRECO").SetAsString("999");
    throw EAbort();
  };
  EXPECT_THROW(cds.Insert(), EAbort);
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(codes(), (std::vector<std::string>{"001", "002", "003"}));
  EXPECT_EQ(code(), "002");
}

TEST(ClientDataSet, OpenNeedsDeclaredFieldsOrAPacket) {
  TClientDataSet bare;
  bare.SetName("cdsTotal");
  // With neither declared fields nor a packet there is no structure to open with.
  EXPECT_THROW(bare.Open(), EDatabaseError);
  EXPECT_THROW(bare.CreateDataSet(), EDatabaseError);
  TClientDataSet declared;
  declared.AddField("VRTOTAL", TFieldType::Float);
  declared.SetActive(true);
  EXPECT_TRUE(declared.Active());
  EXPECT_TRUE(declared.IsEmpty());
  // The structure is fixed once the data set is open.
  EXPECT_THROW(declared.AddField("OUTRO", TFieldType::String, 1), EDatabaseError);
}

TEST(ClientDataSet, SetDataPacketChecksAPacketBuiltInMemory) {
  TClientDataSet cds;
  TDataPacket p = items_packet();
  // Puts text in a Float column. The packet is given directly, not through a Variant, and its
  // values must be checked against their fields all the same.
  p.Rows[1][2] = Variant("doze");
  EXPECT_THROW(cds.SetDataPacket(p), EDatabaseError);
  EXPECT_FALSE(cds.Active());
  cds.SetDataPacket(items_packet());
  EXPECT_EQ(cds.RecordCount(), 3);
}

// Edits of different columns at different times: the base of each column is its own first value.
TEST_F(Items, OriginalsOfSeveralEditsOfOneRow) {
  TField& name = cds.FieldByName("NMITFORPRECO");
  TField& value = cds.FieldByName("VRPEFORMPREC");
  cds.Edit();
  name.SetAsString("Frete 2");
  cds.Post();
  cds.Edit();
  // The value changes for the first time here, in the second edit, so its original dates from
  // then, while the name's is the one from before the first edit.
  value.SetAsFloat(8);
  name.SetAsString("Frete 3");
  cds.Post();
  EXPECT_EQ(name.OldValue().AsString(), "Frete");
  EXPECT_EQ(value.OldValue().AsDouble(), 1.5);
  EXPECT_EQ(cds.FieldByName("CDITFORPRECO").OldValue().AsString(), "001");
  // Taken as a copy, because the packet it comes from is a temporary that ends with this
  // statement.
  const TPacketChange change = PacketFromVariant(cds.Delta()).Changes.at(0);
  EXPECT_EQ(change.Original, (PacketRow{"001", "Frete", 1.5}));
  EXPECT_EQ(change.Current, (PacketRow{"001", "Frete 3", 8.0}));

  // The pending modification turns into one delete that carries the loaded values, not "Frete 3"
  // and 8, since those were never saved.
  cds.Delete();
  const TPacketChange deleted = PacketFromVariant(cds.Delta()).Changes.at(0);
  EXPECT_EQ(deleted.Kind, TUpdateKind::Deleted);
  EXPECT_EQ(deleted.Original, (PacketRow{"001", "Frete", 1.5}));
  cds.CancelUpdates();
  EXPECT_EQ(cds.RecordCount(), 3);
  EXPECT_EQ(code(), "002");  // the cursor stays on the record it was on
  cds.First();
  EXPECT_EQ(name.AsString(), "Frete");
  EXPECT_EQ(value.AsFloat(), 1.5);
}

// The edit buffer keeps only the cells set since Edit: every other read is the row's own, on
// whichever row the edit is, and a value OnValidate refuses leaves the row's.
TEST_F(Items, AnEditReadsTheRowThroughCellsNotSet) {
  TField& name = cds.FieldByName("NMITFORPRECO");
  TField& value = cds.FieldByName("VRPEFORMPREC");
  cds.Edit();
  name.SetAsString("Frete 2");
  value.SetAsFloat(9);
  cds.Post();
  cds.Next();
  cds.Edit();
  // The values set in the previous row's edit must not show through on this row.
  EXPECT_EQ(name.AsString(), "Imposto");
  EXPECT_EQ(value.AsFloat(), 12.0);
  EXPECT_EQ(cds.ValueAt(1, 1).AsString(), "Imposto");
  // The handler reads the new value through the field, so the value is already in place when it is
  // judged; on a raise it has to be taken back, to 12.
  value.OnValidate = [](TField& f) {
    if (f.AsFloat() < 0) throw EDatabaseError("negativo");
  };
  EXPECT_THROW(value.SetAsFloat(-1), EDatabaseError);
  EXPECT_EQ(value.AsFloat(), 12.0);
  name.SetAsString("Imposto 2");
  cds.Post();
  EXPECT_EQ(value.AsFloat(), 12.0);
  EXPECT_EQ(cds.ValueAt(0, 2).AsDouble(), 9.0);
  // Changing the name alone still gives a full row in the change, with the untouched cells filled
  // from the stored row.
  const TPacketChange change = PacketFromVariant(cds.Delta()).Changes.at(1);
  EXPECT_EQ(change.Original, (PacketRow{"002", "Imposto", 12.0}));
  EXPECT_EQ(change.Current, (PacketRow{"002", "Imposto 2", 12.0}));
  cds.Next();
  cds.Edit();
  value.SetAsFloat(4);
  cds.Cancel();
  EXPECT_EQ(value.AsFloat(), 3.25);
  // The cancelled edit of the third row logs nothing; the two changes are those of the first and
  // second rows.
  EXPECT_EQ(cds.ChangeCount(), 2);
}

TEST_F(Items, DataSourceReportsDataChangesAndEditsOnDemand) {
  TDataSource dts;
  dts.SetDataSet(&cds);
  std::vector<std::string> changes;
  // A null field means the record as a whole and is noted as "-". Set after attaching, so the
  // first notice is not in the list.
  dts.OnDataChange = [&](TDataSource&, TField* f) { changes.push_back(f ? f->FieldName() : "-"); };
  dts.Edit();
  EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
  cds.FieldByName("VRPEFORMPREC").SetAsFloat(2);
  cds.Next();
  EXPECT_EQ(changes, (std::vector<std::string>{"VRPEFORMPREC", "-", "-"}));  // post, scroll
  // Without automatic editing the source's Edit does nothing, and the data set stays in browse.
  dts.SetAutoEdit(false);
  dts.Edit();
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  dts.SetDataSet(nullptr);
  EXPECT_EQ(dts.State(), TDataSetState::dsInactive);
  dts.Edit();  // nothing to edit: no effect
}

// A list that comes in parts: each part's rows after the others, as base rows of their own.
TEST_F(Items, AppendDataAddsAnotherPacketsRowsAfterTheLast) {
  cds.SetRecNo(2);
  TDataPacket more;
  // Another order of the same fields, an integer where a float is declared.
  more.Fields = {{"VRPEFORMPREC", TFieldType::Integer, 0}, {"CDITFORPRECO", TFieldType::String, 3},
                 {"NMITFORPRECO", TFieldType::String, 50}};
  more.Rows = {{4LL, "004", "Seguro"}, {5LL, "005", "Taxa"}};
  // Columns are matched by name and converted to the declared type, so the integer 4 becomes a
  // double at its own place.
  cds.AppendData(PacketToVariant(more));
  EXPECT_EQ(codes(), (std::vector<std::string>{"001", "002", "003", "004", "005"}));
  EXPECT_EQ(code(), "002") << "the current row stays";
  EXPECT_EQ(cds.ValueAt(3, 2).Type(), VarType::Double);
  EXPECT_EQ(cds.RowRefAt(4)[0].AsString(), "005");
  EXPECT_EQ(&cds.RowRefAt(4)[1], &cds.ValueRefAt(4, 1)) << "the cells themselves, not copies";
  // Appended rows count as loaded data, so they are not sent back as inserts.
  EXPECT_EQ(cds.ChangeCount(), 0);
  cds.Last();
  EXPECT_EQ(code(), "005");
  EXPECT_EQ(DecodePacket(cds.Data().AsBytes()).Rows.size(), 5u);

  TDataPacket lacking;
  lacking.Fields = {{"CDITFORPRECO", TFieldType::String, 3}};
  lacking.Rows = {{"006"}};
  EXPECT_THROW(cds.AppendData(PacketToVariant(lacking)), EDatabaseError);
  // Refused as a whole: no row of the lacking packet was added.
  EXPECT_EQ(cds.RecordCount(), 5);
  // Rows appended to an empty list: it opens on the first.
  cds.EmptyDataSet();
  cds.AppendData(PacketToVariant(items_packet()));
  EXPECT_EQ(cds.RecNo(), 1);
  EXPECT_EQ(code(), "001");
}

TEST_F(Items, ARowViewOrdersAndSelectsRows) {
  // A view is refused while changes are pending. With logging off, the edit near the end of this
  // test leaves none, and the view set after it is accepted.
  cds.SetLogChanges(false);
  TDataSource source;
  Recorder link;
  source.AddLink(&link);
  source.SetDataSet(&cds);
  cds.SetRecNo(3);
  // Taken without a view, to compare with what Data gives under one.
  const Variant before = cds.Data();

  // The numbers are stored places counted from 0, in the order to show: 2 and 0 give "003" then
  // "001", and "002" is set aside.
  cds.SetRowView({2, 0});
  EXPECT_TRUE(cds.HasRowView());
  EXPECT_EQ(codes(), (std::vector<std::string>{"003", "001"}));
  EXPECT_EQ(cds.RecordCount(), 2);
  EXPECT_EQ(cds.StoredRecordCount(), 3);
  EXPECT_EQ(code(), "003") << "the current row stays where the view shows it";
  EXPECT_EQ(cds.RecNo(), 1);
  EXPECT_FALSE(cds.Locate("CDITFORPRECO", "002")) << "a row aside is not found";
  EXPECT_EQ(cds.Data(), before) << "Data gives every row, in the stored order";
  EXPECT_EQ(link.heard.back(), "scrolled");
  EXPECT_NE(std::find(link.heard.begin(), link.heard.end(), "changed"), link.heard.end());
  // No change while a view is set.
  EXPECT_THROW(cds.Edit(), EDatabaseError);
  EXPECT_THROW(cds.Append(), EDatabaseError);
  EXPECT_THROW(cds.Delete(), EDatabaseError);
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);

  // Places are of the stored order, whatever the view before.
  cds.SetRowView({1});
  EXPECT_EQ(codes(), (std::vector<std::string>{"002"}));
  EXPECT_EQ(code(), "002") << "the view starts on its first row";
  cds.SetRowView({});
  EXPECT_TRUE(cds.IsEmpty());
  EXPECT_TRUE(cds.Eof());
  cds.SetRowView({2, 1, 0});
  EXPECT_EQ(codes(), (std::vector<std::string>{"003", "002", "001"}));
  // Valid places are 0 to 2, and a row may appear once only.
  EXPECT_THROW(cds.SetRowView({0, 3}), EDatabaseError);
  EXPECT_THROW(cds.SetRowView({1, 1}), EDatabaseError);
  EXPECT_EQ(codes(), (std::vector<std::string>{"003", "002", "001"})) << "a refused view changes nothing";
  EXPECT_THROW(cds.AppendData(PacketToVariant(items_packet())), EDatabaseError);

  // The second row of this view is "002". Clearing the view keeps the cursor on that record, which
  // is also at stored place 1.
  cds.SetRecNo(2);
  cds.ClearRowView();
  EXPECT_FALSE(cds.HasRowView());
  EXPECT_EQ(codes(), (std::vector<std::string>{"001", "002", "003"}));
  EXPECT_EQ(code(), "002");
  cds.Edit();
  cds.FieldByName("NMITFORPRECO").SetAsString("Imposto Novo");
  cds.Post();
  // A load drops the view.
  cds.SetRowView({0});
  cds.SetData(PacketToVariant(items_packet()));
  EXPECT_FALSE(cds.HasRowView());
  EXPECT_EQ(cds.RecordCount(), 3);
}

TEST_F(Items, ARowViewWaitsForPendingChanges) {
  cds.Edit();
  cds.FieldByName("NMITFORPRECO").SetAsString("Outro");
  // The set values are in the edit buffer and not in the row, so a reference to the row's cells
  // would miss them.
  EXPECT_THROW(cds.RowRefAt(0), EDatabaseError) << "the row being edited has its buffer";
  EXPECT_THROW(cds.SetRowView({0}), EDatabaseError) << "while editing";
  cds.Post();
  EXPECT_THROW(cds.SetRowView({0}), EDatabaseError) << "with a change not merged";
  // Merging empties the log, and the same view is then accepted.
  cds.MergeChangeLog();
  cds.SetRowView({0});
  // With an empty log there are no rows to restore, so the view may stay in place.
  cds.CancelUpdates();
  EXPECT_EQ(codes(), (std::vector<std::string>{"001"})) << "nothing to undo keeps the view";
}
