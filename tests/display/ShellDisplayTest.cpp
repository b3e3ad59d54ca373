// The shell on a real X display with a window manager, used from the keyboard: its windows, the
// way out of grids, the searches, menus and commands, and leaving the shell.

#include "tests/display/DisplayFixture.h"

namespace {

using namespace display_test;
namespace qt = vcl::qt;

const std::string kProducts = "dbgPadrao";
const std::string kItems = "dbgItens";

class ShellDisplayTest : public DisplayTest {
 protected:
  QMdiSubWindow& SubWindow(shell::Shell& app, vcl::TCustomForm& form) {
    return *qobject_cast<QMdiSubWindow*>(app.Backend().WindowOf(form));
  }
  qt::GridView& Grid(shell::Shell& app, vcl::TCustomForm& form, const std::string& name) {
    return *static_cast<qt::GridView*>(app.Backend().WidgetOf(Control<vcl::TDBGrid>(form, name)));
  }
  // The grid's visible columns fill its width, none narrower than designed.
  static std::string Fills(qt::GridView& view) {
    int total = 0;
    for (int c = 0; c < view.Grid().ColumnCount(); ++c) {
      if (view.isColumnHidden(c)) continue;
      if (view.columnWidth(c) < view.Grid().Columns(c).Width()) return "a column narrower than designed";
      total += view.columnWidth(c);
    }
    if (total != view.viewport()->width()) {
      return "columns " + std::to_string(total) + " px, grid " + std::to_string(view.viewport()->width()) + " px";
    }
    return {};
  }
};

// The login window of a session without a password, from the keyboard: it has the keyboard
// when it opens, a refusal shows in it, Enter tries again, Escape leaves.
TEST_F(ShellDisplayTest, TheLoginWindowIsUsedFromTheKeyboard) {
  shell::ShellOptions options = Options();
  options.session_path = shell_test::server->PasswordlessSession();
  {
    shell::Shell leaving(options);
    const QPointer<QTimer> watch = WhenModal([&](QWidget&) { Key("Escape"); });
    EXPECT_FALSE(leaving.Start());
    EXPECT_TRUE(leaving.LeftAtLogin());
    if (watch) delete watch.data();
  }
  shell::Shell app(options);
  std::string title, refusal;
  bool whole = false;
  const QPointer<QTimer> watch = WhenModal([&](QWidget& dialog) {
    title = to_std(dialog.windowTitle());
    Type("ADMIN");
    Key("Tab");
    Type("senha-errada");
    Key("Return");
    auto* message = dialog.findChild<QLabel*>("lblMensagem");
    WaitUntil([&] { return message->isVisible(); });
    refusal = to_std(message->text());
    whole = CutTexts(dialog).empty();
    SaveScreen(fs::path(PED_BINARY_DIR) / "tests" / "display" / "login-x11.png", dialog);
    Type(shell_test::server->Password());
    Key("Return");
  });
  ASSERT_TRUE(app.Start()) << app.Error();
  if (watch) delete watch.data();
  EXPECT_EQ(title, "Identificação do Operador");
  EXPECT_EQ(refusal, "Operador ou senha inválidos.");
  EXPECT_TRUE(whole) << "a text of the login window is cut";
  EXPECT_NE(app.Window().StatusText().toStdString().find("Operador: ADMIN"), std::string::npos);
  app.Shutdown();
}

TEST_F(ShellDisplayTest, TheWindowsShowWholeAndFollowTheMainWindow) {
  shell::Shell app(Options());
  vcl::TCustomForm& form = Open(app);
  ASSERT_FALSE(HasFatalFailure());

  // The X server shows one window of this program: the main window, no stray one over it.
  const std::string shown =
      capture({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(getpid())}, SharedDisplay().Dir() / "search.out");
  EXPECT_EQ(shown, std::to_string(app.Window().winId()) + "\n");

  QMdiSubWindow& sub = SubWindow(app, form);
  const QSize designed = sub.size();
  Keys({"alt+j", "c"});  // Janela -> Cascata
  EXPECT_TRUE(WaitUntil([&] { return sub.isVisible() && sub.size() == designed; }))
      << "cascaded to " << sub.width() << "x" << sub.height() << ", designed " << designed.width() << "x"
      << designed.height();
  EXPECT_TRUE(app.Window().MdiArea().viewport()->rect().intersects(sub.geometry()));

  LoadProducts(form);
  ASSERT_FALSE(HasFatalFailure());
  Keys({"alt+j", "l"});  // Janela -> Lado a lado
  ASSERT_TRUE(WaitUntil([&] { return sub.geometry() == app.Window().MdiArea().viewport()->rect(); }));
  for (const std::string& grid : {kProducts, kItems}) {
    EXPECT_TRUE(WaitUntil([&] { return Fills(Grid(app, form, grid)).empty(); }))
        << grid << " tiled: " << Fills(Grid(app, form, grid));
  }

  vcl::Dispatch([&] { form.SetWindowState(vcl::TWindowState::wsMaximized); });
  const std::string main_id = std::to_string(app.Window().winId());
  capture({"xdotool", "windowsize", "--sync", main_id, "1250", "880"}, SharedDisplay().Dir() / "size.out");
  ASSERT_TRUE(WaitUntil([&] { return app.Window().width() == 1250 && sub.isMaximized(); }));
  for (const std::string& grid : {kProducts, kItems}) {
    EXPECT_TRUE(WaitUntil([&] { return Fills(Grid(app, form, grid)).empty(); }))
        << grid << " maximised: " << Fills(Grid(app, form, grid));
  }
  app.Shutdown();
}

TEST_F(ShellDisplayTest, EveryCaptionTitleAndCellShowsWholeAtThisMachinesFont) {
  shell::Shell app(Options());
  vcl::TCustomForm& form = Open(app);
  ASSERT_FALSE(HasFatalFailure());
  LoadProducts(form);
  ASSERT_FALSE(HasFatalFailure());
  QWidget& window = *app.Backend().WindowOf(form);
  EXPECT_EQ(CutTexts(window), std::vector<std::string>{});

  // A new item's code typed in full, with the search button beside it in the cell.
  Key("Insert");
  Type("003");
  qt::GridView& items = *static_cast<qt::GridView*>(app.Backend().WidgetOf(Control<vcl::TDBGrid>(form, kItems)));
  ASSERT_TRUE(WaitUntil([&] { return items.Editor()->isVisible() && items.Editor()->text() == "003"; }))
      << to_std(items.Editor()->text());
  EXPECT_TRUE(items.EllipsisButton()->isVisible());
  EXPECT_EQ(CutTexts(window), std::vector<std::string>{});
  Keys({"Escape", "Escape"});
  ASSERT_TRUE(WaitUntil([&] { return !items.Editor()->isVisible(); }));

  // The routine dialogs' base: its buttons' captions inside their panel. Ctrl+A opens one.
  std::vector<std::string> dialog_cut{"not shown"};
  const std::string dialog_title = DialogOf("ctrl+a", "Escape", [&](QWidget& dialog) { dialog_cut = CutTexts(dialog); });
  EXPECT_EQ(dialog_title.rfind("Cadastramento Automático", 0), 0u) << dialog_title;
  EXPECT_EQ(dialog_cut, std::vector<std::string>{});
  EXPECT_TRUE(WaitUntil([&] { return vcl::Application().ActiveForm() == &form; }))
      << "Escape closed the dialog back to the composition";

  // The picture of the shell for the documentation, from the X server itself.
  WaitUntil([&] { return app.Window().isActiveWindow(); });
  Pause(std::chrono::milliseconds(300));
  EXPECT_TRUE(SaveScreen(fs::path(PED_BINARY_DIR) / "tests" / "display" / "composition-x11.png", app.Window()));
  app.Shutdown();
}

TEST_F(ShellDisplayTest, TheKeyboardReachesEveryFieldSearchAndCommand) {
  shell::Shell app(Options());
  vcl::TCustomForm& form = Open(app);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Active(form), "medCdFilial");

  // Each attached search opens from its field with F12; its hint names the key.
  auto& branch_search = Control<vcl::TSpeedButton>(form, "btnPesqFilial");
  EXPECT_EQ(branch_search.Hint(), "Pesquisar");
  EXPECT_EQ(to_std(app.Backend().WidgetOf(branch_search)->toolTip()), "Pesquisar (F12)");
  std::string list_title = DialogOf("F12", "Escape");
  EXPECT_EQ(list_title.rfind("Filial", 0), 0u) << list_title;
  EXPECT_EQ(Active(form), "medCdFilial");

  LoadProducts(form);
  ASSERT_FALSE(HasFatalFailure());

  // Tab stays in the items grid (its columns); Ctrl+Tab and Ctrl+Shift+Tab leave it.
  auto& items = Control<vcl::TDBGrid>(form, kItems);
  Key("Tab");
  EXPECT_EQ(Active(form), kItems);
  EXPECT_EQ(items.SelectedIndex(), 1);
  Key("ctrl+shift+Tab");
  EXPECT_TRUE(WaitUntil([&] { return Active(form) == kProducts; })) << Active(form);
  Key("Tab");
  EXPECT_TRUE(WaitUntil([&] { return Active(form) == kItems; })) << Active(form);
  Key("ctrl+Tab");
  EXPECT_TRUE(WaitUntil([&] { return Active(form) == "medCdFilial"; })) << "the filter again: " << Active(form);
  Keys({"Tab", "Tab", "Tab"});
  ASSERT_TRUE(WaitUntil([&] { return Active(form) == kProducts; })) << Active(form);
  Key("Tab");
  ASSERT_TRUE(WaitUntil([&] { return Active(form) == kItems; })) << Active(form);

  // Insert from any column starts the new row in the item code; F12 opens the item search.
  Key("End");
  ASSERT_EQ(items.SelectedIndex(), 2);
  Key("Insert");
  EXPECT_EQ(items.SelectedIndex(), 0) << "the new row starts in the code column";
  qt::GridView& view = *static_cast<qt::GridView*>(app.Backend().WidgetOf(items));
  EXPECT_EQ(to_std(view.EllipsisButton()->toolTip()), "Pesquisar (F12)");
  list_title = DialogOf("F12", "Escape");
  EXPECT_EQ(list_title.rfind("Itens para Composição de Preço.", 0), 0u) << list_title;
  Key("Escape");
  EXPECT_TRUE(WaitUntil([&] { return items.RowCount() == 2; })) << "the untouched row went";

  // Every top-level menu has a letter of its own, shell and screen together.
  std::set<QChar> letters;
  for (const auto& [letter, menu] : Mnemonics(app.Window())) {
    EXPECT_TRUE(letters.insert(letter).second) << "Alt+" << to_std(QString(letter)) << " again for " << to_std(menu);
  }
  EXPECT_GE(letters.size(), 5u);
  for (const auto& [key, title] : {std::pair<std::string, std::string>{"alt+d", "Módulos"}, {"alt+m", "Manutenção"}}) {
    Key(key);
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_TRUE(open != nullptr && to_std(open->title().remove(u'&')) == title) << key;
    Key("Escape");
    Key("Escape");
  }

  // The formula editor: its button's hint names the key, its menu entry follows the button.
  auto& formula = Control<vcl::TSpeedButton>(form, "sbtFormCalcPrec");
  ASSERT_TRUE(formula.Enabled());
  const std::function<vcl::TMenuItem*(const std::vector<vcl::TMenuItem*>&)> find =
      [&](const std::vector<vcl::TMenuItem*>& items) -> vcl::TMenuItem* {
    for (vcl::TMenuItem* item : items) {
      if (item->Name() == "mnuFormCalcPrec") return item;
      if (vcl::TMenuItem* inside = find(item->Items())) return inside;
    }
    return nullptr;
  };
  vcl::TMenuItem* entry = find(form.Menu()->Items());
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->Enabled());
  EXPECT_EQ(to_std(app.Backend().WidgetOf(formula)->toolTip()), "Fórmula de Cálculo do Preço (F7)");
  const std::string editor_title = DialogOf("F7", "Escape");
  EXPECT_EQ(editor_title.rfind("Fórmula de Cálculo do Preço", 0), 0u) << editor_title;
  EXPECT_TRUE(WaitUntil([&] { return vcl::Application().ActiveForm() == &form; }));

  // The factor's search, from the filter reached again by keys: the pick fills the field.
  Key("ctrl+Tab");
  ASSERT_TRUE(WaitUntil([&] { return Active(form) == "medCdFilial"; })) << Active(form);
  Key("Tab");
  ASSERT_EQ(Active(form), "medCdFatAjuste");
  auto& factor = Control<vcl::TMaskEdit>(form, "medCdFatAjuste");
  vcl::Dispatch([&] { factor.SetText(""); });
  list_title = DialogOf("F12", "Return");  // the first factor in abbreviation order
  EXPECT_EQ(list_title.rfind("Fator de Ajuste", 0), 0u) << list_title;
  EXPECT_TRUE(WaitUntil([&] { return !factor.Text().empty() && QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(Active(form), "medCdFatAjuste");
  app.Shutdown();
}

// What the X server shows of a widget.
QImage Shown(const QWidget& widget) {
  const QPoint at = widget.mapToGlobal(QPoint(0, 0));
  return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), widget.width(), widget.height()).toImage();
}

// The key a menu shows beside the entry `text` among `actions`, as xdotool names it ("Alt+F4" is
// "alt+F4", "Ctrl+W" is "ctrl+w": "W" would be typed with Shift); "" when there is no such entry.
std::string XKeyBeside(const QList<QAction*>& actions, const QString& text) {
  QString keys;
  for (const QAction* action : actions) {
    if (action->text() == text) keys = action->shortcut().toString(QKeySequence::PortableText);
  }
  for (const char* modifier : {"Ctrl+", "Alt+", "Shift+", "Meta+"}) {
    keys.replace(QString::fromLatin1(modifier), QString::fromLatin1(modifier).toLower());
  }
  if (keys.size() >= 2 && keys[keys.size() - 2] == u'+' && keys.back().isLetter()) keys.back() = keys.back().toLower();
  return to_std(keys);
}
// The same in `window`'s menu bars.
std::string XKeyBeside(QWidget& window, const QString& text) {
  QList<QAction*> actions;
  for (QMenuBar* bar : window.findChildren<QMenuBar*>()) actions += bar->findChildren<QAction*>();
  return XKeyBeside(actions, text);
}

TEST_F(ShellDisplayTest, TabShowsWhichButtonHasTheFocus) {
  shell::Shell app(Options());
  vcl::TCustomForm& form = Open(app);
  ASSERT_FALSE(HasFatalFailure());
  LoadProducts(form);
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> seen;
  const std::string title = DialogOf("F7", "Escape", [&](QWidget& dialog) {
    vcl::TCustomForm* editor = vcl::Application().ActiveForm();
    ASSERT_NE(editor, nullptr);
    QWidget& cost = *app.Backend().WidgetOf(Control<vcl::TControl>(*editor, "btpCustoProd"));
    QWidget& first_item = *app.Backend().WidgetOf(Control<vcl::TControl>(*editor, "Button1"));
    ASSERT_EQ(to_std(qobject_cast<QPushButton*>(&first_item)->text()), "Mão de Obra");
    ASSERT_TRUE(WaitUntil([&] { return Active(*editor) == "btpCustoProd" && cost.hasFocus(); })) << Active(*editor);
    Pause(std::chrono::milliseconds(200));
    const QImage cost_before = Shown(cost);
    const QImage item_before = Shown(first_item);
    Key("Tab");
    EXPECT_TRUE(WaitUntil([&] { return Active(*editor) == "Button1" && first_item.hasFocus(); })) << Active(*editor);
    Pause(std::chrono::milliseconds(200));
    if (Shown(cost) == cost_before) seen.push_back("Custo do Produto kept its look when it lost the focus");
    if (Shown(first_item) == item_before) seen.push_back("Mão de Obra kept its look when it got the focus");
    SaveScreen(fs::path(PED_BINARY_DIR) / "tests" / "display" / "formula-focus-x11.png", dialog);
  });
  EXPECT_EQ(title.rfind("Fórmula de Cálculo do Preço", 0), 0u) << title;
  EXPECT_EQ(seen, std::vector<std::string>{});
  app.Shutdown();
}

// The key shown beside "Arquivo" -> "Sair" leaves the shell, the screens closed first; Ctrl+Q is
// a screen's "Fechar" and never leaves the shell; the screen's window menu closes it with its key.
TEST_F(ShellDisplayTest, TheKeyBesideSairLeavesAndCtrlQClosesOnlyTheScreen) {
  shell::Shell app(Options());
  bool closed_first = false;
  std::string close_key;
  std::string quit_key;
  int step = 0;
  Clock::time_point since = Clock::now();
  const auto next = [&] {
    ++step;
    since = Clock::now();
  };
  const QPointer<QTimer> steps = new QTimer(qApp);
  steps->setInterval(50);
  QObject::connect(steps, &QTimer::timeout, steps, [&] {
    vcl::TCustomForm* form = Composition();
    const bool screen_up = form != nullptr && app.Window().isActiveWindow() && vcl::Application().ActiveForm() == form;
    switch (step) {
      case 0:  // the screen shows: its Fechar key
        if (!screen_up) return;
        TypeLater({"ctrl+q"});
        next();
        return;
      case 1:  // it closed; Ctrl+Q again, with no screen to close
        if (form != nullptr) return;
        TypeLater({"ctrl+q"});
        next();
        return;
      case 2:  // the shell stays; the screen again from "Módulos"
      case 4:
        if (step == 2 && Clock::now() - since < std::chrono::milliseconds(800)) return;
        if (step == 4 && form != nullptr) return;
        app.Window().CompositionAction().trigger();
        next();
        return;
      case 3: {  // the key its window menu shows beside Close
        if (!screen_up) return;
        auto* sub = qobject_cast<QMdiSubWindow*>(app.Backend().WindowOf(*form));
        // The entry as Qt names it in the users' language.
        close_key = sub ? XKeyBeside(sub->systemMenu()->actions(), QCoreApplication::translate("QMdiSubWindow", "&Close")) : "";
        TypeLater({close_key});
        next();
        return;
      }
      case 5: {  // the key the menu shows beside Sair
        if (!screen_up) return;
        auto close = form->OnClose;
        form->OnClose = [&, close](vcl::TObject& sender, vcl::TCloseAction& action) {
          closed_first = app.Window().isVisible();
          close(sender, action);
        };
        quit_key = XKeyBeside(app.Window(), "&Sair");
        TypeLater({quit_key});
        next();
        return;
      }
      default:
        return;
    }
  });
  steps->start();
  QTimer give_up;
  give_up.setSingleShot(true);
  QObject::connect(&give_up, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  give_up.start(std::chrono::seconds(60));
  EXPECT_EQ(app.Run(), 0) << "stopped at step " << step;
  delete steps.data();
  EXPECT_EQ(step, 6) << (step == 2 ? std::string("a second Ctrl+Q left the shell") : "ended at step " + std::to_string(step));
  EXPECT_NE(close_key.rfind("ctrl+", 0), std::string::npos) << close_key;
  EXPECT_EQ(quit_key, "alt+F4");
  EXPECT_TRUE(closed_first) << "the screen closed before the main window";
  EXPECT_EQ(Composition(), nullptr);
  EXPECT_EQ(app.Module()->State(), shell::ModuleState::Unloaded);
}

TEST_F(ShellDisplayTest, SairRunsTheScreensCloseHandlingAndEndsTheProgram) {
  shell::Shell app(Options());
  bool closed_first = false;
  // Once the screen shows, the user leaves with Arquivo -> Sair.
  const QPointer<QTimer> watch = new QTimer(qApp);
  watch->setInterval(50);
  QObject::connect(watch, &QTimer::timeout, watch, [&] {
    vcl::TCustomForm* form = Composition();
    if (form == nullptr || !app.Window().isActiveWindow()) return;
    watch->stop();
    auto close = form->OnClose;
    form->OnClose = [&, close](vcl::TObject& sender, vcl::TCloseAction& action) {
      closed_first = app.Window().isVisible();
      close(sender, action);
    };
    TypeLater({"alt+a", "s"});
  });
  watch->start();
  QTimer give_up;
  give_up.setSingleShot(true);
  QObject::connect(&give_up, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  give_up.start(std::chrono::seconds(60));
  EXPECT_EQ(app.Run(), 0);
  delete watch.data();
  EXPECT_TRUE(closed_first) << "the screen closed before the main window";
  EXPECT_EQ(Composition(), nullptr);
  EXPECT_EQ(app.Module()->State(), shell::ModuleState::Unloaded);
}

}  // namespace
