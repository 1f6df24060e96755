// Draws the program's artwork: the splash picture, the program icon, the tool-bar, menu and player
// pictures, and the sample collection's list tile. Every picture is vector drawing, anti-aliased,
// in one style: shapes lit from above, outlined in a darker tone of their own colour.
//
//   make_artwork RESOURCES_DIR SAMPLES_DIR
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTextStream>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

// The splash's colour key: pixels of exactly this colour are cut out of the window.
const QRgb kFuchsia = qRgb(255, 0, 255);

// Base colours of the palette. Each shape passes its base to LitFromAbove and Outline, which
// lighten and darken it, so one constant sets a shape's fill, shine and edge together.
const QColor kGreen(0x3c, 0xae, 0x3c);
const QColor kBlue(0x2a, 0x74, 0xd6);
const QColor kRed(0xe0, 0x3a, 0x2f);
const QColor kOrange(0xf5, 0x8a, 0x1f);
const QColor kRedOrange(0xf0, 0x52, 0x2a);
const QColor kBezel(0x44, 0x4e, 0x5b);
const QColor kSteel(0x8d, 0x97, 0xa3);
const QColor kSkin(0xf3, 0xc6, 0xa0);
const QColor kSuit(0x2d, 0x4f, 0x86);
const QColor kPencil(0xf7, 0xc5, 0x31);

// Square premultiplied-ARGB canvas filled with transparency, so only pixels a painter later
// touches are opaque and the saved PNG keeps a clear background.
QImage Canvas(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A fresh QPainter starts without these hints, so every picture calls this right after creating
// its painter; without it edges, text and scaled images come out jagged.
void Prepare(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// Vertical gradient over the rect's own height: lighter(140) multiplies the HSV value by 1.4 at
// the top, the plain base sits at 55%, and darker(125) divides the value by 1.25 at the bottom.
QLinearGradient LitFromAbove(const QRectF& r, const QColor& base) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, base.lighter(140));
  g.setColorAt(0.55, base);
  g.setColorAt(1, base.darker(125));
  return g;
}

// The edge tone is the base with its HSV value divided by 1.8; round caps and joins keep sharp
// path corners from spiking past the shape.
QPen Outline(const QColor& base, qreal width) {
  return QPen(base.darker(180), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The gradient spans the shape's own bounding box, so it runs from the shape's top to its bottom
// wherever the shape sits on the canvas. An outline of zero or less draws no edge. The pen and
// brush stay set afterwards, so later plain draws must set their own.
void Solid(QPainter& p, const QPainterPath& shape, const QColor& base, qreal outline) {
  p.setBrush(LitFromAbove(shape.boundingRect(), base));
  if (outline > 0) {
    p.setPen(Outline(base, outline));
  } else {
    p.setPen(Qt::NoPen);
  }
  p.drawPath(shape);
}

// A soft shine over the upper half of a shape.
void Gloss(QPainter& p, const QPainterPath& shape, qreal strength = 0.5) {
  // White at strength×255 alpha fades to clear at 55% of the height; with strength 0.5 the top
  // starts at alpha 127. The clip limits the rect to the shape's pixels, and save/restore drop the
  // clip again.
  const QRectF r = shape.boundingRect();
  p.save();
  p.setClipPath(shape);
  QLinearGradient g(r.topLeft(), QPointF(r.left(), r.top() + r.height() * 0.55));
  g.setColorAt(0, QColor(255, 255, 255, int(255 * strength)));
  g.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRect(r);
  p.restore();
}

// Paints the same path in translucent black, offset by (dx, dy). Callers draw it before the shape,
// so the shape covers all of it but the offset edge; save/restore undo the translation.
void Shadow(QPainter& p, const QPainterPath& shape, qreal dx, qreal dy, int alpha) {
  p.save();
  p.translate(dx, dy);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, alpha));
  p.drawPath(shape);
  p.restore();
}

// Turns a line into a filled outline of the given width; simplified() merges overlapping pieces so
// the result can be united with other shapes and filled and outlined as one, with no inner seams.
QPainterPath Stroke(const QPainterPath& line, qreal width, Qt::PenCapStyle cap = Qt::RoundCap,
                    Qt::PenJoinStyle join = Qt::RoundJoin) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(cap);
  stroker.setJoinStyle(join);
  return stroker.createStroke(line).simplified();
}

// The closing segment joins the last point back to the first, so the shape can be filled and
// outlined all round.
QPainterPath Polygon(std::initializer_list<QPointF> points) {
  QPainterPath path;
  path.addPolygon(QPolygonF(QList<QPointF>(points)));
  path.closeSubpath();
  return path;
}

// The first point starts the path and each later one adds a straight segment; the path stays open,
// so it suits strokes rather than fills. Every call passes at least two points.
QPainterPath Polyline(std::initializer_list<QPointF> points) {
  QPainterPath path;
  auto it = points.begin();
  path.moveTo(*it);
  for (++it; it != points.end(); ++it) path.lineTo(*it);
  return path;
}

QPainterPath RoundRect(const QRectF& r, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

QPainterPath Ellipse(const QPointF& centre, qreal rx, qreal ry) {
  QPainterPath path;
  path.addEllipse(centre, rx, ry);
  return path;
}

// A pencil lying from its tip to the end of its eraser.
void Pencil(QPainter& p, QPointF tip, QPointF end, qreal width, const QColor& body, qreal outline) {
  // Everything below is drawn in a local frame: after translate(tip) and rotate(-angle), x runs
  // from the tip (0) to the end (length) and y across from -h to h. QLineF counts angles
  // counter-clockwise while rotate turns clockwise on screen, hence the minus. Example: tip
  // (21,41), end (45,13) gives length ≈ 36.9 and angle ≈ 49.4°.
  const QLineF axis(tip, end);
  const qreal length = axis.length();
  const qreal h = width / 2;
  // Parts are proportional to the width: at width 7 the cone is 9.45 long, the metal band 3.85 and
  // the eraser 6.3.
  const qreal cone = width * 1.35;
  const qreal eraser = width * 0.9;
  const qreal band = width * 0.55;
  p.save();
  p.translate(tip);
  p.rotate(-axis.angle());

  // Full silhouette: the point at the origin, the sides at ±h, and the eraser end with one-pixel
  // bevelled corners. It serves only for the shadow and the final outline.
  const QPainterPath whole = Polygon({{0, 0},
                                      {cone, -h},
                                      {length - 1, -h},
                                      {length, -h + 1},
                                      {length, h - 1},
                                      {length - 1, h},
                                      {cone, h}});
  // The offset is in the rotated frame, so the shadow falls 0.6 along the pencil and a quarter
  // width across it.
  Shadow(p, whole, 0.6, width * 0.25, 60);

  // Bare wood cone, then the dark lead as a smaller similar triangle over the first 38% of it,
  // sharing the same point.
  const QPainterPath wood = Polygon({{0, 0}, {cone, -h}, {cone, h}});
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf2, 0xd3, 0xa0));
  p.drawPath(wood);
  p.setBrush(QColor(0x33, 0x33, 0x38));
  p.drawPath(Polygon({{0, 0}, {cone * 0.38, -h * 0.38}, {cone * 0.38, h * 0.38}}));

  // Gradient across the pencil's width in the local frame, so the body looks round whatever
  // direction the pencil lies in.
  auto across = [&](const QColor& base) {
    QLinearGradient g(0, -h, 0, h);
    g.setColorAt(0, base.lighter(135));
    g.setColorAt(0.45, base);
    g.setColorAt(1, base.darker(135));
    return g;
  };
  // Where the painted body stops; band and eraser fill the rest up to length. With width 7 and
  // length 36.9, the body runs from 9.45 to 26.75.
  const qreal body_end = length - eraser - band;
  p.setBrush(across(body));
  p.drawRect(QRectF(cone, -h, body_end - cone, width));
  // Two ridge lines at ±h/3 in a darker tone of the body colour.
  p.setPen(QPen(body.darker(125), width * 0.08));
  p.drawLine(QPointF(cone, -h / 3), QPointF(body_end, -h / 3));
  p.drawLine(QPointF(cone, h / 3), QPointF(body_end, h / 3));
  p.setPen(Qt::NoPen);
  p.setBrush(across(QColor(0xb9, 0xc0, 0xc8)));
  p.drawRect(QRectF(body_end, -h, band, width));
  p.setBrush(across(QColor(0xf0, 0x8c, 0xa0)));
  p.drawPath(RoundRect(QRectF(body_end + band, -h, eraser, width), width * 0.2));

  // The outline goes last, with no brush, so a single edge surrounds all the parts drawn inside
  // it.
  p.setBrush(Qt::NoBrush);
  p.setPen(
      QPen(QColor(0x55, 0x45, 0x30, 200), outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(whole);
  p.restore();
}

// --- Tool bar, 48 x 48.

QImage BackArrow() {
  // A curved shaft stroked with flat caps, from (39,41) up to (18,15.5), united with a triangular
  // head whose tip (3.5,15.5) sits at the shaft's end height. The two merge into one outline, then
  // get shadow, fill and shine in that order.
  QImage image = Canvas(48);
  QPainter p(&image);
  Prepare(p);
  QPainterPath line;
  line.moveTo(39, 41);
  line.cubicTo(41.5, 24, 33, 15.5, 18, 15.5);
  QPainterPath shape = Stroke(line, 10.5, Qt::FlatCap);
  shape = shape.united(Polygon({{3.5, 15.5}, {19, 3}, {19, 28}})).simplified();
  Shadow(p, shape, 1.2, 1.8, 70);
  Solid(p, shape, kGreen, 1.3);
  Gloss(p, shape, 0.55);
  return image;
}

// Drawn back to front: floor shadow, neck, foot, bezel with its shadow, a diagonal screen
// gradient, a translucent white diagonal reflection, and a small green dot on the bezel's lower
// right.
QImage Monitor() {
  QImage image = Canvas(48);
  QPainter p(&image);
  Prepare(p);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 45));
  p.drawEllipse(QPointF(24, 44.5), 14, 2.2);
  Solid(p, Polygon({{20.5, 33}, {27.5, 33}, {29, 40.5}, {19, 40.5}}), kSteel, 0.9);
  Solid(p, RoundRect(QRectF(12, 39.5, 24, 4.5), 2), kSteel, 1);
  const QPainterPath bezel = RoundRect(QRectF(3.5, 6.5, 41, 28.5), 3);
  Shadow(p, bezel, 0.8, 1.2, 60);
  Solid(p, bezel, kBezel, 1);
  const QRectF glass(6.5, 9.5, 35, 22.5);
  QLinearGradient sky(glass.topLeft(), glass.bottomRight());
  sky.setColorAt(0, QColor(0x7c, 0xc4, 0xff));
  sky.setColorAt(1, QColor(0x15, 0x58, 0xc0));
  p.setPen(Qt::NoPen);
  p.setBrush(sky);
  p.drawRect(glass);
  p.setBrush(QColor(255, 255, 255, 60));
  p.drawPath(Polygon({glass.topLeft(),
                      {glass.left() + 22, glass.top()},
                      {glass.left() + 8, glass.bottom()},
                      glass.bottomLeft()}));
  p.setBrush(QColor(0x5c, 0xd6, 0x5c));
  p.drawEllipse(QPointF(41.5, 33.3), 0.9, 0.9);
  return image;
}

// Order matters: shoulders, shirt, tie, lapel lines, neck, ears, head, hair, each covering part of
// the one before. The ears are drawn before the head so it hides their inner halves. The face's
// radial centre is up and left of the head's centre, which lights it from there.
QImage Businessman() {
  QImage image = Canvas(48);
  QPainter p(&image);
  Prepare(p);
  QPainterPath shoulders;
  shoulders.moveTo(5.5, 46);
  shoulders.cubicTo(5.5, 33, 13.5, 28, 24, 28);
  shoulders.cubicTo(34.5, 28, 42.5, 33, 42.5, 46);
  shoulders.closeSubpath();
  Shadow(p, shoulders, 1, 1, 50);
  Solid(p, shoulders, kSuit, 1.1);
  Gloss(p, shoulders, 0.3);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xfa, 0xfa, 0xfa));
  p.drawPath(Polygon({{18.5, 28.6}, {29.5, 28.6}, {24, 40}}));
  Solid(p, Polygon({{22.6, 30.5}, {25.4, 30.5}, {26.6, 39}, {24, 42.5}, {21.4, 39}}), kRed, 0.7);
  p.setPen(QPen(kSuit.darker(160), 1));
  p.drawLine(QPointF(18.5, 28.8), QPointF(24, 42.5));
  p.drawLine(QPointF(29.5, 28.8), QPointF(24, 42.5));
  Solid(p, RoundRect(QRectF(20.3, 21, 7.4, 8.5), 2), kSkin.darker(112), 0);
  Solid(p, Ellipse({15.4, 16}, 1.9, 2.8), kSkin, 0.7);
  Solid(p, Ellipse({32.6, 16}, 1.9, 2.8), kSkin, 0.7);
  const QPainterPath head = Ellipse({24, 14.8}, 8.6, 10);
  QRadialGradient face(QPointF(21.5, 12), 12);
  face.setColorAt(0, kSkin.lighter(108));
  face.setColorAt(1, kSkin.darker(112));
  p.setBrush(face);
  p.setPen(Outline(kSkin, 0.9));
  p.drawPath(head);
  QPainterPath hair;
  hair.moveTo(15.3, 15);
  hair.cubicTo(14.6, 6.5, 19.5, 4.4, 24.3, 4.4);
  hair.cubicTo(30, 4.4, 33.6, 8, 32.8, 15);
  hair.cubicTo(31.5, 11.3, 28, 9.8, 22, 10.6);
  hair.cubicTo(18.5, 11.1, 16.5, 12.6, 15.3, 15);
  hair.closeSubpath();
  Solid(p, hair, QColor(0x4a, 0x34, 0x28), 0.7);
  return image;
}

// Three concentric discs: a rim with a vertical metal gradient and dark edge, a cone at 0.78 of
// the radius, and a cap at 0.32. Both radial centres are shifted up and left. It leaves the pen
// off and the brush set to the cap.
void Driver(QPainter& p, QPointF centre, qreal radius) {
  QLinearGradient rim(centre.x(), centre.y() - radius, centre.x(), centre.y() + radius);
  rim.setColorAt(0, QColor(0xe4, 0xe8, 0xee));
  rim.setColorAt(1, QColor(0x70, 0x78, 0x84));
  p.setPen(QPen(QColor(0x1b, 0x1e, 0x23), 0.8));
  p.setBrush(rim);
  p.drawEllipse(centre, radius, radius);
  QRadialGradient cone(centre + QPointF(-radius * 0.2, -radius * 0.25), radius);
  cone.setColorAt(0, QColor(0x6a, 0x72, 0x7e));
  cone.setColorAt(1, QColor(0x22, 0x25, 0x2b));
  p.setPen(Qt::NoPen);
  p.setBrush(cone);
  p.drawEllipse(centre, radius * 0.78, radius * 0.78);
  QRadialGradient cap(centre + QPointF(-radius * 0.1, -radius * 0.12), radius * 0.35);
  cap.setColorAt(0, QColor(0xd8, 0xdc, 0xe2));
  cap.setColorAt(1, QColor(0x4a, 0x50, 0x5a));
  p.setBrush(cap);
  p.drawEllipse(centre, radius * 0.32, radius * 0.32);
}

// Cabinet first, then a large driver (radius 10) low and a small one (radius 5.2) high, both
// centred at x 24.
QImage Loudspeaker() {
  QImage image = Canvas(48);
  QPainter p(&image);
  Prepare(p);
  const QPainterPath cabinet = RoundRect(QRectF(10.5, 2.5, 27, 43), 3.5);
  Shadow(p, cabinet, 1.2, 1.2, 70);
  Solid(p, cabinet, QColor(0x4a, 0x50, 0x5a), 1);
  Gloss(p, cabinet, 0.22);
  Driver(p, {24, 30.5}, 10);
  Driver(p, {24, 11.5}, 5.2);
  return image;
}

// The five-point polygon cuts the top-right corner; a fold triangle then fills that notch. The
// pencil is drawn last so it lies over the sheet.
QImage SheetWithPencil() {
  QImage image = Canvas(48);
  QPainter p(&image);
  Prepare(p);
  const QPainterPath sheet =
      Polygon({{8.5, 3.5}, {28.5, 3.5}, {36.5, 11.5}, {36.5, 43.5}, {8.5, 43.5}});
  Shadow(p, sheet, 1, 1.3, 55);
  QLinearGradient paper(8, 3, 36, 44);
  paper.setColorAt(0, Qt::white);
  paper.setColorAt(1, QColor(0xe4, 0xea, 0xf2));
  p.setBrush(paper);
  p.setPen(QPen(QColor(0x7d, 0x8a, 0x9c), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(sheet);
  p.setBrush(QColor(0xd0, 0xd8, 0xe4));
  p.drawPath(Polygon({{28.5, 3.5}, {28.5, 11.5}, {36.5, 11.5}}));
  p.setPen(QPen(QColor(0x8c, 0xb4, 0xe6), 1.2, Qt::SolidLine, Qt::RoundCap));
  // Right ends of the six text lines, 5.2 apart from y 11 to 37; the loop count must match this
  // array's size.
  const qreal ends[] = {24, 32, 32, 28, 32, 22};
  for (int i = 0; i < 6; ++i) {
    const qreal y = 11 + i * 5.2;
    p.drawLine(QPointF(12.5, y), QPointF(ends[i], y));
  }
  Pencil(p, {21, 41}, {45, 13}, 7, kPencil, 0.8);
  return image;
}

// Body, two lower seams from the bottom corners toward the middle, the flap from the top corners
// down to (20,26.5), then a red seal just above the flap's point, and the pencil last.
QImage EnvelopeWithPencil() {
  QImage image = Canvas(48);
  QPainter p(&image);
  Prepare(p);
  const QRectF r(2.5, 11.5, 35, 25);
  const QPainterPath envelope = RoundRect(r, 2);
  Shadow(p, envelope, 1, 1.3, 55);
  QLinearGradient paper(r.topLeft(), r.bottomLeft());
  paper.setColorAt(0, QColor(0xff, 0xfb, 0xee));
  paper.setColorAt(1, QColor(0xee, 0xe3, 0xc6));
  p.setBrush(paper);
  p.setPen(QPen(QColor(0x9a, 0x86, 0x5c), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(envelope);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0xb5, 0xa2, 0x78), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(Polyline({{3.5, 35.5}, {16, 24}}));
  p.drawPath(Polyline({{36.5, 35.5}, {24, 24}}));
  QPainterPath flap = Polygon({{3, 12.5}, {20, 26.5}, {37, 12.5}});
  QLinearGradient shade(0, 12, 0, 27);
  shade.setColorAt(0, QColor(0xf7, 0xee, 0xd6));
  shade.setColorAt(1, QColor(0xe2, 0xd2, 0xaa));
  p.setBrush(shade);
  p.setPen(QPen(QColor(0x9a, 0x86, 0x5c), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(flap);
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawEllipse(QPointF(20, 24.5), 2.2, 2.2);
  Pencil(p, {23, 44}, {46, 17}, 7, kBlue.lighter(115), 0.8);
  return image;
}

QImage Hexagon() {
  QImage image = Canvas(48);
  QPainter p(&image);
  Prepare(p);
  // The first vertex is at -90°, straight up, then one every 60°, so the hexagon has a pointed
  // top. Example: k = 1 at radius 21.5 gives (24 + 18.62, 24 − 10.75) = (42.62, 13.25).
  auto hexagon = [](qreal radius) {
    QPolygonF points;
    for (int k = 0; k < 6; ++k) {
      const double a = (-90.0 + 60.0 * k) * std::numbers::pi / 180.0;
      points << QPointF(24 + radius * std::cos(a), 24 + radius * std::sin(a));
    }
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
  };
  const QPainterPath outer = hexagon(21.5);
  Shadow(p, outer, 1.2, 1.5, 70);
  Solid(p, outer, kRedOrange, 1.2);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 220), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // A second, smaller hexagon as a white inset line inside the outer edge.
  p.drawPath(hexagon(18));
  QPainterPath power;
  const QRectF ring(16.5, 17.5, 15, 15);
  // Qt arc angles run counter-clockwise from three o'clock: starting at 125° and sweeping 290°
  // ends at 55°, leaving a 70° gap centred on 90°, the top, where the vertical stroke from
  // (24,14.5) down to the centre goes.
  power.arcMoveTo(ring, 125);
  power.arcTo(ring, 125, 290);
  power.moveTo(24, 14.5);
  power.lineTo(24, 24);
  p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(power);
  // The gloss comes after the symbol so the shine also covers the white strokes.
  Gloss(p, outer, 0.4);
  return image;
}

// --- Menus and player, 16 x 16.

QImage Chevron(bool down) {
  // With down true the chevron points down; otherwise it points left. The stroke is converted to a
  // shape first, so Solid's outline traces both sides of it.
  QImage image = Canvas(16);
  QPainter p(&image);
  Prepare(p);
  const QPainterPath line = down ? Polyline({{3, 5.5}, {8, 10.5}, {13, 5.5}})
                                 : Polyline({{10.5, 3}, {5.5, 8}, {10.5, 13}});
  Solid(p, Stroke(line, 3.6), kBlue, 0.9);
  return image;
}

// The two diagonal strokes are united and simplified so the crossing shows no inner edges under
// the outline.
QImage Cross() {
  QImage image = Canvas(16);
  QPainter p(&image);
  Prepare(p);
  const QPainterPath shape = Stroke(Polyline({{4, 4}, {12, 12}}), 3.4)
                                 .united(Stroke(Polyline({{12, 4}, {4, 12}}), 3.4))
                                 .simplified();
  Solid(p, shape, kRed, 0.9);
  return image;
}

// The bezel (y 1.5–11.5) is drawn after the neck (y 10.5–13.5) and covers its top.
QImage Computer() {
  QImage image = Canvas(16);
  QPainter p(&image);
  Prepare(p);
  Solid(p, RoundRect(QRectF(6.5, 10.5, 3, 3), 0.5), kSteel, 0);
  Solid(p, RoundRect(QRectF(3.5, 12.5, 9, 2.5), 1), kSteel, 0.8);
  Solid(p, RoundRect(QRectF(1, 1.5, 14, 10), 1.5), kBezel, 0.9);
  const QRectF glass(2.5, 3, 11, 7);
  QLinearGradient sky(glass.topLeft(), glass.bottomRight());
  sky.setColorAt(0, QColor(0x8c, 0xcc, 0xff));
  sky.setColorAt(1, QColor(0x1a, 0x5e, 0xc6));
  p.setPen(Qt::NoPen);
  p.setBrush(sky);
  p.drawRect(glass);
  return image;
}

QImage SpeakerWithWaves() {
  QImage image = Canvas(16);
  QPainter p(&image);
  Prepare(p);
  Solid(p, Polygon({{1.5, 5.5}, {4.5, 5.5}, {8.5, 2}, {8.5, 14}, {4.5, 10.5}, {1.5, 10.5}}),
        QColor(0x5d, 0x6b, 0x7d), 0.9);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kBlue, 1.3, Qt::SolidLine, Qt::RoundCap));
  // drawArc takes sixteenths of a degree: a start of −50·16 and a span of 100·16 give an arc from
  // −50° to +50° around three o'clock, on the side away from the speaker body.
  p.drawArc(QRectF(6.5, 5, 6, 6), -50 * 16, 100 * 16);
  p.drawArc(QRectF(5, 2.5, 10, 11), -55 * 16, 110 * 16);
  return image;
}

// Three faces in three tones (top lighter(135), left plain, right darker(130)), then one outline
// around the hexagonal silhouette, then white lines along the inner edges that meet at (8,7.7).
QImage Cube() {
  QImage image = Canvas(16);
  QPainter p(&image);
  Prepare(p);
  p.setPen(Qt::NoPen);
  p.setBrush(kOrange.lighter(135));
  p.drawPath(Polygon({{8, 1.5}, {14.5, 4.6}, {8, 7.7}, {1.5, 4.6}}));
  p.setBrush(kOrange);
  p.drawPath(Polygon({{1.5, 4.6}, {8, 7.7}, {8, 14.5}, {1.5, 11.4}}));
  p.setBrush(kOrange.darker(130));
  p.drawPath(Polygon({{8, 7.7}, {14.5, 4.6}, {14.5, 11.4}, {8, 14.5}}));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kOrange.darker(190), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(Polygon({{8, 1.5}, {14.5, 4.6}, {14.5, 11.4}, {8, 14.5}, {1.5, 11.4}, {1.5, 4.6}}));
  p.setPen(QPen(QColor(255, 255, 255, 150), 0.7));
  p.drawPath(Polyline({{1.9, 4.8}, {8, 7.7}, {14.1, 4.8}}));
  p.drawLine(QPointF(8, 7.9), QPointF(8, 14));
  return image;
}

QImage Globe() {
  QImage image = Canvas(16);
  QPainter p(&image);
  Prepare(p);
  const QPointF c(8, 8);
  // The sea's radial centre (6,5.5) is up and left of the globe's centre; the white lines are one
  // meridian ellipse, two axes and two parallels at y 4.6 and 11.4.
  QRadialGradient sea(QPointF(6, 5.5), 8);
  sea.setColorAt(0, QColor(0x8d, 0xd0, 0xff));
  sea.setColorAt(1, QColor(0x17, 0x5a, 0xc0));
  p.setBrush(sea);
  p.setPen(QPen(QColor(0x12, 0x45, 0x96), 0.9));
  p.drawEllipse(c, 6.8, 6.8);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 190), 0.8));
  p.drawEllipse(c, 2.9, 6.6);
  p.drawLine(QPointF(8, 1.3), QPointF(8, 14.7));
  p.drawLine(QPointF(1.3, 8), QPointF(14.7, 8));
  p.drawLine(QPointF(2.5, 4.6), QPointF(13.5, 4.6));
  p.drawLine(QPointF(2.5, 11.4), QPointF(13.5, 11.4));
  return image;
}

QImage BluePencil() {
  QImage image = Canvas(16);
  QPainter p(&image);
  Prepare(p);
  // The pencil runs nearly corner to corner of the 16-pixel canvas.
  Pencil(p, {1.8, 14.2}, {14.6, 1.4}, 4.6, kBlue.darker(110), 0.6);
  return image;
}

QImage ArrowHead() {
  QImage image = Canvas(16);
  QPainter p(&image);
  Prepare(p);
  // Stroking the triangle 1.6 wide and uniting it with its own fill grows it by 0.8 all round with
  // rounded corners before it is filled and outlined.
  const QPainterPath head = Stroke(Polygon({{4.5, 8}, {11.5, 3.5}, {11.5, 12.5}}), 1.6)
                                .united(Polygon({{4.5, 8}, {11.5, 3.5}, {11.5, 12.5}}))
                                .simplified();
  Solid(p, head, kBlue, 0.9);
  return image;
}

// --- The program's icon: an orange box with a game pad.

QPainterPath GamePad(qreal scale) {
  // Built on a 32-unit grid: a 20 × 10.5 bar with rounded ends, plus two grip ellipses, all
  // united; the transform scales it to the icon. At scale 0.5 the bar spans x 3–13.
  QPainterPath pad = RoundRect(QRectF(6, 11, 20, 10.5), 5);
  pad = pad.united(Ellipse({10, 19}, 4.6, 5.2)).united(Ellipse({22, 19}, 4.6, 5.2)).simplified();
  QTransform t;
  t.scale(scale, scale);
  return t.map(pad);
}

QImage ProgramIcon(int size) {
  QImage image = Canvas(size);
  QPainter p(&image);
  Prepare(p);
  // s maps the 32-unit design onto the icon. The box is inset by one unit plus half a pixel: at
  // size 16 it is (1,1,14,14), at 32 it is (1.5,1.5,29,29). The corner radius is in pixels and is
  // not multiplied by s.
  const qreal s = size / 32.0;
  const QPainterPath box = RoundRect(
      QRectF(1 * s + 0.5, 1 * s + 0.5, size - 2 * s - 1, size - 2 * s - 1), size == 16 ? 3.5 : 6.5);
  QLinearGradient warm(0, 0, 0, size);
  warm.setColorAt(0, QColor(0xff, 0xbb, 0x4d));
  warm.setColorAt(1, QColor(0xe8, 0x5c, 0x0c));
  p.setBrush(warm);
  p.setPen(QPen(QColor(0xa6, 0x42, 0x04), size == 16 ? 0.8 : 1));
  p.drawPath(box);
  Gloss(p, box, 0.45);
  const QPainterPath pad = GamePad(s);
  // The shadow offset grows with s, as the rest of the design does.
  Shadow(p, pad, 0.4 * s + 0.2, 0.8 * s, 80);
  QLinearGradient white(0, 11 * s, 0, 24 * s);
  white.setColorAt(0, Qt::white);
  white.setColorAt(1, QColor(0xe2, 0xe6, 0xec));
  p.setBrush(white);
  // The 16-pixel icon draws the pad with no edge; larger sizes give it a translucent dark orange
  // one.
  p.setPen(size == 16 ? Qt::NoPen : QPen(QColor(0xa6, 0x42, 0x04, 160), 0.8));
  p.drawPath(pad);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xe8, 0x5c, 0x0c));
  // Two crossing bars, both centred at (10,17) in design units, form a plus; the red and blue
  // buttons sit on the right grip.
  p.drawRect(QRectF(8.8 * s, 13.6 * s, 2.4 * s, 6.8 * s));
  p.drawRect(QRectF(6.6 * s, 15.8 * s, 6.8 * s, 2.4 * s));
  p.setBrush(kRed);
  p.drawEllipse(QPointF(21 * s, 14.9 * s), 1.45 * s, 1.45 * s);
  p.setBrush(kBlue);
  p.drawEllipse(QPointF(23.6 * s, 18.4 * s), 1.45 * s, 1.45 * s);
  return image;
}

// --- The splash: 362 x 219, 24-bit, its corners cut by the colour key.

void SetCornerKey(QImage& image, QRgb border) {
  // put mirrors one corner-relative pixel into all four corners: put(0,0) writes (0,0), (w−1,0),
  // (0,h−1) and (w−1,h−1). The loop keys 3 + 2 + 1 = 6 pixels per corner; the two border pixels
  // (2,1) and (1,2) lie outside that staircase, so the loop does not overwrite them.
  const int w = image.width();
  const int h = image.height();
  // Per corner, counted from the corner: three pixels of the outermost row, two of the next, one
  // of the third. The pixels just inside the staircase take the border colour so that the cut
  // edge reads as a rounded corner.
  auto put = [&](int x, int y, QRgb colour) {
    image.setPixel(x, y, colour);
    image.setPixel(w - 1 - x, y, colour);
    image.setPixel(x, h - 1 - y, colour);
    image.setPixel(w - 1 - x, h - 1 - y, colour);
  };
  put(2, 1, border);
  put(1, 2, border);
  for (int row = 0; row < 3; ++row) {
    for (int x = 0; x < 3 - row; ++x) put(x, row, kFuchsia);
  }
}

// The size is set in pixels, not points, so the text does not change with the screen's DPI;
// hinting is off so glyph outlines keep their shapes at fractional positions.
QFont Font(const QString& family, int pixels, bool bold = false) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

void DrawShapeGlyphs(QPainter& p) {
  // Faint game-pad symbols scattered over the background.
  p.setBrush(Qt::NoBrush);
  // White at alpha 30 for the lines and 22 for the dots, so the symbols only tint the background
  // under them.
  p.setPen(QPen(QColor(255, 255, 255, 30), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawEllipse(QPointF(36, 92), 15, 15);
  p.drawPath(Polygon({{326, 66}, {343, 95}, {309, 95}}));
  p.save();
  p.translate(318, 150);
  p.rotate(18);
  p.drawRect(QRectF(-12, -12, 24, 24));
  p.restore();
  p.drawLine(QPointF(30, 142), QPointF(52, 164));
  p.drawLine(QPointF(52, 142), QPointF(30, 164));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 22));
  for (const QPointF& dot : {QPointF(84, 70), QPointF(280, 118), QPointF(92, 160), QPointF(268, 64),
                             QPointF(350, 128), QPointF(14, 124)}) {
    p.drawEllipse(dot, 3, 3);
  }
}

QImage Splash() {
  const int w = 362;
  const int h = 219;
  // RGB32 has no alpha: any see-through part of the splash comes only from the colour key set at
  // the end.
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  Prepare(p);

  QLinearGradient body(0, 0, 0, h);
  body.setColorAt(0, QColor(0x1f, 0x6c, 0xcc));
  body.setColorAt(0.8, QColor(0x0f, 0x3f, 0x86));
  // The gradient stops at 0.8, so the lowest fifth keeps the final colour.
  p.fillRect(image.rect(), body);
  QRadialGradient glow(QPointF(181, 96), 170);
  glow.setColorAt(0, QColor(0x6a, 0xb6, 0xff, 150));
  glow.setColorAt(1, QColor(0x6a, 0xb6, 0xff, 0));
  p.fillRect(image.rect(), glow);
  DrawShapeGlyphs(p);

  // Header band behind the icon, the title and the version.
  QLinearGradient header(0, 0, 0, 50);
  header.setColorAt(0, QColor(0x0d, 0x3c, 0x82, 235));
  header.setColorAt(1, QColor(0x08, 0x2a, 0x60, 235));
  // The band's alpha is 235, so a little of the glow shows through. The light line at y 50 and the
  // dark one at 51 make a one-pixel bevel below it.
  p.fillRect(QRect(0, 0, w, 50), header);
  QLinearGradient shine(0, 0, 0, 22);
  shine.setColorAt(0, QColor(255, 255, 255, 40));
  shine.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(QRect(0, 0, w, 22), shine);
  p.fillRect(QRect(0, 50, w, 1), QColor(0x4a, 0x8e, 0xe0));
  p.fillRect(QRect(0, 51, w, 1), QColor(0x05, 0x1d, 0x44));
  // A frame for the version text.
  p.setPen(QPen(QColor(0x6f, 0xa8, 0xea), 1));
  p.setBrush(QColor(0x16, 0x4f, 0xa0));
  // Half-pixel coordinates with a one-pixel pen put the frame's lines on pixel centres, so they
  // stay sharp despite anti-aliasing; the slot below does the same.
  p.drawRoundedRect(QRectF(301.5, 18.5, 46, 23), 4, 4);

  // The logotype.
  const QString logo = QStringLiteral("游戏盒子");
  const QFont logo_font = Font(QStringLiteral("Noto Sans CJK SC"), 40, true);
  // The logo is drawn as a path so it can take a shadow, a gradient fill and an outline; x centres
  // it by its advance width, and 91 is the baseline.
  QPainterPath logo_path;
  const qreal logo_width = QFontMetricsF(logo_font).horizontalAdvance(logo);
  logo_path.addText(QPointF((w - logo_width) / 2, 91), logo_font, logo);
  Shadow(p, logo_path, 1.5, 2.5, 110);
  QLinearGradient gold(0, 55, 0, 96);
  gold.setColorAt(0, QColor(0xff, 0xff, 0xff));
  gold.setColorAt(0.5, QColor(0xff, 0xf1, 0xc4));
  gold.setColorAt(1, QColor(0xff, 0xc2, 0x4a));
  p.setBrush(gold);
  p.setPen(QPen(QColor(0x6a, 0x34, 0x00), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(logo_path);

  QFont latin = Font(QStringLiteral("DejaVu Sans"), 10, true);
  // Five extra pixels between letters; drawText centres the spaced-out width as a whole.
  latin.setLetterSpacing(QFont::AbsoluteSpacing, 5);
  p.setFont(latin);
  p.setPen(QColor(0xa8, 0xd0, 0xf6));
  p.drawText(QRectF(0, 99, w, 14), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("GAMEBOX"));

  // The bar sits at 109,138 (143 x 8): a recessed slot around it, a hint above it.
  p.setFont(Font(QStringLiteral("Noto Sans CJK SC"), 12));
  p.setPen(QColor(0xd4, 0xe6, 0xfb));
  p.drawText(QRectF(0, 119, w, 16), Qt::AlignHCenter | Qt::AlignVCenter,
             QStringLiteral("正在载入游戏，请稍候……"));
  p.setPen(QPen(QColor(0x5d, 0x9c, 0xe8), 1));
  p.setBrush(QColor(0x06, 0x25, 0x52));
  // The slot (105.5–255.5 by 134.5–149.5) leaves a 3.5-pixel margin on every side of the 143 × 8
  // bar at 109,138.
  p.drawRoundedRect(QRectF(105.5, 134.5, 150, 15), 4, 4);

  // Footer band for the site link at 192,192.
  QLinearGradient footer(0, 182, 0, h);
  footer.setColorAt(0, QColor(0x0a, 0x2c, 0x60));
  footer.setColorAt(1, QColor(0x05, 0x18, 0x3a));
  p.fillRect(QRect(0, 182, w, h - 182), footer);
  p.fillRect(QRect(0, 182, w, 1), QColor(0x3f, 0x7f, 0xd0));
  p.setFont(Font(QStringLiteral("Noto Sans CJK SC"), 12));
  p.setPen(QColor(0x9c, 0xb4, 0xd2));
  // Right-aligned so the label ends at x 188, four pixels left of the link's x of 192.
  p.drawText(QRectF(0, 190, 188, 16), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("官方网站："));
  p.drawText(QRectF(14, 190, 150, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("精品小游戏"));

  // A dark edge all round.
  p.setRenderHint(QPainter::Antialiasing, false);
  // With anti-aliasing off, a one-pixel pen on a (w−1) × (h−1) rect covers exactly the outermost
  // ring of pixels; the same colour is passed to SetCornerKey so the corner pixels match this
  // edge.
  p.setPen(QColor(0x04, 0x17, 0x38));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(0, 0, w - 1, h - 1));
  // Painting ends before SetCornerKey writes pixels directly into the image.
  p.end();
  SetCornerKey(image, qRgb(0x04, 0x17, 0x38));
  return image;
}

// The list background tile of the sample collection: pale, with a faint lattice.
QImage Tile() {
  // The four lines join the edge midpoints into a diamond; when the 32-pixel tile repeats,
  // neighbouring diamonds meet along the edges into an unbroken lattice, with a dot at each
  // centre.
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(QColor(0xf7, 0xfa, 0xfd));
  QPainter p(&image);
  Prepare(p);
  p.setPen(QPen(QColor(0xea, 0xf0, 0xf8), 1));
  p.drawLine(QPointF(0, 16), QPointF(16, 0));
  p.drawLine(QPointF(16, 32), QPointF(32, 16));
  p.drawLine(QPointF(0, 16), QPointF(16, 32));
  p.drawLine(QPointF(16, 0), QPointF(32, 16));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xe4, 0xec, 0xf6));
  p.drawEllipse(QPointF(16, 16), 1.6, 1.6);
  return image;
}

// The format is named explicitly rather than taken from the file suffix; on failure it reports the
// path on stderr and returns false.
bool Save(const QImage& image, const QString& path, const char* format = "PNG") {
  if (!image.save(path, format)) {
    QTextStream(stderr) << "cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Created first, since font and text drawing need a GUI application. Exit codes: 2 for bad
  // arguments, 1 if any file failed to save, 0 otherwise.
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    QTextStream(stderr) << "usage: make_artwork RESOURCES_DIR SAMPLES_DIR\n";
    return 2;
  }
  const QDir resources(QString::fromLocal8Bit(argv[1]));
  const QDir samples(QString::fromLocal8Bit(argv[2]));
  // mkpath results are not checked; a missing folder shows up later as a Save error.
  resources.mkpath(QStringLiteral("icons"));
  resources.mkpath(QStringLiteral("images"));
  auto icon = [&](const QString& name) { return resources.filePath("icons/" + name + ".png"); };

  // Each picture's index in its array becomes the number in its file name: toolbar-0 is the back
  // arrow, menu-0 the left chevron and menu-6 the down one. The loop counts below (7, 8, 3) must
  // match these arrays' sizes.
  const std::function<QImage()> toolbar[] = {
      BackArrow, Monitor, Businessman, Loudspeaker, SheetWithPencil, EnvelopeWithPencil, Hexagon};
  const std::function<QImage()> menu[] = {
      [] { return Chevron(false); }, Cross,     Computer, SpeakerWithWaves, Cube, Globe,
      [] { return Chevron(true); },  BluePencil};
  const std::function<QImage()> player[] = {Computer, ArrowHead, Cross};

  // Each later line puts Save before "&& ok", so every file is still attempted after a failure;
  // with ok first, the && would skip the remaining saves once ok became false.
  bool ok = Save(Splash(), resources.filePath(QStringLiteral("images/splash.png")));
  ok = Save(ProgramIcon(16), icon(QStringLiteral("gamebox-16"))) && ok;
  ok = Save(ProgramIcon(32), icon(QStringLiteral("gamebox-32"))) && ok;
  // The desktop's menu takes the larger sizes from the icon theme the package installs.
  resources.mkpath(QStringLiteral("desktop/icons"));
  // Larger program icons go to desktop/icons as gamebox-48.png to gamebox-256.png.
  for (const int size : {48, 64, 128, 256}) {
    ok = Save(ProgramIcon(size),
              resources.filePath(QStringLiteral("desktop/icons/gamebox-%1.png").arg(size))) &&
         ok;
  }
  for (int i = 0; i < 7; ++i)
    ok = Save(toolbar[i](), icon(QStringLiteral("toolbar-%1").arg(i))) && ok;
  for (int i = 0; i < 8; ++i) ok = Save(menu[i](), icon(QStringLiteral("menu-%1").arg(i))) && ok;
  for (int i = 0; i < 3; ++i)
    ok = Save(player[i](), icon(QStringLiteral("player-%1").arg(i))) && ok;
  // The tile goes to the samples folder, in BMP rather than PNG.
  ok = Save(Tile(), samples.filePath(QStringLiteral("blk.bmp")), "BMP") && ok;
  return ok ? 0 : 1;
}
