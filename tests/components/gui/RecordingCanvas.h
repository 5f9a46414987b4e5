// A paint device that records what a canvas draws on it (kind, points,
// pen colour and width, brush; for texts the string, the point its frame is
// moved to and the frame's turn in degrees) instead of making pixels, so
// that tests can look at the drawing calls themselves.
#pragma once

#include "Graphics.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <QTransform>

#include <cmath>

#include <vector>

struct RecordedOp {
  enum Kind { Line, Polyline, Polygon, Ellipse, Rect, Path, Points, Text } kind;
  std::vector<TPoint> points;  // lines: pairs; ellipse and rect: two corners
  TColor pen = clNone;
  int penWidth = 0;
  bool filled = false;
  TColor brush = clNone;
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  QString text{};  // texts: what was drawn
  int angle = 0;  // texts: the frame's turn, clockwise on the screen
};

class RecordingEngine : public QPaintEngine {
public:
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  std::vector<RecordedOp> ops;

  bool begin(QPaintDevice *) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState &s) override {
    if (s.state() & DirtyPen) FPen = s.pen();
    if (s.state() & DirtyBrush) FBrush = s.brush();
    if (s.state() & DirtyCompositionMode) FMode = s.compositionMode();
    if (s.state() & DirtyTransform) FTransform = s.transform();
  }
  void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
  void drawLines(const QLine *lines, int n) override {
    for (int i = 0; i < n; ++i)
      Add(RecordedOp::Line, {TPoint(lines[i].x1(), lines[i].y1()), TPoint(lines[i].x2(), lines[i].y2())}, false);
  }
  void drawLines(const QLineF *lines, int n) override {
    for (int i = 0; i < n; ++i) {
      QLine l = lines[i].toLine();
      Add(RecordedOp::Line, {TPoint(l.x1(), l.y1()), TPoint(l.x2(), l.y2())}, false);
    }
  }
  void drawPolygon(const QPoint *p, int n, PolygonDrawMode m) override {
    std::vector<TPoint> v;
    for (int i = 0; i < n; ++i) v.emplace_back(p[i].x(), p[i].y());
    Add(m == PolylineMode ? RecordedOp::Polyline : RecordedOp::Polygon, v, m != PolylineMode);
  }
  void drawPolygon(const QPointF *p, int n, PolygonDrawMode m) override {
    std::vector<TPoint> v;
    for (int i = 0; i < n; ++i) v.emplace_back(qRound(p[i].x()), qRound(p[i].y()));
    Add(m == PolylineMode ? RecordedOp::Polyline : RecordedOp::Polygon, v, m != PolylineMode);
  }
  void drawEllipse(const QRect &r) override {
    Add(RecordedOp::Ellipse, {TPoint(r.left(), r.top()), TPoint(r.right() + 1, r.bottom() + 1)}, true);
  }
  void drawEllipse(const QRectF &r) override { drawEllipse(r.toRect()); }
  void drawRects(const QRect *r, int n) override {
    for (int i = 0; i < n; ++i)
      Add(RecordedOp::Rect, {TPoint(r[i].left(), r[i].top()), TPoint(r[i].right() + 1, r[i].bottom() + 1)}, true);
  }
  void drawRects(const QRectF *r, int n) override {
    for (int i = 0; i < n; ++i) {
      QRect q = r[i].toRect();
      drawRects(&q, 1);
    }
  }
  void drawPath(const QPainterPath &path) override {
    QRect b = path.boundingRect().toRect();
    Add(RecordedOp::Path, {TPoint(b.left(), b.top()), TPoint(b.right() + 1, b.bottom() + 1)}, true);
  }
  void drawPoints(const QPoint *p, int n) override {
    std::vector<TPoint> v;
    for (int i = 0; i < n; ++i) v.emplace_back(p[i].x(), p[i].y());
    Add(RecordedOp::Points, v, false);
  }
  void drawPoints(const QPointF *p, int n) override {
    std::vector<TPoint> v;
    for (int i = 0; i < n; ++i) v.emplace_back(qRound(p[i].x()), qRound(p[i].y()));
    Add(RecordedOp::Points, v, false);
  }
  void drawTextItem(const QPointF &, const QTextItem &t) override {
    RecordedOp op{RecordedOp::Text, {TPoint(qRound(FTransform.dx()), qRound(FTransform.dy()))}};
    op.pen = FromQColor(FPen.color());
    op.mode = FMode;
    op.text = t.text();
    op.angle = static_cast<int>(std::lround(std::atan2(FTransform.m12(), FTransform.m11()) * 180 / 3.14159265358979323846));
    ops.push_back(std::move(op));
  }

private:
  void Add(RecordedOp::Kind k, std::vector<TPoint> pts, bool mayFill) {
    if (FPen.style() == Qt::NoPen && (!mayFill || FBrush.style() == Qt::NoBrush)) return;
    RecordedOp op{k, std::move(pts)};
    op.pen = FPen.style() == Qt::NoPen ? clNone : FromQColor(FPen.color());
    op.penWidth = FPen.width();
    op.filled = mayFill && FBrush.style() != Qt::NoBrush;
    op.brush = op.filled ? FromQColor(FBrush.color()) : clNone;
    op.mode = FMode;
    ops.push_back(std::move(op));
  }
  QPen FPen;
  QBrush FBrush;
  QPainter::CompositionMode FMode = QPainter::CompositionMode_SourceOver;
  QTransform FTransform;
};

class RecordingDevice : public QPaintDevice {
public:
  RecordingDevice(int w = 1000, int h = 600) : FW(w), FH(h) {}
  ~RecordingDevice() override = default;
  QPaintEngine *paintEngine() const override { return &FEngine; }
  std::vector<RecordedOp> &Ops() const { return FEngine.ops; }

protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return FW;
      case PdmHeight: return FH;
      case PdmWidthMM: return FW * 254 / 960;
      case PdmHeightMM: return FH * 254 / 960;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmNumColors: return 0x7fffffff;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 0;
    }
  }

private:
  int FW, FH;
  mutable RecordingEngine FEngine;
};

// A canvas drawing on a recording device.
struct RecordingCanvas {
  RecordingDevice device;
  TCanvas canvas;
  RecordingCanvas() { canvas.SetDevice(&device); }
  ~RecordingCanvas() { canvas.Release(); }
  // Ends the painter so that everything drawn is recorded.
  std::vector<RecordedOp> &Ops() {
    canvas.Release();
    return device.Ops();
  }
};
