#pragma once
// The root screen of the shell's own delegate (ShellAppDelegate used without
// the application's AppDelegate, as the shell's tests do): an empty white
// screen titled with the localized "home_title".

#include "kit/ui/ViewController.h"

class PlaceholderHomeViewController : public kit::ViewController {
public:
    void viewDidLoad() override;
};
