#pragma once
// A customer pin on the shared AMap map: a point annotation that remembers
// the position of its entry in the holder's customer list.

#include <memory>

#include "kit/maps/PointAnnotation.h"

class QVPointAnnotation : public kit::PointAnnotation {
public:
    static std::shared_ptr<QVPointAnnotation> create() { return std::make_shared<QVPointAnnotation>(); }

    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }

private:
    long tag_ = 0;
};
