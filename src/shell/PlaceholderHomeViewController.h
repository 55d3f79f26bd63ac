#pragma once
// The root screen the window shows until the home screen takes its place: an
// empty white screen titled with the localized "home_title".

#include "kit/ui/ViewController.h"

class PlaceholderHomeViewController : public kit::ViewController {
public:
    void viewDidLoad() override;
};
