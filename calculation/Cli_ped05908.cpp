#include "calculation/Cli_ped05908.h"

#include "composition/shared/CompositionState.h"
#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"
#include "framework/BusyCursor.h"
#include "platform/TextFold.h"
#include "pricing/Marks.h"
#include "unit/UnitState.h"

namespace Cli_ped05908 {

namespace f = contracts::fields;
namespace m = contracts::rdmOpcioPrBase;

TfrmCalcPrecProd* frmCalcPrecProd = nullptr;
bool boStCriado = false;
std::string stCdFilial;
std::string stCdTipoCusto;
vcl::Variant oleDados;
std::string stTodos;
std::unique_ptr<Lib01900::TKeyList> klMarcados;
std::string stListaPrecoBase;

void CriaCalcPrecProd(const std::string& filial, const std::string& tipo_custo,
                      const vcl::Variant& dados) {
  const frm::BusyCursor cursor;
  stCdFilial = filial;
  stCdTipoCusto = tipo_custo;
  oleDados = dados;
  TfrmCalcPrecProd& form = unit::UnitWindow(frmCalcPrecProd, boStCriado);
  form.SetWindowState(vcl::TWindowState::wsNormal);
  cursor.ShowModal(form);
}

void Initialization() { boStCriado = false; }

void Finalization() {
  unit::ReleaseUnitWindow(frmCalcPrecProd);
  unit::ReleaseUnitState(boStCriado, stCdFilial, stCdTipoCusto, oleDados, stTodos,
                                 klMarcados, stListaPrecoBase);
}

TfrmCalcPrecProd::TfrmCalcPrecProd(vcl::TComponent* owner) : frm::TfrmRotiGeral(owner) { layout(); }

TfrmCalcPrecProd::~TfrmCalcPrecProd() {
  unit::ForgetUnitWindow(frmCalcPrecProd, this, &boStCriado);
}

// ---- helpers ---------------------------------------------------------------------------------

vcl::TAppServer& TfrmCalcPrecProd::servidor() { return netCalcPrecProd->OpenAppServer(); }

bool TfrmCalcPrecProd::lista_passada() const { return !oleDados.IsNull() && !oleDados.IsEmpty(); }

vcl::TClientDataSet& TfrmCalcPrecProd::lista() {
  return lista_passada() ? cdsCompPrecProd : cdsProd_Calc;
}

TfrmCalcPrecProd::Campos TfrmCalcPrecProd::campos(const vcl::TDataSet& data_set) const {
  if (&data_set == &cdsCompPrecProd) {
    return {cdsCompPrecProdIDMARCADO,    cdsCompPrecProdCDPRODUTO,    cdsCompPrecProdCDARVPROD,
            cdsCompPrecProdVRCUSTOATUAL, cdsCompPrecProdVRCUSTOMEDIO, cdsCompPrecProdVRITEPREBASE};
  }
  return {cdsProd_CalcIDMARCADO,    cdsProd_CalcCDPRODUTO,    cdsProd_CalcCDARVPROD,
          cdsProd_CalcVRCUSTOATUAL, cdsProd_CalcVRCUSTOMEDIO, cdsProd_CalcVRITEPREBASE};
}

// ---- lifecycle -------------------------------------------------------------------------------

void TfrmCalcPrecProd::FormCreate(vcl::TObject& Sender) {
  frm::TfrmRotiGeral::FormCreate(Sender);
  netCalcPrecProd->SetConnected(true);
  cdsCompPrecProdCDARVPROD->SetEditMask(Morvala::DBPict(0));
  cdsProd_CalcCDARVPROD->SetEditMask(Morvala::DBPict(0));
  if (lista_passada()) Consiste::SetChildEnabled(*grbFiltro, false);
  const Showavi::TShowAviGuard busy;
  klMarcados = std::make_unique<Lib01900::TKeyList>();
  if (!lista_passada()) return;

  cdsCompPrecProd.SetData(oleDados);
  dtsPadrao.SetDataSet(&cdsCompPrecProd);
  if (!cdsCompPrecProd.IsEmpty()) {
    const vcl::TControlsDisabled parados(cdsCompPrecProd);
    // Rows marked "N" go (as changes the server sees); the others are the marked set, the rows
    // the run prices.
    cdsCompPrecProd.First();
    while (!cdsCompPrecProd.Eof()) {
      if (!pricing::IsMarked(cdsCompPrecProdIDMARCADO->AsString())) {
        cdsCompPrecProd.Delete();
      } else {
        klMarcados->Add(cdsCompPrecProdCDPRODUTO->AsString(), 0);
        cdsCompPrecProd.Next();
      }
    }
    cdsCompPrecProd.SetData(Consiste::CheckResultServ(
        servidor().Call(m::kGetPrecoProdCalc, {cdsCompPrecProd.Data()}), true, 0));
  }
  // From here on the marks are the list's values alone: they never travel as a change log.
  cdsCompPrecProd.SetLogChanges(false);
  cdsCompPrecProd.First();
}

void TfrmCalcPrecProd::netCalcPrecProdBeforeConnect(vcl::TSocketConnection& Sender) {
  Sender.SetHost(Morvala::WebURL());
  Sender.SetPort(Morvala::WebPort());
}

void TfrmCalcPrecProd::FormActivate(vcl::TObject& /*Sender*/) {
  const std::string mascara = Morvala::DBPict(0);
  qryPesqProdutoCDARVPROD->SetEditMask(mascara);
  medProdIni->SetEditMask(mascara);
  medProdFin->SetEditMask(mascara);
  cdsProd_CalcCDARVPROD->SetEditMask(mascara);
  habilita_historico();
  // Only the first activation: the window is activated again whenever a dialog it opened (the
  // error report) closes, and moving the focus into the filter then would close the list.
  if (ativado_) return;
  ativado_ = true;
  if (grbFiltro->Enabled() && !lista_passada()) medProdIni->SetFocus();
}

void TfrmCalcPrecProd::FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) {
  frm::TfrmRotiGeral::FormClose(Sender, Action);
  netCalcPrecProd->SetConnected(false);
  boStCriado = false;
  klMarcados.reset();
}

// ---- product fields --------------------------------------------------------------------------

void TfrmCalcPrecProd::medProdIniChange(vcl::TObject& /*Sender*/) { edtProdIni->SetText(""); }

void TfrmCalcPrecProd::medProdFinChange(vcl::TObject& /*Sender*/) { edtProdFin->SetText(""); }

namespace {

// Looks the code up as it is typed (an empty text finds nothing) and shows the name found.
void procura_nome(frm::TADOIBQuery& query, const vcl::TMaskEdit& codigo, vcl::TEdit& nome) {
  query.Close();
  query.ParamByName("P_CDARVPROD").SetAsString(codigo.Text());
  query.Open();
  if (!Consiste::EmptyString(codigo.Text())) nome.SetText(query.FieldByName(f::NMPRODUTO).AsString());
}

// The product picked from the search list into the code and name boxes.
void copia_escolha(frm::TADOIBQuery& query, vcl::TMaskEdit& codigo, vcl::TEdit& nome) {
  codigo.SetText(query.FieldByName(f::CDARVPROD).AsString());
  nome.SetText(query.FieldByName(f::NMPRODUTO).AsString());
}

}  // namespace

void TfrmCalcPrecProd::medProdIniExit(vcl::TObject& /*Sender*/) {
  procura_nome(qryPesqProduto, *medProdIni, *edtProdIni);
}

void TfrmCalcPrecProd::medProdFinExit(vcl::TObject& /*Sender*/) {
  procura_nome(qryPesqProduto, *medProdFin, *edtProdFin);
}

void TfrmCalcPrecProd::btnProdIniBeforePesq(vcl::TObject& /*Sender*/) {
  qryPesqProduto.Close();
  qryPesqProduto.ParamByName("P_CDARVPROD").Clear();
  qryPesqProduto.Open();
}

void TfrmCalcPrecProd::btnProdIniAfterPesq(vcl::TObject& /*Sender*/) {
  copia_escolha(qryPesqProduto, *medProdIni, *edtProdIni);
}

void TfrmCalcPrecProd::btpProdFinAfterPesq(vcl::TObject& /*Sender*/) {
  copia_escolha(qryPesqProduto, *medProdFin, *edtProdFin);
}

void TfrmCalcPrecProd::Vd_ProdIni() {
  const auto erro = [this](const char* chave) {
    medProdIni->SetFocus();
    Consiste::MensErro(msgPadrao.Msg(chave), true);
  };
  const bool sem_inicial = Consiste::EmptyString(medProdIni->Text());
  const bool sem_final = Consiste::EmptyString(medProdFin->Text());
  if (sem_final && !sem_inicial) erro("Produto_Ini_NI");
  if (sem_inicial) return;
  qryPesqProduto.Close();
  qryPesqProduto.ParamByName("P_CDARVPROD").SetAsString(medProdIni->Text());
  qryPesqProduto.Open();
  // Character codes as the texts stand; equal codes pass.
  if (!sem_final && medProdIni->Text() > medProdFin->Text()) erro("ProdIni>ProdFin");
}

void TfrmCalcPrecProd::Vd_ProdFin() {
  if (Consiste::EmptyString(medProdIni->Text()) && !Consiste::EmptyString(medProdFin->Text())) {
    medProdIni->SetFocus();
    Consiste::MensErro(msgPadrao.Msg("Produto_Fin_NI"), true);
  }
}

// ---- the filter group ------------------------------------------------------------------------

void TfrmCalcPrecProd::grbFiltroEnter(vcl::TObject& /*Sender*/) {
  cdsProd_Calc.Close();
  for (frm::TNumberEdit* valor : {nedCustoA, nedCustoM, nedPreco}) valor->SetText("0,00");
  rbtTPrecoBase->SetChecked(true);
}

void TfrmCalcPrecProd::grbFiltroExit(vcl::TObject& /*Sender*/) {
  Vd_ProdIni();
  Vd_ProdFin();
  const Showavi::TShowAviGuard busy;
  klMarcados = std::make_unique<Lib01900::TKeyList>();
  stTodos = Consiste::EmptyString(edtProdIni->Text()) && Consiste::EmptyString(edtProdFin->Text())
                ? "T"
                : "";
  // The upper bound: the final code filled with Z up to ten characters.
  std::string limite = medProdFin->Text();
  const std::size_t tamanho = vcl::Utf8Length(limite);
  if (tamanho < 10) limite += std::string(10 - tamanho, 'Z');
  const std::string nivel =
      qryPesqProduto.Active() ? qryPesqProduto.FieldByName(f::CDNVPRODUTO).AsString() : std::string();
  // The composition screen's branch and cost type, read at the moment of the call; its cost type
  // and factor go by reference. Opened without one (only tests do), the screen works on the
  // copies it was given.
  using Cli_ped05906::CompositionState;
  const vcl::Variant produtos = Cli_ped05906::CallWithComposition([&](CompositionState& composicao) {
    std::string& tipo_custo = composicao.open ? composicao.tipo_custo : stCdTipoCusto;
    return servidor().Call(
        m::kGetProdutoCalc,
        {composicao.open ? composicao.filial : stCdFilial, medProdIni->Text(), limite, "T", nivel,
         vcl::TCallArg::Ref(tipo_custo), vcl::TCallArg::Ref(stTodos), "",
         vcl::TCallArg::Ref(composicao.fator)});
  });
  cdsProd_Calc.SetData(Consiste::CheckResultServ(produtos, true, 0));
  if (cdsProd_Calc.IsEmpty()) Consiste::MensErro(msgPadrao.Msg("Prod_not_it"), true);
  cdsProd_CalcCDARVPROD->SetEditMask(Morvala::DBPict(0));
  qryPesqProdutoCDARVPROD->SetEditMask(Morvala::DBPict(0));
  grbFiltro->SetEnabled(true);
}

}  // namespace Cli_ped05908
