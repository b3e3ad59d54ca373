#pragma once
// The desktop shell: session, shared database connection, Qt renderer, the module's life, and
// the headless screenshot run.

#include <memory>
#include <optional>
#include <string>

#include <QPointer>

#include "platform/Variant.h"
#include "platform/qt/QtBackend.h"
#include "session/SessionFile.h"
#include "shell/HelpWindow.h"
#include "shell/MainWindow.h"
#include "shell/ModuleLoader.h"

namespace vcl {
class TForm;
}

namespace shell {

struct ShellOptions {
  std::string session_path;  // empty: DefaultSessionPath()
  std::string module_path;   // empty: DefaultModulePath()
  std::optional<std::string> host;
  std::optional<int> port;
  std::optional<std::string> lista;  // launch with a product list
  std::string screenshot;            // save the main window here after the first activation, then exit
};

// $XDG_DATA_HOME/ped05906/session.ini, or ~/.local/share/ped05906/session.ini.
std::string DefaultDataDir();
std::string DefaultSessionPath();
// The office's session, installed with the shell: read by users who have none of their own.
inline constexpr const char* kSystemSessionPath = "/etc/ped05906/session.ini";
// The user's session when there is one, else the system's when there is one, else the user's
// (whose absence is then the error).
std::string ChooseSessionPath(const std::string& user_path, const std::string& system_path);
// libPkg_ped05906.so beside the executable, in the installed private folder (../lib/ped-shell)
// or in the build tree's package folder.
std::string DefaultModulePath();

// The style, font and icon of the shell's windows (the screens are laid out for a small font).
void ApplyLook();

// In a screenshot run nobody is there to answer: boxes go to standard error, errors are kept.
class ShellBackend : public vcl::qt::QtBackend {
 public:
  bool unattended = false;
  std::string first_error;
  // Where the help files are (beside the module) and the window the help window belongs to
  // when no modal screen is up.
  std::string help_dir;
  QWidget* main_window = nullptr;
  int MessageBox(const vcl::TMessageBoxRequest& request) override;
  std::optional<std::vector<int>> PickList(const vcl::TPickListRequest& request) override;
  std::optional<vcl::TFindAnswer> Find(const vcl::TFindRequest& request) override;
  vcl::TModalResult RunModal(vcl::TCustomForm& form) override;
  // The topic's page in the help window, or a message naming the file and the topic.
  void ShowHelp(const std::string& file, int topic) override;
  // The help window, once help was shown (and while its owner lives).
  HelpWindow* Help() const { return help_; }

 private:
  QPointer<HelpWindow> help_;
};

class Shell {
 public:
  explicit Shell(ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Session, database, backend, main window, module: false with Error() at the first failure.
  bool Start();
  // IniProc through the dispatcher; false with Error() when it raised.
  bool Launch(const vcl::Variant& argument);
  // The launch the options ask for (Null, or the product list).
  bool LaunchDefault();
  // "Arquivo" -> "Trocar Operador": closes the module's windows, then asks for another login;
  // false when a window stayed open or the login window was left (the operator stays).
  bool SwitchOperator();
  // Saves the main window as PNG; false with Error().
  bool SaveScreenshot(const std::string& path);
  // Closes the module's windows, finalises and unloads it, closes the database.
  void Shutdown();
  // The whole program; returns the exit status.
  int Run();

  const std::string& Error() const { return error_; }
  // Start ended because the user left the login window.
  bool LeftAtLogin() const { return left_at_login_; }
  MainWindow& Window() { return *window_; }
  ShellBackend& Backend() { return backend_; }
  ModuleLoader* Module() { return module_.get(); }
  const session::SessionFile& Session() const { return session_; }

 private:
  void report(const std::string& title, const std::string& text);
  // Closes the module's windows with their close handling; false when one is still open (it
  // refused, or a command or dialog is under way).
  bool close_module_windows();
  // The login window until a login succeeds (true: Morvala holds the operator and its ticket)
  // or the user leaves it (false).
  bool ask_login(QWidget* parent);
  ShellOptions options_;
  session::SessionFile session_;
  ShellBackend backend_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ModuleLoader> module_;
  vcl::TForm* main_form_ = nullptr;
  std::string error_;
  bool started_ = false;
  bool left_at_login_ = false;
  bool shut_down_ = false;
};

}  // namespace shell
