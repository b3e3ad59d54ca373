/*
 * Draws a chart through the Qt backend and checks the result from outside, by comparing grabbed
 * images and reading child widgets looked up by object name. Each test starts with a form already
 * on screen, an edit above a chart of two series. Tests change the chart object, not its widget,
 * so pending events must run before anything is read. The image helpers do that themselves; other
 * reads need a Settle first.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QtTest/QTest>

#include <string>

#include "platform/Charts.h"
#include "platform/DateUtils.h"
#include "platform/StdCtrls.h"
#include "tests/platform/qt/QtFormTest.h"

using namespace vcl;
using qt_testing::Settle;

namespace {

// Day comes before month and the year is fixed, so D(2, 4) is 2 April 2024.
TDateTime D(int day, int month) { return EncodeDate(2024, month, day); }

// A price as a step line and the cost beside it, as the price history shows them.
struct ChartRendererTest : qt_testing::QtFormTest {
  TEdit* edit = nullptr;
  TChart* chart = nullptr;

  void SetUp() override {
    // The base creates the form and installs the backend, so it has to run before the form is
    // touched.
    QtFormTest::SetUp();
    form->SetName("frmGrafico");
    form->SetBounds(0, 0, 640, 420);
    edit = &form->Create<TEdit>("edtProduto");
    edit->SetParent(form.get());
    edit->SetAlign(TAlign::alTop);
    edit->SetHeight(21);
    MakeChart();
    TLineSeries& price = chart->AddSeries("Preço base 01");
    price.SetStairs(true);
    price.SetPoints({{D(10, 1), 10.5}, {D(15, 2), 11.0}, {D(1, 3), 12.75}, {D(2, 4), 12.0}});
    chart->AddSeries("Custo médio").SetPoints({{D(5, 1), 8.0}, {D(20, 2), 9.25}, {D(25, 3), 9.9}});
    ShowForm();
  }

  // Adds no series, and points `chart` at the new control, so a test can build a second chart with
  // the same settings.
  void MakeChart() {
    chart = &form->Create<TChart>("chtHistorico");
    chart->SetParent(form.get());
    chart->SetAlign(TAlign::alClient);
    chart->SetTitle("Histórico de Preços");
    chart->SetBottomAxisTitle("Data");
    chart->SetLeftAxisTitle("Valor (R$)");
  }

  // Looked up at each call, so it follows `chart` when a test replaces it.
  QWidget& Widget() { return *backend.WidgetOf(*chart); }
  QImage Shot() {
    Settle();
    return Widget().grab().toImage();
  }
  // The plot alone, without the legend and the current point's text.
  QImage Plot() {
    Settle();
    return View().grab().toImage();
  }
  QWidget& View() {
    auto* view = Widget().findChild<QWidget*>("chartView");
    EXPECT_NE(view, nullptr);
    return *view;
  }
  QString CurrentText() {
    auto* label = Widget().findChild<QLabel*>("currentPoint");
    return label ? label->text() : QString();
  }
};

// Counts pixels whose three channel differences add up to less than 40. Against navy (0, 0, 128),
// a pixel of (10, 10, 140) differs by 32 and counts; (20, 20, 128) differs by 40 and does not.
int pixels_near(const QImage& image, const QColor& color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < 40) {
        ++n;
      }
    }
  }
  return n;
}

TEST_F(ChartRendererTest, TwoSeriesShowInTheirColoursAndApartInGrey) {
  const QImage both = Shot();
  both.save(QString::fromStdString(std::string(PED_BINARY_DIR) + "/tests/platform/qt/chart-offscreen.png"));
  EXPECT_GT(pixels_near(both, QColor(0, 0, 128)), 200) << "the first series in navy";
  EXPECT_GT(pixels_near(both, QColor(128, 0, 0)), 200) << "the second series in maroon";
  EXPECT_EQ(CurrentText(), QString::fromUtf8("Preço base 01 — 02/04/2024: 12,00"));

  // The same points in one colour, once in each series' line and marker: the plots still differ.
  const std::vector<TChartPoint> points = chart->Series(1).Points();
  // With steps left on, the two plots would differ by shape alone.
  chart->Series(0).SetStairs(false);
  for (int s = 0; s < 2; ++s) {
    chart->Series(s).SetSeriesColor(clBlack);
    chart->Series(s).SetPoints(points);
  }
  // Clearing empties a series but keeps its place, so each look draws the same points through a
  // different series.
  chart->Series(1).Clear();
  const QImage first_look = Plot();
  chart->Series(1).SetPoints(points);
  chart->Series(0).Clear();
  const QImage second_look = Plot();
  EXPECT_NE(first_look, second_look) << "two series in one colour look alike";
}

// Another product's history in the same chart: nothing of the first one stays on the axes.
TEST_F(ChartRendererTest, AChartGivenNewPointsLooksAsOneMadeWithThem) {
  // These dates and values lie outside the fixture's January to April and 8 to 12.75, so a
  // leftover axis range would show.
  const std::vector<TChartPoint> prices = {{D(1, 6), 100.0}, {D(1, 9), 140.0}, {D(1, 12), 90.0}};
  chart->Series(0).SetPoints(prices);
  chart->Series(1).Clear();
  const QImage changed = Plot();
  // The old chart goes first, since MakeChart reuses its name and alignment and overwrites the
  // pointer.
  form->DestroyComponent(*chart);
  MakeChart();
  TLineSeries& price = chart->AddSeries("Preço base 01");
  price.SetStairs(true);
  price.SetPoints(prices);
  chart->AddSeries("Custo médio");
  EXPECT_EQ(Plot(), changed);
}

// Every series keeps its entry in the legend: a legend wider than the chart takes more rows.
TEST_F(ChartRendererTest, ALegendWiderThanTheChartWrapsIntoRows) {
  auto* legend = Widget().findChild<QWidget*>("legend");
  ASSERT_NE(legend, nullptr);
  Settle();
  const int one_row = legend->height();
  // Six more series, eight in all.
  for (int i = 2; i < 8; ++i) chart->AddSeries("Preço base 0" + std::to_string(i)).AddXY(D(1, 2), 10.0 + i);
  Settle();
  // Confirms that the entries really do not fit in one row.
  EXPECT_GT(legend->sizeHint().width(), legend->width());
  EXPECT_GE(legend->height(), 2 * one_row);
  EXPECT_EQ(legend->height(), legend->heightForWidth(legend->width()));
}

TEST_F(ChartRendererTest, KeysMoveTheCurrentPointAndItsTextFollows) {
  Dispatch([&] { chart->SetFocus(); });
  // Taken once the chart has the focus, so the later difference cannot come from the focus mark.
  const QImage before = Shot();
  ASSERT_TRUE(View().hasFocus());
  // From the last of four points, index 3, to index 2.
  QTest::keyClick(&View(), Qt::Key_Left);
  Settle();
  EXPECT_EQ(chart->CurrentPoint(), 2);
  EXPECT_EQ(CurrentText(), QString::fromUtf8("Preço base 01 — 01/03/2024: 12,75"));
  EXPECT_NE(Shot(), before) << "the ring stayed where it was";
  // The move goes by date, not index: from 1 March it lands on 20 February, ten days away, while
  // index 2 of the cost is 25 March.
  QTest::keyClick(&View(), Qt::Key_Down);
  Settle();
  EXPECT_EQ(CurrentText(), QString::fromUtf8("Custo médio — 20/02/2024: 9,25"));
  EXPECT_EQ(View().accessibleDescription(), CurrentText());

  // The focus shows on the chart, and Tab leaves it.
  const QImage focused = Shot();
  QTest::keyClick(&View(), Qt::Key_Tab);
  Settle();
  EXPECT_EQ(form->ActiveControl(), edit);
  EXPECT_NE(Shot(), focused) << "the chart looks the same without the focus";
}

}  // namespace
