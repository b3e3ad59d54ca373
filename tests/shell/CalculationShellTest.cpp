// The price calculation and its error report through the real widgets: opened from the
// composition screen, a range loaded, rows marked with the space bar, the run confirmed, the
// prices found in the database; a run with products it cannot price opens the report.

#include "tests/shell/ShellSteps.h"

namespace {

using namespace shell_test;

class CalculationShellTest : public ShellTest {
 protected:
  // Runs `script` in the modal window titled `title` as soon as it shows.
  static void WhenShown(const QString& title, std::function<void(QWidget&)> script) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, title, script] {
      QWidget* window = QApplication::activeModalWidget();
      if (!window || window->windowTitle() != title) return;
      poll->stop();
      poll->deleteLater();
      script(*window);
    });
    poll->start();
  }

  static vcl::TCustomForm& FormTitled(const std::string& caption) {
    for (vcl::TCustomForm* f : vcl::Application().Forms()) {
      if (f->Caption() == caption) return *f;
    }
    throw std::runtime_error("no form " + caption);
  }

  // The composition screen with the retail factor's products.
  static vcl::TCustomForm& Composition(shell::Shell& app) {
    vcl::TCustomForm& form = ShellSteps::OpenCompositionTypingFactor(app, "VAR");
    // The factor is looked up as the field is left.
    QTest::keyClick(app.Backend().WidgetOf(Control<vcl::TMaskEdit>(form, "medCdFatAjuste")),
                    Qt::Key_Tab);
    qt_testing::Settle();
    return form;
  }

  // In the calculation: the range typed, Tab into the list (which loads), rows marked.
  static qt::GridView& LoadAndMark(shell::Shell& app, vcl::TCustomForm& calc, const char* first,
                                   const char* last, const std::vector<int>& rows) {
    auto* ini = qobject_cast<QLineEdit*>(app.Backend().WidgetOf(Control<vcl::TMaskEdit>(calc, "medProdIni")));
    EXPECT_EQ(ini->window()->focusWidget(), ini) << "the focus starts in the range";
    QTest::keyClicks(ini, first);
    QTest::keyClick(ini, Qt::Key_Tab);
    auto* fin = qobject_cast<QLineEdit*>(app.Backend().WidgetOf(Control<vcl::TMaskEdit>(calc, "medProdFin")));
    QTest::keyClicks(fin, last);
    QTest::keyClick(fin, Qt::Key_Tab);
    qt_testing::Settle();
    auto* view = dynamic_cast<qt::GridView*>(app.Backend().WidgetOf(Control<vcl::TControl>(calc, "dbgPadrao")));
    if (view == nullptr) throw std::runtime_error("no grid");
    int at = 0;
    for (const int row : rows) {
      for (; at < row; ++at) QTest::keyClick(view->FocusTarget(), Qt::Key_Down);
      QTest::keyClick(view->FocusTarget(), Qt::Key_Space);
    }
    qt_testing::Settle();
    return *view;
  }

  // Prices stored at branch 0001, "product base price", by product and base.
  static std::vector<std::string> Prices() {
    return ServedTexts(
        "SELECT CDPRODUTO || ' ' || CDPRECOBASE || ' ' || VRITEPREBASE FROM ITEMPRECOBASE "
        "WHERE CDFILIAL = '0001' AND DTVALIPREBASE > '2000-01-01' ORDER BY 1");
  }

  // Whether some pixel of the cell (of its middle `inner` pixels when given) is of that colour.
  static bool CellHas(qt::GridView& view, int row, int col, const std::function<bool(QColor)>& is,
                      int inner = 0) {
    const QImage shot = view.viewport()->grab().toImage();
    QRect cell = view.visualRect(view.model()->index(row, col));
    if (inner > 0) cell = QRect(cell.center() - QPoint(inner / 2, inner / 2), QSize(inner, inner));
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
      for (int x = cell.left(); x <= cell.right(); ++x) {
        if (is(shot.pixelColor(x, y))) return true;
      }
    }
    return false;
  }

  static void Save(QWidget& window, const char* name) {
    const fs::path shot = fs::path(PED_BINARY_DIR) / "tests" / "shell" / name;
    fs::remove(shot);
    EXPECT_TRUE(window.grab().save(QString::fromStdString(shot.string()), "PNG"));
  }
};

TEST_F(CalculationShellTest, MarkedProductsArePricedFromTheCompositionScreensCommand) {
  // Product 2 carries a negative base price: its row shows red.
  server->Execute("INSERT INTO ITEMPRECOBASE VALUES ('0001', '0000000002', '01', '2000-01-01', -4.5, 'ADMIN')");
  shell::Shell app(Options());
  vcl::TCustomForm& composition = Composition(app);
  bool ran = false;
  std::string message;
  WhenShown(QString::fromUtf8("Cálculo do Preço do Produto"), [&](QWidget& dialog) {
    ran = true;
    vcl::TCustomForm& calc = FormTitled("Cálculo do Preço do Produto");
    qt::GridView& view = LoadAndMark(app, calc, "1010001", "1010005", {0, 1, 3});
    ASSERT_EQ(view.model()->rowCount(), 5);
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("\u2714"));
    const auto red = [](QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; };
    EXPECT_TRUE(CellHas(view, 1, 2, red)) << "a negative base price is red";
    EXPECT_FALSE(CellHas(view, 2, 2, red));
    // The check box of a marked row: its tick, and no olive where the picture is clear.
    const auto black = [](QColor c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; };
    const auto olive = [](QColor c) { return c == QColor(128, 128, 0); };
    EXPECT_TRUE(CellHas(view, 0, 0, black, 8));
    EXPECT_FALSE(CellHas(view, 2, 0, black, 8)) << "an unmarked row has an empty box";
    EXPECT_FALSE(CellHas(view, 0, 0, olive));
    Save(dialog, "calculation.png");

    AnswerNextBox(message);
    QTest::keyClick(view.FocusTarget(), Qt::Key_F8);
    qt_testing::Settle();
    QTest::keyClick(view.FocusTarget(), Qt::Key_Q, Qt::ControlModifier);
  });
  QTest::keyClick(app.Backend().WidgetOf(Control<vcl::TControl>(composition, "dbgPadrao")), Qt::Key_R,
                  Qt::ControlModifier);
  qt_testing::Settle();
  EXPECT_TRUE(ran);
  EXPECT_EQ(message, "O cálculo foi realizado com sucesso.");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // 10, 19,25 and 37,75 with their items; 44,545 is stored as 44,55.
  EXPECT_EQ(Prices(), (std::vector<std::string>{"0000000001 01 11.5", "0000000001 02 11.5",
                                                "0000000002 01 22.33", "0000000002 02 22.33",
                                                "0000000004 01 44.55", "0000000004 02 44.55"}));
  app.Shutdown();
}

TEST_F(CalculationShellTest, ARunWithProductsItCannotPriceOpensTheReport) {
  // Products 7 to 10 of the group 1020: a division by zero, a negative price, no formula, no cost.
  server->Execute("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC/(MO-MO)' WHERE CDPRODUTO = '0000000007'");
  server->Execute("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'MO-PC' WHERE CDPRODUTO = '0000000008'");
  server->Execute("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = NULL WHERE CDPRODUTO = '0000000009'");
  server->Execute("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 0 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000010'");
  shell::Shell app(Options());
  vcl::TCustomForm& composition = Composition(app);
  bool reported = false;
  WhenShown(QString::fromUtf8("Cálculo do Preço do Produto"), [&](QWidget&) {
    vcl::TCustomForm& calc = FormTitled("Cálculo do Preço do Produto");
    qt::GridView& view = LoadAndMark(app, calc, "1020001", "1020005", {1, 2, 3, 4});
    WhenShown(QString::fromUtf8("Aviso"), [&](QWidget& report) {
      reported = true;
      vcl::TCustomForm& form = FormTitled("Aviso");
      auto* errors = dynamic_cast<qt::GridView*>(app.Backend().WidgetOf(Control<vcl::TControl>(form, "DBGrid1")));
      ASSERT_NE(errors, nullptr);
      EXPECT_EQ(errors->model()->rowCount(), 4);
      QStringList reasons;
      for (int r = 0; r < errors->model()->rowCount(); ++r) reasons << errors->model()->index(r, 1).data().toString();
      EXPECT_EQ(reasons, QStringList({"Z", "N", "F", "C"}));
      Save(report, "error-report.png");
      report.close();
    });
    QTest::keyClick(view.FocusTarget(), Qt::Key_F8);
    qt_testing::Settle();
    // Back from the report: the list and its marks are as they were.
    EXPECT_EQ(view.model()->rowCount(), 5);
    EXPECT_EQ(view.window()->focusWidget(), view.FocusTarget());
    QTest::keyClick(view.FocusTarget(), Qt::Key_Q, Qt::ControlModifier);
  });
  QTest::keyClick(app.Backend().WidgetOf(Control<vcl::TControl>(composition, "dbgPadrao")), Qt::Key_R,
                  Qt::ControlModifier);
  qt_testing::Settle();
  EXPECT_TRUE(reported);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  app.Shutdown();
}

}  // namespace
