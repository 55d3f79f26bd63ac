#pragma once
// The graphics context a view's own drawing (View::drawRect) gets: a small
// path-and-fill interface over cairo, in the view's own coordinates ((0, 0)
// is its bounds' top-left corner), as the platform's drawing functions offer
// it.
//
// A path is built with moveTo, addLineTo, addArcToPoint and closePath, then
// filled (fillPath) or stroked (strokePath); either consumes the path.
// addArcToPoint draws, from the current point, a line to where a circle of
// the radius touches the line towards (x1, y1), then the arc to where it
// touches the line from (x1, y1) to (x2, y2) (the platform's arc-to-point;
// cairo has no such call, so the tangent points are computed here). Without
// a current point it starts at (x1, y1); with collinear points or a radius
// of 0 it draws a line to (x1, y1).
//
// The context does not own the cairo context; each drawRect gets one whose
// state is saved before and restored after it.

#include <cairo.h>

#include <optional>

#include "kit/ui/Geometry.h"

namespace kit {

class DrawContext {
public:
    explicit DrawContext(cairo_t* cr);
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    cairo_t* cairo() const { return cr_; }

    void setLineWidth(double width);
    double lineWidth() const;
    void setFillColor(Color color);
    Color fillColor() const { return fill_; }
    void setStrokeColor(Color color);
    Color strokeColor() const { return stroke_; }

    void beginPath();
    void moveTo(double x, double y);
    void addLineTo(double x, double y);
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addRect(Rect rect);
    void closePath();
    // The current point of the path (nullopt without one).
    std::optional<Point> currentPoint() const;

    void fillPath();
    void strokePath();
    void fillRect(Rect rect);

private:
    cairo_t* cr_;
    Color fill_ = Color::black();
    Color stroke_ = Color::black();
};

}  // namespace kit
