/*
 * Builds the login dialog and runs each try through the attempt_ callback, which blocks until it
 * has an answer. An empty answer accepts the dialog; other text is shown in the message label and
 * the dialog stays open for another try. The typed password leaves the edit at each try that has
 * an operator, so after a refusal it must be typed again.
 */
#include "shell/LoginWindow.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/Login.h"

namespace shell {

LoginWindow::LoginWindow(const QString& server, const QString& op, Attempt attempt, QWidget* parent)
    : QDialog(parent),
      attempt_(std::move(attempt)),
      operator_(new QLineEdit(op, this)),
      password_(new QLineEdit(this)),
      message_(new QLabel(this)),
      enter_(new QPushButton("&Entrar", this)),
      leave_(new QPushButton("&Sair", this)) {
  setObjectName("frmLogin");
  setWindowTitle(QString::fromUtf8("Identificação do Operador"));
  setModal(true);
  operator_->setObjectName("edtOperador");
  operator_->setMaxLength(20);
  password_->setObjectName("edtSenha");
  password_->setEchoMode(QLineEdit::Password);
  message_->setObjectName("lblMensagem");
  message_->setWordWrap(true);
  // The texts come from the server and the session: shown as they stand, never as markup.
  message_->setTextFormat(Qt::PlainText);
  message_->setStyleSheet("color: #b00000;");
  message_->hide();
  enter_->setObjectName("btnEntrar");
  enter_->setDefault(true);
  leave_->setObjectName("btnSair");

  auto* where = new QLabel(QString::fromUtf8("Servidor: ") + server, this);
  where->setObjectName("lblServidor");
  where->setTextFormat(Qt::PlainText);
  auto* form = new QFormLayout;
  form->addRow("&Operador", operator_);
  form->addRow("S&enha", password_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(enter_);
  buttons->addWidget(leave_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(where);
  layout->addLayout(form);
  layout->addWidget(message_);
  layout->addLayout(buttons);
  setMinimumWidth(320);

  connect(enter_, &QPushButton::clicked, this, [this] { try_login(); });
  connect(leave_, &QPushButton::clicked, this, &QDialog::reject);
  (op.isEmpty() ? operator_ : password_)->setFocus();
}

QString LoginWindow::Operator() const { return operator_->text().trimmed(); }

// isVisible is also false while the dialog itself is not shown, so the text is empty then too.
QString LoginWindow::Message() const { return message_->isVisible() ? message_->text() : QString(); }

void LoginWindow::try_login() {
  const auto show = [this](const QString& text, QLineEdit* focus) {
    message_->setText(text);
    message_->show();
    focus->setFocus();
  };
  const QString op = Operator();
  // Checked before the password edit is read, so a password already typed stays there while the
  // operator is filled in.
  if (op.isEmpty()) {
    show("Informe o operador.", operator_);
    return;
  }
  // Out of the edit as UTF-8, then every copy on this side overwritten.
  QString typed = password_->text();
  // Cleared before typed is overwritten: QString shares its data between copies, so filling typed
  // while the edit still held the same text would overwrite a new copy instead.
  password_->clear();
  QByteArray utf8 = typed.toUtf8();
  typed.fill(QChar(0));
  std::string password(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  utf8.fill('\0');
  if (password.empty()) {
    show("Informe a senha.", password_);
    return;
  }
  // Disabled during the call, so neither button can start or leave a try while one is running.
  for (QWidget* w : std::initializer_list<QWidget*>{operator_, password_, enter_, leave_}) w->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::string refusal = attempt_(op.toStdString(), password);
  QApplication::restoreOverrideCursor();
  // Covers a callback that left the password in place; on a string already emptied it does
  // nothing.
  Wipe(password);
  // Must come before show, because a disabled edit cannot take the focus that show gives it.
  for (QWidget* w : std::initializer_list<QWidget*>{operator_, password_, enter_, leave_}) w->setEnabled(true);
  if (refusal.empty()) {
    accept();
    return;
  }
  show(QString::fromStdString(refusal), password_);
}

}  // namespace shell
