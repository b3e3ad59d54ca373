#pragma once
// The price calculation under a user's hands: opened from the composition screen's command, a
// product range loaded, and what the server stored read back.

#include <functional>
#include <string>
#include <vector>

#include "calculation/Cli_ped05908.h"
#include "error_report/Cli_ped05910.h"
#include "tests/composition/CompositionFixture.h"
#include "tests/support/StoredPrices.h"

namespace screen_testing {

using Cli_ped05908::TfrmCalcPrecProd;

class CalculationTest : public CompositionTest {
 protected:
  // The composition screen with the retail factor's products, then the calculation opened from
  // its command; `script` acts in the calculation, which closes when it returns.
  void Calculation(const std::function<void(TfrmCalcPrecProd&)>& script, int cost_type = 0) {
    TfrmCompPrecoProd& composition = Launch();
    if (cost_type != 0) user.Select(*composition.cbbTipoCust, cost_type);
    Load(composition);
    bool shown = false;
    user.OnModal("frmCalcPrecProd", [&](vcl::TCustomForm& form) {
      shown = true;
      script(static_cast<TfrmCalcPrecProd&>(form));
    });
    user.Click(*composition.sbtCalcPrec);
    ASSERT_TRUE(shown);
  }

  // The range typed and the filter group left for the list.
  void LoadRange(TfrmCalcPrecProd& form, const std::string& first = "",
                 const std::string& last = "") {
    user.SetText(*form.medProdIni, first);
    user.SetText(*form.medProdFin, last);
    user.Focus(*form.dbgPadrao);
  }

  // Marks the rows with the space bar.
  void Mark(TfrmCalcPrecProd& form, const std::vector<int>& rows) {
    for (const int row : rows) {
      user.SelectCell(*form.dbgPadrao, row, 1);
      user.GridKey(*form.dbgPadrao, vcl::VK_SPACE);
    }
  }

  // Stored prices at branch 0001: "product base price", by product and base.
  std::vector<std::string> Prices() { return test_db::StoredPrices(*Db(), {.branch = "0001"}); }

  void Exec(const std::string& statement) { *Db() << statement; }
};

}  // namespace screen_testing
