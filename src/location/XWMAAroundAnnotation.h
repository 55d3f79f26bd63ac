#pragma once
// A merchant pin of the nearby-merchants map: a point annotation with the
// offer it shows.

#include <memory>

#include "kit/maps/PointAnnotation.h"
#include "location/XWMAAroundModel.h"

class XWMAAroundAnnotation : public kit::PointAnnotation {
public:
    static std::shared_ptr<XWMAAroundAnnotation> create() { return std::make_shared<XWMAAroundAnnotation>(); }

    const std::shared_ptr<XWMAAroundModel>& xwmaaroundM() const { return xwmaaroundM_; }
    void setXwmaaroundM(std::shared_ptr<XWMAAroundModel> model) { xwmaaroundM_ = std::move(model); }

private:
    std::shared_ptr<XWMAAroundModel> xwmaaroundM_;
};
