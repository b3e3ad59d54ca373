// The simulation of the price run from the calculation screen, as a user makes it: its command,
// the run's checks in their order, the parts with their progress and Esc, the review opened with
// the prices the run would store, and what confirming, cancelling or confirming after a change
// leaves in the database.

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/DateUtils.h"
#include "simulation/Cli_ped05911.h"
#include "tests/calculation/CalculationFixture.h"

namespace screen_testing {
namespace {

using Cli_ped05911::TfrmSimulaCalcPreco;
using vcl::TMsgDlgType;

// Function key codes are consecutive, so F1 + 5 is F6 and F1 + 7 is F8.
constexpr vcl::Word kF6 = vcl::VK_F1 + 5;
constexpr vcl::Word kF8 = vcl::VK_F1 + 7;
constexpr const char* kSucesso = "O cálculo foi realizado com sucesso.";

// Shown and Stored reduce the review's rows and the database's rows to the same text through
// price_row, so a test can compare the two vectors directly. Shown sorts its rows while Stored
// keeps the order Prices() gives, so equality also needs Prices() to come by product and then
// base.
class CalculationSimulationTest : public CalculationTest {
 protected:
  // The review the simulation opens; `script` acts in it.
  void OnReview(const std::function<void(TfrmSimulaCalcPreco&)>& script) {
    // The script is captured by value because it runs only when the review opens, after OnReview
    // has returned. The cast is unchecked and relies on the form name alone, so the name and the
    // type must change together.
    user.OnModal("frmSimulaCalcPreco", [script](vcl::TCustomForm& form) {
      script(static_cast<TfrmSimulaCalcPreco&>(form));
    });
  }
  static std::string price_row(const std::string& product, const std::string& base, double price) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros: 12.50 becomes "12.5" and 1234.567
    // becomes "1234.57". Differences beyond the sixth digit therefore go unnoticed in these
    // comparisons.
    std::snprintf(text, sizeof text, "%g", price);
    return product + " " + base + " " + text;
  }
  // The new prices the review shows: "product base price", by product and base.
  static std::vector<std::string> Shown(TfrmSimulaCalcPreco& review) {
    std::vector<std::string> out;
    vcl::TClientDataSet& rows = review.cdsSimulacao;
    for (int r = 0; r < rows.RecordCount(); ++r) {
      const vcl::Variant price = rows.ValueAt(r, review.cdsSimulacaoVRPRECONOVO->Index());
      // A row without a new price, such as one whose formula failed, is left out because nothing
      // would be stored for it.
      if (price.IsNull()) continue;
      // Product and base are read by column position, 0 and 3, so reordering the dataset's fields
      // would break this.
      out.push_back(price_row(rows.ValueAt(r, 0).AsString(), rows.ValueAt(r, 3).AsString(), price.AsDouble()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The stored prices in the same form.
  std::vector<std::string> Stored() {
    std::vector<std::string> out;
    for (const std::string& row : Prices()) {
      // The row starts with a product of 10 characters, a separator and a base of 2 characters.
      // The price is whatever follows the last space, so anything between base and price is
      // ignored.
      const std::size_t last = row.rfind(' ');
      out.push_back(price_row(row.substr(0, 10), row.substr(11, 2), std::stod(row.substr(last + 1))));
    }
    return out;
  }
};

TEST_F(CalculationSimulationTest, TheCommandHasAButtonAMenuEntryAndItsKey) {
  Calculation([&](TfrmCalcPrecProd& form) {
    EXPECT_EQ(form.sbtSimular->Caption(), "Simular");
    EXPECT_EQ(form.sbtSimular->KeyHint(), "F6");
    EXPECT_EQ(form.mnuSimular->Caption(), "&Simular");
    EXPECT_EQ(vcl::ShortCutToText(form.mnuSimular->ShortCut()), "F6");
    EXPECT_TRUE(form.sbtSimular->EffectiveEnabled());
    EXPECT_TRUE(form.mnuSimular->Enabled());
    // The run's keys stay where they were.
    EXPECT_EQ(vcl::ShortCutToText(form.mnuConfirmar->ShortCut()), "F8");
    EXPECT_EQ(vcl::ShortCutToText(form.mnuFechar->ShortCut()), "Ctrl+Q");
    user.Click(form.sbtFechar);
  });
}

TEST_F(CalculationSimulationTest, ItChecksAsTheRunDoesInTheSameOrder) {
  struct Case {
    const char* name;
    std::function<void(TfrmCalcPrecProd&)> prepare;
    const char* message;
  };
  // A state that gets past the list checks. The later cases start from it and spoil one thing, so
  // the message they get belongs to that one thing.
  const auto loaded_and_marked = [this](TfrmCalcPrecProd& form) {
    LoadRange(form, "1010001", "1010002");
    Mark(form, {0});
  };
  // The first case also has no list loaded, so getting the message about the final product shows
  // that the range is checked before the list.
  const Case cases[] = {
      {"initial without final first",
       [this](TfrmCalcPrecProd& form) { user.SetText(*form.medProdIni, "1010001"); },
       "Produto final deve ser informado."},
      {"no list loaded", [](TfrmCalcPrecProd&) {}, "Produto deve ser informado."},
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
         // Taken relative to today, so the case stays one day too early whenever the test runs.
         form.depValIni->SetDate(vcl::IncDay(vcl::Date(), -1));
       },
       "Validade inicial deve ser maior ou igual a data de hoje."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calculation([&](TfrmCalcPrecProd& form) {
      c.prepare(form);
      // Counted after the preparation, so that a busy indicator shown while loading the list is
      // not blamed on F6.
      const int busy_before = user.BusyShownCount();
      user.ExpectMessage(TMsgDlgType::mtError, c.message);
      user.Key(kF6);
      EXPECT_EQ(user.BusyShownCount(), busy_before) << "no server call";
      user.Click(form.sbtFechar);
    });
    EXPECT_TRUE(Prices().empty());
  }
}

TEST_F(CalculationSimulationTest, AConfirmedSimulationStoresExactlyThePricesItShowed) {
  // The divisor is zero whatever MO is worth, so this product fails at both price bases.
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC/(MO-MO)' WHERE CDPRODUTO = '0000000002'");
  std::vector<std::string> shown;
  std::vector<std::string> progress;
  Calculation([&](TfrmCalcPrecProd& form) {
    LoadRange(form, "1010001", "1010005");
    Mark(form, {0, 1, 2, 4});
    // Four marked products in parts of two make two parts. The captions collected below read 0 and
    // 2 because messages are processed before each part and not again after the last one.
    form.SetProdutosPorParte(2);
    user.Backend().on_process_messages = [&] {
      progress.push_back(form.lblProgresso->Caption());
      EXPECT_TRUE(form.panProgresso->Showing());
      EXPECT_FALSE(form.sbtConfirma.EffectiveEnabled()) << "the commands wait for the parts";
    };
    OnReview([&](TfrmSimulaCalcPreco& review) {
      // Removed first, since messages processed from here on would add captions to the list and
      // fail the checks that belong to the running parts.
      user.Backend().on_process_messages = nullptr;
      EXPECT_TRUE(Prices().empty()) << "a simulation stores nothing";
      // Four products at two price bases; the division by zero comes back with its reason.
      EXPECT_EQ(review.cdsSimulacao.RecordCount(), 8);
      EXPECT_EQ(review.lblTotFalhas->Caption(), "Falhas: 1");
      shown = Shown(review);
      user.Key(kF8);
    });
    // Stored, with a failure among them: the run's ending, the error report.
    bool reported = false;
    // Registered before F6 because the simulation, the review, its confirmation and this report
    // all happen inside that one key press.
    user.OnModal("frmPrecoNegativo", [&](vcl::TCustomForm&) { reported = true; });
    user.Key(kF6);
    EXPECT_TRUE(reported);
    EXPECT_FALSE(form.panProgresso->Showing());
    EXPECT_TRUE(form.sbtConfirma.EffectiveEnabled());
    user.Click(form.sbtFechar);
  });
  EXPECT_EQ(progress, (std::vector<std::string>{"Simulando o cálculo: 0 de 4 produtos",
                                                "Simulando o cálculo: 2 de 4 produtos"}));
  // Eight rows less the two of the failed product. Asserting the size first also keeps two empty
  // lists from passing as equal.
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(Stored(), shown);
}

TEST_F(CalculationSimulationTest, AConfirmAfterTheDataChangedIsRefusedUntilSimulatedAgain) {
  struct Case {
    const char* name;
    const char* change;
  };
  const Case cases[] = {
      {"a cost", "UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 12 WHERE CDPRODUTO = '0000000001' AND CDFILIAL = '0001'"},
      {"a formula", "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC+MO' WHERE CDPRODUTO = '0000000001'"},
      {"an item's percentage",
       "UPDATE FORMPRECOPCIO SET VRPEFORMPREC = 20 WHERE CDPRODUTO = '0000000001' AND CDITFORPRECO = '001'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Changes made in one round stay in the database, so every round first restores the cost,
    // formula and percentage that the cases alter, and clears the prices so that the check for an
    // empty table means something.
    Exec("DELETE FROM ITEMPRECOBASE");
    Exec("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 10 WHERE CDPRODUTO = '0000000001' AND CDFILIAL = '0001'");
    Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC+MO+FR' WHERE CDPRODUTO = '0000000001'");
    Exec("UPDATE FORMPRECOPCIO SET VRPEFORMPREC = 10 WHERE CDPRODUTO = '0000000001' AND CDITFORPRECO = '001'");
    std::vector<std::string> before, after;
    Calculation([&](TfrmCalcPrecProd& form) {
      LoadRange(form, "1010001", "1010002");
      Mark(form, {0, 1});
      OnReview([&](TfrmSimulaCalcPreco& review) {
        before = Shown(review);
        // Changed while the review is open, between the simulation and its confirmation, which is
        // the moment the refusal must cover.
        Exec(c.change);
        user.Key(kF8);
        EXPECT_TRUE(review.Visible()) << "the review stays, to simulate again";
        EXPECT_TRUE(Prices().empty());
        // Simular novamente: the review shows the prices as they are now, and those are stored.
        user.Key(kF6);
        after = Shown(review);
        user.Key(kF8);
      });
      // Queued in the order they appear: the refusal answers the first F8 in the review, the
      // success the second. Two products are marked but only the changed one is counted and named.
      user.ExpectMessage(TMsgDlgType::mtError,
                         "Os dados de 1 produtos mudaram desde a simulação. Simule novamente.\n"
                         "Produtos: 1010001.");
      user.ExpectMessage(TMsgDlgType::mtConfirmation, kSucesso);
      user.Click(*form.sbtSimular);
      user.Click(form.sbtFechar);
    });
    // Shows that the change really moved a price, so storing the first simulation would have left
    // outdated values.
    EXPECT_NE(after, before);
    EXPECT_EQ(Stored(), after);
  }
}

TEST_F(CalculationSimulationTest, CancellingTheReviewStoresNothingAndKeepsTheList) {
  Calculation([&](TfrmCalcPrecProd& form) {
    LoadRange(form, "1010001", "1010003");
    Mark(form, {0, 2});
    OnReview([&](TfrmSimulaCalcPreco& review) {
      EXPECT_EQ(review.sbtFechar.Caption(), "Cancelar");
      user.Key(vcl::VK_ESCAPE);
    });
    user.Key(kF6);
    EXPECT_TRUE(user.Messages().empty());
    EXPECT_EQ(Cli_ped05908::klMarcados->Count(), 2);
    EXPECT_TRUE(form.cdsProd_Calc.Active());
    EXPECT_EQ(user.FocusedControl(), form.dbgPadrao);
    // The run itself is there as ever.
    user.ExpectMessage(TMsgDlgType::mtConfirmation, kSucesso);
    // Uses the list and marks that survived the cancel, without loading again.
    user.Key(kF8);
    user.Click(form.sbtFechar);
  });
  // Two marked products at two price bases.
  EXPECT_EQ(Prices().size(), 4u);
}

TEST_F(CalculationSimulationTest, EscStopsTheSimulationBetweenItsParts) {
  Calculation([&](TfrmCalcPrecProd& form) {
    LoadRange(form, "1010001", "1010005");
    Mark(form, {0, 1, 2});
    form.SetProdutosPorParte(1);
    // With one product per part there would be three turns. Esc comes during the second, so a
    // count of 2 shows that the third part never began.
    int turns = 0;
    user.Backend().on_process_messages = [&] {
      // A click on a command meanwhile does nothing; Esc stops the parts.
      user.Click(form.sbtConfirma);
      if (++turns == 2) user.Key(vcl::VK_ESCAPE);
    };
    user.Key(kF6);  // no review: none is scripted
    // The hook refers to locals of this script and would click and count again if closing the form
    // processed messages.
    user.Backend().on_process_messages = nullptr;
    EXPECT_EQ(turns, 2);
    EXPECT_FALSE(form.panProgresso->Showing());
    EXPECT_TRUE(form.sbtSimular->EffectiveEnabled());
    EXPECT_FALSE(user.BusyVisible());
    user.Click(form.sbtFechar);
  });
  // Covers both the stopped simulation and the clicks on confirm, which must not have started a
  // run.
  EXPECT_TRUE(Prices().empty());
}

}  // namespace
}  // namespace screen_testing
