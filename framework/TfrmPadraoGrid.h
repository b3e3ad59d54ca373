#pragma once
// The grid maintenance base form: tool bar, a grid over the maintained data set, a navigator
// and the name of the current record.

#include "TfrmPadraoBase.h"
#include "platform/DBCtrls.h"
#include "platform/DBGrids.h"
#include "platform/TDataSource.h"

namespace frm {

// dtsPadrao is the maintained data set's source (the screen sets its DataSet); dbgPadrao shows
// dtsPadrao unless the screen binds it elsewhere. The navigator (panNavegador: sbtPrimeiro,
// sbtAnterior, sbtProximo, sbtUltimo) moves dtsPadrao's data set.
class TfrmPadraoGrid : public TfrmPadraoBase {
 public:
  explicit TfrmPadraoGrid(vcl::TComponent* owner);
  ~TfrmPadraoGrid() override;

  // On every state change of dtsPadrao: EnableToolBarFor(state).
  virtual void dtsPadraoStateChange(vcl::TDataSource& Sender);
  // Nothing in the base: the grid's own keys apply.
  virtual void dbgPadraoKeyDown(vcl::TObject& Sender, vcl::Word& Key, vcl::TShiftState Shift);
  virtual void dbgPadraoKeyPress(vcl::TObject& Sender, char& Key);

  vcl::TDataSource dtsPadrao;
  vcl::TPanel& panNavegador = Create<vcl::TPanel>("panNavegador");
  vcl::TSpeedButton& sbtPrimeiro = Create<vcl::TSpeedButton>("sbtPrimeiro");
  vcl::TSpeedButton& sbtAnterior = Create<vcl::TSpeedButton>("sbtAnterior");
  vcl::TSpeedButton& sbtProximo = Create<vcl::TSpeedButton>("sbtProximo");
  vcl::TSpeedButton& sbtUltimo = Create<vcl::TSpeedButton>("sbtUltimo");
  vcl::TDBGrid& dbgPadrao = Create<vcl::TDBGrid>("dbgPadrao");
  vcl::TPanel& panRodape = Create<vcl::TPanel>("panRodape");
  vcl::TDBText& dbtNome = Create<vcl::TDBText>("dbtNome");

 protected:
  vcl::TDataSet* MaintainedDataSet() const override { return dtsPadrao.DataSet(); }

 private:
  void layout_grid();
};

}  // namespace frm
