#include "shell/HelpWindow.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/qt/QtDialogs.h"

namespace shell {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
  setObjectName("helpWindow");
  // A window of its own, not modal: the user reads while working on the screen.
  setWindowFlags(Qt::Window);
  setWindowModality(Qt::NonModal);
  resize(640, 560);
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText("Fechar");
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  connect(browser_, &QTextBrowser::sourceChanged, this,
          [this] { setWindowTitle("Ajuda - " + browser_->documentTitle()); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addWidget(buttons);
}

void HelpWindow::ShowPage(const std::string& path) {
  browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
  setWindowTitle("Ajuda - " + browser_->documentTitle());
  show();
  raise();
  activateWindow();
  browser_->setFocus();
}

// Closed by its user, it hands the keyboard back to the screen it was opened from (once it is
// hidden, Qt no longer tells whether it had the keyboard).
void HelpWindow::setVisible(bool visible) {
  const bool had_keyboard = !visible && isActiveWindow();
  QDialog::setVisible(visible);
  if (had_keyboard) vcl::qt::ReturnFocus(parentWidget());
}

}  // namespace shell
