/*
 * Checks the line chart from its stored points up to what a user is shown. The fixture builds a
 * form with three series, the middle one empty, and the tests move the current point through data
 * changes, direct KeyDown calls and the user driver, then compare indexes, texts and what the
 * backend recorded. The current point is a series and an index that must survive inserts,
 * replacements and clearing, and OnChange must run for moves by key only. Axis and refusal tests
 * use bare charts without a form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/Charts.h"
#include "platform/DateUtils.h"
#include "platform/Exceptions.h"
#include "platform/Forms.h"
#include "platform/testing/UserDriver.h"

using namespace vcl;
using vcl::testing::UserDriver;

namespace {

// The day comes first, so D(1, 3) is 1 March. The default year is a leap year, which the case on
// 29/02 relies on.
TDateTime D(int day, int month, int year = 2024) { return EncodeDate(year, month, day); }

// A price history as the screen shows one: two price bases as step lines and a cost beside them.
struct ChartFixture : ::testing::Test {
  UserDriver driver;
  std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
  // Made through the form, which can destroy it; this is a plain pointer and must not outlive
  // either.
  TChart* chart = nullptr;
  int changes = 0;

  void SetUp() override {
    chart = &form->Create<TChart>("chtHistorico");
    chart->SetParent(form.get());
    chart->SetTitle("Histórico de Preços");
    // Set before the points are added, so a data change that wrongly ran OnChange would be counted
    // as well.
    chart->OnChange = [this](TObject&) { ++changes; };
    TLineSeries& base01 = chart->AddSeries("Preço base 01");
    base01.SetStairs(true);
    base01.AddXY(D(10, 1), 10.5);
    base01.AddXY(D(1, 3), 12.75);
    base01.AddXY(D(15, 2), 11.0);  // out of order: it goes between the two
    chart->AddSeries("Preço base 02");  // no points yet
    TLineSeries& cost = chart->AddSeries("Custo médio");
    // The dates are set against the price dates, so a step from one series to another has to look
    // for the value in force instead of reusing the index. The last value is above a thousand to
    // bring out the group separator.
    cost.SetPoints({{D(5, 1), 8.0}, {D(20, 2), 9.25}, {D(1, 4), 1234.5}});
    form->Show();
  }
};

TEST_F(ChartFixture, PointsKeepDateOrderAndTheCurrentPointStaysOnItsPoint) {
  const TLineSeries& base01 = chart->Series(0);
  ASSERT_EQ(base01.Count(), 3);
  EXPECT_EQ(base01.Point(1), (TChartPoint{D(15, 2), 11.0}));
  // The first series with points, on its latest point.
  EXPECT_EQ(chart->SelectedSeries(), 0);
  EXPECT_EQ(chart->CurrentPoint(), 2);

  // Until placed it follows the last point; a point of a date already there goes after it.
  EXPECT_EQ(chart->Series(0).AddXY(D(1, 1), 9.0), 0);
  EXPECT_EQ(chart->Series(0).AddXY(D(15, 2), 11.5), 3);
  EXPECT_EQ(chart->Current()->Date, D(1, 3));
  EXPECT_EQ(chart->CurrentPoint(), 4);

  // Once placed, it stays on its point when the points are replaced, and goes to the last one
  // when its point is gone.
  chart->SelectPoint(0, 4);
  // The new point lands at 5. A current point that had not been placed would follow it there; this
  // one stays at 4.
  chart->Series(0).AddXY(D(1, 4), 13.0);
  EXPECT_EQ(chart->CurrentPoint(), 4);
  // 01/03 is still among the points, now at 0, so the current point goes with it. The next
  // replacement has no such date, and the last index, 1, is taken.
  chart->Series(0).SetPoints({{D(1, 3), 12.75}, {D(1, 5), 13.0}});
  EXPECT_EQ(chart->CurrentPoint(), 0);
  chart->Series(0).SetPoints({{D(1, 6), 14.0}, {D(1, 7), 14.5}});
  EXPECT_EQ(chart->CurrentPoint(), 1);

  // A selected series that empties hands the current point to the next one with points.
  chart->Series(0).Clear();
  // Series 1 has no points and is passed over; series 2 is entered on its latest point.
  EXPECT_EQ(chart->SelectedSeries(), 2);
  EXPECT_EQ(chart->CurrentPoint(), 2);
  chart->ClearSeries();
  EXPECT_EQ(chart->Current(), nullptr);
  EXPECT_EQ(chart->CurrentPointText(), "Sem dados");
  EXPECT_EQ(changes, 0) << "only the user's keys run OnChange";
}

// The starting place, the key, the place expected afterwards, and whether the chart consumes the
// key.
struct KeyCase {
  const char* what;
  int series, index;  // where the current point starts
  Word key;
  TShiftState shift;
  int want_series, want_index;
  bool taken;
};

TEST_F(ChartFixture, KeysStepThroughPointsAndSeries) {
  const std::vector<KeyCase> cases = {
      {"Right to the next point", 0, 0, VK_RIGHT, 0, 0, 1, true},
      {"Left to the previous point", 0, 2, VK_LEFT, 0, 0, 1, true},
      {"Left stays on the first point", 0, 0, VK_LEFT, 0, 0, 0, true},
      {"Right stays on the last point", 2, 2, VK_RIGHT, 0, 2, 2, true},
      {"Home to the first point", 2, 2, VK_HOME, 0, 2, 0, true},
      {"End to the last point", 0, 0, VK_END, 0, 0, 2, true},
      // 15/02 price in force; the cost then is the one of 05/01 (20/02 comes later)
      {"Down skips a series with no points, to the cost in force then", 0, 1, VK_DOWN, 0, 2, 0, true},
      {"Up back to the price in force on 20/02", 2, 1, VK_UP, 0, 0, 1, true},
      {"Up before the first price goes to the first one", 2, 0, VK_UP, 0, 0, 0, true},
      {"Up on the first series stays", 0, 1, VK_UP, 0, 0, 1, true},
      {"Shift+Right is not the chart's", 0, 0, VK_RIGHT, ssShift, 0, 0, false},
      {"Return is not the chart's", 0, 0, VK_RETURN, 0, 0, 0, false},
  };
  for (const KeyCase& c : cases) {
    chart->SelectPoint(c.series, c.index);
    // Reset after SelectPoint, so that only the key's own effect is counted.
    changes = 0;
    // KeyDown takes the key by reference and sets it to 0 once handled, so it gets a copy and the
    // table stays as it is.
    Word key = c.key;
    Dispatch([&] { chart->KeyDown(key, c.shift); });
    EXPECT_EQ(chart->SelectedSeries(), c.want_series) << c.what;
    EXPECT_EQ(chart->CurrentPoint(), c.want_index) << c.what;
    EXPECT_EQ(key == 0, c.taken) << c.what;
    // A key at an edge is still consumed but moves nothing, and then OnChange must stay silent:
    // Left on the first point gives taken true and 0 changes.
    const bool moved = c.series != c.want_series || c.index != c.want_index;
    EXPECT_EQ(changes, moved ? 1 : 0) << c.what;
  }
}

TEST_F(ChartFixture, TheUserSeesDatesAndValuesAsTheSuiteWritesThem) {
  driver.Focus(*chart);
  // End finds the current point already on 01/03. Down goes to the cost in force then, 20/02,
  // since 01/04 is later, and Right goes on to 01/04.
  driver.Key(VK_END);
  driver.Key(VK_DOWN);
  driver.Key(VK_RIGHT);
  const HeadlessBackend::ChartRecord shown = driver.Chart(*chart);
  EXPECT_EQ(shown.Shown.Title, "Histórico de Preços");
  EXPECT_EQ(shown.Shown.Legend, (std::vector<std::string>{"Preço base 01", "Preço base 02", "Custo médio"}));
  EXPECT_EQ(shown.Shown.Points[0],
            (std::vector<std::string>{"10/01/2024: 10,50", "15/02/2024: 11,00", "01/03/2024: 12,75"}));
  EXPECT_EQ(shown.Shown.Points[2].back(), "01/04/2024: 1.234,50");
  EXPECT_EQ(shown.Shown.Current, "Custo médio — 01/04/2024: 1.234,50");
  // Each point the keys went to was shown, in turn.
  EXPECT_EQ(shown.CurrentTexts, (std::vector<std::string>{"Sem dados", "Preço base 01 — 10/01/2024: 10,50",
                                                          "Preço base 01 — 01/03/2024: 12,75",
                                                          "Custo médio — 20/02/2024: 9,25",
                                                          "Custo médio — 01/04/2024: 1.234,50"}));
  // Down and Right moved the point; End did not, so it adds neither a change nor a text. The texts
  // before them date from the filling of the chart, where 15/02 is absent because it went in ahead
  // of the last point.
  EXPECT_EQ(changes, 2);

  // Whatever changes reaches the renderer.
  chart->SetLegendVisible(false);
  chart->Series(1).AddXY(D(1, 2), 20.0);
  chart->SetValueFormat("#,##0.000");
  EXPECT_EQ(driver.Chart(*chart).Shown, chart->Shown());
  EXPECT_TRUE(driver.Chart(*chart).Shown.Legend.empty());
  EXPECT_EQ(driver.Chart(*chart).Shown.Points[1], (std::vector<std::string>{"01/02/2024: 20,000"}));

  TChart* gone = chart;
  form->DestroyComponent(*chart);
  EXPECT_EQ(driver.Backend().Chart(*gone), nullptr);
}

// Points given to a single series and the tick labels expected on each axis.
struct AxisCase {
  const char* what;
  std::vector<TChartPoint> points;
  std::vector<std::string> dates;
  std::vector<std::string> values;
};

TEST(Chart, AxesMarkWholeDaysOrMonthsAndRoundValues) {
  const std::vector<AxisCase> cases = {
      {"ten days: every other day",
       {{D(1, 3), 10.2}, {D(11, 3), 14.7}},
       {"01/03/2024", "03/03/2024", "05/03/2024", "07/03/2024", "09/03/2024", "11/03/2024"},
       {"10,00", "11,00", "12,00", "13,00", "14,00", "15,00"}},
      {"a year and more: the first of every third month",
       {{D(20, 11, 2023), 0.5}, {D(10, 1, 2025), 1.9}},
       {"01/01/2024", "01/04/2024", "01/07/2024", "01/10/2024", "01/01/2025"},
       {"0,50", "1,00", "1,50", "2,00"}},
      {"one point: a day either side, a band around its value",
       {{D(29, 2), 100.0}},
       {"28/02/2024", "29/02/2024", "01/03/2024"},
       {"90,00", "95,00", "100,00", "105,00", "110,00"}},
      {"a time of day: the axis still spans whole days",
       {{TDateTime{D(1, 3).value + 0.75}, 5.0}, {D(3, 3), 5.0}},
       {"01/03/2024", "02/03/2024", "03/03/2024"},
       {"4,50", "4,75", "5,00", "5,25", "5,50"}},
  };
  for (const AxisCase& c : cases) {
    // A chart without owner or form is enough, as the ticks are worked out from the points alone.
    TChart chart(nullptr);
    chart.AddSeries("s").SetPoints(c.points);
    const TChartShown shown = chart.Shown();
    EXPECT_EQ(shown.BottomTicks, c.dates) << c.what;
    EXPECT_EQ(shown.LeftTicks, c.values) << c.what;
    const TChartAxis x = chart.BottomAxis();
    const TChartAxis y = chart.LeftAxis();
    // The axis may reach past its ticks: in the second case the first point is 20/11/2023 while
    // the first mark is 01/01/2024. A flat line gets a tenth of its value on either side, so 100
    // spans 90 to 110 and 5 spans 4,50 to 5,50.
    for (const TChartPoint& p : c.points) {
      EXPECT_TRUE(x.Min <= p.Date.value && p.Date.value <= x.Max) << c.what;
      EXPECT_TRUE(y.Min <= p.Value && p.Value <= y.Max) << c.what;
    }
    EXPECT_LE(x.Ticks.size(), static_cast<std::size_t>(TChart::kDefaultTicks)) << c.what;
  }
  // Ten years on a narrow axis: yearly at most.
  TChart chart(nullptr);
  chart.AddSeries("s").SetPoints({{D(1, 1, 2010), 1.0}, {D(1, 1, 2020), 2.0}});
  // The argument caps the number of ticks, so ten years have to fit in three marks.
  EXPECT_EQ(chart.BottomAxis(3).Ticks.size(), 3u);
}

TEST(Chart, SeriesDifferInLineAndMarkerNotOnlyInColourAndBadPointsAreRefused) {
  TChart chart(nullptr);
  std::vector<TLineSeries*> series;
  for (int i = 0; i < 4; ++i) series.push_back(&chart.AddSeries("s" + std::to_string(i)));
  for (int i = 0; i < 4; ++i) {
    // Taking j below i compares each of the six pairs once. All three traits must differ, so the
    // lines can be told apart without colour.
    for (int j = 0; j < i; ++j) {
      EXPECT_NE(series[i]->LinePenStyle(), series[j]->LinePenStyle());
      EXPECT_NE(series[i]->PointerStyle(), series[j]->PointerStyle());
      EXPECT_NE(series[i]->SeriesColor(), series[j]->SeriesColor());
    }
  }
  EXPECT_THROW(series[0]->AddXY(D(1, 1), std::nan("")), EInvalidOperation);
  EXPECT_THROW(series[0]->SetPoints({{D(1, 1), 1.0}, {TDateTime{-700000.0}, 2.0}}), EConvertError);
  // The first point given to SetPoints was valid, yet it is not kept: one bad point refuses the
  // whole list.
  EXPECT_EQ(series[0]->Count(), 0);
  EXPECT_THROW(chart.SelectPoint(0, 0), EInvalidOperation);
  series[1]->AddXY(D(1, 1), 1.0);
  // Just past the end in both directions: point 1 of a series with a single point, then series 4
  // where the last is 3.
  EXPECT_THROW(chart.SelectPoint(1, 1), EInvalidOperation);
  EXPECT_THROW(chart.SelectPoint(4, 0), EInvalidOperation);
}

}  // namespace
