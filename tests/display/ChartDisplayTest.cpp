// The line chart in a window of the shell on a real X display: it shows, and the arrow keys the
// X server sends move its current point.

#include <QLabel>

#include "platform/Charts.h"
#include "platform/DateUtils.h"
#include "platform/StdCtrls.h"
#include "tests/display/DisplayFixture.h"

namespace {

using namespace display_test;

// Takes the day first, while EncodeDate wants year, month, day: D(5, 1) is 5 January 2024, shown
// as 05/01/2024.
vcl::TDateTime D(int day, int month) { return vcl::EncodeDate(2024, month, day); }

class ChartDisplayTest : public DisplayTest {};

TEST_F(ChartDisplayTest, TheChartShowsInTheShellAndTheArrowKeysMoveItsCurrentPoint) {
  shell::Shell app(Options());
  ASSERT_TRUE(app.Start()) << app.Error();
  auto& form = vcl::Application().CreateForm<vcl::TForm>();
  form.SetFormStyle(vcl::TFormStyle::fsMDIChild);
  form.SetCaption("Histórico de Preços");
  form.SetBounds(0, 0, 660, 440);
  auto& product = form.Create<vcl::TEdit>("edtProduto");
  product.SetParent(&form);
  product.SetAlign(vcl::TAlign::alTop);
  product.SetHeight(21);
  auto& chart = form.Create<vcl::TChart>("chtHistorico");
  chart.SetParent(&form);
  chart.SetAlign(vcl::TAlign::alClient);
  chart.SetTitle("Preço e custo");
  chart.SetBottomAxisTitle("Data");
  chart.SetLeftAxisTitle("Valor (R$)");
  vcl::TLineSeries& price = chart.AddSeries("Preço base 01");
  price.SetStairs(true);
  // The two series share no date, so the date in a caption is enough to tell which point is
  // current.
  price.SetPoints({{D(10, 1), 10.5}, {D(15, 2), 11.0}, {D(1, 3), 12.75}, {D(2, 4), 12.0}});
  chart.AddSeries("Custo médio").SetPoints({{D(5, 1), 8.0}, {D(20, 2), 9.25}, {D(25, 3), 9.9}});
  form.Show();
  // Picks the chart over the edit inside the form; the X server's keyboard focus is a separate
  // matter, given to the main window by Focus below.
  vcl::Dispatch([&] { chart.SetFocus(); });

  QWidget& main = app.Window();
  Focus(main);
  QWidget* view = app.Backend().WidgetOf(chart)->findChild<QWidget*>("chartView");
  ASSERT_NE(view, nullptr);
  // Keys go to whatever holds the focus, so typing before the chart's inner view has it would test
  // another control.
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == view; })) << "the chart never got the keyboard";
  Keys({"Left", "Left", "Down"});
  EXPECT_TRUE(WaitUntil([&] { return chart.SelectedSeries() == 1; }));
  // Series count from 0 in the order added, so Down from the price reaches the cost, here at its
  // first point.
  EXPECT_EQ(chart.CurrentPointText(), "Custo médio — 05/01/2024: 8,00");
  const auto* label = app.Backend().WidgetOf(chart)->findChild<QLabel*>("currentPoint");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(to_std(label->text()), chart.CurrentPointText());
  // End stays within the selected series: it stops at the cost's last point, 25 March, not at the
  // price's later 2 April.
  Keys({"End"});
  EXPECT_EQ(chart.CurrentPointText(), "Custo médio — 25/03/2024: 9,90");
  Pause(std::chrono::milliseconds(200));
  EXPECT_TRUE(SaveScreen(fs::path(PED_BINARY_DIR) / "tests" / "display" / "chart-x11.png", main));

  vcl::Application().DestroyComponent(form);
  app.Shutdown();
}

}  // namespace
