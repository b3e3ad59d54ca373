// The journal's screens on a real X display, from the keyboard: two runs from the calculation
// screen, the history of their product with the chart moved through by its keys, the runs list
// with a run's prices and its undo; the history's picture for the documentation.

#include <QMessageBox>

#include "platform/Charts.h"
#include "platform/DBGrids.h"
#include "platform/DateUtils.h"
#include "tests/display/DisplayFixture.h"

namespace {

using namespace display_test;

class JournalDisplayTest : public DisplayTest {
 protected:
  // Answers each message box that `key` brings up, one after the other, with the next of
  // `answers`; their texts, in order.
  std::vector<std::string> BoxesOf(const std::string& key, const std::vector<std::string>& answers) {
    const QPointer<QWidget> below = QApplication::activeModalWidget();
    std::vector<std::string> texts;
    QPointer<QWidget> answered;
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box == answered.data() || !box->isVisible() || QApplication::activeWindow() != box) return;
      answered = box;
      texts.push_back(to_std(box->text()));
      TypeLater({answers[std::min(texts.size(), answers.size()) - 1]});
      if (texts.size() == answers.size()) poll->stop();
    });
    poll->start();
    Key(key);
    WaitUntil([&] { return texts.size() == answers.size() && QApplication::activeModalWidget() == below.data(); });
    delete poll;
    return texts;
  }
  static int PricesOfProduct1(const std::string& where) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(shell_test::server->Db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT count(*) FROM ITEMPRECOBASE WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000001' AND " + where;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    const int n = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }
};

TEST_F(JournalDisplayTest, HistoryChartAndUndoFromTheKeyboard) {
  shell::Shell app(Options());
  vcl::TCustomForm& form = Open(app);
  ASSERT_FALSE(HasFatalFailure());
  LoadProducts(form);
  ASSERT_FALSE(HasFatalFailure());
  const std::string hoje = vcl::DateToStr(vcl::Date());
  const std::string semana = vcl::DateToStr(vcl::IncDay(vcl::Date(), -7));

  const std::string calc_title = DialogOf("ctrl+r", "Escape", [&](QWidget&) {
    vcl::TCustomForm& calc = *vcl::Application().ActiveForm();
    ASSERT_TRUE(WaitUntil([&] { return Active(calc) == "medProdIni"; })) << Active(calc);
    // Product 10.10.001 alone, marked, calculated.
    Type("1010001");
    Key("Tab");
    Type("1010001");
    Key("Tab");
    ASSERT_TRUE(WaitUntil([&] { return Active(calc) == "dbgPadrao"; })) << Active(calc);
    Key("space");
    EXPECT_EQ(BoxesOf("F8", {"Return"}), std::vector<std::string>{"O cálculo foi realizado com sucesso."});
    // The first run a week back, as though made then, and the cost up since: the second run,
    // today, prices from the new cost.
    shell_test::server->Execute(
        "UPDATE CALCPRECO SET DTVALIPREBASE = date('now', 'localtime', '-7 day'), DTINICALC = "
        "datetime(DTINICALC, '-7 day'), DTFIMCALC = datetime(DTFIMCALC, '-7 day'); "
        "UPDATE ITEMPRECOBASE SET DTVALIPREBASE = date('now', 'localtime', '-7 day') WHERE CDFILIAL = '0001' "
        "AND CDPRODUTO = '0000000001'; UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = VRCUSTOATUAL * 1.08 WHERE "
        "CDFILIAL = '0001' AND CDPRODUTO = '0000000001'");
    EXPECT_EQ(BoxesOf("F8", {"Return"}), std::vector<std::string>{"O cálculo foi realizado com sucesso."});
    ASSERT_EQ(PricesOfProduct1("1 = 1"), 4);

    // Ctrl+H: the row's history, the grid first, the chart a Tab away.
    const std::string history_title = DialogOf("ctrl+h", "Escape", [&](QWidget& dialog) {
      vcl::TCustomForm& history = *vcl::Application().ActiveForm();
      ASSERT_TRUE(WaitUntil([&] { return Active(history) == "dbgPadrao"; })) << Active(history);
      EXPECT_EQ(Control<vcl::TDBGrid>(history, "dbgPadrao").RowCount(), 4);
      auto& chart = Control<vcl::TChart>(history, "chtHistorico");
      EXPECT_EQ(chart.SeriesCount(), 3) << "two bases and the cost";
      EXPECT_EQ(CutTexts(dialog), std::vector<std::string>{});
      Key("Tab");
      QWidget* view = app.Backend().WidgetOf(chart)->findChild<QWidget*>("chartView");
      ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == view; })) << "the chart never got the keyboard";
      const auto at = [&](const std::string& key, const std::string& starts) {
        Key(key);
        EXPECT_EQ(chart.CurrentPointText().rfind(starts, 0), 0u) << key << ": " << chart.CurrentPointText();
      };
      at("Left", "01 - Preço de Venda — " + semana + ": ");
      at("Down", "02 - Preço Promocional — " + semana + ": ");
      at("End", "02 - Preço Promocional — " + hoje + ": ");
      at("Down", "Custo Atual — " + hoje + ": ");
      at("Home", "Custo Atual — " + semana + ": ");
      at("Up", "02 - Preço Promocional — " + semana + ": ");
      at("Up", "01 - Preço de Venda — " + semana + ": ");
      at("Right", "01 - Preço de Venda — " + hoje + ": ");
      // The grid went along: the first base's price of today.
      EXPECT_EQ(Control<vcl::TDBGrid>(history, "dbgPadrao").DataSet()->RecNo(), 2);
      const auto* label = app.Backend().WidgetOf(chart)->findChild<QLabel*>("currentPoint");
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(to_std(label->text()), chart.CurrentPointText());
      Pause(std::chrono::milliseconds(300));
      EXPECT_TRUE(SaveScreen(fs::path(PED_BINARY_DIR) / "tests" / "display" / "price-history-x11.png", dialog));
    });
    EXPECT_EQ(history_title.rfind("Histórico de Preços", 0), 0u) << history_title;

    // F11: the runs list, the newest first; Enter shows its prices, Ctrl+E takes it back.
    const std::string runs_title = DialogOf("F11", "Escape", [&](QWidget& dialog) {
      vcl::TCustomForm& runs = *vcl::Application().ActiveForm();
      ASSERT_TRUE(WaitUntil([&] { return Active(runs) == "dbgPadrao"; })) << Active(runs);
      auto& grid = Control<vcl::TDBGrid>(runs, "dbgPadrao");
      EXPECT_EQ(grid.RowCount(), 2);
      EXPECT_EQ(CutTexts(dialog), std::vector<std::string>{});
      const std::string review = DialogOf("Return", "Escape", [&](QWidget&) {
        vcl::TCustomForm& r = *vcl::Application().ActiveForm();
        EXPECT_EQ(Control<vcl::TDBGrid>(r, "dbgPadrao").RowCount(), 2) << "one product at two bases";
      });
      EXPECT_EQ(review.rfind("Preços do Cálculo ", 0), 0u) << review;
      Pause(std::chrono::milliseconds(200));
      EXPECT_TRUE(SaveScreen(fs::path(PED_BINARY_DIR) / "tests" / "display" / "price-runs-x11.png", dialog));
      const std::vector<std::string> boxes = BoxesOf("ctrl+e", {"Return", "Return"});
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[0].rfind("Estornar o cálculo ", 0), 0u) << boxes[0];
      EXPECT_NE(boxes[0].find("(2 preços em 1 produto)?"), std::string::npos) << boxes[0];
      EXPECT_NE(boxes[1].find("estornado (lançamento "), std::string::npos) << boxes[1];
      EXPECT_TRUE(WaitUntil([&] { return grid.RowCount() == 3; }));
    });
    EXPECT_EQ(runs_title.rfind("Cálculos Realizados", 0), 0u) << runs_title;
    // Today's prices, which the second run added, are gone; the first run's stand.
    EXPECT_EQ(PricesOfProduct1("DTVALIPREBASE = date('now', 'localtime')"), 0);
    EXPECT_EQ(PricesOfProduct1("DTVALIPREBASE = date('now', 'localtime', '-7 day')"), 2);
  });
  EXPECT_EQ(calc_title.rfind("Cálculo do Preço do Produto", 0), 0u) << calc_title;
  app.Shutdown();
}

}  // namespace
