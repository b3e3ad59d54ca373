#pragma once
// The simple dialog base form: the maintenance tool bar and menus without a grid.

#include "TfrmPadraoBase.h"

namespace frm {

// A dialog (modal when shown so) with the tool bar of TfrmPadraoBase. It maintains no data set
// of its own: insert, edit, confirm, cancel, delete and search do nothing in the base, and the
// screen replaces the handlers it needs; help and close work as in the base.
class TfrmPadraoSimples : public TfrmPadraoBase {
 public:
  explicit TfrmPadraoSimples(vcl::TComponent* owner);
  ~TfrmPadraoSimples() override;
};

}  // namespace frm
