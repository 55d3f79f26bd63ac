#pragma once
// The first cell of the picker's photo grid: takes a picture with the
// device's camera. On a device without a camera the tile says so and a tap
// does nothing.

#include <memory>
#include <string>

#include "kit/ui/Button.h"

namespace kit {

class CameraTile : public Button {
public:
    static std::shared_ptr<CameraTile> create(Rect frame = Rect());
    explicit CameraTile(Rect frame = Rect());

    bool hasCamera() const { return hasCamera_; }
    // The tile's text: the take-a-picture text with a camera, the no-camera
    // text without one.
    void configure(bool hasCamera, const std::string& cameraText, const std::string& noCameraText);

private:
    bool hasCamera_ = false;
};

}  // namespace kit
