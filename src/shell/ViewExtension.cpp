/*
 * Reads and rewrites single values of a view's frame or centre. Every setter copies the current
 * frame (or centre), changes one field and writes the whole value back through setFrame or
 * setCenter, so the other fields keep what the view reported just before the call. The getters
 * read straight from frame() or center().
 */
#include "shell/ViewExtension.h"

void ViewExtension::setX(kit::View& view, double x) {
    kit::Rect frame = view.frame();
    frame.origin.x = x;
    view.setFrame(frame);
}

void ViewExtension::setY(kit::View& view, double y) {
    kit::Rect frame = view.frame();
    frame.origin.y = y;
    view.setFrame(frame);
}

// Keeps the width and solves for the left edge: width 100 and maxX 320 give origin.x 220. A later
// setWidth keeps origin.x, so the right edge then moves; call setMaxX after changing the width.
void ViewExtension::setMaxX(kit::View& view, double maxX) {
    kit::Rect frame = view.frame();
    frame.origin.x = maxX - frame.size.width;
    view.setFrame(frame);
}

void ViewExtension::setMaxY(kit::View& view, double maxY) {
    kit::Rect frame = view.frame();
    frame.origin.y = maxY - frame.size.height;
    view.setFrame(frame);
}

double ViewExtension::maxX(const kit::View& view) { return view.frame().maxX(); }
double ViewExtension::maxY(const kit::View& view) { return view.frame().maxY(); }
double ViewExtension::x(const kit::View& view) { return view.frame().origin.x; }
double ViewExtension::y(const kit::View& view) { return view.frame().origin.y; }

// Only the centre's x is written here; this code does not write the frame.
void ViewExtension::setCenterX(kit::View& view, double centerX) {
    kit::Point center = view.center();
    center.x = centerX;
    view.setCenter(center);
}

double ViewExtension::centerX(const kit::View& view) { return view.center().x; }

void ViewExtension::setCenterY(kit::View& view, double centerY) {
    kit::Point center = view.center();
    center.y = centerY;
    view.setCenter(center);
}

double ViewExtension::centerY(const kit::View& view) { return view.center().y; }

// The origin stays as it was, so the change in size shows at the right edge.
void ViewExtension::setWidth(kit::View& view, double width) {
    kit::Rect frame = view.frame();
    frame.size.width = width;
    view.setFrame(frame);
}

void ViewExtension::setHeight(kit::View& view, double height) {
    kit::Rect frame = view.frame();
    frame.size.height = height;
    view.setFrame(frame);
}

double ViewExtension::height(const kit::View& view) { return view.frame().size.height; }
double ViewExtension::width(const kit::View& view) { return view.frame().size.width; }

void ViewExtension::setSize(kit::View& view, kit::Size size) {
    kit::Rect frame = view.frame();
    frame.size = size;
    view.setFrame(frame);
}

kit::Size ViewExtension::size(const kit::View& view) { return view.frame().size; }

void ViewExtension::setOrigin(kit::View& view, kit::Point origin) {
    kit::Rect frame = view.frame();
    frame.origin = origin;
    view.setFrame(frame);
}

kit::Point ViewExtension::origin(const kit::View& view) { return view.frame().origin; }
