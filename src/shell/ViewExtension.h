#pragma once
// Frame accessors for views: edges, centre, size and origin. Each setter
// changes only the named value and keeps the rest of the frame (or centre).

#include "kit/ui/Geometry.h"
#include "kit/ui/View.h"

class ViewExtension {
public:
    ViewExtension() = delete;

    static void setX(kit::View& view, double x);
    static void setY(kit::View& view, double y);
    // Moves the view, size unchanged, so that its right (bottom) edge lies at
    // the value.
    static void setMaxX(kit::View& view, double maxX);
    static void setMaxY(kit::View& view, double maxY);
    static double maxX(const kit::View& view);
    static double maxY(const kit::View& view);
    static double x(const kit::View& view);
    static double y(const kit::View& view);
    static void setCenterX(kit::View& view, double centerX);
    static double centerX(const kit::View& view);
    static void setCenterY(kit::View& view, double centerY);
    static double centerY(const kit::View& view);
    static void setWidth(kit::View& view, double width);
    static void setHeight(kit::View& view, double height);
    static double height(const kit::View& view);
    static double width(const kit::View& view);
    static void setSize(kit::View& view, kit::Size size);
    static kit::Size size(const kit::View& view);
    static void setOrigin(kit::View& view, kit::Point origin);
    static kit::Point origin(const kit::View& view);
};
