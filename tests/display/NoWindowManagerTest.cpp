// The shell on a real X display with no window manager, where nothing but the program itself gives
// a window the keyboard: each dialog that closes hands it back to the window it was opened over.

#include "tests/display/DisplayFixture.h"

namespace {

using namespace display_test;

class NoWindowManagerTest : public DisplayTest {
 protected:
  static void SetUpTestSuite() { SetUpDisplay(WindowManager::None); }

  // Where the keyboard is, as the X server and Qt see it; empty when on `window`.
  static std::string KeyboardAwayFrom(const QWidget& window) {
    const bool on = WaitUntil([&] {
      return XFocus() == static_cast<unsigned long>(window.winId()) && QApplication::activeWindow() == &window;
    }, std::chrono::seconds(5));
    if (on) return {};
    const QWidget* active = QApplication::activeWindow();
    return "X focus on " + std::to_string(XFocus()) + ", Qt's active window " +
           (active ? to_std(active->objectName()) : std::string("none")) + ", not " + to_std(window.objectName()) +
           " (" + std::to_string(window.winId()) + ")";
  }
};

TEST_F(NoWindowManagerTest, EveryDialogThatClosesGivesTheKeyboardBackToTheWindowBelow) {
  ASSERT_EQ(SharedDisplay().Manager(), WindowManager::None);
  shell::Shell app(Options());
  vcl::TCustomForm& form = Open(app);
  ASSERT_FALSE(HasFatalFailure());
  QWidget& main = app.Window();

  // A pick list over the composition screen.
  const std::string list_title = DialogOf("F12", "Escape");
  EXPECT_EQ(list_title.rfind("Filial", 0), 0u) << list_title;
  EXPECT_EQ(KeyboardAwayFrom(main), "") << "after the branch list";
  EXPECT_EQ(Active(form), "medCdFilial");

  // The help window (beside the screens, not modal), closed with Escape.
  Key("F1");
  EXPECT_TRUE(WaitUntil([] {
    return QApplication::activeWindow() != nullptr && QApplication::activeWindow()->objectName() == "helpWindow";
  })) << "F1 showed no help window with the keyboard";
  Key("Escape");
  EXPECT_EQ(KeyboardAwayFrom(main), "") << "after the help window";
  EXPECT_EQ(Active(form), "medCdFilial");

  LoadProducts(form);
  ASSERT_FALSE(HasFatalFailure());

  // The formula editor (a screen shown modally), and a message box over it.
  std::string box_title;
  std::string editor_after_box = "not reached";
  const std::string editor_title = DialogOf("F7", "Escape", [&](QWidget& editor) {
    Key("plus");  // a formula that ends in an operator
    box_title = DialogOf("F8", "Return");
    editor_after_box = KeyboardAwayFrom(editor);
  });
  EXPECT_EQ(editor_title.rfind("Fórmula de Cálculo do Preço", 0), 0u) << editor_title;
  EXPECT_EQ(box_title, "Erro");
  EXPECT_EQ(editor_after_box, "") << "after the message box over the editor";
  EXPECT_EQ(KeyboardAwayFrom(main), "") << "after the formula editor";
  EXPECT_TRUE(WaitUntil([&] { return Active(form) == "dbgItens"; })) << Active(form);

  // And the keys reach the screen again: Ctrl+Tab leaves the grid for the filter.
  Key("ctrl+Tab");
  EXPECT_TRUE(WaitUntil([&] { return Active(form) == "medCdFilial"; })) << Active(form);
  app.Shutdown();
}

}  // namespace
