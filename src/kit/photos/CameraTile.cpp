/*
 * A custom button with a two-line, centred title whose text and grey shade configure sets
 * according to whether there is a camera.
 */
#include "kit/photos/CameraTile.h"

namespace kit {

std::shared_ptr<CameraTile> CameraTile::create(Rect frame) {
    return std::make_shared<CameraTile>(frame);
}

CameraTile::CameraTile(Rect frame) : Button(ButtonType::Custom, frame) {
    setBackgroundColor(Color::white(0.25f));
    setTitleColor(Color::whiteColor(), ControlState::Normal);
    setTitleColor(Color::white(1.0f, 0.6f), ControlState::Disabled);
    titleLabel()->setFont(Font::systemFont(13));
    titleLabel()->setNumberOfLines(2);
    titleLabel()->setTextAlignment(TextAlignment::Center);
}

void CameraTile::configure(bool hasCamera, const std::string& cameraText,
                           const std::string& noCameraText) {
    hasCamera_ = hasCamera;
    setTitle(hasCamera ? cameraText : noCameraText, ControlState::Normal);
    // Without a camera the tile turns a lighter grey than the constructor's shade.
    setBackgroundColor(hasCamera ? Color::white(0.25f) : Color::white(0.55f));
}

}  // namespace kit
