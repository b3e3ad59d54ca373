// The composition items of the current product: checks, values filled before a post, the
// immediate save of every change and the item search.

#include "composition/Cli_ped05906.h"
#include "contracts/PacketFields.h"
#include "contracts/ResultCodes.h"
#include "contracts/ServerMethods.h"
#include "pricing/CompositionRules.h"

namespace Cli_ped05906 {

namespace f = contracts::fields;
namespace m = contracts::rdmOpcioPrBase;
using vcl::TDataSetState;

// Called just before an error is reported, so the user lands on the code cell that needs
// correcting. The column is changed only if another one is selected.
void TfrmCompPrecoProd::foca_codigo() {
  const vcl::TField* selecionado = dbgItens->SelectedField();
  if (selecionado != cdsItensCDITFORPRECO) dbgItens->SetSelectedField(*cdsItensCDITFORPRECO);
  dbgItens->SetFocus();
}

void TfrmCompPrecoProd::cdsItensBeforeInsert(vcl::TDataSet& /*DataSet*/) {
  // Read before the insert begins, while the edit still shows the existing formula.
  // cdsItensBeforePost writes it into the new record; a blank formula is kept as one space.
  const std::string formula = dbeDsFrmCalcPrec->Text();
  stFormula = Consiste::EmptyString(formula) ? std::string(" ") : formula;
}

void TfrmCompPrecoProd::cdsItensBeforeEdit(vcl::TDataSet& /*DataSet*/) {
  cdsItensVRPEFORMPREC->FocusControl();
  // The percentage as it is before the edit: what a discount total leaves out again.
  stOLD = cdsItensVRPEFORMPREC->AsFloat();
}

void TfrmCompPrecoProd::Vd_Itens(bool boPost) {
  if (boPost) {
    if (Consiste::EmptyString(codigo())) {
      foca_codigo();
      Consiste::MensErro(msgPadrao.Msg("Item_Ni"), true);
    }
    return;
  }
  const auto confere = [&] {
    const std::string code = Consiste::Ajusta(codigo(), 3);
    if (code != codigo()) cdsItensCDITFORPRECO->SetAsString(code);

    carrega(cdsItensAux, servidor().Call(m::kGetItensAux, {filial(), produto(), code, fator()}));
    if (!cdsItensAux.IsEmpty()) {
      const std::string achado = cdsItensAux.FieldByName(f::CDITFORPRECO).AsString();
      const bool duplicado =
          cdsItens.State() == TDataSetState::dsInsert ||
          (cdsItens.State() == TDataSetState::dsEdit &&
           vcl::VarToStr(cdsItensCDITFORPRECO->OldValue()) != achado);
      if (duplicado) {
        foca_codigo();
        Consiste::MensErro(msgPadrao.Msg("Codigo_Ja_Cad"), true);
      }
    }
    if (!code.empty()) {
      carrega(cdsItens_Nc, servidor().Call(m::kGetItensNc, {code}));
      if (cdsItens_Nc.IsEmpty()) {
        foca_codigo();
        Consiste::MensErro(msgPadrao.Msg("Item_Nc"), true);
      }
      cdsItensNMITFORPRECO->SetAsString(cdsItens_Nc.FieldByName(f::NMITFORPRECO).AsString());
    }
  };
  vcl::OnFailure(confere, [this] { foca_codigo(); });
}

void TfrmCompPrecoProd::Vd_Percentual(bool boVerifica) {
  if (!boVerifica) return;
  carrega(cdsTipoItem, servidor().Call(m::kGetTipoItem, {codigo()}));
  const double valor = cdsItensVRPEFORMPREC->AsFloat();
  const bool desconto = pricing::IsDiscountItem(cdsTipoItem.FieldByName(f::IDITFORPRECO).AsString());
  if (!pricing::IsValidItemPercentage(valor, desconto)) {
    Consiste::MensErro(msgPadrao.Msg("PERCENT"), true);
  }
  if (!desconto) return;
  carrega(cdsTotal, servidor().Call(m::kGetTotal, {filial(), produto()}));
  double total = cdsTotal.FieldByName(f::VRTOTAL).AsFloat() + valor;
  if (cdsItens.State() == TDataSetState::dsEdit) total -= stOLD;
  if (!pricing::IsValidDiscountTotal(total)) Consiste::MensErro(msgPadrao.Msg("PERCENT_D"), true);
}

void TfrmCompPrecoProd::cdsItensBeforePost(vcl::TDataSet& /*DataSet*/) {
  // Both checks run before any field is filled, so an exception from them leaves the record as the
  // user typed it.
  Vd_Itens(true);
  Vd_Percentual(true);
  cdsItensCDFILIAL->SetAsString(filial());
  cdsItensCDPRODUTO->SetAsString(produto());
  // Sequence number, formula and factor are given only to new records; an edit keeps its own. A
  // null sequence leaves the field as it is.
  if (cdsItens.State() == TDataSetState::dsInsert) {
    const vcl::Variant sequencia = servidor().Call(m::kPrxFormOpcio);
    if (!sequencia.IsNull()) cdsItensNRSEQFORMPRECOPCIO->SetAsString(vcl::VarToStr(sequencia));
    cdsItensDSFORMCALCPRECO->SetAsString(stFormula);
    cdsItensCDFATPRECO->SetAsString(fator());
  }
}

void TfrmCompPrecoProd::salva_itens(bool apos_exclusao) {
  if (cdsItens.ChangeCount() == 0) return;
  try {
    const Showavi::TShowAviGuard busy;
    Consiste::CheckResultServ(servidor().Call(m::kSetItens, {cdsItens.Delta()}), true, 0);
  } catch (const vcl::EServerError& e) {
    if (e.Code() != contracts::kResultConflict) throw;  // kept pending, sent again with the next
    // Someone else changed or removed the row since it was read: the pending changes can never
    // be stored as they are. They go, as a cancel drops them, and the stored items show again,
    // so that the next change starts from them.
    Consiste::MostraErro(e.Message());
    cdsItens.CancelUpdates();
    carrega_itens();
    Habilita();
    vcl::Abort();
  }
  // Only a stored change becomes part of the base; a refused one stays in the log.
  if (cdsItens.LogChanges()) cdsItens.MergeChangeLog();
  if (apos_exclusao) sbtVerificarClick(*this);
}

void TfrmCompPrecoProd::cdsItensAfterPost(vcl::TDataSet& /*DataSet*/) { salva_itens(false); }

void TfrmCompPrecoProd::cdsItensAfterDelete(vcl::TDataSet& /*DataSet*/) { salva_itens(true); }

void TfrmCompPrecoProd::cdsItensAfterCancel(vcl::TDataSet& /*DataSet*/) {
  // Empties the whole change log, including earlier changes the server refused.
  cdsItens.CancelUpdates();
  Habilita();
}

void TfrmCompPrecoProd::dbgItensColExit(vcl::TObject& /*Sender*/) {
  if (item_em_edicao() && dbgItens->SelectedField() == cdsItensCDITFORPRECO) Vd_Itens(false);
}

void TfrmCompPrecoProd::dbgItensEditButtonClick(vcl::TObject& /*Sender*/) {
  carrega(cdsPesqItens, servidor().Call(m::kGetPesqItens, {std::string()}));
  const std::string titulo = msgPadrao.Msg("Itens_Comp") + "|" + msgPadrao.Msg("Codigo_Nc");
  if (Pesquisa::Pesquisar(dtsPesqItens, titulo, false, true)) {
    // Code and name are taken from the same catalogue row. Duplicates are not looked for here but
    // when the column is left or the edit confirmed.
    cdsItensCDITFORPRECO->SetAsString(cdsPesqItens.FieldByName(f::CDITFORPRECO).AsString());
    cdsItensNMITFORPRECO->SetAsString(cdsPesqItens.FieldByName(f::NMITFORPRECO).AsString());
  }
}

void TfrmCompPrecoProd::dbgPadraoKeyPress(vcl::TObject& Sender, char& Key) {
  frm::TfrmPadraoGrid::dbgPadraoKeyPress(Sender, Key);
  // The name comes from the item catalogue; it is never typed.
  if (dbgItens->SelectedField() == cdsItensNMITFORPRECO) Key = 0;
}

void TfrmCompPrecoProd::sbtConfirmarClick(vcl::TObject& Sender) {
  // The code typed in the cell is what the check must see.
  if (dbgItens->EditorMode()) dbgItens->CommitEditor();
  if (item_em_edicao()) Vd_Itens(false);
  frm::TfrmPadraoGrid::sbtConfirmarClick(Sender);
}

void TfrmCompPrecoProd::sbtExcluirClick(vcl::TObject& Sender) {
  // Without a formula the base class handles the deletion. With one, this screen asks for its own
  // confirmation, and only while no edit is running.
  if (dbeDsFrmCalcPrec->Text().empty()) {
    frm::TfrmPadraoGrid::sbtExcluirClick(Sender);
    return;
  }
  if (cdsItens.State() != TDataSetState::dsBrowse) return;
  if (msgPadrao.ShowMsg("Confirm", vcl::TMsgDlgType::mtConfirmation, vcl::mbYesNo, 0) ==
      static_cast<int>(vcl::TModalResult::mrYes)) {
    // cdsItensAfterDelete sends the deletion to the server and rereads the items; the buttons are
    // then set for what remains.
    cdsItens.Delete();
    dtsPadraoStateChange(dtsPadrao);
  }
}

}  // namespace Cli_ped05906
