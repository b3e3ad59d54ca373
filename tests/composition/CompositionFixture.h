#pragma once
// The composition screen under a user's hands: launching it and loading a product list.

#include <string>

#include "composition/Cli_ped05906.h"
#include "contracts/PacketFields.h"
#include "tests/composition/ScreenFixture.h"

namespace screen_testing {

using Cli_ped05906::TfrmCompPrecoProd;

class CompositionTest : public ScreenTest {
 protected:
  // A launch as the shell's menu runs it, one gesture: the argument as IniProc hands it on (Null
  // as an empty product list, an array as its element 0). IniProc itself is the package's, tested
  // with the module (tests/package).
  TfrmCompPrecoProd& Launch(const vcl::Variant& argument = vcl::Variant(vcl::Null)) {
    vcl::Dispatch([&] {
      Cli_ped05906::CriaCompPrecoProd(argument.IsNull() ? vcl::Variant(std::string()) : argument[0]);
    });
    EXPECT_NE(Cli_ped05906::frmCompPrecoProd, nullptr);
    return *Cli_ped05906::frmCompPrecoProd;
  }

  // The factor typed and the filter left for the product grid: the products of the branch.
  void Load(TfrmCompPrecoProd& form, const std::string& factor = "VAR") {
    user.SetText(*form.medCdFatAjuste, factor);
    user.Focus(form.dbgPadrao);
  }

  // Puts the product of that row of the product grid current (its items load).
  void Product(TfrmCompPrecoProd& form, int row) { user.SelectCell(form.dbgPadrao, row, 0); }

  // Columns of the items grid.
  static constexpr int kCodigo = 0;
  static constexpr int kNome = 1;
  static constexpr int kPercentual = 2;

  // Stored composition of a product at branch 0001 and factor VAR: "code=percent" in code order.
  std::vector<std::string> Stored(const std::string& product, const std::string& factor = "001") {
    auto db = Db();
    soci::rowset<soci::row> rows =
        (db->prepare << "SELECT CDITFORPRECO, VRPEFORMPREC FROM FORMPRECOPCIO "
                        "WHERE CDFILIAL = '0001' AND CDPRODUTO = :p AND CDFATPRECO = :t "
                        "ORDER BY CDITFORPRECO",
         soci::use(product), soci::use(factor));
    std::vector<std::string> out;
    for (const auto& row : rows) {
      char percent[32];
      std::snprintf(percent, sizeof(percent), "%g", row.get<double>(1));
      out.push_back(row.get<std::string>(0) + "=" + percent);
    }
    return out;
  }

  // The stored formula of one item (nullopt for NULL or no row).
  std::optional<std::string> StoredFormula(const std::string& product, const std::string& item,
                                           const std::string& factor = "001") {
    auto db = Db();
    std::string formula;
    soci::indicator ind = soci::i_null;
    *db << "SELECT DSFORMCALCPRECO FROM FORMPRECOPCIO WHERE CDFILIAL = '0001' AND "
           "CDPRODUTO = :p AND CDFATPRECO = :t AND CDITFORPRECO = :i",
        soci::use(product), soci::use(factor), soci::use(item), soci::into(formula, ind);
    if (!db->got_data() || ind != soci::i_ok) return std::nullopt;
    return formula;
  }
};

}  // namespace screen_testing
