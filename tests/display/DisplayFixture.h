#pragma once
// The shell in this test program on a real X display (Qt's xcb platform on an Xvfb of the test's
// own, with a window manager), driven by key events the X server sends, as a keyboard user's are.

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionHeader>

#include <optional>
#include <set>

#include "platform/Buttons.h"
#include "platform/DBGrids.h"
#include "platform/Menus.h"
#include "tests/display/XDisplay.h"
#include "tests/shell/ShellFixture.h"

namespace display_test {

inline std::string to_std(const QString& s) { return s.toStdString(); }

class DisplayTest : public shell_test::ShellTest {
 protected:
  static void SetUpTestSuite() { SetUpDisplay(WindowManager::Openbox); }

  // The display (with or without a window manager) and the shell's server for the suite.
  static void SetUpDisplay(WindowManager manager) {
    SharedDisplay(manager);
    if (::testing::Test::HasFatalFailure()) return;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    ShellTest::SetUpTestSuite();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  }

  void TearDown() override {
    for (pid_t pid : typists_) wait_for(pid, std::chrono::seconds(5));
    typists_.clear();
  }

  // Lets Qt handle what arrives until `done` holds; false after `timeout`.
  static bool WaitUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    const auto until = Clock::now() + timeout;
    while (!done()) {
      if (Clock::now() > until) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QApplication::sendPostedEvents();
    }
    return true;
  }
  static void Pause(std::chrono::milliseconds time) {
    WaitUntil([] { return false; }, time);
  }

  // Key strokes through the X server ("ctrl+Tab", "alt+j", "F12"), typed into the window that
  // has the focus. Qt runs meanwhile: a key that opens a dialog runs its loop inside this call.
  void Keys(const std::vector<std::string>& keys) {
    const pid_t pid = TypeLater(keys);
    ASSERT_GT(pid, 0);
    const int status = wait_for(pid, std::chrono::seconds(20), [] {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    });
    ASSERT_EQ(status, 0) << "xdotool key failed";
    Pause(std::chrono::milliseconds(150));
  }
  void Key(const std::string& key) { Keys(std::vector<std::string>{key}); }
  void Type(const std::string& text) {
    const pid_t pid = spawn({"xdotool", "type", "--delay", "30", text});
    ASSERT_EQ(wait_for(pid, std::chrono::seconds(20), [] { QApplication::processEvents(QEventLoop::AllEvents, 20); }), 0);
    Pause(std::chrono::milliseconds(150));
  }
  // The same keys without waiting: for a dialog's own loop, from a timer.
  pid_t TypeLater(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"xdotool", "key", "--delay", "40"};
    args.insert(args.end(), keys.begin(), keys.end());
    const pid_t pid = spawn(args);
    typists_.push_back(pid);
    return pid;
  }

  // Once a modal window shows (a dialog's loop runs inside a key gesture), `act` runs with it;
  // over another dialog, once one other than `below` does. The watch ends when it has run; the
  // caller ends it when no dialog came.
  static QPointer<QTimer> WhenModal(std::function<void(QWidget&)> act, QPointer<QWidget> below = {}) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, below] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == below.data() || !modal->isVisible() || QApplication::activeWindow() != modal) {
        return;
      }
      poll->stop();
      poll->deleteLater();
      act(*modal);
    });
    poll->start();
    return poll;
  }

  // The title of the dialog that `key` opens, answered with `answer` once it shows ("" when no
  // dialog showed); `look` sees it first. Over another dialog, that one is modal again after.
  std::string DialogOf(const std::string& key, const std::string& answer,
                       const std::function<void(QWidget&)>& look = {}) {
    const QPointer<QWidget> below = QApplication::activeModalWidget();
    std::string title;
    const QPointer<QTimer> watch = WhenModal([&, answer, look](QWidget& dialog) {
      title = to_std(dialog.windowTitle());
      if (look) look(dialog);
      TypeLater({answer});
    }, below);
    Key(key);
    WaitUntil([&] { return QApplication::activeModalWidget() == below.data(); });
    if (watch) delete watch.data();
    return title;
  }

  // The shell started, the composition screen launched, its window active with the focus in
  // the branch box, as the user finds it.
  vcl::TCustomForm& Open(shell::Shell& app) {
    EXPECT_TRUE(app.Start()) << app.Error();
    EXPECT_TRUE(app.LaunchDefault()) << app.Error();
    vcl::TCustomForm* form = Composition();
    EXPECT_NE(form, nullptr);
    QWidget& main = app.Window();
    Focus(main);
    EXPECT_TRUE(WaitUntil([&] {
      return QApplication::activeWindow() == &main && form != nullptr &&
             QApplication::focusWidget() == app.Backend().WidgetOf(*form->ActiveControl());
    })) << "the main window never got the keyboard";
    return *form;
  }

  // The keyboard to `window`, as a click on it gives it: through the window manager when there
  // is one, straight from the X server when not.
  static void Focus(const QWidget& window) {
    const XDisplay& display = SharedDisplay();
    const std::string id = std::to_string(window.winId());
    const char* how = display.Manager() == WindowManager::None ? "windowfocus" : "windowactivate";
    capture({"xdotool", how, "--sync", id}, display.Dir() / "activate.out");
  }
  // The X window that has the keyboard (0: none of a program's).
  static unsigned long XFocus() {
    const XDisplay& display = SharedDisplay();
    const std::string said = capture({"xdotool", "getwindowfocus"}, display.Dir() / "focus.out");
    return std::strtoul(said.c_str(), nullptr, 10);
  }

  // The filter filled by keys (factor VAR) and left for the product grid, then the items grid.
  void LoadProducts(vcl::TCustomForm& form) {
    Key("Tab");
    Type("VAR");
    Keys({"Tab", "Tab"});
    ASSERT_TRUE(WaitUntil([&] { return form.ActiveControl()->Name() == "dbgPadrao"; }));
    Key("Tab");
    ASSERT_TRUE(WaitUntil([&] { return form.ActiveControl()->Name() == "dbgItens"; }));
  }

  std::string Active(vcl::TCustomForm& form) const {
    return form.ActiveControl() ? form.ActiveControl()->Name() : std::string("(none)");
  }

  // Every text under `root` that does not show whole: captions, titles and cells, each named.
  static std::vector<std::string> CutTexts(QWidget& root) {
    std::vector<std::string> cut;
    const auto outside_parent = [](const QWidget& w) {
      const QWidget* p = w.parentWidget();
      return p != nullptr && !w.isWindow() && !p->rect().contains(w.geometry());
    };
    for (QWidget* w : root.findChildren<QWidget*>()) {
      if (!w->isVisibleTo(&root) || w->width() <= 0) continue;
      const QString name = w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
      const auto check = [&](QWidget& widget, const QString& text) {
        int needs = widget.sizeHint().width();
        if (auto* push = qobject_cast<QPushButton*>(&widget)) {
          // Its size hint asks for more than the text; the text with the style's margins.
          needs = push->fontMetrics().size(Qt::TextShowMnemonic, text).width() +
                  push->style()->pixelMetric(QStyle::PM_ButtonMargin) +
                  2 * push->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                  (push->icon().isNull() ? 0 : push->iconSize().width() + 4);
        }
        if (needs > widget.width()) {
          cut.push_back(to_std(name + ": " + text) + " (needs " + std::to_string(needs) + " px, has " +
                        std::to_string(widget.width()) + ")");
        } else if (outside_parent(widget)) {
          cut.push_back(to_std(name + ": " + text) + " (past its parent's edge)");
        }
      };
      if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
        check(*label, label->text());
      } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
        check(*button, button->text());
      } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->text().isEmpty()) {
        const int frame = edit->hasFrame() ? 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        if (edit->fontMetrics().horizontalAdvance(edit->text()) + 4 + frame > edit->width()) {
          cut.push_back(to_std(name + ": " + edit->text()));
        }
      } else if (auto* view = qobject_cast<QTableView*>(w)) {
        const QHeaderView* header = view->horizontalHeader();
        const int header_margin = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin);
        const int cell_margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        const QAbstractItemModel* model = view->model();
        for (int c = 0; c < model->columnCount(); ++c) {
          if (view->isColumnHidden(c)) continue;
          const QString title = model->headerData(c, Qt::Horizontal).toString();
          if (header->fontMetrics().horizontalAdvance(title) + header_margin > header->sectionSize(c)) {
            cut.push_back(to_std(name + " title: " + title));
          }
          for (int r = std::max(view->rowAt(0), 0); r >= 0 && r < model->rowCount(); ++r) {
            if (view->visualRect(model->index(r, c)).top() > view->viewport()->height()) break;
            const QString text = model->index(r, c).data().toString();
            if (view->fontMetrics().horizontalAdvance(text) + cell_margin > view->columnWidth(c)) {
              cut.push_back(to_std(name + " cell: " + text));
            }
          }
        }
      }
    }
    return cut;
  }

  // The top-level mnemonic letters of the menu bars inside `window`, each with its menu.
  static std::vector<std::pair<QChar, QString>> Mnemonics(QWidget& window) {
    std::vector<std::pair<QChar, QString>> letters;
    for (QMenuBar* bar : window.findChildren<QMenuBar*>()) {
      if (!bar->isVisibleTo(&window)) continue;
      for (QAction* action : bar->actions()) {
        const QString text = action->text();
        const int amp = text.indexOf(u'&');
        if (!action->isVisible() || amp < 0 || amp + 1 >= text.size()) continue;
        letters.emplace_back(text[amp + 1].toLower(), text);
      }
    }
    return letters;
  }

  // A picture of the whole display as the X server holds it.
  static bool SaveScreen(const fs::path& path, const QWidget& window) {
    fs::create_directories(path.parent_path());
    const QRect frame = window.frameGeometry().adjusted(-1, -1, 1, 1);
    return QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(QString::fromStdString(path.string()), "PNG");
  }

  std::vector<pid_t> typists_;
};

}  // namespace display_test
