#pragma once
// The line chart: series of (date, value) points over a date axis, with a current point the
// keyboard moves; what it shows is worked out here, in texts, for every renderer alike.

#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/Variant.h"

namespace vcl {

class TChart;

// How a series' line is drawn and how its points are marked: told apart in grey as well as in
// colour.
enum class TPenStyle { psSolid, psDash, psDot, psDashDot };
enum class TSeriesPointerStyle { psRectangle, psCircle, psTriangle, psDiamond, psStar };

struct TChartPoint {
  TDateTime Date;
  double Value = 0.0;
  friend bool operator==(const TChartPoint&, const TChartPoint&) = default;
};

// One series of a chart, owned by it. Its points are kept in date order (points of one date in
// the order they came). With Stairs, a value holds from its date until the next point's date,
// the last one to the end of the date axis: a price in force until the next one.
class TLineSeries {
 public:
  TLineSeries(TChart& chart, int index, std::string title);
  TLineSeries(const TLineSeries&) = delete;
  TLineSeries& operator=(const TLineSeries&) = delete;

  TChart& Chart() const { return chart_; }
  int Index() const { return index_; }

  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);
  TColor SeriesColor() const { return color_; }
  void SetSeriesColor(TColor color);
  bool Stairs() const { return stairs_; }
  void SetStairs(bool stairs);
  TPenStyle LinePenStyle() const { return pen_style_; }
  void SetLinePenStyle(TPenStyle style);
  TSeriesPointerStyle PointerStyle() const { return pointer_style_; }
  void SetPointerStyle(TSeriesPointerStyle style);

  int Count() const { return static_cast<int>(points_.size()); }
  const std::vector<TChartPoint>& Points() const { return points_; }
  const TChartPoint& Point(int index) const { return points_.at(static_cast<std::size_t>(index)); }
  // Adds one point in its date order; returns where it went.
  int AddXY(TDateTime date, double value);
  // Replaces every point at once (one notification, however many points).
  void SetPoints(std::vector<TChartPoint> points);
  void Clear();

 private:
  void look_changed();

  TChart& chart_;
  int index_;
  std::string title_;
  TColor color_;
  bool stairs_ = false;
  TPenStyle pen_style_;
  TSeriesPointerStyle pointer_style_;
  std::vector<TChartPoint> points_;
};

// A mark on an axis: where it stands and what it reads.
struct TChartTick {
  double Value = 0.0;  // a date's days on the date axis
  std::string Text;
  friend bool operator==(const TChartTick&, const TChartTick&) = default;
};

// An axis: its range and the marks along it.
struct TChartAxis {
  double Min = 0.0;
  double Max = 0.0;
  std::vector<TChartTick> Ticks;
};

// What a chart shows, in texts: what a renderer draws and the headless backend records.
struct TChartShown {
  std::string Title;
  std::string BottomAxisTitle;
  std::string LeftAxisTitle;
  std::vector<std::string> Legend;               // the series' titles, when the legend shows
  std::vector<std::vector<std::string>> Points;  // each series' points, as PointText gives them
  std::vector<std::string> BottomTicks;          // the dates along the bottom
  std::vector<std::string> LeftTicks;            // the values up the left side
  int SelectedSeries = -1;
  int CurrentPoint = -1;
  std::string Current;                           // CurrentPointText
  friend bool operator==(const TChartShown&, const TChartShown&) = default;
};

// The chart takes the focus; its keys: Left and Right step through the points of the selected
// series, Home and End go to its first and last point, Up and Down select the previous or next
// series that has points, its current point the one in force at the date that was current. A key
// that moves the current point runs OnChange. Changes notify the renderer: TProp::Caption for the
// titles, TProp::Style for the look, TProp::Data for the points, TProp::Selection for the current
// point.
class TChart : public TWinControl {
 public:
  explicit TChart(TComponent* owner);
  ~TChart() override;

  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);
  const std::string& BottomAxisTitle() const { return bottom_title_; }
  void SetBottomAxisTitle(std::string title);
  const std::string& LeftAxisTitle() const { return left_title_; }
  void SetLeftAxisTitle(std::string title);
  bool LegendVisible() const { return legend_visible_; }
  void SetLegendVisible(bool visible);
  // The FormatFloat pattern of values: on the left axis and in the current point ("#,##0.00").
  const std::string& ValueFormat() const { return value_format_; }
  void SetValueFormat(std::string format);

  // A new series at the end; its colour, line and marker differ from the ones before it.
  TLineSeries& AddSeries(std::string title);
  int SeriesCount() const { return static_cast<int>(series_.size()); }
  TLineSeries& Series(int index) const { return *series_.at(static_cast<std::size_t>(index)); }
  void ClearSeries();

  // The current point: a point of the selected series (-1, -1 when no series has points). Until
  // a key or SelectPoint places it, it is the selected series' last point, however points come;
  // once placed, it stays on its point through changes of the points, and goes to the last one
  // again when its point is gone.
  int SelectedSeries() const { return selected_series_; }
  int CurrentPoint() const { return current_point_; }
  const TChartPoint* Current() const;
  // Programmatic: no OnChange. A series without points, or an index out of range, is refused
  // (EInvalidOperation).
  void SelectPoint(int series, int index);

  // "01/03/2024: 12,50".
  std::string PointText(const TChartPoint& point) const;
  // "Preço base 01 — 01/03/2024: 12,50"; "Sem dados" when there is no current point.
  std::string CurrentPointText() const;

  // The axes, with at most this many marks: the dates over every series' points (whole days,
  // marks on days, weeks' starts or months' firsts), the values on round steps.
  TChartAxis BottomAxis(int max_ticks = kDefaultTicks) const;
  TChartAxis LeftAxis(int max_ticks = kDefaultTicks) const;
  TChartShown Shown() const;

  // Gesture: the chart's keys (above), OnKeyDown first.
  void KeyDown(Word& key, TShiftState shift) override;

  static constexpr int kDefaultTicks = 6;

 private:
  friend class TLineSeries;
  // A series' points changed: `kept` is the index the current point has now when the series
  // is the selected one (-1: it is gone).
  void points_changed(const TLineSeries& series, int kept);
  void settle_current();
  bool move_to(int series, int index);
  int point_in_force(const TLineSeries& series, TDateTime date) const;

  std::string title_;
  std::string bottom_title_;
  std::string left_title_;
  bool legend_visible_ = true;
  std::string value_format_ = "#,##0.00";
  std::vector<std::unique_ptr<TLineSeries>> series_;
  int selected_series_ = -1;
  int current_point_ = -1;
  bool placed_ = false;  // by a key or SelectPoint
};

}  // namespace vcl
