/*
 * Builds the grid form's controls on top of the base tool bar and ties them to one data source,
 * dtsPadrao. The grid, the footer text and the navigator buttons work on the data set that source
 * holds. A state change of the source runs dtsPadraoStateChange, which hands the state to the base
 * so that buttons and menu entries follow it. Grid keys go to virtual methods for a screen to
 * override.
 */
#include "TfrmPadraoGrid.h"

namespace frm {

TfrmPadraoGrid::TfrmPadraoGrid(vcl::TComponent* owner) : TfrmPadraoBase(owner) {
  layout_grid();
  dtsPadrao.OnStateChange = [this](vcl::TDataSource& source) { dtsPadraoStateChange(source); };
  dbgPadrao.OnKeyDown = [this](vcl::TObject& sender, vcl::Word& key, vcl::TShiftState shift) {
    dbgPadraoKeyDown(sender, key, shift);
  };
  dbgPadrao.OnKeyPress = [this](vcl::TObject& sender, char& key) { dbgPadraoKeyPress(sender, key); };
}

TfrmPadraoGrid::~TfrmPadraoGrid() {
  // The controls outlive this form's data source (the base owns them): unlink them first.
  dbgPadrao.SetDataSource(nullptr);
  dbtNome.SetDataSource(nullptr);
}

void TfrmPadraoGrid::layout_grid() {
  panNavegador.SetParent(&panMenu);
  panNavegador.SetAlign(vcl::TAlign::alRight);
  // 110 pixels: the four buttons start at 2 and end at 106, which leaves 4 free on the right.
  panNavegador.SetWidth(4 * 26 + 6);
  panNavegador.SetBevelOuter(vcl::TBevelCut::bvNone);
  struct Nav {
    vcl::TSpeedButton& button;
    const char* hint;
    const char* icon;
    void (vcl::TDataSet::*move)();
  };
  const Nav navs[] = {
      {sbtPrimeiro, "Primeiro", "first", &vcl::TDataSet::First},
      {sbtAnterior, "Anterior", "prior", &vcl::TDataSet::Prior},
      {sbtProximo, "Próximo", "next", &vcl::TDataSet::Next},
      {sbtUltimo, "Último", "last", &vcl::TDataSet::Last},
  };
  int left = 2;
  for (const Nav& n : navs) {
    n.button.SetParent(&panNavegador);
    n.button.SetHint(n.hint);
    n.button.SetShowHint(true);
    n.button.SetIconName(n.icon);
    n.button.SetBounds(left, 3, 26, 26);
    left += 26;
    // Copied by value because navs and n are gone when the click comes. The data set is looked up
    // at click time, so a screen may set it after construction.
    const auto move = n.move;
    n.button.OnClick = [this, move](vcl::TObject&) {
      vcl::TDataSet* ds = dtsPadrao.DataSet();
      if (ds != nullptr && ds->Active()) (ds->*move)();
    };
  }

  panRodape.SetParent(this);
  panRodape.SetAlign(vcl::TAlign::alBottom);
  panRodape.SetHeight(22);
  panRodape.SetBevelOuter(vcl::TBevelCut::bvLowered);
  dbtNome.SetParent(&panRodape);
  dbtNome.SetAlign(vcl::TAlign::alClient);
  dbtNome.SetDataSource(&dtsPadrao);

  dbgPadrao.SetParent(this);
  dbgPadrao.SetAlign(vcl::TAlign::alClient);
  dbgPadrao.SetDataSource(&dtsPadrao);
}

void TfrmPadraoGrid::dtsPadraoStateChange(vcl::TDataSource& Sender) { EnableToolBarFor(Sender.State()); }

void TfrmPadraoGrid::dbgPadraoKeyDown(vcl::TObject& /*Sender*/, vcl::Word& /*Key*/, vcl::TShiftState /*Shift*/) {}

void TfrmPadraoGrid::dbgPadraoKeyPress(vcl::TObject& /*Sender*/, char& /*Key*/) {}

}  // namespace frm
