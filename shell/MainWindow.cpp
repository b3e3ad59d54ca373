#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStatusBar>

namespace shell {

namespace {

// Ctrl+Tab and Ctrl+Shift+Tab are the screens' (the desktop's way out of a control that keeps
// Tab, such as a grid); the MDI area would take them everywhere inside it to cycle its windows,
// which "Janela" lists anyway.
class ScreensMdiArea : public QMdiArea {
 public:
  using QMdiArea::QMdiArea;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return false;
    }
    return QMdiArea::eventFilter(watched, event);
  }
};

}  // namespace

MainWindow::MainWindow()
    : mdi_(new ScreensMdiArea(this)), operator_(new QLabel(this)), branch_(new QLabel(this)),
      server_(new QLabel(this)) {
  setObjectName("MainWindow");
  setWindowTitle(QString::fromUtf8("Sistema de Gestão — Preços"));
  mdi_->setObjectName("mdi");
  mdi_->setBackground(QColor(0x6b, 0x7a, 0x8f));
  setCentralWidget(mdi_);

  QMenu* file = menuBar()->addMenu("&Arquivo");
  switch_operator_ = file->addAction("&Trocar Operador");
  switch_operator_->setObjectName("actTrocarOperador");
  connect(switch_operator_, &QAction::triggered, this, [this] {
    if (OnSwitchOperator) OnSwitchOperator();
  });
  file->addSeparator();
  // Alt+F4 leaves the program, as the suite's users know it from their desktop; Ctrl+Q is every
  // screen's "Fechar", which the screen that has the keyboard takes first.
  QAction* quit = file->addAction("&Sair");
  quit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  connect(quit, &QAction::triggered, this, &QMainWindow::close);

  // Top-level mnemonics stay clear of the screens' menus ("&Operação", "&Manutenção"), which
  // share this window's keyboard.
  QMenu* modules = menuBar()->addMenu(QString::fromUtf8("Mó&dulos"));
  modules->setObjectName("mnuModulos");
  composition_ = modules->addAction(QString::fromUtf8("Composição de Preço Opcional"));
  composition_->setObjectName("actComposicao");
  connect(composition_, &QAction::triggered, this, [this] {
    if (OnOpenComposition) OnOpenComposition();
  });

  QMenu* windows = menuBar()->addMenu("&Janela");
  connect(windows->addAction("&Cascata"), &QAction::triggered, mdi_, &QMdiArea::cascadeSubWindows);
  connect(windows->addAction("&Lado a lado"), &QAction::triggered, mdi_, &QMdiArea::tileSubWindows);

  for (QLabel* label : {operator_, branch_, server_}) {
    label->setContentsMargins(6, 0, 6, 0);
    statusBar()->addWidget(label);
  }
  operator_->setObjectName("statusOperator");
  branch_->setObjectName("statusBranch");
  server_->setObjectName("statusServer");
  resize(1024, 700);
}

void MainWindow::SetStatus(const std::string& operator_code, const std::string& branch,
                           const std::string& branch_name, const std::string& server) {
  operator_->setText("Operador: " + QString::fromStdString(operator_code));
  // Branch "01" named "Centro" reads "Filial: 01 - Centro"; without a name the dash goes too,
  // leaving "Filial: 01".
  branch_->setText("Filial: " + QString::fromStdString(branch) +
                   (branch_name.empty() ? QString() : " - " + QString::fromStdString(branch_name)));
  server_->setText("Servidor: " + QString::fromStdString(server));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (OnCloseRequest && !OnCloseRequest()) {
    event->ignore();
    return;
  }
  event->accept();
}

QString MainWindow::StatusText() const {
  return operator_->text() + " | " + branch_->text() + " | " + server_->text();
}

}  // namespace shell
