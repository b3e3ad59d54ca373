// The simulation of the price run on a real X display, from the keyboard: Simular from the
// calculation screen, its review sorted, filtered and confirmed; the review's picture for the
// documentation.

#include "platform/DBGrids.h"
#include "tests/display/DisplayFixture.h"

namespace {

using namespace display_test;

class SimulationDisplayTest : public DisplayTest {
 protected:
  // Prices in force since yesterday for the first 30 products at both bases, some above and
  // some below what the run computes now.
  static void PricesInForce() {
    const std::string op = session::ReadSessionFile(shell_test::server->Session()).operator_code;
    shell_test::server->Execute(
        "INSERT OR REPLACE INTO ITEMPRECOBASE (CDFILIAL, CDPRODUTO, CDPRECOBASE, DTVALIPREBASE, "
        "VRITEPREBASE, CDOPERADOR) SELECT '0001', C.CDPRODUTO, B.CDPRECOBASE, date('now', 'localtime', '-1 day'), "
        "round(C.VRCUSTOATUAL * (1.02 + (CAST(C.CDPRODUTO AS INTEGER) % 7) * 0.04), 2), '" + op +
        "' FROM CUSTOPRODUTO C, PRECOBASE B WHERE C.CDFILIAL = '0001' AND CAST(C.CDPRODUTO AS INTEGER) <= 30");
  }
  static int StoredToday() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(shell_test::server->Db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM ITEMPRECOBASE WHERE DTVALIPREBASE = date('now', 'localtime')", -1,
                       &st, nullptr);
    const int n = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }
  // Once a modal window whose title begins with `title` is up, `keys` are typed into it.
  void AnswerDialog(const QString& title, std::vector<std::string> keys) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, title, keys] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible() || !modal->windowTitle().startsWith(title)) return;
      poll->stop();
      poll->deleteLater();
      TypeLater(keys);
    });
    poll->start();
  }
  static std::vector<std::string> Names(vcl::TDBGrid& grid) {
    std::vector<std::string> names;
    for (int r = 0; r < grid.RowCount(); ++r) names.push_back(grid.CellText(r, 1));
    return names;
  }
};

TEST_F(SimulationDisplayTest, SimulatedReviewedSortedFilteredAndConfirmedFromTheKeyboard) {
  PricesInForce();
  shell::Shell app(Options());
  vcl::TCustomForm& form = Open(app);
  ASSERT_FALSE(HasFatalFailure());
  LoadProducts(form);
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> seen;
  std::string review_title;
  const std::string calc_title = DialogOf("ctrl+r", "Escape", [&](QWidget& calc_dialog) {
    vcl::TCustomForm& calc = *vcl::Application().ActiveForm();
    ASSERT_TRUE(WaitUntil([&] { return Active(calc) == "medProdIni"; })) << Active(calc);
    // The command's menu entry shows its key; so does the button's tip.
    bool entry = false;
    for (QMenuBar* bar : calc_dialog.findChildren<QMenuBar*>()) {
      for (QAction* action : bar->findChildren<QAction*>()) entry = entry || action->text() == "&Simular\tF6";
    }
    EXPECT_TRUE(entry);
    EXPECT_EQ(to_std(app.Backend().WidgetOf(Control<vcl::TControl>(calc, "sbtSimular"))->toolTip()), "Simular (F6)");
    // Every product of the branch (both range fields empty), the first 30 marked.
    Keys({"Tab", "Tab"});
    ASSERT_TRUE(WaitUntil([&] { return Active(calc) == "dbgPadrao"; })) << Active(calc);
    std::vector<std::string> marks;
    for (int i = 0; i < 30; ++i) {
      marks.push_back("space");
      marks.push_back("Down");
    }
    Keys(marks);
    auto& list = Control<vcl::TDBGrid>(calc, "dbgPadrao");
    ASSERT_EQ(list.RowCount(), 40);

    review_title = DialogOf("F6", "F8", [&](QWidget& review_dialog) {
      vcl::TCustomForm& review = *vcl::Application().ActiveForm();
      auto& grid = Control<vcl::TDBGrid>(review, "dbgPadrao");
      ASSERT_TRUE(WaitUntil([&] { return Active(review) == "dbgPadrao"; })) << Active(review);
      EXPECT_EQ(grid.RowCount(), 60);  // 30 products at two bases
      EXPECT_EQ(Control<vcl::TLabel>(review, "lblOrdem").Caption(), "Ordem: maior variação primeiro");
      EXPECT_EQ(CutTexts(review_dialog), std::vector<std::string>{});
      Pause(std::chrono::milliseconds(300));
      EXPECT_TRUE(SaveScreen(fs::path(PED_BINARY_DIR) / "tests" / "display" / "simulation-x11.png", review_dialog));

      // Sorted by the name column: the arrows choose it, Ctrl+O sorts, again the other way.
      Keys({"Right", "ctrl+o"});
      EXPECT_EQ(grid.SelectedIndex(), 1);
      std::vector<std::string> names = Names(grid);
      EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << names.front() << " ... " << names.back();
      auto* view = static_cast<vcl::qt::GridView*>(app.Backend().WidgetOf(grid));
      EXPECT_EQ(to_std(view->model()->headerData(1, Qt::Horizontal).toString()), "Nome ▲");
      Key("ctrl+o");
      names = Names(grid);
      EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend()));

      // The filters, reached by Tab: a change above 10 %, then the failures only.
      Key("Tab");
      ASSERT_EQ(Active(review), "nedVariacao");
      Type("10");
      Key("Return");
      const int above = grid.RowCount();
      EXPECT_GT(above, 0);
      EXPECT_LT(above, 60);
      Key("Tab");
      ASSERT_EQ(Active(review), "chkFalhas");
      Key("space");
      EXPECT_EQ(grid.RowCount(), 10) << "products 26 to 30 fail, at two bases";
      Key("space");
      EXPECT_EQ(grid.RowCount(), above);
      // F8 confirms: the run's ending follows, here the error report of the five failures.
      AnswerDialog("Aviso", {"Escape"});
    });
    seen.push_back(review_title);
  });
  EXPECT_EQ(calc_title.rfind("Cálculo do Preço do Produto", 0), 0u) << calc_title;
  EXPECT_EQ(review_title.rfind("Simulação do Cálculo do Preço", 0), 0u) << review_title;
  EXPECT_EQ(StoredToday(), 50) << "25 priced products at two bases";
  app.Shutdown();
}

}  // namespace
