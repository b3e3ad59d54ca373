#pragma once
// The message box, the pick list, the find dialog and the busy overlay of the Qt renderer.

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "platform/Backend.h"

namespace vcl::qt {

// Shows the box modally; returns the modal result value of the button pressed.
int RunMessageBox(QWidget* parent, const TMessageBoxRequest& request);
// Portuguese caption of a box of this type ("Erro", "Aviso", "Informação", "Confirmação").
QString MessageBoxTitle(TMsgDlgType type);

// The data set's rows with the requested fields as columns, a filter box and Enter to pick.
std::optional<std::vector<int>> RunPickList(QWidget* parent, const TPickListRequest& request);
std::optional<TFindAnswer> RunFind(QWidget* parent, const TFindRequest& request);

// Gives the keyboard back to the window a dialog was opened over, once the dialog has gone:
// without a window manager no one else does, and the keys would reach no window.
void ReturnFocus(QWidget* opener);

// Covers its parent with a dimmed layer and a "please wait" box while a blocking call runs.
class BusyOverlay : public QWidget {
 public:
  explicit BusyOverlay(QWidget* parent);
  // Shows it and paints it at once: the blocking call that follows lets no event through.
  void ShowNow();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vcl::qt
