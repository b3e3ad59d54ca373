// The line chart, over Qt Charts: each series a line (a step line where it has stairs) with its
// points marked in its own shape, the current point ringed with a guide down to the date axis,
// and its text under the chart. The axes' marks and texts are the model's, so dates and values
// read as everywhere else in the suite.

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QScatterSeries>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <vector>

#include "platform/Charts.h"
#include "platform/qt/Palette.h"
#include "platform/qt/QtBackendImpl.h"

namespace vcl::qt {

namespace {

// Room a date's text needs along the bottom, a value's up the side.
constexpr int kDateMarkWidth = 96;
constexpr int kValueMarkHeight = 32;
constexpr qreal kMarkerSize = 9.0;
constexpr qreal kCurrentSize = 18.0;
constexpr double kRoom = 0.03;  // of an axis' span, beyond its first and last mark

Qt::PenStyle pen_style(TPenStyle s) {
  switch (s) {
    case TPenStyle::psDash: return Qt::DashLine;
    case TPenStyle::psDot: return Qt::DotLine;
    case TPenStyle::psDashDot: return Qt::DashDotLine;
    case TPenStyle::psSolid: break;
  }
  return Qt::SolidLine;
}

// A marker's outline in a square of side `size` at the origin.
QPainterPath marker_path(TSeriesPointerStyle s, qreal size) {
  QPainterPath path;
  const qreal m = size / 2;
  switch (s) {
    case TSeriesPointerStyle::psCircle: path.addEllipse(QRectF(0.5, 0.5, size - 1, size - 1)); break;
    case TSeriesPointerStyle::psTriangle:
      path.moveTo(m, 0.5);
      path.lineTo(size - 0.5, size - 1);
      path.lineTo(0.5, size - 1);
      path.closeSubpath();
      break;
    case TSeriesPointerStyle::psDiamond:
      path.moveTo(m, 0);
      path.lineTo(size, m);
      path.lineTo(m, size);
      path.lineTo(0, m);
      path.closeSubpath();
      break;
    case TSeriesPointerStyle::psStar:
      for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? m : m * 0.45;
        const qreal angle = std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF at(m + radius * std::cos(angle), m - radius * std::sin(angle));
        if (i == 0) {
          path.moveTo(at);
        } else {
          path.lineTo(at);
        }
      }
      path.closeSubpath();
      break;
    case TSeriesPointerStyle::psRectangle: path.addRect(QRectF(1, 1, size - 2, size - 2)); break;
  }
  return path;
}

// The marker in the series' colour with a dark outline: its shape shows in grey too.
void paint_marker(QPainter& p, const QPointF& centre, TSeriesPointerStyle s, qreal size, const QColor& color,
                  const QColor& outline) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(centre - QPointF(size / 2, size / 2));
  p.setPen(QPen(outline, 1));
  p.setBrush(color);
  p.drawPath(marker_path(s, size));
  p.restore();
}

QImage marker_image(TSeriesPointerStyle s, const QColor& color, const QColor& outline) {
  constexpr int kSide = 4 * static_cast<int>(kMarkerSize);  // drawn large, shown at kMarkerSize
  QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.scale(kSide / kMarkerSize, kSide / kMarkerSize);
  paint_marker(p, QPointF(kMarkerSize / 2, kMarkerSize / 2), s, kMarkerSize, color, outline);
  return image;
}

QPen series_pen(const TLineSeries& series, const QColor& color) {
  QPen pen(color, 2, pen_style(series.LinePenStyle()));
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

// The legend under the chart: each series' line and marker as the chart draws them, and its
// title; in as many rows as its width needs.
class LegendStrip : public QWidget {
 public:
  struct Entry {
    QString title;
    QPen pen;
    QColor color;
    TSeriesPointerStyle shape;
  };
  explicit LegendStrip(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  void SetEntries(std::vector<Entry> entries) {
    entries_ = std::move(entries);
    setVisible(!entries_.empty());
    updateGeometry();
    update();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return static_cast<int>(rows(width).size()) * row_height(); }
  QSize sizeHint() const override {
    int w = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) w += entry_width(i) + (i > 0 ? kSpacing : 0);
    return {w, row_height()};
  }
  QSize minimumSizeHint() const override { return {0, row_height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (heightForWidth(width()) != height()) updateGeometry();
  }

  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor outline = palette().color(QPalette::WindowText);
    const auto laid = rows(width());
    for (std::size_t r = 0; r < laid.size(); ++r) {
      const auto [first, last] = laid[r];
      int row_width = 0;
      for (std::size_t i = first; i < last; ++i) row_width += entry_width(i) + (i > first ? kSpacing : 0);
      qreal x = std::max(0, (width() - row_width) / 2);
      const qreal mid = row_height() * (r + 0.5);
      for (std::size_t i = first; i < last; ++i) {
        const Entry& e = entries_[i];
        p.setPen(e.pen);
        p.drawLine(QPointF(x, mid), QPointF(x + kSample, mid));
        paint_marker(p, QPointF(x + kSample / 2.0, mid), e.shape, kMarkerSize, e.color, outline);
        p.setPen(outline);
        const qreal text_x = x + kSample + kGap;
        p.drawText(QRectF(text_x, mid - row_height() / 2.0, entry_width(i) - kSample - kGap + 1, row_height()),
                   Qt::AlignVCenter | Qt::AlignLeft, e.title);
        x += entry_width(i) + kSpacing;
      }
    }
  }

 private:
  static constexpr int kSample = 40;
  static constexpr int kGap = 6;
  static constexpr int kSpacing = 24;
  int row_height() const { return fontMetrics().height() + 8; }
  int entry_width(std::size_t i) const { return kSample + kGap + fontMetrics().horizontalAdvance(entries_[i].title); }
  // The entries of each row, [first, last), filled from the left as far as `width` goes.
  std::vector<std::pair<std::size_t, std::size_t>> rows(int width) const {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t first = 0;
    int used = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const int need = entry_width(i) + (i > first ? kSpacing : 0);
      if (i > first && used + need > width) {
        out.emplace_back(first, i);
        first = i;
        used = entry_width(i);
        continue;
      }
      used += need;
    }
    if (first < entries_.size()) out.emplace_back(first, entries_.size());
    return out;
  }
  std::vector<Entry> entries_;
};

// The view: it draws the focus frame, and lays the axes' marks out again for its new size.
class ChartView : public QChartView {
 public:
  explicit ChartView(QWidget* parent) : QChartView(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
  }
  std::function<void()> resized;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QChartView::resizeEvent(event);
    if (resized) resized();
  }
  void paintEvent(QPaintEvent* event) override {
    QChartView::paintEvent(event);
    if (!hasFocus()) return;
    QPainter p(viewport());
    QPen pen(palette().color(QPalette::Highlight), 2, Qt::DashLine);
    p.setPen(pen);
    p.drawRect(viewport()->rect().adjusted(1, 1, -2, -2));
  }
  void focusInEvent(QFocusEvent* event) override {
    QChartView::focusInEvent(event);
    viewport()->update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QChartView::focusOutEvent(event);
    viewport()->update();
  }
};

// The chart's widget: the view, the legend under it, and the text of the current point.
class ChartBox : public QWidget {
 public:
  explicit ChartBox(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    view_ = new ChartView(this);
    view_->setObjectName("chartView");
    chart_ = view_->chart();  // the view's own
    chart_->setBackgroundRoundness(0);
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setMargins(QMargins(4, 4, 8, 4));
    // The legend is ours (below): Qt's draws a series' dash or its marker, not both.
    chart_->legend()->hide();
    x_axis_ = new_axis(Qt::AlignBottom);
    y_axis_ = new_axis(Qt::AlignLeft);
    legend_ = new LegendStrip(this);
    legend_->setObjectName("legend");
    current_ = new QLabel(this);
    current_->setObjectName("currentPoint");
    current_->setTextFormat(Qt::PlainText);
    current_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(view_, 1);
    layout->addWidget(legend_);
    layout->addWidget(current_);
  }

  ChartView* View() const { return view_; }

  void Attach(const TChart& model) {
    model_ = &model;
    view_->resized = [this] {
      if (model_) Build();
    };
  }
  void Detach() {
    model_ = nullptr;
    view_->resized = nullptr;
  }

  void ShowTitles() {
    if (!model_) return;
    chart_->setTitle(Q(model_->Title()));
    x_axis_->setTitleText(Q(model_->BottomAxisTitle()));
    y_axis_->setTitleText(Q(model_->LeftAxisTitle()));
  }

  // Everything again from the model: series, axes, current point.
  void Build() {
    if (!model_) return;
    chart_->removeAllSeries();
    guide_ = nullptr;
    ring_ = nullptr;
    const TChart& m = *model_;
    const QPalette base = QApplication::palette();
    x_ = m.BottomAxis(std::max(2, view_->width() / kDateMarkWidth));
    y_ = m.LeftAxis(std::max(2, view_->height() / kValueMarkHeight));
    mark(*x_axis_, x_);
    mark(*y_axis_, y_);
    ShowTitles();

    std::vector<LegendStrip::Entry> legend;
    const QColor outline = base.color(QPalette::WindowText);
    for (int s = 0; s < m.SeriesCount(); ++s) {
      const TLineSeries& series = m.Series(s);
      const QColor color = ToQColor(series.SeriesColor(), base);
      auto* line = new QLineSeries(chart_);
      line->setName(Q(series.Title()));
      line->setPen(series_pen(series, color));
      const auto& points = series.Points();
      for (std::size_t i = 0; i < points.size(); ++i) {
        const double x = points[i].Date.value;
        if (series.Stairs() && i > 0) line->append(x, points[i - 1].Value);
        line->append(x, points[i].Value);
      }
      // A price holds until the axis ends.
      if (series.Stairs() && !points.empty() && points.back().Date.value < x_.Max) {
        line->append(x_.Max, points.back().Value);
      }
      auto* marks = new QScatterSeries(chart_);
      marks->setName(Q(series.Title()));
      marks->setLightMarker(marker_image(series.PointerStyle(), color, outline));
      marks->setMarkerSize(kMarkerSize);
      for (const TChartPoint& p : points) marks->append(p.Date.value, p.Value);
      add(line);
      add(marks);
      legend.push_back({Q(series.Title()), series_pen(series, color), color, series.PointerStyle()});
    }
    legend_->SetEntries(m.LegendVisible() ? std::move(legend) : std::vector<LegendStrip::Entry>{});
    guide_ = new QLineSeries(chart_);
    QPen guide_pen(base.color(QPalette::WindowText), 1, Qt::DotLine);
    guide_->setPen(guide_pen);
    add(guide_);
    ring_ = new QScatterSeries(chart_);
    ring_->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    ring_->setMarkerSize(kCurrentSize);
    ring_->setColor(Qt::transparent);
    ring_->setPen(QPen(base.color(QPalette::WindowText), 2));
    add(ring_);
    ShowCurrent();
  }

  void ShowCurrent() {
    if (!model_) return;
    const TChart& m = *model_;
    const QString text = Q(m.CurrentPointText());
    current_->setText(text);
    view_->setAccessibleDescription(text);
    if (!guide_ || !ring_) return;
    guide_->clear();
    ring_->clear();
    if (const TChartPoint* p = m.Current()) {
      guide_->append(p->Date.value, y_axis_->min());
      guide_->append(p->Date.value, p->Value);
      ring_->append(p->Date.value, p->Value);
    }
  }

 private:
  // The axes stay for the chart's life and get new marks: an axis taken out of the chart leaves
  // its labels drawn.
  QCategoryAxis* new_axis(Qt::Alignment where) {
    auto* axis = new QCategoryAxis(chart_);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setGridLineVisible(true);
    chart_->addAxis(axis, where);
    return axis;
  }

  static void mark(QCategoryAxis& axis, const TChartAxis& range) {
    for (const QString& label : axis.categoriesLabels()) axis.remove(label);
    const double span = range.Max > range.Min ? range.Max - range.Min : 1.0;
    // A little room at both ends, so that a marker on the edge shows whole.
    const double room = span * kRoom;
    axis.setRange(range.Min - room, range.Max + room);
    axis.setStartValue(range.Min - room);
    std::set<QString> seen;
    for (const TChartTick& tick : range.Ticks) {
      const QString text = Q(tick.Text);
      if (!seen.insert(text).second) continue;  // the axis takes each text once
      axis.append(text, tick.Value);
    }
  }

  void add(QXYSeries* series) {
    chart_->addSeries(series);
    series->attachAxis(x_axis_);
    series->attachAxis(y_axis_);
  }

  const TChart* model_ = nullptr;
  QChart* chart_ = nullptr;
  ChartView* view_ = nullptr;
  LegendStrip* legend_ = nullptr;
  QLabel* current_ = nullptr;
  QCategoryAxis* x_axis_ = nullptr;
  QCategoryAxis* y_axis_ = nullptr;
  QLineSeries* guide_ = nullptr;
  QScatterSeries* ring_ = nullptr;
  TChartAxis x_;
  TChartAxis y_;
};

class ChartKind : public ControlKind {
 public:
  QWidget* Create(Renderer& r, Binding& b, QWidget* parent) const override {
    auto* box = new ChartBox(parent);
    r.Own(box->View(), *b.control);
    r.Own(box->View()->viewport(), *b.control);
    box->Attach(static_cast<const TChart&>(*b.control));
    return box;
  }

  void Apply(Renderer& /*r*/, Binding& b, TProp prop) const override {
    switch (prop) {
      case TProp::Caption: box(b).ShowTitles(); break;
      case TProp::Style:
      case TProp::Data: box(b).Build(); break;
      case TProp::Selection: box(b).ShowCurrent(); break;
      default: break;
    }
  }

  QWidget* FocusWidget(const Binding& b) const override { return box(b).View(); }
  bool FocusesOnPress() const override { return true; }
  void Detach(Binding& b) const override { box(b).Detach(); }

 private:
  static ChartBox& box(const Binding& b) { return *static_cast<ChartBox*>(b.widget.data()); }
};

}  // namespace

const ControlKind* ChartKindOf(const TControl& c) {
  static const ChartKind chart;
  if (dynamic_cast<const TChart*>(&c)) return &chart;
  return nullptr;
}

}  // namespace vcl::qt
