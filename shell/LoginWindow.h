#pragma once
// The login window: operator and password, the server's refusal shown in it, another try.

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace shell {

class LoginWindow : public QDialog {
 public:
  // Tries a login with the typed operator and password (which it must wipe): empty when it
  // succeeded, else the text to show.
  using Attempt = std::function<std::string(const std::string& op, std::string& password)>;

  // `server` is shown as the place logged in to; `op` is filled in (the session's, or the last).
  LoginWindow(const QString& server, const QString& op, Attempt attempt, QWidget* parent = nullptr);

  QString Operator() const;
  // The refusal on show ("" when none).
  QString Message() const;

 private:
  void try_login();
  Attempt attempt_;
  QLineEdit* operator_;
  QLineEdit* password_;
  QLabel* message_;
  QPushButton* enter_;
  QPushButton* leave_;
};

}  // namespace shell
