#pragma once
// The adjustment-factor rule (Vd_FatAjuste) and its search, shared by the composition and the
// automatic registration screens; each screen keeps its own controls, query and unit string.

#include <memory>
#include <string>

namespace vcl {
class TObject;
class TCustomEdit;
class TField;
class TWinControl;
}  // namespace vcl

namespace frm {
class TADOIBQuery;
class TMessages;
}  // namespace frm

namespace Cli_ped05906 {

class FatAjuste {
 public:
  // The controls and the query belong to the screen; `unit_code` is the screen's unit string
  // (stCdFatPreco or stCdFatPr) that an accepted factor's CDFATPRECO is copied into.
  FatAjuste(frm::TADOIBQuery& query, vcl::TCustomEdit& field, vcl::TCustomEdit& name_box,
            std::string& unit_code, const frm::TMessages& messages);

  // The four SQL texts, the parameter P_SGFATPRECO and the persistent fields SGFATPRECO,
  // NMFATPRECO and CDFATPRECO of the query (declared while it is closed).
  static void DeclareQuery(frm::TADOIBQuery& query);

  // Vd_FatAjuste: with `required` an empty field is an error; without, it passes untouched.
  // A filled field must name a registered factor, whatever `required` says.
  void Check(bool required);
  // medCdFatAjusteChange: any change of the abbreviation empties the name.
  void FieldChanged();
  // btpPesqFatAjusteBeforePesq: every factor, in abbreviation order.
  void BeforeSearch();
  // btpPesqFatAjusteAfterPesq: the picked row into the field and the name box (not the unit
  // string: the next check sets it).
  void AfterSearch();

  // The CDFATPRECO of the query's current row: what the loads and saves send.
  std::string CurrentCode() const;

 private:
  void focus_field();

  frm::TADOIBQuery& query_;
  vcl::TCustomEdit& field_;
  vcl::TCustomEdit& name_box_;
  std::string& unit_code_;
  const frm::TMessages& messages_;
};

// The factor's handlers, the same on both screens, which derive from this beside their base form
// and wire their controls to them; the screen gives the rule its controls once they exist.
class FatAjusteHandlers {
 public:
  // medCdFatAjusteChange, medCdFatAjusteExit, btpPesqFatAjusteBeforePesq,
  // btpPesqFatAjusteAfterPesq: FieldChanged, the silent check, BeforeSearch, AfterSearch.
  void medCdFatAjusteChange(vcl::TObject& Sender);
  void medCdFatAjusteExit(vcl::TObject& Sender);
  void btpPesqFatAjusteBeforePesq(vcl::TObject& Sender);
  void btpPesqFatAjusteAfterPesq(vcl::TObject& Sender);
  // FatAjuste::Check.
  void Vd_FatAjuste(bool boObrigatorio);

 protected:
  FatAjusteHandlers();
  ~FatAjusteHandlers();

  // Arguments as FatAjuste's.
  void CreateFatAjuste(frm::TADOIBQuery& query, vcl::TCustomEdit& field, vcl::TCustomEdit& name_box,
                       std::string& unit_code, const frm::TMessages& messages);
  const FatAjuste& FatAjusteRule() const { return *fat_ajuste_; }

 private:
  std::unique_ptr<FatAjuste> fat_ajuste_;
};

}  // namespace Cli_ped05906
