#pragma once
// A plain drawn callout bubble: the same dark rounded box with a 10-point
// arrow and black shadow as CustomCalloutView, with nothing in it.

#include <memory>

#include "kit/ui/DrawContext.h"
#include "kit/ui/View.h"

class QVCustomCalloutView : public kit::View {
public:
    static std::shared_ptr<QVCustomCalloutView> create(kit::Rect frame);
    explicit QVCustomCalloutView(kit::Rect frame);

    void drawRect(kit::DrawContext& context, kit::Rect rect) override;
    void drawInContext(kit::DrawContext& context);
    void getDrawPath(kit::DrawContext& context);
};
