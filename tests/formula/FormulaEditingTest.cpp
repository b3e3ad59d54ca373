// Composing the text: inserting at the caret, erasing one character, the length limit, the
// checks of Confirm with their messages, and the keyboard.

#include "tests/formula/FormulaFixture.h"

namespace screen_testing {
namespace {

using vcl::TMsgDlgType;

// Puts the caret at `start` with `length` characters selected, by keyboard, as a user would.
void Caret(vcl::testing::UserDriver& user, vcl::TEdit& edit, std::size_t start, std::size_t length) {
  user.Focus(edit);
  user.Key(vcl::VK_HOME);
  for (std::size_t i = 0; i < start; ++i) user.Key(vcl::VK_RIGHT);
  for (std::size_t i = 0; i < length; ++i) user.Key(vcl::VK_RIGHT, vcl::ssShift);
}

// Erases the whole text with Apagar from its end.
void Clear(vcl::testing::UserDriver& user, TfrmFormCalcPreco& f) {
  user.Focus(*f.edtFormCalcPreco);
  user.Key(vcl::VK_END);
  for (std::size_t n = f.edtFormCalcPreco->Text().size(); n > 0; --n) user.Click(*f.btnApagar);
  ASSERT_EQ(f.edtFormCalcPreco->Text(), "");
}

constexpr vcl::Word kF8 = 119;

TEST_F(FormulaTest, KeysInsertAtTheCaretAndApagarErasesTheCharacterBeforeIt) {
  const struct {
    const char* before;
    std::size_t start, length;
    std::string press;  // a token, or "A" for each press of Apagar
    const char* after;
    std::size_t caret;
  } cases[] = {
      {"", 0, 0, "PC", "PC", 2},
      {"PC+FR", 3, 0, "MO", "PC+MOFR", 5},       // tokens go back to back, no check yet
      {"PC+MO", 3, 2, "FR", "PC+FR", 5},         // a selection is replaced
      {"PC+MO", 0, 2, "(", "(+MO", 1},
      {"PC", 2, 0, "A", "P", 1},                 // one character, not one token
      {"PC", 2, 0, "AA", "", 0},                 // the second press takes the "P"
      {"PC+MO", 5, 0, "A", "PC+M", 4},
      {"PC+MO", 0, 0, "A", "PC+MO", 0},          // nothing before the caret
      {"PC+MO", 3, 2, "A", "PCMO", 2},           // the character before the selection
      {"PC+MO", 1, 3, "A", "C+MO", 0},
      {"12", 1, 0, ",", "1,2", 2},
  };
  Edit(0, [&](TfrmFormCalcPreco& f) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.before + (" then " + c.press));
      // To `before` with the keys themselves.
      Clear(user, f);
      Compose(f, c.before);
      Caret(user, *f.edtFormCalcPreco, c.start, c.length);
      if (c.press.find_first_not_of('A') == std::string::npos) {
        for (std::size_t i = 0; i < c.press.size(); ++i) user.Click(*f.btnApagar);
      } else {
        user.Click(ButtonFor(f, c.press));
      }
      EXPECT_EQ(f.edtFormCalcPreco->Text(), c.after);
      EXPECT_EQ(f.edtFormCalcPreco->SelStart(), c.caret);
      EXPECT_EQ(f.edtFormCalcPreco->SelLength(), 0u);
    }
  });
}

TEST_F(FormulaTest, AKeyThatWouldPassTheLimitIsRefusedWhole) {
  Edit(0, [&](TfrmFormCalcPreco& f) {
    // "PC+MO+FR" and "+1" repeated up to 254 characters.
    for (int i = 0; i < 123; ++i) Compose(f, "+1");
    ASSERT_EQ(f.edtFormCalcPreco->Text().size(), 254u);
    Compose(f, "+");
    Compose(f, "PC");  // two characters: no room for them, and no half token either
    EXPECT_EQ(f.edtFormCalcPreco->Text().size(), 255u);
    EXPECT_EQ(f.edtFormCalcPreco->Text().back(), '+');
    user.Click(*f.btnApagar);
    Compose(f, "2");
    Compose(f, "3");
    EXPECT_EQ(f.edtFormCalcPreco->Text().substr(250), "+1+12");
    // A selection makes room.
    Caret(user, *f.edtFormCalcPreco, 253, 2);
    Compose(f, "PC");
    EXPECT_EQ(f.edtFormCalcPreco->Text().substr(250), "+1+PC");
  });
}

TEST_F(FormulaTest, ConfirmStopsAtTheFirstFailingCheckAndStoresNothing) {
  const struct {
    const char* formula;
    const char* message;
  } cases[] = {
      {"PC+MO+FR+", "Fórmula inválida."},
      {"PC++MO", "Fórmula inválida."},  // the structure first, also when an item is missing
      {"PC+MO", "Todos os itens de composição devem ser utilizados na fórmula."},
      {"MO+FR", "O preço do produto deve ser utilizado na fórmula."},
      {"", "O preço do produto deve ser utilizado na fórmula."},
  };
  Edit(0, [&](TfrmFormCalcPreco& f) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.formula);
      Clear(user, f);
      Compose(f, c.formula);
      user.ExpectMessage(TMsgDlgType::mtError, c.message);
      user.Click(f.sbtConfirmar);
      EXPECT_EQ(f.edtFormCalcPreco->Text(), c.formula);
    }
    // "PC" with its C erased: a token that names nothing.
    user.Click(*f.btnApagar);
    Compose(f, "PC+MO+FR+PC");
    user.Click(*f.btnApagar);
    user.ExpectMessage(TMsgDlgType::mtError, "Item de Composição não cadastrado.");
    user.Click(f.sbtConfirmar);
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC+MO+FR+P");
  });
  EXPECT_EQ(StoredFormula("0000000001", "001"), "PC+MO+FR");
}

TEST_F(FormulaTest, AKeyboardUserComposesConfirmsAndCloses) {
  Edit(0, [&](TfrmFormCalcPreco& f) {
    // On the product cost: Alt+A erases the whole text one key at a time, the focus staying.
    for (int i = 0; i < 8; ++i) user.Key('A', vcl::ssAlt);
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "");
    EXPECT_EQ(user.FocusedControl(), f.btpCustoProd);
    user.Key(vcl::VK_SPACE);  // presses the focused button
    // A digit, an operator or a parenthesis typed on a button presses its key there.
    for (const char ch : std::string("*(1,5+")) user.KeyPress(ch);
    EXPECT_EQ(user.FocusedControl(), f.btpCustoProd);
    user.Tab();
    user.Key(vcl::VK_RETURN);  // Button1: MO
    user.KeyPress(')');
    user.KeyPress('-');
    user.Tab();
    user.Key(vcl::VK_SPACE);  // Button2: FR
    user.KeyPress('x');        // no key writes it
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC*(1,5+MO)-FR");
    // The box itself takes no typing, but its caret moves and selects.
    user.Focus(*f.edtFormCalcPreco);
    user.KeyPress('7');
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC*(1,5+MO)-FR");
    user.Key(vcl::VK_HOME, vcl::ssShift);
    EXPECT_EQ(f.edtFormCalcPreco->SelLength(), 14u);

    user.Key(vcl::VK_F1);
    ASSERT_TRUE(user.Backend().LastHelp().has_value());
    EXPECT_EQ(*user.Backend().LastHelp(), (std::pair<std::string, int>{"Pedhelp.hlp", 12201004}));
    user.Key(vcl::VK_F9);  // Cancel
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC+MO+FR");
    user.Key(vcl::VK_END);
    user.Tab();
    user.KeyPress('/');
    user.KeyPress('2');
    user.Key(kF8);  // Confirm
    EXPECT_EQ(StoredFormula("0000000001", "001"), "PC+MO+FR/2");
    EXPECT_FALSE(CanConfirm(f));
    user.Key('Q', vcl::ssCtrl);  // Fechar
    EXPECT_FALSE(f.Visible());
  });
  EXPECT_EQ(Composition().dbeDsFrmCalcPrec->Text(), "PC+MO+FR/2");
}

// A keypad key or Apagar does its work and leaves the focus where it was before it was pressed:
// on the box with its caret, on the button the user was on, on the key the keyboard reached.
TEST_F(FormulaTest, KeysAndApagarLeaveTheFocusWhereItWas) {
  Edit(0, [&](TfrmFormCalcPreco& f) {
    vcl::TEdit& box = *f.edtFormCalcPreco;
    // Alt+A on the product cost: the next Space presses the product cost, not Apagar again.
    EXPECT_EQ(user.FocusedControl(), f.btpCustoProd);
    user.Key('A', vcl::ssAlt);
    EXPECT_EQ(box.Text(), "PC+MO+F");
    EXPECT_EQ(user.FocusedControl(), f.btpCustoProd);
    user.Key(vcl::VK_SPACE);
    EXPECT_EQ(box.Text(), "PC+MO+FPC");

    // Clicked with the caret in the box: the box keeps the focus and the caret goes on.
    user.Focus(box);
    user.Key(vcl::VK_HOME);
    user.Click(*f.btpParentEsq);
    EXPECT_EQ(user.FocusedControl(), &box);
    user.Click(*f.btpSete);
    EXPECT_EQ(user.FocusedControl(), &box);
    user.Key(vcl::VK_END);
    user.Click(*f.btnApagar);
    EXPECT_EQ(user.FocusedControl(), &box);
    EXPECT_EQ(box.Text(), "(7PC+MO+FP");

    // Clicked while an item button has it: back on the item button.
    user.Focus(*f.ItemButtons()[0]);
    user.Click(*f.btpAdicao);
    EXPECT_EQ(user.FocusedControl(), f.ItemButtons()[0]);
    user.Click(*f.btnApagar);
    EXPECT_EQ(user.FocusedControl(), f.ItemButtons()[0]);

    // A key the keyboard reached stays where it is, pressed again and again.
    user.Focus(*f.btpNove);
    user.Key(vcl::VK_SPACE);
    user.Key(vcl::VK_SPACE);
    user.Click(*f.btpNove);
    EXPECT_EQ(user.FocusedControl(), f.btpNove);
    EXPECT_EQ(box.Text(), "(7PC+MO+FP999");
  });
}

}  // namespace
}  // namespace screen_testing
