#pragma once
// The shell's main window: menu bar, MDI area for the module's screens, status bar.

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>

#include <functional>
#include <string>

class QAction;

namespace shell {

class MainWindow : public QMainWindow {
 public:
  MainWindow();
  QMdiArea& MdiArea() { return *mdi_; }
  // "Módulos" -> "Composição de Preço Opcional".
  QAction& CompositionAction() { return *composition_; }
  // "Arquivo" -> "Trocar Operador".
  QAction& SwitchOperatorAction() { return *switch_operator_; }
  void SetStatus(const std::string& operator_code, const std::string& branch,
                 const std::string& branch_name, const std::string& server);
  QString StatusText() const;

  std::function<void()> OnOpenComposition;
  std::function<void()> OnSwitchOperator;
  // Asked before the window closes ("Arquivo" -> "Sair", the window's close button): false
  // keeps it open. Without one the window closes.
  std::function<bool()> OnCloseRequest;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QMdiArea* mdi_;
  QAction* composition_;
  QAction* switch_operator_;
  QLabel* operator_;
  QLabel* branch_;
  QLabel* server_;
};

}  // namespace shell
