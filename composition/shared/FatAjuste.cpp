/*
 * Turns a typed factor abbreviation into its name and internal code, using one query for both the
 * check and the search. The check narrows the query to the typed text and copies the code found
 * into the screen's string; the search lifts that filter and copies the picked row into the boxes.
 * CurrentCode reads whatever row the query stands on, so it depends on which of them ran last. The
 * handler class only forwards events, and needs CreateFatAjuste to have run first.
 */
#include "composition/shared/FatAjuste.h"

#include "contracts/PacketFields.h"
#include "framework/FieldCheck.h"
#include "framework/Framework.h"

namespace Cli_ped05906 {

namespace f = contracts::fields;

FatAjuste::FatAjuste(frm::TADOIBQuery& query, vcl::TCustomEdit& field, vcl::TCustomEdit& name_box,
                     std::string& unit_code, const frm::TMessages& messages)
    : query_(query), field_(field), name_box_(name_box), unit_code_(unit_code), messages_(messages) {}

void FatAjuste::DeclareQuery(frm::TADOIBQuery& query) {
  query.SetName("adqFatAjuste");
  query.SQL().SetLines({"SELECT CDFATPRECO, SGFATPRECO, NMFATPRECO", "FROM FATORPRECO",
                        "WHERE SGFATPRECO = NVL(:P_SGFATPRECO, SGFATPRECO)", "ORDER BY SGFATPRECO"});
  // Copies the default text, so it must follow the line that sets it.
  query.SQL_ORACLE().SetLines(query.SQL().Lines());
  query.SQL_MSSQL().SetLines({"SELECT CDFATPRECO, SGFATPRECO, NMFATPRECO", "FROM FATORPRECO",
                              "WHERE SGFATPRECO = ISNULL(:P_SGFATPRECO, SGFATPRECO)",
                              "ORDER BY SGFATPRECO"});
  query.SQL_IB().SetLines({"SELECT CDFATPRECO, SGFATPRECO, NMFATPRECO",
                           "FROM FATORPRECO, PARAM(:P_SGFATPRECO) P_SGFATPRECO",
                           "WHERE SGFATPRECO = NVLSTR(P_SGFATPRECO.PARAM,SGFATPRECO)",
                           "ORDER BY SGFATPRECO"});
  // A null parameter makes the condition compare the column with itself, which lists every factor.
  query.ParamByName("P_SGFATPRECO").Clear();
  query.AddField(frm::TADOIBStringField{f::SGFATPRECO, 20, "Código", true});
  query.AddField(frm::TADOIBStringField{f::NMFATPRECO, 20, "Nome", true});
  query.AddField(frm::TADOIBStringField{f::CDFATPRECO, 20, "", false});
}

void FatAjuste::focus_field() { field_.SetFocus(); }

void FatAjuste::Check(bool required) {
  frm::CheckField(field_, required, messages_, "Fator_Ni", [this] {
    // Closed first so that the new parameter value takes effect when it opens again.
    query_.Close();
    query_.ParamByName("P_SGFATPRECO").SetAsString(field_.Text());
    query_.Open();
    if (query_.IsEmpty()) {
      focus_field();
      Consiste::MensErro(messages_.Msg("FatAjuste_Nc"), true);
    }
    name_box_.SetText(query_.FieldByName(f::NMFATPRECO).AsString());
    unit_code_ = query_.FieldByName(f::CDFATPRECO).AsString();
  });
}

// The unit string is left alone and keeps the last accepted code until another check succeeds.
void FatAjuste::FieldChanged() { name_box_.SetText(""); }

void FatAjuste::BeforeSearch() {
  query_.Close();
  query_.ParamByName("P_SGFATPRECO").Clear();
  query_.Open();
}

void FatAjuste::AfterSearch() {
  const Showavi::TShowAviGuard busy;
  // The field goes first: its change event empties the name box, which would wipe a name set
  // before it.
  field_.SetText(query_.FieldByName(f::SGFATPRECO).AsString());
  name_box_.SetText(query_.FieldByName(f::NMFATPRECO).AsString());
}

std::string FatAjuste::CurrentCode() const {
  // Without a current row the answer is an empty string.
  if (!query_.Active() || query_.IsEmpty()) return {};
  return query_.FieldByName(f::CDFATPRECO).AsString();
}

FatAjusteHandlers::FatAjusteHandlers() = default;

FatAjusteHandlers::~FatAjusteHandlers() = default;

void FatAjusteHandlers::CreateFatAjuste(frm::TADOIBQuery& query, vcl::TCustomEdit& field,
                                        vcl::TCustomEdit& name_box, std::string& unit_code,
                                        const frm::TMessages& messages) {
  // The rule keeps references, so the query, boxes, string and messages must outlive it.
  fat_ajuste_ = std::make_unique<FatAjuste>(query, field, name_box, unit_code, messages);
}

void FatAjusteHandlers::Vd_FatAjuste(bool boObrigatorio) { fat_ajuste_->Check(boObrigatorio); }

void FatAjusteHandlers::medCdFatAjusteChange(vcl::TObject& /*Sender*/) {
  fat_ajuste_->FieldChanged();
}

void FatAjusteHandlers::medCdFatAjusteExit(vcl::TObject& /*Sender*/) { Vd_FatAjuste(false); }

void FatAjusteHandlers::btpPesqFatAjusteBeforePesq(vcl::TObject& /*Sender*/) {
  fat_ajuste_->BeforeSearch();
}

void FatAjusteHandlers::btpPesqFatAjusteAfterPesq(vcl::TObject& /*Sender*/) {
  fat_ajuste_->AfterSearch();
}

}  // namespace Cli_ped05906
