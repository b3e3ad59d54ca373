#include "TfrmBase.h"

#include "platform/Backend.h"

namespace frm {

TfrmBase::TfrmBase(vcl::TComponent* owner) : vcl::TForm(owner) {
  lblCodTela.FontRef().Bold = true;
  lblCodTela.FontChanged();
  OnCreate = [this](vcl::TObject& sender) { FormCreate(sender); };
  OnActivate = [this](vcl::TObject& sender) { FormActivate(sender); };
  OnClose = [this](vcl::TObject& sender, vcl::TCloseAction& action) { FormClose(sender, action); };
}

TfrmBase::~TfrmBase() = default;

void TfrmBase::FormCreate(vcl::TObject& /*Sender*/) {}

void TfrmBase::FormActivate(vcl::TObject& /*Sender*/) {}

void TfrmBase::FormClose(vcl::TObject& /*Sender*/, vcl::TCloseAction& Action) {
  Action = vcl::TCloseAction::caFree;
}

void TfrmBase::sbtAjudaClick(vcl::TObject& /*Sender*/) {
  vcl::Application().Backend().ShowHelp(help_file_, HelpContext());
}

void TfrmBase::sbtFecharClick(vcl::TObject& /*Sender*/) { Close(); }

void TfrmBase::CancelDialog() { sbtFecharClick(*this); }

void TfrmBase::HelpRequested() { sbtAjudaClick(*this); }

}  // namespace frm
