// The price calculation's product list: opening and closing, the range checks and the load, the
// marks and the marked set, the value boxes, the drawing, the searches and the passed list.

#include <optional>

#include "platform/DateUtils.h"
#include "tests/calculation/CalculationFixture.h"

namespace screen_testing {
namespace {

using vcl::TMsgDlgType;

std::vector<std::string> Column(TfrmCalcPrecProd& form, const char* field) {
  std::vector<std::string> values;
  vcl::TClientDataSet& ds = form.cdsProd_Calc;
  if (!ds.Active()) return values;
  const int at = ds.FieldByName(field).Index();
  for (int r = 0; r < ds.RecordCount(); ++r) values.push_back(vcl::VarToStr(ds.ValueAt(r, at)));
  return values;
}

TEST_F(CalculationTest, OpensWithTheFocusInTheRangeAndClosesForGood) {
  Calculation([&](TfrmCalcPrecProd& form) {
    EXPECT_EQ(user.FocusedControl(), form.medProdIni);
    EXPECT_EQ(form.HelpFile(), "Pedhelp.hlp");
    EXPECT_EQ(form.HelpContext(), 12201003);
    EXPECT_FALSE(form.cdsProd_Calc.Active());
    EXPECT_TRUE(form.rbtTPrecoBase->Checked());
    EXPECT_FALSE(form.btnPrecoBase->Enabled());
    EXPECT_FALSE(form.depValIni->Visible());
    EXPECT_EQ(form.depValIni->GetDate(), vcl::Date()) << "the run needs a date from today on";
    ASSERT_NE(Cli_ped05908::klMarcados, nullptr);
    EXPECT_EQ(user.GridTitles(*form.dbgPadrao), (std::vector<std::string>{"4", "Código", "Nome"}));
    user.Click(form.sbtFechar);
  });
  EXPECT_FALSE(Cli_ped05908::boStCriado);
  EXPECT_EQ(Cli_ped05908::klMarcados, nullptr);
  EXPECT_EQ(Cli_ped05908::frmCalcPrecProd, nullptr);
}

TEST_F(CalculationTest, RangeChecksAndTheListTheyLoad) {
  struct Case {
    const char* first;
    const char* last;
    const char* message;  // "" for none
    std::size_t rows;     // of the list loaded (none when refused)
  };
  const Case cases[] = {
      {"", "", "", 30},  // both empty: every product
      {"1010001", "", "Produto final deve ser informado.", 0},
      {"", "1010005", "Produto inicial deve ser informado.", 0},
      {"1010005", "1010003", "Produto inicial deve ser menor que o produto final.", 0},
      {"1010003", "1010003", "", 1},
      {"1010001", "1010005", "", 5},
      {"10100", "10100", "", 5},  // the upper bound is "10100ZZZZZ"
      {"9990001", "9990002", "Não há item cadastrado para o produto(s) informado(s).", 0},
  };
  Calculation([&](TfrmCalcPrecProd& form) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.first) + ".." + c.last);
      user.Focus(*form.medProdIni);
      if (*c.message) user.ExpectMessage(TMsgDlgType::mtError, c.message);
      LoadRange(form, c.first, c.last);
      EXPECT_EQ(form.medProdIni->Text(), c.first);
      EXPECT_EQ(form.medProdFin->Text(), c.last);
      EXPECT_FALSE(user.BusyVisible());
      // A refused range puts the focus on the initial product; an empty list leaves it in the
      // range where it was.
      if (*c.message) {
        EXPECT_EQ(user.FocusedControl(), std::string(c.message).starts_with("Não há")
                                             ? form.medProdFin
                                             : form.medProdIni);
      }
      EXPECT_EQ(Column(form, "CDPRODUTO").size(), c.rows);
    }
    user.Click(form.sbtFechar);
  });
}

TEST_F(CalculationTest, ProductSearchesAndSilentLookUps) {
  Calculation([&](TfrmCalcPrecProd& form) {
    user.PickNextWhere("CDARVPROD", "1010002");
    user.Click(*form.btnProdIni);
    EXPECT_EQ(form.medProdIni->Text(), "1010002");
    EXPECT_EQ(form.edtProdIni->Text(), "Porca 000002");
    user.PickNextWhere("CDARVPROD", "1020001");
    user.Click(*form.btpProdFin);
    EXPECT_EQ(form.medProdFin->Text(), "1020001");
    EXPECT_EQ(form.edtProdFin->Text(), "Cabo 000006");

    // Typing a code empties the name; leaving the field looks it up, with no message for none.
    user.SetText(*form.medProdIni, "1010003");
    EXPECT_EQ(form.edtProdIni->Text(), "");
    user.Focus(*form.medProdFin);
    EXPECT_EQ(form.edtProdIni->Text(), "Arruela 000003");
    user.SetText(*form.medProdFin, "9999999");
    user.Focus(*form.medProdIni);
    EXPECT_EQ(form.edtProdFin->Text(), "");
    EXPECT_TRUE(user.Messages().empty());
    user.Click(form.sbtFechar);
  });
}

TEST_F(CalculationTest, MarksFollowTheGesturesAndTheSetFollowsTheMarks) {
  Calculation([&](TfrmCalcPrecProd& form) {
    LoadRange(form, "1010001", "1010005");
    Lib01900::TKeyList& marked = *Cli_ped05908::klMarcados;
    Mark(form, {0, 2});
    user.SelectCell(*form.dbgPadrao, 3, 1);
    user.DblClick(*form.dbgPadrao);
    EXPECT_EQ(Column(form, "IDMARCADO"), (std::vector<std::string>{"S", "N", "S", "S", "N"}));
    EXPECT_EQ(marked.Count(), 3);
    Mark(form, {2});  // the space bar again unmarks
    EXPECT_EQ(marked.Count(), 2);
    EXPECT_FALSE(marked.Contains("0000000003"));
    // The marks travel as values only: the list's packet holds each row once.
    EXPECT_EQ(form.cdsProd_Calc.ChangeCount(), 0);
    EXPECT_FALSE(vcl::PacketFromVariant(form.cdsProd_Calc.Data()).IsDelta);

    // With rows marked the title offers to unmark them all; No leaves them, Yes unmarks.
    const int mark_column = 0;
    user.ExpectMessage(TMsgDlgType::mtConfirmation, "Deseja desmarcar todos os produtos?",
                       vcl::TModalResult::mrNo);
    user.TitleClick(*form.dbgPadrao, mark_column);
    EXPECT_EQ(marked.Count(), 2);
    user.ExpectMessage(TMsgDlgType::mtConfirmation, "Deseja desmarcar todos os produtos?",
                       vcl::TModalResult::mrYes);
    user.TitleClick(*form.dbgPadrao, mark_column);
    EXPECT_EQ(marked.Count(), 0);

    // A mark that is neither S nor N: a gesture marks it, marking all leaves it alone.
    form.cdsProd_Calc.First();
    form.cdsProd_Calc.Edit();
    form.cdsProd_CalcIDMARCADO->SetAsString("X");
    form.cdsProd_Calc.Post();
    // (By keyboard: Ctrl+A in the list stands for the title.)
    user.ExpectMessage(TMsgDlgType::mtConfirmation, "Deseja marcar todos os produtos?",
                       vcl::TModalResult::mrYes);
    user.Key('A', vcl::ssCtrl);
    EXPECT_EQ(Column(form, "IDMARCADO"), (std::vector<std::string>{"X", "S", "S", "S", "S"}));
    EXPECT_EQ(marked.Count(), 4);
    Mark(form, {0});
    EXPECT_EQ(marked.Count(), 5);
    // Another column's title does nothing.
    user.TitleClick(*form.dbgPadrao, 2);

    // Back into the range: the list closes; out again: a new list, nothing marked.
    user.Focus(*form.medProdIni);
    EXPECT_FALSE(form.cdsProd_Calc.Active());
    user.Focus(*form.dbgPadrao);
    EXPECT_EQ(Column(form, "IDMARCADO"), (std::vector<std::string>(5, "N")));
    EXPECT_EQ(Cli_ped05908::klMarcados->Count(), 0);
    user.Click(form.sbtFechar);
  });
}

TEST_F(CalculationTest, ValueBoxesShowTheCurrentRow) {
  // Product 2 has a base price valid today.
  Exec("INSERT INTO ITEMPRECOBASE VALUES ('0001', '0000000002', '01', '2000-01-01', 22.4, 'TESTE')");
  Calculation([&](TfrmCalcPrecProd& form) {
    LoadRange(form, "1010001", "1010005");
    EXPECT_EQ(form.nedCustoA->Text(), "10,00");
    EXPECT_EQ(form.nedCustoM->Text(), "9,70");
    EXPECT_EQ(form.nedPreco->Text(), "0,00");
    user.SelectCell(*form.dbgPadrao, 1, 1);
    EXPECT_EQ(form.nedCustoA->Text(), "19,25");
    EXPECT_EQ(form.nedPreco->Text(), "22,40");
    EXPECT_EQ(form.dbeDsFrmCalcPrec->Text(), "PC+MO+FR");
    user.Focus(*form.medProdIni);
    EXPECT_EQ(form.nedCustoA->Text(), "0,00");
    EXPECT_EQ(form.nedPreco->Text(), "0,00");
    user.Click(form.sbtFechar);
  });
}

TEST_F(CalculationTest, CellsAreDrawnWithMarksMaskAndRedNegativePrices) {
  Exec("INSERT INTO ITEMPRECOBASE VALUES ('0001', '0000000002', '01', '2000-01-01', -3, 'TESTE')");
  Calculation([&](TfrmCalcPrecProd& form) {
    LoadRange(form, "1010001", "1010003");
    Mark(form, {0});
    vcl::TDBGrid& grid = *form.dbgPadrao;

    // The tree code through the product mask; the check box over the mark column, olive clear.
    vcl::TRecordingCanvas code = user.DrawCell(grid, 0, 1);
    EXPECT_EQ(code.LastText(), "10.10.001");
    EXPECT_EQ(code.LastTextOp()->FontColor, vcl::clWindowText);
    EXPECT_EQ(code.Ops().front().BrushColor, vcl::clInfoBk);
    // The picture drawn into the mark column of a row.
    const auto picture = [&](int row) -> std::optional<vcl::TCanvasOp> {
      const vcl::TRecordingCanvas canvas = user.DrawCell(grid, row, 0);
      for (const auto& op : canvas.Ops()) {
        if (op.Op == vcl::TCanvasOp::Kind::Draw) return op;
      }
      return std::nullopt;
    };
    const auto ticked = picture(0);
    ASSERT_TRUE(ticked.has_value());
    EXPECT_EQ(ticked->Transparent, vcl::clOlive);
    EXPECT_EQ(ticked->Picture.Pixels, form.imgCheck->Picture().Pixels);
    const auto empty = picture(1);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->Picture.Pixels, form.imgUnCheck->Picture().Pixels);
    EXPECT_EQ(form.imgCheck->Picture().Width, 16);
    EXPECT_NE(form.imgCheck->Picture().Pixels, form.imgUnCheck->Picture().Pixels);

    // A negative base price is red, unless the row is selected; zero is not red.
    EXPECT_EQ(user.DrawCell(grid, 1, 2).LastTextOp()->FontColor, vcl::clRed);
    const vcl::TRecordingCanvas selected = user.DrawCell(grid, 1, 2, true, true);
    EXPECT_EQ(selected.LastTextOp()->FontColor, vcl::clHighlightText);
    EXPECT_EQ(selected.LastTextOp()->BrushColor, vcl::clHighlight);
    EXPECT_EQ(selected.Ops().back().Op, vcl::TCanvasOp::Kind::DrawFocusRect);
    EXPECT_EQ(user.DrawCell(grid, 2, 2).LastTextOp()->FontColor, vcl::clWindowText);
    user.Click(form.sbtFechar);
  });
}

TEST_F(CalculationTest, FindActsOnTheListWhenTheGridHasTheFocus) {
  Calculation([&](TfrmCalcPrecProd& form) {
    user.Click(*form.sbtProcurar);  // no list: nothing
    LoadRange(form);
    user.FindNext("NMPRODUTO", "Conector");
    user.Click(*form.sbtProcurar);
    EXPECT_EQ(form.cdsProd_CalcCDPRODUTO->AsString(), "0000000007");
    user.FindNext("NMPRODUTO", "Chapa");
    user.Key('F', vcl::ssCtrl);
    EXPECT_EQ(form.cdsProd_CalcCDPRODUTO->AsString(), "0000000004");
    user.Focus(*form.medProdIni);
    user.Click(*form.sbtProcurar);  // the grid has no focus: no dialog
    user.Click(form.sbtFechar);
  });
}

// A passed list in the calculation screen's fields, each row at branch 0001 with its mark.
vcl::TDataPacket PassedList(const std::vector<std::pair<const char*, const char*>>& marks_and_products) {
  vcl::TDataPacket passed;
  passed.Fields = {{"IDMARCADO", vcl::TFieldType::FixedChar, 1}, {"CDPRODUTO", vcl::TFieldType::String, 10},
                   {"CDARVPROD", vcl::TFieldType::String, 20},   {"NMPRODUTO", vcl::TFieldType::String, 50},
                   {"VRCUSTOATUAL", vcl::TFieldType::Float, 0},  {"VRCUSTOMEDIO", vcl::TFieldType::Float, 0},
                   {"VRITEPREBASE", vcl::TFieldType::Float, 0},  {"DSFORMCALCPRECO", vcl::TFieldType::String, 255},
                   {"CDFILIAL", vcl::TFieldType::String, 4},     {"VRCUSTANTPROD", vcl::TFieldType::Float, 0},
                   {"VRPERDIFCUSTPR", vcl::TFieldType::Float, 0}, {"VRDIFCUSTPROD", vcl::TFieldType::Float, 0}};
  for (const auto& [mark, product] : marks_and_products) {
    passed.Rows.push_back({mark, product, "", "", 0.0, 0.0, 0.0, "", "0001", 0.0, 0.0, 0.0});
  }
  return passed;
}

TEST_F(CalculationTest, APassedListCountsAsMarkedTheRowsTheRunPrices) {
  // Rows marked neither "S" nor "N" stay marked, and the run prices every one the screen counts.
  Cli_ped05906::stCdFatPreco = "001";
  const auto run = [&](const vcl::TDataPacket& passed, const std::function<void(TfrmCalcPrecProd&)>& script) {
    bool shown = false;
    user.OnModal("frmCalcPrecProd", [&](vcl::TCustomForm& f) {
      shown = true;
      script(static_cast<TfrmCalcPrecProd&>(f));
      user.Click(static_cast<TfrmCalcPrecProd&>(f).sbtFechar);
    });
    vcl::Dispatch([&] { Cli_ped05908::CriaCalcPrecProd("0001", "01", vcl::PacketToVariant(passed)); });
    EXPECT_TRUE(shown);
  };
  run(PassedList({{"X", "0000000001"}, {"S", "0000000002"}, {"", "0000000003"}}), [&](TfrmCalcPrecProd& form) {
    ASSERT_EQ(form.cdsCompPrecProd.RecordCount(), 3);
    EXPECT_EQ(Cli_ped05908::klMarcados->Count(), 3);
    user.ExpectMessage(TMsgDlgType::mtConfirmation, "O cálculo foi realizado com sucesso.");
    user.Click(form.sbtConfirma);
  });
  const std::vector<std::string> stored = Prices();
  ASSERT_EQ(stored.size(), 6u);
  for (std::size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i].substr(0, 10), i < 2 ? "0000000001" : i < 4 ? "0000000002" : "0000000003");

  run(PassedList({{"N", "0000000001"}, {"N", "0000000003"}}), [&](TfrmCalcPrecProd& form) {
    EXPECT_EQ(Cli_ped05908::klMarcados->Count(), 0);
    const int busy_before = user.BusyShownCount();
    user.ExpectMessage(TMsgDlgType::mtError, "Produto deve ser informado.");
    user.Click(form.sbtConfirma);
    EXPECT_EQ(user.BusyShownCount(), busy_before) << "no server call";
  });
  EXPECT_EQ(Prices().size(), 6u);
}

TEST_F(CalculationTest, APassedListKeepsItsMarkedRowsAndLocksTheRange) {
  const vcl::TDataPacket passed = PassedList(
      {{"S", "0000000001"}, {"N", "0000000002"}, {"S", "0000000003"}, {"N", "0000000004"}});
  Cli_ped05906::stCdFatPreco = "001";
  bool shown = false;
  user.OnModal("frmCalcPrecProd", [&](vcl::TCustomForm& f) {
    shown = true;
    auto& form = static_cast<TfrmCalcPrecProd&>(f);
    EXPECT_EQ(form.dtsPadrao.DataSet(), &form.cdsCompPrecProd);
    EXPECT_FALSE(form.medProdIni->Enabled());
    EXPECT_NE(user.FocusedControl(), form.medProdIni);
    // The rows marked N are gone; the server filled in the rest.
    ASSERT_EQ(form.cdsCompPrecProd.RecordCount(), 2);
    EXPECT_EQ(Cli_ped05908::klMarcados->Count(), 2);
    EXPECT_EQ(form.cdsCompPrecProdCDARVPROD->AsString(), "1010001");
    EXPECT_EQ(form.cdsCompPrecProdVRCUSTOATUAL->AsFloat(), 10.0);
    EXPECT_EQ(form.nedCustoA->Text(), "10,00");
    // The gestures act on the list shown.
    Mark(form, {1});
    EXPECT_EQ(Cli_ped05908::klMarcados->Count(), 1);
    EXPECT_EQ(user.DrawCell(*form.dbgPadrao, 0, 1).LastText(), "10.10.001");
    user.ExpectMessage(TMsgDlgType::mtConfirmation, "O cálculo foi realizado com sucesso.");
    user.Click(form.sbtConfirma);
    user.Click(form.sbtFechar);
  });
  vcl::Dispatch([&] { Cli_ped05908::CriaCalcPrecProd("0001", "01", vcl::PacketToVariant(passed)); });
  ASSERT_TRUE(shown);
  EXPECT_EQ(Prices(), (std::vector<std::string>{"0000000001 01 11.5", "0000000001 02 11.5"}));
}

}  // namespace
}  // namespace screen_testing
