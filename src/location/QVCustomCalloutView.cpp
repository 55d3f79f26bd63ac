#include "location/QVCustomCalloutView.h"

#include "location/CustomCalloutView.h"

std::shared_ptr<QVCustomCalloutView> QVCustomCalloutView::create(kit::Rect frame) {
    return std::make_shared<QVCustomCalloutView>(frame);
}

QVCustomCalloutView::QVCustomCalloutView(kit::Rect frame) : kit::View(frame) {
    setDrawsOwnContent(true);
    setBackgroundColor(kit::Color::clear());
}

void QVCustomCalloutView::drawRect(kit::DrawContext& context, kit::Rect) {
    drawInContext(context);
    setShadowColor(kit::Color::black());
    setShadowOpacity(1.0);
    setShadowOffset(kit::Size{0, 0});
}

void QVCustomCalloutView::drawInContext(kit::DrawContext& context) {
    context.setLineWidth(2);
    context.setFillColor(kit::Color::rgba(0.3f, 0.3f, 0.3f, 0.8f));
    getDrawPath(context);
    context.fillPath();
}

void QVCustomCalloutView::getDrawPath(kit::DrawContext& context) { CustomCalloutView::bubblePath(*this, context); }
