#include "registration/Cli_ped05907.h"

#include "composition/shared/CompositionState.h"
#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"
#include "framework/BusyCursor.h"
#include "framework/FieldCheck.h"
#include "pricing/Percentage.h"
#include "unit/UnitState.h"

namespace Cli_ped05907 {

namespace f = contracts::fields;
namespace m = contracts::rdmOpcioPrBase;

TfrmCadPercentual* frmCadPercentual = nullptr;
std::string stProduto;
std::string stCdFatPr;

void criaCadAutomatico() {
  const frm::BusyCursor cursor;
  frmCadPercentual = &vcl::Application().CreateForm<TfrmCadPercentual>();
  frmCadPercentual->SetWindowState(vcl::TWindowState::wsNormal);
  cursor.ShowModal(*frmCadPercentual);
}

// stCdFatPr keeps its value from one opening to the next: only the module's load empties it.
void Initialization() { stProduto.clear(); }

void Finalization() {
  unit::ReleaseUnitWindow(frmCadPercentual);
  unit::ReleaseUnitState(stProduto, stCdFatPr);
}

TfrmCadPercentual::TfrmCadPercentual(vcl::TComponent* owner) : frm::TfrmRotiGeral(owner) {
  layout();
  CreateFatAjuste(adqFatAjuste, *medCdFatAjuste, *edtNmFatAjuste, stCdFatPr, msgPadrao);
}

TfrmCadPercentual::~TfrmCadPercentual() { unit::ForgetUnitWindow(frmCadPercentual, this); }

// ---- helpers ---------------------------------------------------------------------------------

vcl::TAppServer& TfrmCadPercentual::servidor() { return netCadPercentual->OpenAppServer(); }

std::string TfrmCadPercentual::filial() const { return Cli_ped05906::ReadComposition().filial; }

std::string TfrmCadPercentual::niveis() const {
  return std::to_string(Morvala::DBPictObj(0).GetTtNiveis());
}

void TfrmCadPercentual::abre_produtos(const vcl::Variant& codigo) {
  qryPesqProduto.Close();
  qryPesqProduto.ParamByName("P_CDARVPROD").SetValue(codigo);
  qryPesqProduto.ParamByName("P_CDNVPRODUTO").SetAsString(niveis());
  qryPesqProduto.Open();
}

void TfrmCadPercentual::consulta_produto(vcl::TMaskEdit& campo) {
  abre_produtos(vcl::Variant(campo.Text()));
  std::string codigo = campo.Text();
  Tabvalid::ValidEx(dtsPesqPRoduto, 0, codigo, Tabvalid::kLastLevel, "", true);
  Lib00210::Validacao_Produto(filial(), campo.Text(), codigo);
}

// Character codes decide, the shorter text first where one starts the other: std::string's
// own order, whose characters compare as unsigned.
bool TfrmCadPercentual::fora_de_ordem() const {
  return !Consiste::EmptyString(medProdFin->Text()) && medProdIni->Text() > medProdFin->Text();
}

void TfrmCadPercentual::erro(vcl::TWinControl& campo, const std::string& chave) {
  campo.SetFocus();
  Consiste::MensErro(msgPadrao.Msg(chave), true);
}

void TfrmCadPercentual::mostra_progresso(bool visivel) {
  panAnima->SetVisible(visivel);
  amnExec->SetActive(visivel);
  // The server call keeps the window from painting while it runs.
  if (visivel) panAnima->Repaint();
}

// ---- lifecycle -------------------------------------------------------------------------------

void TfrmCadPercentual::FormCreate(vcl::TObject& Sender) {
  frm::TfrmRotiGeral::FormCreate(Sender);
  const Showavi::TShowAviGuard busy;
  netCadPercentual->SetConnected(true);
}

void TfrmCadPercentual::netCadPercentualBeforeConnect(vcl::TSocketConnection& Sender) {
  Sender.SetHost(Morvala::WebURL());
  Sender.SetPort(Morvala::WebPort());
}

void TfrmCadPercentual::FormActivate(vcl::TObject& /*Sender*/) {
  Repaint();
  const std::string mascara = Morvala::DBPict(0);
  qryPesqProdutoCDARVPROD->SetEditMask(mascara);
  medProdIni->SetEditMask(mascara);
  medProdFin->SetEditMask(mascara);
}

void TfrmCadPercentual::FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) {
  frm::TfrmRotiGeral::FormClose(Sender, Action);
  netCadPercentual->SetConnected(false);
}

// ---- product range ---------------------------------------------------------------------------

void TfrmCadPercentual::medProdIniChange(vcl::TObject& /*Sender*/) { edtNmprodini->SetText(""); }

void TfrmCadPercentual::medProdFinChange(vcl::TObject& /*Sender*/) { edtNmPRofin->SetText(""); }

void TfrmCadPercentual::medProdIniExit(vcl::TObject& /*Sender*/) {
  if (fora_de_ordem()) erro(*medProdIni, "ProdIni>ProdFin");
  Vd_prodIni(false);
}

void TfrmCadPercentual::medProdFinExit(vcl::TObject& /*Sender*/) {
  if (fora_de_ordem()) erro(*medProdFin, "ProdIni>ProdFin");
  Vd_prodFin(false);
}

void TfrmCadPercentual::btpProdiniBeforePesq(vcl::TObject& /*Sender*/) {
  Vd_FatAjuste(true);
  abre_produtos(vcl::Variant(vcl::Null));
}

void TfrmCadPercentual::btpProdfinBeforePesq(vcl::TObject& Sender) { btpProdiniBeforePesq(Sender); }

void TfrmCadPercentual::copia_escolha(vcl::TMaskEdit& campo, vcl::TEdit& nome) {
  campo.SetText(qryPesqProduto.FieldByName(f::CDARVPROD).AsString());
  nome.SetText(qryPesqProduto.FieldByName(f::NMPRODUTO).AsString());
}

void TfrmCadPercentual::btpProdiniAfterPesq(vcl::TObject& /*Sender*/) {
  copia_escolha(*medProdIni, *edtNmprodini);
}

void TfrmCadPercentual::btpProdfinAfterPesq(vcl::TObject& /*Sender*/) {
  copia_escolha(*medProdFin, *edtNmPRofin);
}

void TfrmCadPercentual::Vd_prodIni(bool boObrigatorio) {
  frm::CheckField(*medProdIni, boObrigatorio, msgPadrao, "PRODINI_INF", [this] {
    consulta_produto(*medProdIni);
    if (fora_de_ordem()) erro(*medProdIni, "ProdIni>ProdFin");
    // A code that no product has passes here; the name box then stays empty.
    edtNmprodini->SetText(qryPesqProduto.IsEmpty()
                              ? std::string()
                              : qryPesqProduto.FieldByName(f::NMPRODUTO).AsString());
  });
}

void TfrmCadPercentual::Vd_prodFin(bool boObrigatorio) {
  frm::CheckField(*medProdFin, boObrigatorio, msgPadrao, "PRODFIN_INF", [this] {
    consulta_produto(*medProdFin);
    if (qryPesqProduto.IsEmpty()) erro(*medProdFin, "PROD_N_CAD");
    edtNmPRofin->SetText(qryPesqProduto.FieldByName(f::NMPRODUTO).AsString());
  });
}

// ---- composition item and percentage ---------------------------------------------------------

void TfrmCadPercentual::medCdCompChange(vcl::TObject& /*Sender*/) { edtNmComp->SetText(""); }

void TfrmCadPercentual::medCdCompExit(vcl::TObject& /*Sender*/) { Vd_comp(false); }

void TfrmCadPercentual::BtnPesquisa1BeforePesq(vcl::TObject& /*Sender*/) {
  Vd_prodIni(true);
  Vd_prodFin(true);
  cdsComp.SetData(Consiste::CheckResultServ(servidor().Call(m::kGetComp), true, 0));
}

void TfrmCadPercentual::BtnPesquisa1AfterPesq(vcl::TObject& /*Sender*/) {
  medCdComp->SetText(cdsComp.FieldByName(f::CDITFORPRECO).AsString());
  edtNmComp->SetText(cdsComp.FieldByName(f::NMITFORPRECO).AsString());
}

void TfrmCadPercentual::Vd_comp(bool boObrigatorio) {
  frm::CheckField(*medCdComp, boObrigatorio, msgPadrao, "COMP_INF", [this] {
    medCdComp->SetText(Consiste::Ajusta(medCdComp->Text(), 3));
    cdsVdComp.SetData(
        Consiste::CheckResultServ(servidor().Call(m::kGetVdComp, {medCdComp->Text()}), true, 0));
    if (cdsVdComp.IsEmpty()) erro(*medCdComp, "COMP_N_CAD");
    edtNmComp->SetText(cdsVdComp.FieldByName(f::NMITFORPRECO).AsString());
  });
}

// Leaving the field checks nothing: the run checks the percentage.
void TfrmCadPercentual::nedPercentualExit(vcl::TObject& /*Sender*/) { Vd_Percentual(false); }

void TfrmCadPercentual::Vd_Percentual(bool boVerifica) {
  if (!boVerifica) return;
  // Above 0, not 1: 0,5 passes although the text names 1%.
  const double percentual = nedPercentual->GetNumber();
  if (!pricing::IsValidPercentage(percentual)) Consiste::MensErro(msgPadrao.Msg("PERCENT"), true);
  if (Consiste::EmptyString(nedPercentual->Text())) {
    Consiste::MensErro(msgPadrao.Msg("PERCENT_INF"), true);
  }
}

// ---- formula ---------------------------------------------------------------------------------

void TfrmCadPercentual::BtnPesquisa2BeforePesq(vcl::TObject& /*Sender*/) {
  Vd_FatAjuste(true);
  Vd_prodIni(true);
  Vd_prodFin(true);
  cdsPesqForm.SetData(
      Consiste::CheckResultServ(servidor().Call(m::kGetPesqForm, {filial()}), true, 0));
}

void TfrmCadPercentual::BtnPesquisa2AfterPesq(vcl::TObject& /*Sender*/) {
  edtDsFrmCalcPrec->SetText(cdsPesqForm.FieldByName(f::DSFORMCALCPRECO).AsString());
  stProduto = cdsPesqForm.FieldByName(f::CDPRODUTO).AsString();
  stCdFatFormula = cdsPesqFormCDFATPRECO->AsString();
  medCdComp->SetText("");
  edtNmComp->SetText("");
  nedPercentual->SetText("");
}

// The box is read-only: a formula is picked, or removed whole with backspace.
void TfrmCadPercentual::edtDsFrmCalcPrecKeyPress(vcl::TObject& /*Sender*/, char& Key) {
  if (Key == 8) edtDsFrmCalcPrec->SetText("");
}

void TfrmCadPercentual::edtDsFrmCalcPrecChange(vcl::TObject& /*Sender*/) {
  const bool modo_item = edtDsFrmCalcPrec->Text().empty();
  medCdComp->SetEnabled(modo_item);
  BtnPesquisa1->SetEnabled(modo_item);
  nedPercentual->SetEnabled(modo_item);
}

// ---- the registration run --------------------------------------------------------------------

void TfrmCadPercentual::sbtConfirmaClick(vcl::TObject& /*Sender*/) {
  Vd_FatAjuste(true);
  Vd_prodIni(true);
  Vd_prodFin(true);
  if (edtDsFrmCalcPrec->Text().empty()) {
    stProduto.clear();
    Vd_comp(true);
    Vd_Percentual(true);
  }

  mostra_progresso(true);
  {
    const vcl::ScopeExit esconde_progresso([this] { mostra_progresso(false); });
    std::string nivel = niveis();
    std::string inicial = medProdIni->Text();
    std::string final = medProdFin->Text();
    Consiste::CheckResultServ(
        servidor().Call(m::kCadastroAutomatico,
                        {filial(), vcl::TCallArg::Ref(nivel), vcl::TCallArg::Ref(inicial),
                         vcl::TCallArg::Ref(final), medCdComp->Text(), nedPercentual->GetNumber(),
                         vcl::TCallArg::Ref(stProduto), vcl::TCallArg::Ref(stCdFatPr),
                         stCdFatFormula}),
        true, 0);
  }

  vcl::MessageDlg(msgPadrao.Msg("CAD_OK"), vcl::TMsgDlgType::mtInformation, vcl::mbOK, 0);
  // Done and announced: a failure of the refresh is reported and leaves this screen open.
  Cli_ped05906::ReloadComposition();
  Close();
}

}  // namespace Cli_ped05907
