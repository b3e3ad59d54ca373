#include "TBtnPesquisa.h"

#include "Consiste.h"
#include "Pesquisa.h"

namespace frm {

TBtnPesquisa::TBtnPesquisa(vcl::TComponent* owner) : vcl::TSpeedButton(owner) {
  SetIconName("search");
  SetHint("Pesquisar");
  SetShowHint(true);
}

void TBtnPesquisa::SetAssociate(vcl::TWinControl* control) {
  associate_ = control;
  vcl::AttachSearch(control, *this);
}

void TBtnPesquisa::Click() {
  // Only the click is guarded here; a direct call to Execute searches even when disabled.
  if (!EffectiveEnabled() || !Showing()) return;
  if (OnClick) OnClick(*this);
  Execute();
}

bool TBtnPesquisa::Execute() {
  if (OnBeforePesq) OnBeforePesq(*this);
  vcl::TDataSet* ds = source_ != nullptr ? source_->DataSet() : nullptr;
  if (ds == nullptr || !ds->Active() || ds->IsEmpty()) {
    Consiste::MostraErro(empty_error_.empty() ? std::string("Não há registros para pesquisar.") : empty_error_);
    return false;
  }
  if (!Pesquisa::Pesquisar(*source_, title_ + "|" + empty_error_, false, false)) return false;
  if (OnAfterPesq) OnAfterPesq(*this);
  if (pesq_chave_ && associate_ != nullptr && associate_->CanFocus()) associate_->SetFocus();
  return true;
}

}  // namespace frm
