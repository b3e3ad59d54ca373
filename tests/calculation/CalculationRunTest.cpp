// The price calculation run: the price-base choice, the run's checks in their order, the prices
// stored, the error report or the success message, and the screen as the run leaves it.

#include "platform/DateUtils.h"
#include "tests/calculation/CalculationFixture.h"

namespace screen_testing {
namespace {

using vcl::TMsgDlgType;

constexpr const char* kSucesso = "O cálculo foi realizado com sucesso.";

// Each case leaves one thing wrong and expects its message, no busy display and no stored price.
// The calculation is opened anew for every case, so ranges and marks don't carry over.
TEST_F(CalculationTest, TheRunsChecksInTheirOrder) {
  struct Case {
    const char* name;
    std::function<void(TfrmCalcPrecProd&)> prepare;
    const char* message;
  };
  // A list with one row marked gets past the product checks, so the cases built on it can fail
  // only at the price base or the date.
  const auto loaded_and_marked = [this](TfrmCalcPrecProd& form) {
    LoadRange(form, "1010001", "1010002");
    Mark(form, {0});
  };
  const Case cases[] = {
      {"no list loaded", [](TfrmCalcPrecProd&) {}, "Produto deve ser informado."},
      {"initial without final first",
       [this](TfrmCalcPrecProd& form) { user.SetText(*form.medProdIni, "1010001"); },
       "Produto final deve ser informado."},
      {"list without marks", [this](TfrmCalcPrecProd& form) { LoadRange(form, "1010001", "1010002"); },
       "Produto deve ser informado."},
      {"list chosen but never picked",
       [&](TfrmCalcPrecProd& form) {
         loaded_and_marked(form);
         user.Click(*form.rbtLPrecoBase);
       },
       "Preço Base deve ser informado."},
      {"no date",
       [&](TfrmCalcPrecProd& form) {
         loaded_and_marked(form);
         form.depValIni->SetText("");
       },
       "Validade inicial deve ser informada."},
      {"yesterday",
       [&](TfrmCalcPrecProd& form) {
         loaded_and_marked(form);
         // The day before today is the nearest date refused; the successful runs below keep
         // today's date, which the screen opens with.
         form.depValIni->SetDate(vcl::IncDay(vcl::Date(), -1));
       },
       "Validade inicial deve ser maior ou igual a data de hoje."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calculation([&](TfrmCalcPrecProd& form) {
      c.prepare(form);
      const int busy_before = user.BusyShownCount();
      // The expected message is set up before the click, because the box appears and is answered
      // while the click is still running.
      user.ExpectMessage(TMsgDlgType::mtError, c.message);
      user.Click(form.sbtConfirma);
      EXPECT_EQ(user.BusyShownCount(), busy_before) << "no server call";
      if (std::string(c.message).starts_with("Produto final")) {
        // The final product is the one missing, yet the focus belongs on the initial one.
        EXPECT_EQ(user.FocusedControl(), form.medProdIni);
      }
      user.Click(form.sbtFechar);
    });
    EXPECT_TRUE(Prices().empty());
  }
}

// The two percentages are added, not compounded: 9.70 × 1.15 = 11.155 is stored as 11.16, where
// 9.70 × 1.10 × 1.05 would give 11.20. For product 3, 27.645 × 1.17 = 32.34465 becomes 32.34.
TEST_F(CalculationTest, ASuccessfulRunStoresThePricesOfTheMarkedProducts) {
  // The composition screen's cost type prices the run: "Custo Médio", 97% of the current cost.
  Calculation(
      [&](TfrmCalcPrecProd& form) {
        LoadRange(form, "1010001", "1010003");
        // Row 1 is loaded but not marked, so product 2 must be absent from the stored prices.
        Mark(form, {0, 2});
        // Today is a validity the run accepts; by keyboard as well as by the button.
        user.ExpectMessage(TMsgDlgType::mtConfirmation, kSucesso);
        // Function key codes are consecutive, so this is F8.
        user.Key(vcl::VK_F1 + 7);
        ASSERT_EQ(user.Messages().back().buttons, vcl::mbOK);
        EXPECT_FALSE(user.BusyVisible());
        // The run leaves the screen as it was: it can run again with the same marks.
        EXPECT_TRUE(form.cdsProd_Calc.Active());
        EXPECT_EQ(Cli_ped05908::klMarcados->Count(), 2);
        user.ExpectMessage(TMsgDlgType::mtConfirmation, kSucesso);
        // The second run covers the same products, bases and day, and the four prices expected at
        // the end show that it adds no further ones.
        user.Click(form.sbtConfirma);
        user.Click(form.sbtFechar);
      },
      1);
  // 9,70 + 10% + 5% and 28,5 × 0,97 + 12% + 5%
  EXPECT_EQ(Prices(), (std::vector<std::string>{"0000000001 01 11.16", "0000000001 02 11.16",
                                                "0000000003 01 32.34", "0000000003 02 32.34"}));
}

// Product 1 costs 10, and 10% plus 5% make 11.5 at each base the run covers. The cases differ only
// in which bases get a price.
TEST_F(CalculationTest, PriceBasesOfTheRun) {
  struct Case {
    const char* name;
    std::function<void(TfrmCalcPrecProd&)> choose;
    std::vector<std::string> prices;
  };
  const Case cases[] = {
      {"all", [](TfrmCalcPrecProd&) {}, {"0000000001 01 11.5", "0000000001 02 11.5"}},
      {"a list picked",
       [this](TfrmCalcPrecProd& form) {
         user.Click(*form.rbtLPrecoBase);
         EXPECT_TRUE(form.btnPrecoBase->Enabled());
         user.PickNextWhere("CDPRECOBASE", "02");
         user.Click(*form.btnPrecoBase);
         EXPECT_EQ(Cli_ped05908::stListaPrecoBase, "02");
       },
       {"0000000001 02 11.5"}},
      {"a list picked by F9, then all again",
       [this](TfrmCalcPrecProd& form) {
         user.Focus(*form.rbtLPrecoBase);
         // The space bar checks the focused radio button, so this case reaches the list choice
         // without the mouse.
         user.KeyPress(' ');
         user.PickNextWhere("CDPRECOBASE", "01");
         user.Key(vcl::VK_F9);
         EXPECT_EQ(Cli_ped05908::stListaPrecoBase, "01");
         // The picked list stays in the variable but no longer limits the run: prices for both
         // bases are expected, not for 01 alone.
         user.Click(*form.rbtTPrecoBase);
         EXPECT_FALSE(form.btnPrecoBase->Enabled());
         EXPECT_EQ(Cli_ped05908::stListaPrecoBase, "01") << "kept for a later Lista";
       },
       {"0000000001 01 11.5", "0000000001 02 11.5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Prices left by the previous case would show up in the comparison; the case that picks 02
    // would still find a price at base 01.
    Exec("DELETE FROM ITEMPRECOBASE");
    Calculation([&](TfrmCalcPrecProd& form) {
      LoadRange(form, "1010001", "1010001");
      Mark(form, {0});
      c.choose(form);
      user.ExpectMessage(TMsgDlgType::mtConfirmation, kSucesso);
      user.Click(form.sbtConfirma);
      user.Click(form.sbtFechar);
    });
    EXPECT_EQ(Prices(), c.prices);
  }
}

TEST_F(CalculationTest, FailedProductsOpenTheReportAndTheListStays) {
  // The divisor MO-MO is zero whatever MO is worth, so product 2 fails on any cost while product 1
  // stays computable.
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC/(MO-MO)' WHERE CDPRODUTO = '0000000002'");
  Calculation([&](TfrmCalcPrecProd& form) {
    LoadRange(form, "1010001", "1010003");
    Mark(form, {0, 1});
    // The checks on the report sit in a callback that might not run; this flag makes the test fail
    // if the report never opens.
    bool reported = false;
    user.OnModal("frmPrecoNegativo", [&](vcl::TCustomForm& f) {
      reported = true;
      auto& report = static_cast<Cli_ped05910::TfrmPrecoNegativo&>(f);
      EXPECT_FALSE(user.BusyVisible());
      // One row for the failed product, although the run covers two price bases.
      EXPECT_EQ(user.GridRows(*report.DBGrid1).size(), 1u);
      EXPECT_EQ(user.DrawCell(*report.DBGrid1, 0, 1).LastText(), "Divisão por zero.");
      EXPECT_EQ(user.DrawCell(*report.DBGrid1, 0, 2).LastText(), "");
    });
    user.Click(form.sbtConfirma);
    EXPECT_TRUE(reported);
    // No success message; back on the screen the list and its marks are as they were.
    EXPECT_TRUE(user.Messages().empty());
    EXPECT_TRUE(form.cdsProd_Calc.Active());
    EXPECT_EQ(Cli_ped05908::klMarcados->Count(), 2);
    EXPECT_EQ(user.FocusedControl(), form.dbgPadrao);
    user.Click(form.sbtFechar);
  });
  // A failed product doesn't undo the others: product 1 has its price at both bases, product 2 has
  // none.
  EXPECT_EQ(Prices(), (std::vector<std::string>{"0000000001 01 11.5", "0000000001 02 11.5"}));
}

TEST_F(CalculationTest, AFailedCallEndsTheRunWithTheServersError) {
  Calculation([&](TfrmCalcPrecProd& form) {
    LoadRange(form, "1010001", "1010001");
    Mark(form, {0});
    // Deleted once the screen is open and the list marked, so the screen's own checks pass and the
    // refusal comes from the server.
    Exec("DELETE FROM PRECOBASE WHERE CDPRECOBASE = '02'");
    user.Click(*form.rbtLPrecoBase);
    // Set directly instead of through the search; a list that isn't empty is enough to get past
    // the screen's price base check.
    Cli_ped05908::stListaPrecoBase = "02";
    user.ExpectMessage(TMsgDlgType::mtError, "Preço Base 02 não cadastrado.");
    user.Click(form.sbtConfirma);
    // The busy display must also go away when the call fails.
    EXPECT_FALSE(user.BusyVisible());
    user.Click(form.sbtFechar);
  });
  EXPECT_TRUE(Prices().empty());
}

}  // namespace
}  // namespace screen_testing
