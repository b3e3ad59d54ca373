/*
 * Drives a data-bound grid with simulated keys, clicks and cell selections, then checks both
 * sides: editor text and selected column in the grid, state, record count and field values in the
 * data set. Typed text sits in the cell editor until a key such as Tab or Return writes it to the
 * field; posting the row is a separate step. The data set's current record is shared, since the
 * grid both follows and moves it, so tests that need a certain row go there first. The drawing
 * tests read recorded canvas operations.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/DBGrids.h"
#include "platform/Exceptions.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/TClientDataSet.h"
#include "platform/TDataSource.h"
#include "platform/testing/UserDriver.h"

using namespace vcl;
using vcl::testing::UserDriver;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// An items grid as the composition screen has it: code, name, percentage, over a client
// data set; an edit beside it to take the focus away.
struct ItemsGrid : ::testing::Test {
  UserDriver driver;
  // The data set and data source are declared before the form, so they outlive the grid that is
  // bound to them.
  TClientDataSet cds;
  TDataSource dts;
  TForm form{nullptr};
  TDBGrid& grid = form.Create<TDBGrid>("dbgItens");
  TEdit& other = form.Create<TEdit>("edtOutro");
  std::vector<std::string> log;

  void SetUp() override {
    cds.SetName("cdsItens");
    cds.AddField("CDITFORPRECO", TFieldType::String, 3);
    cds.AddField("NMITFORPRECO", TFieldType::String, 50);
    cds.AddField("VRPEFORMPREC", TFieldType::Float);
    cds.CreateDataSet();
    dts.SetDataSet(&cds);
    grid.SetParent(&form);
    other.SetParent(&form);
    grid.SetDataSource(&dts);
    // Only this column gets a caption; the other two show their field names as titles.
    grid.AddColumn("CDITFORPRECO").SetTitleCaption("Código");
    grid.AddColumn("NMITFORPRECO");
    grid.AddColumn("VRPEFORMPREC");
    // The handler logs the index while the column is still the old one: leaving column 0 for
    // column 1 logs "colexit 0".
    grid.OnColExit = [this](TObject&) { log.push_back("colexit " + std::to_string(grid.SelectedIndex())); };
    form.Show();
    driver.Focus(grid);
  }

  // Works on the data set directly, not through the grid's keys. Each call appends and posts, so
  // the row added last is the current one afterwards; tests that need another row move there
  // themselves.
  void add_row(const std::string& code, const std::string& name, double pct) {
    cds.Append();
    cds.FieldByName("CDITFORPRECO").SetAsString(code);
    cds.FieldByName("NMITFORPRECO").SetAsString(name);
    cds.FieldByName("VRPEFORMPREC").SetAsFloat(pct);
    cds.Post();
  }
};

}  // namespace

TEST_F(ItemsGrid, TypingIntoAnEmptyGridInsertsAndTabWritesEachCell) {
  driver.TypeInCell(grid, "01");
  EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
  EXPECT_TRUE(grid.EditorMode());
  EXPECT_EQ(grid.EditorText(), "01");
  EXPECT_EQ(driver.GridRows(grid), (Rows{{"01", "", ""}}));

  driver.GridKey(grid, VK_TAB);
  EXPECT_EQ(cds.FieldByName("CDITFORPRECO").AsString(), "01");  // written before the column changed
  EXPECT_EQ(grid.SelectedIndex(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"colexit 0"}));

  driver.TypeInCell(grid, "Frete");
  driver.GridKey(grid, VK_TAB);
  driver.TypeInCell(grid, "1,5");
  // Two Tabs have written two fields, but the row is still not posted: moving between columns
  // never leaves the insert.
  EXPECT_EQ(cds.State(), TDataSetState::dsInsert);

  // Tab on the last column posts the row and goes on to a new one, first column.
  driver.GridKey(grid, VK_TAB);
  EXPECT_EQ(cds.FieldByName("VRPEFORMPREC").AsFloat(), 0.0);  // the new row
  // The count includes the new row that is not posted yet.
  EXPECT_EQ(cds.RecordCount(), 2);
  EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
  EXPECT_EQ(grid.SelectedIndex(), 0);
  EXPECT_EQ(driver.GridRows(grid), (Rows{{"01", "Frete", "1,5"}, {"", "", ""}}));

  // The untouched new row goes away when the grid loses the focus (Ctrl+Tab leaves a grid
  // that keeps Tab for its columns).
  driver.GridKey(grid, VK_TAB, ssCtrl);
  EXPECT_EQ(driver.FocusedControl(), &other);
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(driver.GridRows(grid), (Rows{{"01", "Frete", "1,5"}}));
}

TEST_F(ItemsGrid, TheFirstKeyReplacesTheCellAndBackspaceEdits) {
  add_row("01", "Frete", 1.5);
  driver.SelectCell(grid, 0, 1);
  // The first key opens the editor on an empty text, so "Frete" is replaced rather than extended.
  // Backspace then takes one letter from the new text, "Seguro" to "Segur".
  driver.TypeInCell(grid, "Seguro");
  EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
  driver.Key(VK_BACK);
  EXPECT_EQ(grid.EditorText(), "Segur");
  driver.GridKey(grid, VK_RETURN);  // writes and posts
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(driver.GridRows(grid), (Rows{{"01", "Segur", "1,5"}}));
}

TEST_F(ItemsGrid, EscapeCancelsTheEditorAndTheNewRow) {
  driver.TypeInCell(grid, "01");
  // Nothing of the new row has been written to a field yet, so one Escape drops both the editor
  // and the row.
  driver.GridKey(grid, VK_ESCAPE);
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(cds.RecordCount(), 0);
  EXPECT_FALSE(grid.EditorMode());

  // On a row with a written cell, the first Escape drops only what the editor holds.
  add_row("01", "Frete", 1.5);
  driver.TypeInCell(grid, "09");
  // Tab writes "09" to the record and puts it in edit. The first Escape below drops only the "X"
  // and keeps "09"; the second cancels the record and brings "01" back.
  driver.GridKey(grid, VK_TAB);
  driver.TypeInCell(grid, "X");
  driver.GridKey(grid, VK_ESCAPE);
  EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
  EXPECT_EQ(driver.GridRows(grid), (Rows{{"09", "Frete", "1,5"}}));
  driver.GridKey(grid, VK_ESCAPE);
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(driver.GridRows(grid), (Rows{{"01", "Frete", "1,5"}}));
}

TEST_F(ItemsGrid, CtrlDeleteAsksAndDeletesOnlyOnOk) {
  add_row("01", "Frete", 1.5);
  add_row("02", "Seguro", 2.0);
  // The answer has to be queued before the key, because the question comes up while the key is
  // handled.
  driver.ExpectMessage(TMsgDlgType::mtConfirmation, "Excluir registro?", TModalResult::mrCancel);
  driver.GridKey(grid, VK_DELETE, ssCtrl);
  EXPECT_EQ(cds.RecordCount(), 2);
  driver.ExpectMessage(TMsgDlgType::mtConfirmation, "Excluir registro?", TModalResult::mrOk);
  driver.GridKey(grid, VK_DELETE, ssCtrl);
  // The current record was "02", the one added last, so that is the row that goes.
  EXPECT_EQ(driver.GridRows(grid), (Rows{{"01", "Frete", "1,5"}}));
  ASSERT_EQ(driver.Messages().size(), 2u);
  EXPECT_EQ(driver.Messages()[0].buttons, mbOK | mbCancel);

  // With the option off the key deletes at once; no message is expected for it.
  grid.SetOptions(grid.Options() & ~dgConfirmDelete);
  driver.GridKey(grid, VK_DELETE, ssCtrl);
  EXPECT_EQ(cds.RecordCount(), 0);
}

TEST_F(ItemsGrid, DownOnTheLastRowAppendsOnceAndUpLeavesTheNewRow) {
  add_row("01", "Frete", 1.5);
  add_row("02", "Seguro", 2.0);
  cds.First();
  driver.GridKey(grid, VK_DOWN);
  // RecNo counts from 1, so this Down only moved from the first row to the second, which is the
  // last.
  EXPECT_EQ(cds.RecNo(), 2);
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  driver.GridKey(grid, VK_DOWN);
  EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
  EXPECT_EQ(cds.RecordCount(), 3);
  driver.GridKey(grid, VK_DOWN);  // an untouched new row gets no further row after it
  EXPECT_EQ(cds.RecordCount(), 3);
  driver.GridKey(grid, VK_UP);
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(cds.RecordCount(), 2);
  // Up drops the untouched row and lands on the last real one, not on the one above it.
  EXPECT_EQ(cds.RecNo(), 2);

  driver.GridKey(grid, VK_INSERT);
  EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
  EXPECT_EQ(cds.RecNo(), 2);  // inserted before the current row
}

// A new row is typed from its start, however it came: Insert, Down past the last row, or the
// data set's own insert (a tool-bar button). Typing into an empty grid keeps the typed column.
TEST_F(ItemsGrid, ANewRowStartsInTheFirstColumnThatTakesTyping) {
  driver.SelectCell(grid, 0, 2);
  driver.TypeInCell(grid, "3");
  EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
  EXPECT_EQ(grid.SelectedIndex(), 2) << "typing into an empty grid stays where it types";
  EXPECT_EQ(grid.EditorText(), "3");
  // Removes the typed row, so that the grid holds exactly one row when the cases start.
  driver.GridKey(grid, VK_ESCAPE);
  add_row("01", "Frete", 1.5);

  const struct {
    const char* how;
    std::function<void()> insert;
  } cases[] = {
      {"Insert", [&] { driver.GridKey(grid, VK_INSERT); }},
      {"Down on the last row", [&] { driver.GridKey(grid, VK_DOWN); }},
      {"the data set's Append", [&] { Dispatch([&] { cds.Append(); }); }},
  };
  for (const auto& c : cases) {
    // Starting from column 2 makes the jump to column 0 visible. Selecting a cell can log a column
    // exit of its own, so the log is cleared after it.
    driver.SelectCell(grid, 0, 2);
    log.clear();
    c.insert();
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert) << c.how;
    EXPECT_EQ(grid.SelectedIndex(), 0) << c.how;
    EXPECT_TRUE(log.empty()) << c.how << ": no column was worked in";
    driver.GridKey(grid, VK_ESCAPE);
    EXPECT_EQ(cds.RecordCount(), 1) << c.how;
  }
}

TEST_F(ItemsGrid, ClickingAnotherRowDropsAnUntouchedNewRowAndLandsOnTheRowClicked) {
  add_row("01", "Frete", 1.5);
  add_row("02", "Seguro", 2.0);
  cds.First();
  driver.GridKey(grid, VK_INSERT);  // a new row above "01"
  ASSERT_EQ(cds.RecordCount(), 3);
  // Row 1 is counted with the new row still at 0, so it means "01". Once the new row is dropped,
  // "01" moves up to 0 and index 1 would be "02"; the record clicked has to be kept, not the
  // index.
  driver.SelectCell(grid, 1, 0);
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(cds.RecordCount(), 2);
  EXPECT_EQ(cds.FieldByName("CDITFORPRECO").AsString(), "01");
}

TEST_F(ItemsGrid, ARefusedPostKeepsTheRowInInsert) {
  // Down must post the row before it can append another, so this exception stops the append as
  // well. The typed code has been written to its field by then and stays there.
  cds.BeforePost = [](TDataSet&) { throw EDatabaseError("Código deve ser informado."); };
  driver.TypeInCell(grid, "01");
  driver.ExpectMessage(TMsgDlgType::mtError, "Código deve ser informado.");
  driver.GridKey(grid, VK_DOWN);
  EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
  EXPECT_EQ(cds.RecordCount(), 1);
  EXPECT_EQ(cds.FieldByName("CDITFORPRECO").AsString(), "01");

  // Leaving the grid does not drop a row that holds something.
  driver.Focus(other);
  EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
  EXPECT_EQ(driver.FocusedControl(), &other);
}

TEST_F(ItemsGrid, AColumnExitThatAbortsKeepsTheColumn) {
  // Replaces the logging handler. It blocks a change of column by Tab and also one by selecting
  // another cell.
  grid.OnColExit = [](TObject&) { Abort(); };
  driver.TypeInCell(grid, "01");
  driver.GridKey(grid, VK_TAB);
  EXPECT_EQ(grid.SelectedIndex(), 0);
  EXPECT_EQ(cds.FieldByName("CDITFORPRECO").AsString(), "01");  // the editor was written first
  driver.SelectCell(grid, 0, 2);
  EXPECT_EQ(grid.SelectedIndex(), 0);
}

TEST_F(ItemsGrid, ANumberCellTakesOnlyNumberCharactersAndRefusesBadText) {
  add_row("01", "Frete", 1.5);
  driver.SelectCell(grid, 0, 2);
  // Letters are dropped one by one while typing, so "1a,5" becomes "1,5".
  driver.TypeInCell(grid, "1a,5");
  EXPECT_EQ(grid.EditorText(), "1,5");
  driver.GridKey(grid, VK_RETURN);
  EXPECT_EQ(cds.FieldByName("VRPEFORMPREC").AsFloat(), 1.5);

  // Each of these characters is allowed in a number, so the text gets into the editor and fails
  // only when Return converts it.
  driver.TypeInCell(grid, "1,2,3");
  driver.Backend().ExpectMessage(TMsgDlgType::mtError, "'1,2,3' não é um valor numérico válido.", 1);
  driver.GridKey(grid, VK_RETURN);
  EXPECT_TRUE(grid.EditorMode());  // the text stays for the user to mend
  EXPECT_EQ(grid.EditorText(), "1,2,3");
}

TEST_F(ItemsGrid, AMaskedFieldIsTypedThroughItsMask) {
  cds.FieldByName("CDITFORPRECO").SetEditMask("999;0; ");
  add_row("001", "Frete", 1.5);
  struct Case {
    std::string typed;
    std::string editor;  // what the cell shows while typing (blanks in the empty slots)
    std::string stored;
  };
  // The cases run in this order on the same record. The first expects the "001" from add_row and
  // so must stay first; the last leaves the "8" that the F2 check opens.
  const Case cases[] = {
      {"ab", "", "001"},     // refused keys do not even start an edit
      {"a1b2", "12 ", "12"},
      {"12345", "123", "123"},
      {"7\b8", "8  ", "8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    driver.SelectCell(grid, 0, 0);
    for (const char ch : c.typed) {
      // A backspace in the typed text stands for the key, so it is sent as a key press and not as
      // a character.
      if (ch == '\b') {
        driver.Key(VK_BACK);
      } else {
        driver.TypeInCell(grid, std::string(1, ch));
      }
    }
    EXPECT_EQ(grid.EditorText(), c.editor);
    EXPECT_EQ(grid.EditorMode(), !c.editor.empty());
    driver.GridKey(grid, VK_RETURN);
    EXPECT_EQ(cds.FieldByName("CDITFORPRECO").AsString(), c.stored);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  }
  // F2 opens the editor on the stored text, the caret after it; Backspace goes on from there.
  driver.GridKey(grid, VK_F2);
  EXPECT_EQ(grid.EditorText(), "8  ");
  // The caret stands after the one stored digit, not after the blanks, so the next key fills the
  // second slot.
  EXPECT_EQ(grid.EditorCaret(), 1u);
  driver.TypeInCell(grid, "4");
  EXPECT_EQ(grid.EditorText(), "84 ");
}

TEST_F(ItemsGrid, AReadOnlyGridDoesNotEdit) {
  add_row("01", "Frete", 1.5);
  // The unary plus turns each lambda into a plain function pointer; without it the three would
  // have different types and could not share one list.
  for (const auto make_read_only : {+[](TDBGrid& g) { g.SetReadOnly(true); },
                                    +[](TDBGrid& g) { g.SetOptions(g.Options() & ~dgEditing); },
                                    +[](TDBGrid& g) { g.SetOptions(g.Options() | dgRowSelect); }}) {
    // Undoes all three settings first, so each case tests its own way of blocking edits. The
    // Ctrl+Delete below must not even ask, and the row has to stay.
    grid.SetReadOnly(false);
    grid.SetOptions((grid.Options() | dgEditing) & ~dgRowSelect);
    make_read_only(grid);
    driver.TypeInCell(grid, "x");
    driver.GridKey(grid, VK_INSERT);
    driver.GridKey(grid, VK_DELETE, ssCtrl);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(driver.GridRows(grid), (Rows{{"01", "Frete", "1,5"}}));
  }
}

TEST_F(ItemsGrid, EditButtonRunsOnlyOnAnEllipsisColumnAndClicksReachTheirEvents) {
  add_row("01", "Frete", 1.5);
  int buttons = 0;
  int dbl = 0;
  std::vector<int> titles;
  grid.OnEditButtonClick = [&](TObject&) { ++buttons; };
  grid.OnDblClick = [&](TObject&) { ++dbl; };
  grid.OnTitleClick = [&](TColumn& c) { titles.push_back(c.Index()); };
  // Column 0 has no ellipsis style yet, so neither the button nor the search key raises the event.
  driver.EditButton(grid);
  driver.GridKey(grid, kSearchKey);
  EXPECT_EQ(buttons, 0);
  grid.Columns(0).SetButtonStyle(TColumnButtonStyle::cbsEllipsis);
  driver.EditButton(grid);
  EXPECT_EQ(buttons, 1);
  driver.GridKey(grid, kSearchKey);  // F12: the keyboard's way to the button
  EXPECT_EQ(buttons, 2);
  driver.DblClick(grid);
  driver.TitleClick(grid, 2);
  EXPECT_EQ(dbl, 1);
  EXPECT_EQ(titles, (std::vector<int>{2}));
  EXPECT_EQ(driver.GridTitles(grid), (std::vector<std::string>{"Código", "NMITFORPRECO", "VRPEFORMPREC"}));
}

TEST_F(ItemsGrid, FocusControlOfAFieldSelectsItsColumnAndFocusesTheGrid) {
  add_row("01", "Frete", 1.5);
  driver.Focus(other);
  cds.FieldByName("VRPEFORMPREC").FocusControl();
  // The column changed from 0 to 2 without OnColExit, whereas selecting a cell through the driver
  // does run that handler.
  EXPECT_EQ(grid.SelectedIndex(), 2);
  EXPECT_EQ(driver.FocusedControl(), &grid);
  EXPECT_TRUE(log.empty());  // no column events for it
}

TEST_F(ItemsGrid, TheGridFollowsTheDataSetAndSelectCellMovesIt) {
  add_row("01", "Frete", 1.5);
  add_row("02", "Seguro", 2.0);
  add_row("03", "Taxa", 3.0);
  cds.First();
  EXPECT_EQ(grid.Row(), 0);
  driver.SelectCell(grid, 2, 1);
  // Grid rows count from 0 and RecNo from 1, so row 2 is record 3.
  EXPECT_EQ(cds.RecNo(), 3);
  EXPECT_EQ(grid.SelectedField(), &cds.FieldByName("NMITFORPRECO"));
  cds.Prior();
  EXPECT_EQ(grid.Row(), 1);
  grid.Columns(1).SetVisible(false);
  // A hidden column is left out of the row altogether, so the percentage moves up to second place.
  EXPECT_EQ(driver.GridRows(grid)[1], (std::vector<std::string>{"02", "2"}));
}

TEST_F(ItemsGrid, DefaultDrawingWritesTheCellInItsColours) {
  add_row("01", "Frete", 1.5);
  add_row("02", "Seguro", 2.0);
  TRecordingCanvas plain = driver.DrawCell(grid, 1, 1);
  EXPECT_EQ(plain.LastText(), "Seguro");
  // The first operation recorded is the background fill, so its brush shows the cell colour.
  EXPECT_EQ(plain.Ops().front().BrushColor, grid.Color());
  // Column 1 starts at 64, and the text is set in by 2.
  EXPECT_EQ(plain.LastTextOp()->X, 64 + 2);

  TRecordingCanvas selected = driver.DrawCell(grid, 0, 2, true, true);
  EXPECT_EQ(selected.LastText(), "1,5");
  EXPECT_EQ(selected.Ops().front().BrushColor, clHighlight);
  EXPECT_EQ(selected.LastTextOp()->FontColor, clHighlightText);
  // The column's right edge is 128 + 64 = 192; less the margin of 2 and a text width of 18, the
  // text starts at 172.
  EXPECT_EQ(selected.LastTextOp()->X, 128 + 64 - 2 - 18);  // numbers are right-justified
  // The focus rectangle comes last, on top of fill and text.
  EXPECT_EQ(selected.Ops().back().Op, TCanvasOp::Kind::DrawFocusRect);
}

TEST_F(ItemsGrid, AnOwnerDrawHandlerReadsTheRowBeingDrawnWithoutMovingTheRecord) {
  add_row("01", "Frete", -1.0);
  add_row("02", "Seguro", 2.0);
  cds.First();
  int scrolls = 0;
  // Set after First, so that its own scroll is not counted.
  cds.AfterScroll = [&](TDataSet&) { ++scrolls; };
  std::vector<std::string> seen;
  // The handler reads the fields through the data set, not through the row it draws. For the right
  // colour the fields must give the drawn row's values during the call: 2.0 for row 1, -1.0 for
  // row 0, while record 1 stays current.
  grid.OnDrawColumnCell = [&](TObject&, const TRect& rect, int, TColumn& column, TGridDrawState) {
    grid.Canvas().Font.Color =
        cds.FieldByName("VRPEFORMPREC").AsFloat() < 0 ? clRed : clWindowText;
    seen.push_back(column.Field()->DisplayText());
    grid.Canvas().TextOut(rect.Left + 2, rect.Top + 2, seen.back());
  };
  TRecordingCanvas second = driver.DrawCell(grid, 1, 1);
  EXPECT_EQ(second.LastText(), "Seguro");
  EXPECT_EQ(second.LastTextOp()->FontColor, clWindowText);
  TRecordingCanvas first = driver.DrawCell(grid, 0, 1);
  EXPECT_EQ(first.LastTextOp()->FontColor, clRed);
  EXPECT_EQ(cds.RecNo(), 1);
  EXPECT_EQ(cds.FieldByName("NMITFORPRECO").AsString(), "Frete");
  EXPECT_EQ(scrolls, 0);
}

TEST_F(ItemsGrid, AnOwnerDrawHandlerDrawsTheCurrentRow) {
  add_row("01", "Frete", -1.0);
  grid.OnDrawColumnCell = [&](TObject&, const TRect& rect, int, TColumn& column, TGridDrawState) {
    TCanvas& canvas = grid.Canvas();
    canvas.Brush.Color = clInfoBk;
    canvas.FillRect(rect);
    canvas.Font.Color = cds.FieldByName("VRPEFORMPREC").AsFloat() < 0 ? clRed : clWindowText;
    canvas.TextOut(rect.Left + 2, rect.Top + 2, column.Field()->DisplayText());
  };
  TRecordingCanvas canvas = driver.DrawCell(grid, 0, 1);
  EXPECT_EQ(canvas.LastText(), "Frete");
  EXPECT_EQ(canvas.LastTextOp()->FontColor, clRed);
  // The handler's own fill is the first operation, so the grid has painted nothing under it.
  EXPECT_EQ(canvas.Ops().front().BrushColor, clInfoBk);
}
