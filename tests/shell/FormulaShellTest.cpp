// The formula editor through the real widgets: opened from the composition screen as a modal
// dialog, composed with the keyboard and the mouse, stored, and shown back in the composition.

#include <QClipboard>
#include <QScrollArea>

#include "tests/shell/ShellSteps.h"

namespace {

using namespace shell_test;

// The formula stored for a product at branch 0001, factor 001 (its first item's).
std::string StoredFormula(const std::string& product) {
  const std::vector<std::string> formulas =
      ServedTexts("SELECT DSFORMCALCPRECO FROM FORMPRECOPCIO WHERE CDFILIAL = '0001' AND "
                  "CDPRODUTO = ?1 AND CDFATPRECO = '001' ORDER BY CDITFORPRECO",
                  {product});
  return formulas.empty() ? std::string() : formulas.front();
}

class FormulaShellTest : public ShellTest {
 protected:
  // The composition screen with the products of factor VAR listed and the product of `row`
  // current.
  vcl::TCustomForm& Open(shell::Shell& app, int row) {
    vcl::TCustomForm& form = ShellSteps::OpenCompositionTypingFactor(app, "VAR");
    auto* products = qobject_cast<QTableView*>(app.Backend().WidgetOf(Control<vcl::TControl>(form, "dbgPadrao")));
    QTest::mouseClick(products->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    qt_testing::Settle();
    const QRect cell = products->visualRect(products->model()->index(row, 2));
    QTest::mouseClick(products->viewport(), Qt::LeftButton, {}, cell.center());
    qt_testing::Settle();
    return form;
  }

  // Runs `script` in the editor once its dialog is up, after the formula button was clicked.
  void InEditor(shell::Shell& app, vcl::TCustomForm& composition, std::function<void(QDialog&)> script) {
    bool ran = false;
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &ran, script] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || dialog->windowTitle() != QString::fromUtf8("Fórmula de Cálculo do Preço")) return;
      poll->stop();
      poll->deleteLater();
      ran = true;
      qt_testing::Settle();
      script(*dialog);
    });
    poll->start();
    auto* button = qobject_cast<QToolButton*>(app.Backend().WidgetOf(Control<vcl::TControl>(composition, "sbtFormCalcPrec")));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    qt_testing::Settle();
    EXPECT_TRUE(ran) << "the editor did not open";
  }

  // A key to the widget that has the Qt focus, as the keyboard sends it.
  static void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, mods);
    qt_testing::Settle();
  }
  static void Type(const QString& text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
    qt_testing::Settle();
  }

  static vcl::TCustomForm& Editor() {
    for (vcl::TCustomForm* f : vcl::Application().Forms()) {
      if (f->Caption() == "Fórmula de Cálculo do Preço") return *f;
    }
    throw std::runtime_error("no formula editor");
  }
};

TEST_F(FormulaShellTest, AFormulaComposedWithTheKeysIsStoredAndShownInTheComposition) {
  server->Execute("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = NULL WHERE CDPRODUTO = '0000000002'");
  shell::Shell app(Options());
  vcl::TCustomForm& composition = Open(app, 1);
  InEditor(app, composition, [&](QDialog& dialog) {
    EXPECT_TRUE(dialog.isModal());
    vcl::TCustomForm& editor = Editor();
    auto* box = qobject_cast<QLineEdit*>(app.Backend().WidgetOf(Control<vcl::TEdit>(editor, "edtFormCalcPreco")));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "");
    auto* cost = qobject_cast<QPushButton*>(app.Backend().WidgetOf(Control<vcl::TButton>(editor, "btpCustoProd")));
    ASSERT_NE(cost, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), cost) << "the keyboard starts on the product cost";

    Press(Qt::Key_Space);  // PC
    Type("+");             // typed on a button: its key
    Press(Qt::Key_Tab);
    Press(Qt::Key_Space);  // Button1: MO
    Type("+");
    Press(Qt::Key_Tab);
    Press(Qt::Key_Return);  // Button2: FR
    EXPECT_EQ(box->text(), "PC+MO+FR");
    Type("*7");
    // Apagar's mnemonic: Qt shows the press briefly, then clicks.
    for (int i = 0; i < 2; ++i) {
      const int before = box->text().size();
      Press(Qt::Key_A, Qt::AltModifier);
      for (int waited = 0; box->text().size() == before && waited < 3000; waited += 10) QTest::qWait(10);
    }
    EXPECT_EQ(box->text(), "PC+MO+FR");
    Press(Qt::Key_F8);  // Confirmar
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog) << "no message box: stored";
    Press(Qt::Key_Q, Qt::ControlModifier);  // Fechar
  });
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(StoredFormula("0000000002"), "PC+MO+FR");
  auto* shown = qobject_cast<QLineEdit*>(app.Backend().WidgetOf(Control<vcl::TControl>(composition, "dbeDsFrmCalcPrec")));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), "PC+MO+FR");
  EXPECT_EQ(vcl::Application().ActiveForm(), &composition);
  app.Shutdown();
}

TEST_F(FormulaShellTest, TheEditorShowsItsKeypadItemColumnAndCaret) {
  // A third item for product 3, so that the column shows three items besides the cost.
  server->Execute("INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, VRPEFORMPREC, "
                  "DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) VALUES ('0001', '0000000003', '001', '004', 2, "
                  "NULL, 900)");
  server->Execute("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = NULL WHERE CDPRODUTO = '0000000003'");
  shell::Shell app(Options());
  vcl::TCustomForm& composition = Open(app, 2);
  InEditor(app, composition, [&](QDialog& dialog) {
    vcl::TCustomForm& editor = Editor();
    const auto widget = [&](const char* name) { return app.Backend().WidgetOf(Control<vcl::TControl>(editor, name)); };
    auto* box = qobject_cast<QLineEdit*>(widget("edtFormCalcPreco"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_GT(box->font().pointSize(), QApplication::font().pointSize()) << "the formula in a large font";

    // The screen's code at the top right, off the window's edges as on the other screens.
    QWidget* code = widget("lblCodTela");
    const QRect code_at(code->mapTo(&dialog, QPoint(0, 0)), code->size());
    EXPECT_GE(code_at.top(), 4) << "PED05909 at the window's top edge";
    EXPECT_GE(dialog.width() - 1 - code_at.right(), 6) << "PED05909 at the window's right edge";

    // The keypad in its grid: 7 8 9 / in a row, 4 below 7, Apagar over 9 and /.
    const auto at = [&](const char* name) { return widget(name)->geometry(); };
    EXPECT_EQ(at("btpSete").top(), at("btpDivisao").top());
    EXPECT_LT(at("btpSete").left(), at("btpOito").left());
    EXPECT_EQ(at("btpQuatro").left(), at("btpSete").left());
    EXPECT_GT(at("btpQuatro").top(), at("btpSete").top());
    EXPECT_EQ(at("btnApagar").left(), at("btpNove").left());
    EXPECT_EQ(at("btnApagar").right(), at("btpDivisao").right());
    EXPECT_EQ(qobject_cast<QPushButton*>(widget("btnApagar"))->text(), "&Apagar");
    EXPECT_FALSE(qobject_cast<QPushButton*>(widget("btnApagar"))->icon().isNull());

    // The item column: the cost and three items showing, the other buttons hidden, no tips.
    auto* column = qobject_cast<QScrollArea*>(widget("scrItemsComp"));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(qobject_cast<QPushButton*>(widget("Button3"))->text(), "Embalagem");
    EXPECT_TRUE(widget("Button3")->isVisible());
    EXPECT_FALSE(widget("Button4")->isVisible());
    EXPECT_TRUE(widget("Button1")->toolTip().isEmpty());
    EXPECT_TRUE(widget("btpCustoProd")->font().bold());

    // Composed with the mouse; the caret placed with the mouse decides where a key goes.
    for (const char* name : {"btpParentEsq", "btpCustoProd", "btpAdicao", "Button1", "btpAdicao", "Button3",
                             "btpParentDir", "btpMultiplicacao", "btpUm", "btpVirgula", "btpUm", "btpAdicao",
                             "Button2"}) {
      QTest::mouseClick(widget(name), Qt::LeftButton);
      qt_testing::Settle();
    }
    EXPECT_EQ(box->text(), "(PC+MO+EM)*1,1+FR");
    // A press after "(PC+MO" puts the caret there; Apagar twice, then the item again.
    QPoint after_mo;
    for (int x = 0; x < box->width(); ++x) {
      if (box->cursorPositionAt(QPoint(x, box->height() / 2)) == 6) {
        after_mo = QPoint(x, box->height() / 2);
        break;
      }
    }
    QTest::mouseClick(box, Qt::LeftButton, {}, after_mo);
    qt_testing::Settle();
    EXPECT_EQ(box->cursorPosition(), 6);
    QTest::mouseClick(widget("btnApagar"), Qt::LeftButton);
    QTest::mouseClick(widget("btnApagar"), Qt::LeftButton);
    qt_testing::Settle();
    EXPECT_EQ(box->text(), "(PC++EM)*1,1+FR");
    QTest::mouseClick(widget("Button1"), Qt::LeftButton);
    qt_testing::Settle();
    EXPECT_EQ(box->text(), "(PC+MO+EM)*1,1+FR");

    QTest::mouseClick(box, Qt::LeftButton, {}, after_mo);
    qt_testing::Settle();
    Press(Qt::Key_Home);
    Press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(box->selectedText(), "(");
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "(");
    Press(Qt::Key_End);
    Press(Qt::Key_Left, Qt::ShiftModifier);
    Press(Qt::Key_Left, Qt::ShiftModifier);
    QTest::mouseClick(widget("btnApagar"), Qt::LeftButton);  // the character before the selection
    qt_testing::Settle();
    EXPECT_EQ(box->text(), "(PC+MO+EM)*1,1FR");
    QTest::mouseClick(widget("btpAdicao"), Qt::LeftButton);
    qt_testing::Settle();
    EXPECT_EQ(box->text(), "(PC+MO+EM)*1,1+FR");

    const fs::path built = fs::path(PED_BINARY_DIR) / "tests" / "shell" / "formula-editor.png";
    fs::remove(built);
    ASSERT_TRUE(dialog.grab().save(QString::fromStdString(built.string()), "PNG"));
    EXPECT_TRUE(fs::exists(built));
    Press(Qt::Key_F8);
    Press(Qt::Key_Q, Qt::ControlModifier);
  });
  EXPECT_EQ(StoredFormula("0000000003"), "(PC+MO+EM)*1,1+FR");
  app.Shutdown();
}

}  // namespace
