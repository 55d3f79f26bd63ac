/*
 * Draws the shared callout bubble through CustomCalloutView's helpers. drawRect fills the bubble
 * and then shades it, in that order, on a clear background, so only the bubble shows.
 */
#include "location/QVCustomCalloutView.h"

#include "location/CustomCalloutView.h"

std::shared_ptr<QVCustomCalloutView> QVCustomCalloutView::create(kit::Rect frame) {
    return std::make_shared<QVCustomCalloutView>(frame);
}

QVCustomCalloutView::QVCustomCalloutView(kit::Rect frame) : kit::View(frame) {
    // Own drawing is switched on so that the kit calls drawRect for this view.
    setDrawsOwnContent(true);
    setBackgroundColor(kit::Color::clear());
}

void QVCustomCalloutView::drawRect(kit::DrawContext& context, kit::Rect) {
    drawInContext(context);
    CustomCalloutView::shadeBubble(*this);
}

void QVCustomCalloutView::drawInContext(kit::DrawContext& context) { CustomCalloutView::fillBubble(*this, context); }

void QVCustomCalloutView::getDrawPath(kit::DrawContext& context) { CustomCalloutView::bubblePath(*this, context); }
