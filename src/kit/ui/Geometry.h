/*
 * Plain value types with default equality. A Rect is an origin plus a size, with derived edges,
 * insetting and intersection. Color holds four floats behind named constructors, and
 * AffineTransform maps points with the matrix a b c d tx ty. Negative sizes are never normalised.
 */
#pragma once
// Points, sizes, rectangles, insets and colours, in points (not pixels).
// Colour components are kept in single precision, as the system computes them.

#include <algorithm>
#include <cmath>

namespace kit {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    bool contains(Point p) const {
        // Containment is half-open on both axes. Rect(0, 0, 10, 10) contains (0, 0) but not (10,
        // 5), so two rectangles sharing an edge never both contain a point.
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    // A zero or negative width or height counts as empty.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    Rect inset(const EdgeInsets& in) const {
        // Rect(0, 0, 100, 44) inset by top 2, left 10, bottom 2 and right 10 gives (10, 2, 80,
        // 40). Insets larger than the size give a negative size.
        return Rect(origin.x + in.left, origin.y + in.top, size.width - in.left - in.right,
                    size.height - in.top - in.bottom);
    }
    Rect intersection(const Rect& o) const {
        double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        // Rectangles that only touch, or do not overlap, give the default Rect at (0, 0) with zero
        // size, not one at the touching edge.
        if (x1 <= x0 || y1 <= y0) return Rect();
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    bool operator==(const Rect&) const = default;
};

struct Color {
    float red = 0, green = 0, blue = 0, alpha = 0;
    static Color rgba(float r, float g, float b, float a = 1.0f) { return Color{r, g, b, a}; }
    static Color white(float w, float a = 1.0f) { return Color{w, w, w, a}; }
    static Color clear() { return Color{0, 0, 0, 0}; }
    static Color black() { return Color{0, 0, 0, 1}; }
    static Color whiteColor() { return Color{1, 1, 1, 1}; }
    // The platform's named colours.
    static Color lightGray() { return Color{2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 1}; }
    static Color gray() { return Color{0.5f, 0.5f, 0.5f, 1}; }
    static Color darkGray() { return Color{1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1}; }
    static Color orange() { return Color{1.0f, 0.5f, 0.0f, 1}; }
    Color withAlpha(float a) const { return Color{red, green, blue, a}; }
    bool operator==(const Color&) const = default;
};

}  // namespace kit

namespace kit {

// An affine transform (a b c d tx ty, as the platform writes it); views keep
// one for translations and scales applied when drawn.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static AffineTransform identity() { return AffineTransform{}; }
    static AffineTransform translation(double x, double y) {
        return AffineTransform{1, 0, 0, 1, x, y};
    }
    static AffineTransform scale(double sx, double sy) { return AffineTransform{sx, 0, 0, sy, 0, 0}; }
    // Every field is compared exactly, so a transform equal to the identity only up to rounding
    // does not count as identity.
    bool isIdentity() const { return *this == AffineTransform{}; }
    // translation(5, 3) maps (1, 1) to (6, 4), and scale(2, 3) maps (1, 1) to (2, 3). b and c mix
    // the two axes.
    Point apply(Point p) const { return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    bool operator==(const AffineTransform&) const = default;
};

}  // namespace kit
