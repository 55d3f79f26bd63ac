/*
 * Forwards path building to the wrapped cairo context. Fill and stroke colours are kept in the
 * object and become cairo's source only inside fillPath() and strokePath(), so the two stay
 * independent. addArcToPoint() works out the tangent points and the circle's centre from the
 * current point, the corner and the end point, then draws a line and a cairo arc.
 */
#include "kit/ui/DrawContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit {

namespace {

void setSource(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

}  // namespace

DrawContext::DrawContext(cairo_t* cr) : cr_(cr) {}

void DrawContext::setLineWidth(double width) { cairo_set_line_width(cr_, width); }

double DrawContext::lineWidth() const { return cairo_get_line_width(cr_); }

void DrawContext::setFillColor(Color color) { fill_ = color; }

void DrawContext::setStrokeColor(Color color) { stroke_ = color; }

void DrawContext::beginPath() { cairo_new_path(cr_); }

void DrawContext::moveTo(double x, double y) { cairo_move_to(cr_, x, y); }

void DrawContext::addLineTo(double x, double y) {
    if (!cairo_has_current_point(cr_)) {
        cairo_move_to(cr_, x, y);
        return;
    }
    cairo_line_to(cr_, x, y);
}

void DrawContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
    if (!cairo_has_current_point(cr_)) {
        cairo_move_to(cr_, x1, y1);
        return;
    }
    double x0 = 0, y0 = 0;
    cairo_get_current_point(cr_, &x0, &y0);
    // Unit vectors from the corner (x1, y1) towards both ends.
    double ax = x0 - x1, ay = y0 - y1;
    double bx = x2 - x1, by = y2 - y1;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    double cross = ax * by - ay * bx;
    // Any of these cases leaves just a line to the corner: a zero-length leg, a non-positive
    // radius, or a cross product tiny relative to both leg lengths (near-collinear points).
    if (radius <= 0 || la == 0 || lb == 0 || std::fabs(cross) < 1e-12 * la * lb) {
        cairo_line_to(cr_, x1, y1);
        return;
    }
    ax /= la, ay /= la, bx /= lb, by /= lb;
    // Clamping stops rounding from pushing the cosine past ±1, where acos would give NaN.
    double cosTheta = std::clamp(ax * bx + ay * by, -1.0, 1.0);
    double theta = std::acos(cosTheta);  // the angle at the corner
    // Take (0, 0) via the corner (10, 0) to (10, 10) with radius 2. Theta is 90° and tangent = 2 /
    // tan 45° = 2, so t1 = (8, 0) and t2 = (10, 2). The centre lies 2√2 along the bisector at (8,
    // 2), giving a1 = -π/2 and a2 = 0.
    double tangent = radius / std::tan(theta / 2);
    double t1x = x1 + ax * tangent, t1y = y1 + ay * tangent;
    double t2x = x1 + bx * tangent, t2y = y1 + by * tangent;
    // The centre lies on the bisector, radius / sin(theta / 2) from the corner.
    double mx = ax + bx, my = ay + by;
    double lm = std::hypot(mx, my);
    double distance = radius / std::sin(theta / 2);
    double cx = x1 + mx / lm * distance, cy = y1 + my / lm * distance;
    double a1 = std::atan2(t1y - cy, t1x - cx);
    double a2 = std::atan2(t2y - cy, t2x - cx);
    cairo_line_to(cr_, t1x, t1y);
    // The short way round: in cairo's y-down space a positive sweep turns
    // clockwise on screen.
    double sweep = std::remainder(a2 - a1, 2 * std::numbers::pi);
    if (sweep >= 0)
        cairo_arc(cr_, cx, cy, radius, a1, a1 + sweep);
    else
        cairo_arc_negative(cr_, cx, cy, radius, a1, a1 + sweep);
}

void DrawContext::addRect(Rect rect) { cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height()); }

void DrawContext::closePath() {
    if (cairo_has_current_point(cr_)) cairo_close_path(cr_);
}

std::optional<Point> DrawContext::currentPoint() const {
    if (!cairo_has_current_point(cr_)) return std::nullopt;
    double x = 0, y = 0;
    cairo_get_current_point(cr_, &x, &y);
    return Point{x, y};
}

void DrawContext::fillPath() {
    setSource(cr_, fill_);
    cairo_fill(cr_);
}

void DrawContext::strokePath() {
    setSource(cr_, stroke_);
    cairo_stroke(cr_);
}

void DrawContext::fillRect(Rect rect) {
    // Any path built so far is discarded, and the fill then consumes the rectangle.
    cairo_new_path(cr_);
    addRect(rect);
    fillPath();
}

}  // namespace kit
