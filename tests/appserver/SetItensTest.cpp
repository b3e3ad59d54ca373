// SetItens: the item grid's change packet applied in one transaction, each change checked against
// what is stored, every formula it wrote against its composition.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ServerFixture.h"

namespace {

using namespace testing_server;
using vcl::VariantArray;

const std::string kConflict =
    "O registro foi alterado por outro usuário. Atualize e tente novamente.";

class SetItensTest : public testing_server::ConnectedServerTest {
 protected:
  void SetUp() override {
    ConnectedServerTest::SetUp();
    fields_ = PacketOf(Call("GetItens", {"0001", "0000000001", "001"})).Fields;
  }

  static VariantArray Row(const char* product, const char* item, Variant percent,
                          Variant formula, Variant seq, const char* factor = "001",
                          const char* branch = "0001") {
    return {branch, product, item, std::move(percent), "", "", std::move(formula),
            std::move(seq), factor};
  }
  // The stored row as GetItens returns it, to be used as a change's original.
  VariantArray Stored(const char* product, const char* item, const char* factor = "001") {
    const TDataPacket p = PacketOf(Call("GetItens", {"0001", product, factor}));
    for (const auto& row : p.Rows) {
      if (row[2].AsString() == item) return row;
    }
    ADD_FAILURE() << "no stored item " << item;
    return {};
  }
  Variant Delta(std::vector<vcl::TPacketChange> changes) {
    TDataPacket p;
    p.Fields = fields_;
    p.IsDelta = true;
    p.Changes = std::move(changes);
    return vcl::PacketToVariant(p);
  }
  static vcl::TPacketChange Insert(VariantArray row) {
    return {vcl::TUpdateKind::Inserted, {}, std::move(row)};
  }
  static vcl::TPacketChange Modify(VariantArray before, VariantArray after) {
    return {vcl::TUpdateKind::Modified, std::move(before), std::move(after)};
  }
  static vcl::TPacketChange Remove(VariantArray before) {
    return {vcl::TUpdateKind::Deleted, std::move(before), {}};
  }
  // Every composition row, to show that a refused packet changed nothing.
  std::string Snapshot() {
    auto sql = Db();
    soci::rowset<soci::row> rows =
        (sql->prepare << "SELECT CDFILIAL || '|' || CDPRODUTO || '|' || CDFATPRECO || '|' || "
                         "CDITFORPRECO || '|' || VRPEFORMPREC || '|' || "
                         "coalesce(DSFORMCALCPRECO, '<null>') || '|' || NRSEQFORMPRECOPCIO "
                         "FROM FORMPRECOPCIO ORDER BY NRSEQFORMPRECOPCIO");
    std::string text;
    for (const auto& r : rows) text += r.get<std::string>(0) + "\n";
    return text;
  }

  std::vector<TFieldDefData> fields_;
};

TEST_F(SetItensTest, InsertUpdateAndDeleteAreStored) {
  const std::string seq = Call("prxFormOpcio").AsString();
  EXPECT_TRUE(Payload(Call("SetItens", {Delta({Insert(Row("0000000003", "004", 2.5, "PC+MO+FR+EM",
                                                         std::stod(seq)))})})).IsNull());
  auto items = PacketOf(Call("GetItens", {"0001", "0000000003", "001"}));
  ASSERT_EQ(items.Rows.size(), 3u);
  EXPECT_EQ(items.Rows[2][4].AsString(), "Embalagem");  // the name comes from the catalogue
  EXPECT_EQ(items.Rows[2][7].AsDouble(), std::stod(seq));

  VariantArray before = Stored("0000000003", "004");
  VariantArray after = before;
  after[3] = 3.75;
  EXPECT_TRUE(Payload(Call("SetItens", {Delta({Modify(before, after)})})).IsNull());
  EXPECT_EQ(Stored("0000000003", "004")[3].AsDouble(), 3.75);

  // Deleting one item erases the formula of those left (the screen warns about it).
  EXPECT_TRUE(Payload(Call("SetItens", {Delta({Remove(Stored("0000000003", "004"))})})).IsNull());
  items = PacketOf(Call("GetItens", {"0001", "0000000003", "001"}));
  ASSERT_EQ(items.Rows.size(), 2u);
  for (const auto& row : items.Rows) EXPECT_TRUE(row[6].IsNull());
  // Other products and factors keep theirs.
  EXPECT_EQ(Stored("0000000004", "001")[6].AsString(), "PC+MO+FR");
}

TEST_F(SetItensTest, InsertWithoutSequenceIsNumberedByTheServer) {
  ASSERT_TRUE(Payload(Call("SetItens", {Delta({Insert(Row("0000000030", "005", 20.0, " ",
                                                         vcl::Null))})})).IsNull());
  const VariantArray stored = Stored("0000000030", "005");
  EXPECT_EQ(stored[6].AsString(), " ");
  EXPECT_EQ(stored[7].AsDouble(), 51.0);
  // A number sent by a client is never handed out again.
  ASSERT_TRUE(Payload(Call("SetItens", {Delta({Insert(Row("0000000030", "004", 1.0, " ", 500.0))})}))
                  .IsNull());
  EXPECT_EQ(Call("prxFormOpcio").AsString(), "501");
}

TEST_F(SetItensTest, ARefusedRowFailsTheWholePacketAndNamesTheItem) {
  const std::string long_formula(256, 'x');
  const struct {
    const char* name;
    VariantArray row;
    const char* message_has;
  } cases[] = {
      {"unknown item", Row("0000000005", "099", 1.0, " ", 900.0), "Item 099 não cadastrado."},
      {"unknown product", Row("0000077777", "004", 1.0, " ", 900.0), "produto 0000077777"},
      {"unknown factor", Row("0000000005", "004", 1.0, " ", 900.0, "009"), "fator de ajuste 009"},
      {"duplicate item", Row("0000000005", "001", 1.0, " ", 900.0), "Item 001 já cadastrado"},
      {"formula too long", Row("0000000005", "004", 1.0, long_formula, 900.0), "255 caracteres"},
      {"code too long", Row("0000000005", "0044", 1.0, " ", 900.0), "3 caracteres"},
      {"null percentage", Row("0000000005", "004", vcl::Null, " ", 900.0), "percentual"},
      {"used sequence", Row("0000000005", "004", 1.0, " ", 1.0), "sequência 1"},
  };
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    // A good row first: it must not survive the refusal of the second.
    const Variant result = Call(
        "SetItens", {Delta({Insert(Row("0000000006", "004", 1.0, " ", 800.0)), Insert(c.row)})});
    const std::string message = FailureOf(result);
    EXPECT_NE(message.find(c.message_has), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(Snapshot(), before) << c.name;
  }
}

TEST_F(SetItensTest, AnItemKeepsThePercentageRulesOfTheCompositionScreen) {
  const std::string percentage = ": percentual deve estar entre 1% e 100%.";
  const std::string total = ": total do percentual de desconto deve estar entre 1% e 100%";
  // Product 21 carries the discount 006 at 7 under factor 001; the total counts every factor.
  const VariantArray discount = Stored("0000000021", "006");
  const auto discount_at = [&](double percent) {
    VariantArray row = discount;
    row[3] = percent;
    return row;
  };
  const struct {
    const char* name;
    std::vector<vcl::TPacketChange> changes;
    std::string message;
  } refused[] = {
      {"negative", {Insert(Row("0000000005", "004", -50.0, " ", 900.0))}, "Item 004" + percentage},
      {"zero", {Insert(Row("0000000005", "004", 0.0, " ", 900.0))}, "Item 004" + percentage},
      {"over 100", {Insert(Row("0000000005", "004", 250.0, " ", 900.0))}, "Item 004" + percentage},
      {"just over 100", {Insert(Row("0000000005", "004", 100.01, " ", 900.0))},
       "Item 004" + percentage},
      {"huge", {Insert(Row("0000000005", "004", 1e308, " ", 900.0))}, "Item 004" + percentage},
      {"an edit", {Modify(Stored("0000000005", "001"), [&] {
                     VariantArray row = Stored("0000000005", "001");
                     row[3] = 250.0;
                     return row;
                   }())},
       "Item 001" + percentage},
      {"discount of zero", {Insert(Row("0000000021", "006", 0.0, " ", 900.0, "002"))},
       "Item 006" + percentage},
      {"discount total over 100 under another factor",
       {Insert(Row("0000000021", "006", 94.0, " ", 900.0, "002"))}, "Item 006" + total},
      {"discount total of zero", {Insert(Row("0000000021", "006", -7.0, " ", 900.0, "002"))},
       "Item 006" + total},
      {"discount total over 100 once the whole packet is applied",
       {Insert(Row("0000000021", "006", 60.0, " ", 900.0, "002")),
        Insert(Row("0000000021", "006", 40.0, " ", 901.0, "003"))},
       "Item 006" + total},
      {"discount edit", {Modify(discount, discount_at(100.5))}, "Item 006" + total},
  };
  const std::string before = Snapshot();
  for (const auto& c : refused) {
    EXPECT_EQ(FailureOf(Call("SetItens", {Delta(c.changes)})), c.message) << c.name;
    EXPECT_EQ(Snapshot(), before) << c.name;
  }

  // The bound is above 0, not 1%; 100 itself passes.
  for (const auto& [product, percent] : {std::pair{"0000000005", 100.0}, std::pair{"0000000006", 0.5},
                                         std::pair{"0000000007", 5e-324}}) {
    EXPECT_TRUE(Payload(Call("SetItens", {Delta({Insert(Row(product, "004", percent, " ", vcl::Null))})}))
                    .IsNull())
        << percent;
  }
  // An edited discount leaves its own old value out of the total; a discount may be negative
  // while the total stays within the bound; the total is the one the whole packet leaves.
  ASSERT_TRUE(Payload(Call("SetItens", {Delta({Modify(discount, discount_at(100.0))})})).IsNull());
  ASSERT_TRUE(Payload(Call("SetItens", {Delta({Insert(Row("0000000021", "006", -5.0, " ", vcl::Null,
                                                         "002"))})}))
                  .IsNull());
  EXPECT_TRUE(Payload(Call("SetItens", {Delta({Insert(Row("0000000021", "006", 50.0, " ", vcl::Null, "003")),
                                              Modify(Stored("0000000021", "006"), discount_at(10.0))})}))
                  .IsNull());
  EXPECT_EQ(PacketOf(Call("GetTotal", {"0001", "0000000021"})).Rows[0][0].AsDouble(), 55.0);
}

TEST_F(SetItensTest, AnItemCarriesOnlyAFormulaThePriceRunCanRead) {
  // Product 5 carries MO and FR with "PC+MO+FR"; item 004 is EM, 005 ML.
  const struct {
    const char* formula;
    const char* message;
  } refused[] = {
      {"PC*1.5+MO+FR", "Item 004, fórmula \"PC*1.5+MO+FR\": Fórmula inválida."},
      {"PC+MO+FR+mo", "Item 004, fórmula \"PC+MO+FR+mo\": Item de Composição não cadastrado."},
      {"PC+MO+FR+IM", "Item 004, fórmula \"PC+MO+FR+IM\": Item de Composição não cadastrado."},
      {"PC+MO+FR+", "Item 004, fórmula \"PC+MO+FR+\": Fórmula inválida."},
  };
  const std::string before = Snapshot();
  for (const auto& r : refused) {
    EXPECT_EQ(FailureOf(Call("SetItens", {Delta({Insert(Row("0000000005", "004", 1.0, r.formula, 900.0))})})),
              r.message);
    EXPECT_EQ(Snapshot(), before) << r.formula;
  }
  // An edit that writes such a text over a stored row is refused the same way.
  const VariantArray original = Stored("0000000005", "001");
  VariantArray edited = original;
  edited[6] = "PC*1.5+MO+FR";
  EXPECT_EQ(FailureOf(Call("SetItens", {Delta({Modify(original, edited)})})),
            "Item 001, fórmula \"PC*1.5+MO+FR\": Fórmula inválida.");

  // What the screen writes passes: a new item carrying the product's formula, which does not
  // name it yet; a blank, as the first item of a product gets; a formula naming an item that a
  // later change of the same packet inserts; one without "PC".
  EXPECT_TRUE(Payload(Call("SetItens", {Delta({Insert(Row("0000000005", "004", 1.0, "PC+MO+FR", 900.0))})})).IsNull());
  EXPECT_TRUE(Payload(Call("SetItens", {Delta({Insert(Row("0000000030", "004", 1.0, " ", 901.0))})})).IsNull());
  EXPECT_TRUE(Payload(Call("SetItens", {Delta({Insert(Row("0000000006", "004", 1.0, "PC+MO+FR+EM+ML", 902.0)),
                                              Insert(Row("0000000006", "005", 1.0, "PC+MO+FR+EM+ML", 903.0))})}))
                  .IsNull());
  EXPECT_TRUE(Payload(Call("SetItens", {Delta({Insert(Row("0000000007", "004", 1.0, "MO+FR", 904.0))})})).IsNull());
  EXPECT_EQ(Stored("0000000006", "004")[6].AsString(), "PC+MO+FR+EM+ML");
}

TEST_F(SetItensTest, PacketShape) {
  // A packet without changes stores nothing and succeeds; one lacking a key field is refused.
  TDataPacket plain;
  plain.Fields = fields_;
  EXPECT_TRUE(Payload(Call("SetItens", {vcl::PacketToVariant(plain)})).IsNull());
  TDataPacket partial;
  partial.Fields = {fields_[0], fields_[1], fields_[2], fields_[3]};
  partial.IsDelta = true;
  partial.Changes = {{vcl::TUpdateKind::Inserted, {}, {"0001", "0000000005", "004", 1.0}}};
  EXPECT_EQ(FailureOf(Call("SetItens", {vcl::PacketToVariant(partial)})),
            "Pacote de alterações sem o campo CDFATPRECO.");
}

TEST_F(SetItensTest, AFailureHalfWayThroughMixedChangesLeavesTheDatabaseUntouched) {
  const std::string before = Snapshot();
  VariantArray original = Stored("0000000007", "001");
  VariantArray changed = original;
  changed[3] = 42.0;
  const Variant result = Call(
      "SetItens", {Delta({Modify(original, changed), Remove(Stored("0000000008", "002")),
                          Insert(Row("0000000009", "099", 1.0, " ", 900.0))})});
  EXPECT_NE(FailureOf(result), "");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(SetItensTest, SecondEditorOfTheSameItemGetsTheConflictAndNothingIsLost) {
  auto other = Connect();
  const VariantArray original = Stored("0000000010", "001");  // both read the same row

  VariantArray mine = original;
  mine[3] = 33.0;
  ASSERT_TRUE(Payload(Call("SetItens", {Delta({Modify(original, mine)})})).IsNull());

  VariantArray theirs = original;
  theirs[3] = 44.0;
  const Variant update = other->AppServer().Call("SetItens", {Delta({Modify(original, theirs)})});
  EXPECT_EQ(FailureOf(update), kConflict);
  EXPECT_EQ(update[0].AsInteger(), 2) << "a conflict has a code of its own";
  const Variant remove = other->AppServer().Call("SetItens", {Delta({Remove(original)})});
  EXPECT_EQ(FailureOf(remove), kConflict);
  EXPECT_EQ(Stored("0000000010", "001")[3].AsDouble(), 33.0);

  // A row deleted meanwhile is a conflict too, not a silent no-op.
  ASSERT_TRUE(Payload(Call("SetItens", {Delta({Remove(Stored("0000000010", "002"))})})).IsNull());
  const VariantArray gone = Row("0000000010", "002", 5.0, vcl::Null, 20.0);
  EXPECT_EQ(FailureOf(other->AppServer().Call("SetItens", {Delta({Modify(gone, gone)})})),
            kConflict);
}

TEST_F(SetItensTest, ChangingTheItemCodeChecksTheNewCode) {
  const VariantArray original = Stored("0000000011", "001");
  VariantArray to_taken = original;
  to_taken[2] = "002";
  const Variant taken = Call("SetItens", {Delta({Modify(original, to_taken)})});
  EXPECT_NE(FailureOf(taken).find("já cadastrado"), std::string::npos);
  EXPECT_EQ(taken[0].AsInteger(), 1) << "a refusal, not a conflict";
  VariantArray to_free = original;
  to_free[2] = "005";
  ASSERT_TRUE(Payload(Call("SetItens", {Delta({Modify(original, to_free)})})).IsNull());
  EXPECT_EQ(Stored("0000000011", "005")[7], original[7]);  // same record, same sequence
  EXPECT_TRUE(PacketOf(Call("GetItensAux", {"0001", "0000000011", "001", "001"})).Rows.empty());
}

}  // namespace
