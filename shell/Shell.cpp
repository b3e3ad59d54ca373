/*
 * Brings the desktop program up, runs it and takes it down again. Start reads the session, applies
 * the overrides, asks for a login when no password is stored, opens the database, builds the main
 * window and its backend, then loads the module; Launch depends on that module. Failures leave a
 * text in error_, which Run or the menu handler passes to report. A screenshot run sets
 * backend_.unattended, and the backend then answers dialogs itself instead of waiting. Shutdown
 * closes the module's windows before it unloads the library.
 */
#include "shell/Shell.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QDir>
#include <QFont>
#include <QPixmap>
#include <QThread>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "framework/Morvala.h"
#include "framework/dtmDBGeral.h"
#include "platform/Exceptions.h"
#include "platform/Forms.h"
#include "platform/qt/Icons.h"
#include "platform/qt/QtDialogs.h"
#include "shell/HelpFile.h"
#include "shell/Login.h"
#include "shell/LoginWindow.h"

namespace shell {

namespace {

constexpr const char* kModuleFile = "libPkg_ped05906.so";

std::string executable_dir() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

const char* type_name(vcl::TMsgDlgType type) {
  switch (type) {
    case vcl::TMsgDlgType::mtError: return "Erro";
    case vcl::TMsgDlgType::mtWarning: return "Aviso";
    case vcl::TMsgDlgType::mtConfirmation: return "Confirmação";
    default: return "Informação";
  }
}

}  // namespace

// An empty variable counts as unset. With neither set the result is relative to the current
// directory: ./.local/share/ped05906.
std::string DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return (std::filesystem::path(xdg) / "ped05906").string();
  const char* home = std::getenv("HOME");
  return (std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "ped05906").string();
}

std::string DefaultSessionPath() { return (std::filesystem::path(DefaultDataDir()) / "session.ini").string(); }

// The error_code overloads keep exists from throwing, so a path that cannot be examined does not
// end the program here; ReadSessionFile then meets the problem inside Start's try block.
std::string ChooseSessionPath(const std::string& user_path, const std::string& system_path) {
  std::error_code ec;
  if (std::filesystem::exists(user_path, ec) || !std::filesystem::exists(system_path, ec)) return user_path;
  return system_path;
}

// The first file that exists wins. For an executable in /usr/bin the folders tried are /usr/bin,
// /usr/lib/ped-shell and /usr/package. When none has the file, the path beside the executable is
// returned anyway, so that loading fails on a definite path.
std::string DefaultModulePath() {
  const std::filesystem::path dir = executable_dir();
  const auto beside = dir / kModuleFile;
  if (std::filesystem::exists(beside)) return beside.string();
  const auto installed = dir.parent_path() / "lib" / "ped-shell" / kModuleFile;
  if (std::filesystem::exists(installed)) return installed.string();
  // In the build tree the module is built into its own folder next to the shell's.
  const auto built = dir.parent_path() / "package" / kModuleFile;
  if (std::filesystem::exists(built)) return built.string();
  return beside.string();
}

void ApplyLook() {
  QApplication::setStyle("Fusion");
  QFont font = QApplication::font();
  font.setPointSizeF(8.5);
  QApplication::setFont(font);
  QApplication::setWindowIcon(vcl::qt::IconFor("calc", {}));
  // Qt's own texts (a window's system menu, an edit's context menu) in the users' language; the
  // translator belongs to the application object.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), "qtbase", "_",
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  }
}

// Unattended, the box is answered at once: OK if offered, else Yes, else Cancel, so a Yes/No
// question gets mrYes. A request naming no buttons counts as an OK box. Launch clears first_error
// beforehand and afterwards treats a kept text as a failure.
int ShellBackend::MessageBox(const vcl::TMessageBoxRequest& request) {
  if (!unattended) return QtBackend::MessageBox(request);
  std::cerr << "ped-shell: [" << type_name(request.Type) << "] " << request.Text << std::endl;
  if (request.Type == vcl::TMsgDlgType::mtError && first_error.empty()) first_error = request.Text;
  const vcl::TMsgDlgButtons b = request.Buttons == 0 ? vcl::mbOK : request.Buttons;
  if (b & vcl::mbOK) return static_cast<int>(vcl::TModalResult::mrOk);
  if (b & vcl::mbYes) return static_cast<int>(vcl::TModalResult::mrYes);
  return static_cast<int>(vcl::TModalResult::mrCancel);
}

std::optional<std::vector<int>> ShellBackend::PickList(const vcl::TPickListRequest& request) {
  if (!unattended) return QtBackend::PickList(request);
  return std::nullopt;
}

std::optional<vcl::TFindAnswer> ShellBackend::Find(const vcl::TFindRequest& request) {
  if (!unattended) return QtBackend::Find(request);
  return std::nullopt;
}

// An unattended run does not show the form: a modal loop would wait for input that cannot come, so
// the caller gets mrCancel at once.
vcl::TModalResult ShellBackend::RunModal(vcl::TCustomForm& form) {
  if (!unattended) return QtBackend::RunModal(form);
  std::cerr << "ped-shell: janela modal \"" << form.Caption() << "\" não aberta (execução sem usuário)"
            << std::endl;
  return vcl::TModalResult::mrCancel;
}

void ShellBackend::ShowHelp(const std::string& file, int topic) {
  const HelpPage page = FindHelpPage(help_dir, file, topic);
  if (!page.error.empty()) {
    vcl::TMessageBoxRequest request;
    request.Text = page.error;
    request.Type = vcl::TMsgDlgType::mtError;
    MessageBox(request);
    return;
  }
  if (unattended) {
    std::cerr << "ped-shell: ajuda " << page.path << std::endl;
    return;
  }
  // Over a modal screen the window must belong to it, or the screen's modality blocks it.
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = main_window;
  // A help window whose owner has changed is replaced, not moved. deleteLater leaves its
  // destruction to the event loop, and clearing help_ makes the code below build a new one. As a
  // QPointer, help_ also turns null when the window is destroyed with its owner.
  if (help_ && help_->parentWidget() != owner) {
    help_->close();
    help_->deleteLater();
    help_ = nullptr;
  }
  if (!help_) help_ = new HelpWindow(owner);
  help_->ShowPage(page.path);
}

Shell::Shell(ShellOptions options) : options_(std::move(options)) {
  backend_.unattended = !options_.screenshot.empty();
}

Shell::~Shell() { Shutdown(); }

void Shell::report(const std::string& title, const std::string& text) {
  spdlog::info("{}: {}", title, text);
  // A box needs a QApplication and somebody to close it; otherwise the text goes to standard
  // error. Until the main window is visible the box gets no parent.
  if (backend_.unattended || !qApp) {
    std::cerr << "ped-shell: " << text << std::endl;
    return;
  }
  vcl::TMessageBoxRequest request;
  request.Text = text;
  request.Type = vcl::TMsgDlgType::mtError;
  vcl::qt::RunMessageBox(window_ && window_->isVisible() ? window_.get() : nullptr, request);
}

bool Shell::Start() {
  const std::string session_path = options_.session_path.empty()
                                       ? ChooseSessionPath(DefaultSessionPath(), kSystemSessionPath)
                                       : options_.session_path;
  try {
    session_ = session::ReadSessionFile(session_path);
  } catch (const std::exception& e) {
    error_ = std::string("Não foi possível ler a sessão: ") + e.what();
    return false;
  }
  // Overrides are applied before LoadSessionFile passes the session to Morvala, so that it
  // receives the final server.
  if (options_.host) session_.host = *options_.host;
  if (options_.port) {
    // The range is checked before the cast to a 16-bit type: 70000 would otherwise wrap to 4464.
    if (*options_.port < 1 || *options_.port > 65535) {
      error_ = "Porta inválida: " + std::to_string(*options_.port);
      return false;
    }
    session_.port = static_cast<unsigned short>(*options_.port);
  }
  spdlog::info("session {} read: operator {}, branch {}, server {}:{}", session_path,
               session_.operator_code, session_.branch, session_.host, session_.port);
  Morvala::LoadSessionFile(session_);
  // A session without a password (the office's) is logged into by whoever sits there.
  if (session_.password.empty()) {
    if (backend_.unattended) {
      error_ = "A sessão " + session_path + " não tem senha e não há quem a digite (--screenshot).";
      return false;
    }
    // left_at_login_ separates a user who walked away from a failure: error_ stays empty, and Run
    // exits with 0 and no message.
    if (!ask_login(nullptr)) {
      left_at_login_ = true;
      return false;
    }
  }

  if (session_.db_url.empty()) {
    error_ = "A sessão não informa o banco de dados ([database] url).";
    return false;
  }
  try {
    dtmDBGeral::adcGeral().Open(session_.db_url, true);
  } catch (const std::exception& e) {
    error_ = std::string("Não foi possível abrir o banco de dados: ") + e.what();
    return false;
  }

  window_ = std::make_unique<MainWindow>();
  window_->SetStatus(session_.operator_code, session_.branch, session_.branch_name,
                     session_.host + ":" + std::to_string(session_.port));
  backend_.SetMainWindow(window_.get());
  backend_.main_window = window_.get();
  backend_.SetMdiArea(&window_->MdiArea());
  // The backend gets its window and MDI area first and is installed before CreateForm, so the main
  // form is created with the renderer already in place.
  vcl::Application().SetBackend(&backend_);
  main_form_ = &vcl::Application().CreateForm<vcl::TForm>();
  main_form_->SetName("frmPrincipal");
  main_form_->SetFormStyle(vcl::TFormStyle::fsMDIForm);
  main_form_->SetCaption(window_->windowTitle().toStdString());
  vcl::Application().SetMainForm(main_form_);
  backend_.BindMainForm(*main_form_, *window_);
  // A module window that stays open vetoes the close. The quit is queued so that it runs from the
  // event loop, after this handler has returned.
  window_->OnCloseRequest = [this] {
    if (!close_module_windows()) return false;
    // The shell ends with its main window, whatever else Qt still counts as open.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
  };
  window_->OnSwitchOperator = [this] { SwitchOperator(); };
  window_->OnOpenComposition = [this] {
    if (!Launch(options_.lista ? vcl::VarArrayOf({vcl::Variant(*options_.lista)}) : vcl::Variant(vcl::Null))) {
      report("launch", error_);
    }
  };

  const std::string module_path = options_.module_path.empty() ? DefaultModulePath() : options_.module_path;
  module_ = std::make_unique<ModuleLoader>(module_path);
  if (!module_->Load()) {
    error_ = module_->ErrorString();
    return false;
  }
  spdlog::info("module {} {}", module_->Path(), ModuleStateName(module_->State()));
  backend_.help_dir = HelpDirBeside(module_->Path());
  window_->show();
  vcl::Dispatch([this] { main_form_->Show(); });
  started_ = true;
  return true;
}

// The module's exceptions are caught inside the dispatched lambda and carried out as text, so the
// caller gets false with error_ set. EAbort is passed on to the dispatcher instead and leaves no
// text in failure.
bool Shell::Launch(const vcl::Variant& argument) {
  if (!module_) {
    error_ = "O módulo não está carregado.";
    return false;
  }
  std::string failure;
  backend_.first_error.clear();
  vcl::Dispatch([&] {
    try {
      module_->Launch(argument);
    } catch (const vcl::EAbort&) {
      throw;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  if (!failure.empty()) {
    error_ = "Não foi possível abrir a Composição de Preço Opcional: " + failure;
    return false;
  }
  // The module may report an error in a box and return normally. With nobody watching, that box
  // counts as a failed launch, so Run saves no picture.
  if (backend_.unattended && !backend_.first_error.empty()) {
    error_ = backend_.first_error;
    return false;
  }
  spdlog::info("module {}", ModuleStateName(module_->State()));
  return true;
}

bool Shell::LaunchDefault() {
  return Launch(options_.lista ? vcl::VarArrayOf({vcl::Variant(*options_.lista)})
                               : vcl::Variant(vcl::Null));
}

bool Shell::SaveScreenshot(const std::string& path) {
  if (!window_) {
    error_ = "Janela principal não criada.";
    return false;
  }
  // Let layouts and pending paints settle before the picture is taken.
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
  }
  const std::filesystem::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  const QPixmap picture = window_->grab();
  if (picture.isNull() || !picture.save(QString::fromStdString(path), "PNG")) {
    error_ = "Não foi possível gravar a imagem " + path;
    return false;
  }
  spdlog::info("screenshot saved to {}", path);
  return true;
}

// The lambda answers each attempt with a refusal text, or an empty one when the login was
// accepted. The operator and its ticket are taken over only after exec returns Accepted, so
// leaving the window during SwitchOperator keeps the previous operator.
bool Shell::ask_login(QWidget* parent) {
  const QString server = QString::fromStdString(session_.host + ":" + std::to_string(session_.port));
  std::string logged_in;
  std::string ticket;
  LoginWindow window(server, QString::fromStdString(session_.operator_code),
                     [&](const std::string& op, std::string& password) {
                       LoginResult result = LogIn(session_, op, password);
                       if (!result.accepted) return result.message;
                       logged_in = op;
                       ticket = std::move(result.ticket);
                       return std::string();
                     },
                     parent);
  if (window.exec() != QDialog::Accepted) return false;
  Wipe(session_.password);
  session_.operator_code = logged_in;
  Morvala::SetLogin(logged_in, std::move(ticket));
  return true;
}

// The windows are closed before the login is asked for, so a user who then leaves the login keeps
// the operator but not the open screens.
bool Shell::SwitchOperator() {
  if (!started_ || !close_module_windows()) return false;
  if (!ask_login(window_.get())) return false;
  window_->SetStatus(session_.operator_code, session_.branch, session_.branch_name,
                     session_.host + ":" + std::to_string(session_.port));
  spdlog::info("operator switched to {}", session_.operator_code);
  return true;
}

bool Shell::close_module_windows() {
  vcl::TApplication& app = vcl::Application();
  // Closing from within a running command or under a modal dialog could destroy a form whose code
  // is still on the stack.
  if (app.GestureDepth() > 0 || QApplication::activeModalWidget() != nullptr) return false;
  // Returns its own list of pointers, because close handlers can change the application's forms
  // meanwhile; the aliveness test below covers a form that went away when an earlier one closed.
  // Hidden forms do not count as open.
  const auto open_windows = [&] {
    std::vector<vcl::TCustomForm*> open;
    for (vcl::TCustomForm* form : app.Forms()) {
      if (form != main_form_ && app.IsFormAlive(form) && form->Visible()) open.push_back(form);
    }
    return open;
  };
  for (vcl::TCustomForm* form : open_windows()) {
    if (app.IsFormAlive(form)) vcl::Dispatch([form] { form->Close(); });
  }
  return open_windows().empty();
}

// Run calls this and the destructor calls it again; shut_down_ makes the second call do nothing.
void Shell::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  vcl::TApplication& app = vcl::Application();
  // The module's windows go first: their code lives in the library about to be closed.
  for (vcl::TCustomForm* form : app.Forms()) {
    if (form == main_form_ || !app.IsFormAlive(form)) continue;
    vcl::Dispatch([form] { form->Close(); });
  }
  // Forms that refused to close or merely hid themselves are destroyed regardless, because none
  // may outlive the library.
  for (vcl::TCustomForm* form : app.Forms()) {
    if (form != main_form_ && app.IsFormAlive(form)) app.DestroyComponent(*form);
  }
  if (module_) {
    module_->Stop();
    module_->Unload();
    spdlog::info("module {}", ModuleStateName(module_->State()));
  }
  if (main_form_) {
    if (app.MainForm() == main_form_) app.SetMainForm(nullptr);
    app.DestroyComponent(*main_form_);
    main_form_ = nullptr;
  }
  if (&app.Backend() == &backend_) app.SetBackend(nullptr);
  // Closed last, so the connection is still there while the module's windows close and its
  // finalisation runs.
  dtmDBGeral::adcGeral().Close();
}

// A failed start ends with 1. A failed launch or picture does the same in an unattended run, but
// with a user present a failed launch is reported and the event loop still starts, so the menu can
// try again.
int Shell::Run() {
  if (!Start()) {
    if (left_at_login_) {
      Shutdown();
      return 0;
    }
    report("start", error_);
    Shutdown();
    return 1;
  }
  const bool launched = LaunchDefault();
  if (!launched) report("launch", error_);
  if (backend_.unattended) {
    const bool saved = launched && SaveScreenshot(options_.screenshot);
    if (launched && !saved) report("screenshot", error_);
    Shutdown();
    return saved ? 0 : 1;
  }
  const int status = QApplication::exec();
  Shutdown();
  return status;
}

}  // namespace shell
