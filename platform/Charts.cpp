/*
 * Holds the model of a line chart: series of dated values, a current point that the keyboard
 * moves, and the axes and texts a renderer shows. A series keeps its points in date order and
 * reports each change of them to its chart through points_changed, which repairs the current point
 * before announcing new data. From then on the current point is either an existing point or
 * absent, with both indexes at -1. Axes are computed from the points on each request, so no cached
 * range can go stale.
 */
#include "platform/Charts.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/DateUtils.h"
#include "platform/Exceptions.h"
#include "platform/FormatFloat.h"

namespace vcl {

namespace {

// Each new series differs from the ones before it in colour, dash and marker alike, so that a
// grey screen or print still tells them apart.
constexpr std::array<TColor, 6> kSeriesColors{clNavy, clMaroon, clGreen, 0x800080, clOlive, 0x808000};
constexpr std::array<TPenStyle, 4> kPenStyles{TPenStyle::psSolid, TPenStyle::psDash, TPenStyle::psDot,
                                              TPenStyle::psDashDot};
constexpr std::array<TSeriesPointerStyle, 5> kPointerStyles{
    TSeriesPointerStyle::psRectangle, TSeriesPointerStyle::psCircle, TSeriesPointerStyle::psTriangle,
    TSeriesPointerStyle::psDiamond, TSeriesPointerStyle::psStar};

// The index wraps round each table on its own and must not be negative. With lengths 6, 4 and 5 a
// full combination of colour, dash and marker repeats only after 60 series; series 6 is navy
// again, but dotted and with circles.
template <class A>
auto cycle(const A& values, int index) {
  return values[static_cast<std::size_t>(index) % values.size()];
}

// Callers run this before they touch their points, so a refused point leaves the series as it was.
// A value that is not finite would spoil the minimum and maximum of the left axis.
void check_point(TDateTime date, double value) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);  // raises for a date no axis can show
  if (!std::isfinite(value)) throw EInvalidOperation("Valor inválido para o gráfico");
}

// Compares dates alone. Together with upper_bound and stable_sort this keeps points of the same
// date in the order they were given.
bool by_date(const TChartPoint& a, const TChartPoint& b) { return a.Date < b.Date; }

// Numbers the months consecutively so that a step across a year's end is plain addition. March
// 2024 is 2024 * 12 + 2 = 24290, and first_of_month turns 24290 back into year 2024, month 3.
int month_number(double day) {
  int y = 0, m = 0, d = 0;
  DecodeDate(TDateTime{day}, y, m, d);
  return y * 12 + (m - 1);
}

double first_of_month(int number) { return EncodeDate(number / 12, number % 12 + 1, 1).value; }

// The marks of a date range [min, max] (whole days): every `days` days from the first, or the
// first of every `months`-th month.
std::vector<double> day_marks(double min, double max, int days) {
  std::vector<double> marks;
  for (double t = min; t <= max; t += days) marks.push_back(t);
  return marks;
}

std::vector<double> month_marks(double min, double max, int months, std::size_t limit) {
  std::vector<double> marks;
  const int last = month_number(max);
  for (int n = month_number(min); n <= last; ++n) {
    // Testing the month number, not the distance from min, ties the marks to the calendar: a step
    // of 3 gives January, April, July and October wherever the range begins.
    if (n % months != 0) continue;
    const double t = first_of_month(n);
    // The first month usually began before min, and its mark would lie outside the axis.
    if (t < min || t > max) continue;
    marks.push_back(t);
    if (marks.size() > limit) break;  // too many already: this step is refused
  }
  return marks;
}

}  // namespace

// ---- TLineSeries ---------------------------------------------------------------------------

TLineSeries::TLineSeries(TChart& chart, int index, std::string title)
    : chart_(chart),
      index_(index),
      title_(std::move(title)),
      color_(cycle(kSeriesColors, index)),
      pen_style_(cycle(kPenStyles, index)),
      pointer_style_(cycle(kPointerStyles, index)) {}

// The series is no control itself, so the chart announces the change. The setters return early on
// an equal value to avoid a needless repaint.
void TLineSeries::look_changed() { chart_.Changed(TProp::Style); }

void TLineSeries::SetTitle(std::string title) {
  if (title == title_) return;
  title_ = std::move(title);
  look_changed();
}

void TLineSeries::SetSeriesColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  look_changed();
}

void TLineSeries::SetStairs(bool stairs) {
  if (stairs == stairs_) return;
  stairs_ = stairs;
  look_changed();
}

void TLineSeries::SetLinePenStyle(TPenStyle style) {
  if (style == pen_style_) return;
  pen_style_ = style;
  look_changed();
}

void TLineSeries::SetPointerStyle(TSeriesPointerStyle style) {
  if (style == pointer_style_) return;
  pointer_style_ = style;
  look_changed();
}

// Returns the index where the point landed, which is after points of the same date. With dates 1,
// 5 and 9, a new point at 5 gets index 2.
int TLineSeries::AddXY(TDateTime date, double value) {
  check_point(date, value);
  const TChartPoint point{date, value};
  const auto at = std::upper_bound(points_.begin(), points_.end(), point, by_date);
  const int index = static_cast<int>(at - points_.begin());
  points_.insert(at, point);
  // The insertion moves the points behind it up by one, and the selection has to follow its point:
  // with point 3 current, an insertion at 2 makes it 4. For a series that is not selected, -1 is
  // passed and points_changed ignores it.
  const int current = chart_.SelectedSeries() == index_ ? chart_.CurrentPoint() : -1;
  chart_.points_changed(*this, current >= index ? current + 1 : current);
  return index;
}

void TLineSeries::SetPoints(std::vector<TChartPoint> points) {
  for (const TChartPoint& p : points) check_point(p.Date, p.Value);
  std::stable_sort(points.begin(), points.end(), by_date);
  // This points into the old points, so it must be compared before the assignment below replaces
  // them.
  const TChartPoint* was = chart_.SelectedSeries() == index_ ? chart_.Current() : nullptr;
  int kept = -1;
  if (was != nullptr) {
    // The selection survives a reload if an equal point exists in the new data, even at another
    // index; otherwise kept stays -1 and the chart chooses again.
    const auto same = std::find(points.begin(), points.end(), *was);
    if (same != points.end()) kept = static_cast<int>(same - points.begin());
  }
  points_ = std::move(points);
  chart_.points_changed(*this, kept);
}

void TLineSeries::Clear() {
  if (points_.empty()) return;
  points_.clear();
  chart_.points_changed(*this, -1);
}

// ---- TChart --------------------------------------------------------------------------------

TChart::TChart(TComponent* owner) : TWinControl(owner) { SetColorQuiet(clWindow); }

TChart::~TChart() = default;

void TChart::SetTitle(std::string title) {
  if (title == title_) return;
  title_ = std::move(title);
  Changed(TProp::Caption);
}

void TChart::SetBottomAxisTitle(std::string title) {
  if (title == bottom_title_) return;
  bottom_title_ = std::move(title);
  Changed(TProp::Caption);
}

void TChart::SetLeftAxisTitle(std::string title) {
  if (title == left_title_) return;
  left_title_ = std::move(title);
  Changed(TProp::Caption);
}

void TChart::SetLegendVisible(bool visible) {
  if (visible == legend_visible_) return;
  legend_visible_ = visible;
  Changed(TProp::Style);
}

void TChart::SetValueFormat(std::string format) {
  if (format == value_format_) return;
  value_format_ = std::move(format);
  Changed(TProp::Data);
}

// The chart owns the series through a pointer of its own, so the reference returned stays valid
// while more series are added, until ClearSeries or the chart's destruction. The index equals the
// position in series_. The new series is empty, so the current point needs no repair.
TLineSeries& TChart::AddSeries(std::string title) {
  const int index = SeriesCount();
  series_.push_back(std::make_unique<TLineSeries>(*this, index, std::move(title)));
  Changed(TProp::Data);
  return *series_.back();
}

// References obtained from AddSeries are dangling afterwards. The selection is reset before the
// change is announced, so that a listener asking for the current point does not reach a destroyed
// series.
void TChart::ClearSeries() {
  if (series_.empty()) return;
  series_.clear();
  selected_series_ = -1;
  current_point_ = -1;
  placed_ = false;
  Changed(TProp::Data);
}

// The pointer leads into the series' points and is valid only until they change.
const TChartPoint* TChart::Current() const {
  if (selected_series_ < 0 || current_point_ < 0) return nullptr;
  return &Series(selected_series_).Point(current_point_);
}

// Does not run OnChange, which is reserved for moves by key in KeyDown.
void TChart::SelectPoint(int series, int index) {
  if (series < 0 || series >= SeriesCount() || index < 0 || index >= Series(series).Count()) {
    throw EInvalidOperation("Ponto inexistente no gráfico");
  }
  move_to(series, index);
}

// placed_ tells whether a point was chosen through move_to. A chosen point is followed to its new
// index; otherwise -1 makes settle_current take the last point, so the chart keeps up with the
// newest data. With three points and none chosen, appending a fourth moves the current point from
// 2 to 3.
void TChart::points_changed(const TLineSeries& series, int kept) {
  if (series.Index() == selected_series_) current_point_ = placed_ ? kept : -1;
  settle_current();
  Changed(TProp::Data);
}

// Restores the rule that the current point exists. The selected series is kept while it has
// points; otherwise the first series that has some takes over, at its last point. Whenever the
// chart picks the point itself, placed_ is cleared.
void TChart::settle_current() {
  const auto has_points = [this](int s) { return s >= 0 && s < SeriesCount() && Series(s).Count() > 0; };
  if (has_points(selected_series_)) {
    if (current_point_ < 0 || current_point_ >= Series(selected_series_).Count()) {
      current_point_ = Series(selected_series_).Count() - 1;
      placed_ = false;
    }
    return;
  }
  placed_ = false;
  for (int s = 0; s < SeriesCount(); ++s) {
    if (has_points(s)) {
      selected_series_ = s;
      current_point_ = Series(s).Count() - 1;
      return;
    }
  }
  selected_series_ = -1;
  current_point_ = -1;
}

bool TChart::move_to(int series, int index) {
  if (series == selected_series_ && index == current_point_) {
    // Choosing the point that is already current still counts as a choice: later additions no
    // longer carry the selection to the end.
    placed_ = true;
    return false;
  }
  placed_ = true;
  selected_series_ = series;
  current_point_ = index;
  Changed(TProp::Selection);
  return true;
}

// Finds the last point at or before the date, or the first point if all are later. With dates 1, 5
// and 9, date 6 gives index 1 and date 0 gives index 0. The series must not be empty; the 0.0 is a
// filler, since by_date ignores values.
int TChart::point_in_force(const TLineSeries& series, TDateTime date) const {
  const auto& points = series.Points();
  const auto after = std::upper_bound(points.begin(), points.end(), TChartPoint{date, 0.0}, by_date);
  return after == points.begin() ? 0 : static_cast<int>(after - points.begin()) - 1;
}

std::string TChart::PointText(const TChartPoint& point) const {
  return DateToStr(point.Date) + ": " + FormatFloat(value_format_, point.Value);
}

std::string TChart::CurrentPointText() const {
  const TChartPoint* point = Current();
  if (point == nullptr) return "Sem dados";
  const std::string& title = Series(selected_series_).Title();
  return title.empty() ? PointText(*point) : title + " — " + PointText(*point);
}

TChartAxis TChart::BottomAxis(int max_ticks) const {
  TChartAxis axis;
  bool any = false;
  for (const auto& s : series_) {
    for (const TChartPoint& p : s->Points()) {
      axis.Min = any ? std::min(axis.Min, p.Date.value) : p.Date.value;
      axis.Max = any ? std::max(axis.Max, p.Date.value) : p.Date.value;
      any = true;
    }
  }
  if (!any) return axis;
  // Widened to whole days, so that the marks fall on day boundaries and points with a time of day
  // stay inside.
  axis.Min = std::floor(axis.Min);
  axis.Max = std::ceil(axis.Max);
  if (axis.Max - axis.Min < 1.0) {
    // One day only: it stands in the middle.
    axis.Min -= 1.0;
    axis.Max += 1.0;
  }
  const auto limit = static_cast<std::size_t>(std::max(max_ticks, 2));
  std::vector<double> marks;
  for (const int days : {1, 2, 7, 14}) {
    // Takes the finest day step whose marks fit. For 10 days and a limit of 6, daily marks would
    // be 11, while every second day gives 10 / 2 + 1 = 6.
    if ((axis.Max - axis.Min) / days + 1 <= static_cast<double>(limit)) {
      marks = day_marks(axis.Min, axis.Max, days);
      break;
    }
  }
  if (marks.empty()) {
    // Reached when even 14-day marks are too many. For the whole of 2024 and a limit of 8, monthly
    // marks are 12, so every second month is used, with 6 marks from January to November.
    for (const int months : {1, 2, 3, 6, 12, 24, 60, 120, 240, 600, 1200}) {
      marks = month_marks(axis.Min, axis.Max, months, limit);
      if (marks.size() <= limit) break;
    }
  }
  for (const double t : marks) axis.Ticks.push_back({t, DateToStr(TDateTime{t})});
  return axis;
}

TChartAxis TChart::LeftAxis(int max_ticks) const {
  TChartAxis axis;
  bool any = false;
  for (const auto& s : series_) {
    for (const TChartPoint& p : s->Points()) {
      axis.Min = any ? std::min(axis.Min, p.Value) : p.Value;
      axis.Max = any ? std::max(axis.Max, p.Value) : p.Value;
      any = true;
    }
  }
  if (!any) return axis;
  double lo = axis.Min;
  double hi = axis.Max;
  // The tolerance is relative, so values that differ only by rounding count as one. A constant 50
  // gets the band 45 to 55, and 0 gets -1 to 1. The band also keeps raw above zero, which the
  // logarithm below needs.
  if (hi - lo <= std::abs(hi) * 1e-9) {
    // One value only: a band around it.
    const double pad = lo == 0.0 ? 1.0 : std::abs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  const int count = std::max(max_ticks, 2);
  const double raw = (hi - lo) / (count - 1);
  // The power of ten at or below the raw step: 7 gives 1, and 0.03 gives 0.01.
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10.0 * magnitude;
  double first = 0.0;
  int steps = 0;
  // Tries round steps from fine to coarse until the ticks fit. For values 12 to 47 and 6 ticks,
  // raw is 7; steps 1, 2, 2.5 and 5 need too many ticks, while 10 needs 4 intervals and gives an
  // axis from 10 to 50.
  for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0, 20.0, 25.0, 50.0}) {
    step = factor * magnitude;
    first = std::floor(lo / step) * step;
    // Subtracting 1e-9 keeps a quotient that rounding pushed just above a whole number from adding
    // an empty interval.
    steps = static_cast<int>(std::ceil(hi / step - 1e-9) - std::floor(lo / step));
    if (steps + 1 <= count) break;
  }
  axis.Min = first;
  axis.Max = first + steps * step;
  for (int k = 0; k <= steps; ++k) {
    // Computed from first each time, because adding step repeatedly would accumulate rounding
    // errors.
    const double v = first + k * step;
    axis.Ticks.push_back({v, FormatFloat(value_format_, v)});
  }
  return axis;
}

// Points receives one list per series, even for an empty one, so its positions match the series
// indexes; Legend stays empty while the legend is hidden.
TChartShown TChart::Shown() const {
  TChartShown shown;
  shown.Title = title_;
  shown.BottomAxisTitle = bottom_title_;
  shown.LeftAxisTitle = left_title_;
  for (const auto& s : series_) {
    if (legend_visible_) shown.Legend.push_back(s->Title());
    std::vector<std::string>& texts = shown.Points.emplace_back();
    for (const TChartPoint& p : s->Points()) texts.push_back(PointText(p));
  }
  for (const TChartTick& t : BottomAxis().Ticks) shown.BottomTicks.push_back(t.Text);
  for (const TChartTick& t : LeftAxis().Ticks) shown.LeftTicks.push_back(t.Text);
  shown.SelectedSeries = selected_series_;
  shown.CurrentPoint = current_point_;
  shown.Current = CurrentPointText();
  return shown;
}

void TChart::KeyDown(Word& key, TShiftState shift) {
  // The inherited handler goes first and can consume the key by setting it to 0. Past the check
  // below a series is selected and therefore has points, so count is at least 1.
  TWinControl::KeyDown(key, shift);
  if (key == 0 || shift != 0 || selected_series_ < 0) return;
  const int count = Series(selected_series_).Count();
  int series = selected_series_;
  int index = current_point_;
  switch (key) {
    case VK_LEFT: index = std::max(index - 1, 0); break;
    case VK_RIGHT: index = std::min(index + 1, count - 1); break;
    case VK_HOME: index = 0; break;
    case VK_END: index = count - 1; break;
    case VK_UP:
    case VK_DOWN: {
      const int direction = key == VK_UP ? -1 : 1;
      // Passes over empty series. If none with points lies in that direction, series and index
      // stay as they were and the move below does nothing.
      for (int s = selected_series_ + direction; s >= 0 && s < SeriesCount(); s += direction) {
        if (Series(s).Count() == 0) continue;
        series = s;
        // Keeps the place in time rather than the index, as the series may have different dates.
        index = point_in_force(Series(s), Current()->Date);
        break;
      }
      break;
    }
    default: return;
  }
  // The key counts as handled even when the point is already at the edge; OnChange runs only if
  // the point really moved.
  key = 0;
  if (move_to(series, index) && OnChange) OnChange(*this);
}

}  // namespace vcl
