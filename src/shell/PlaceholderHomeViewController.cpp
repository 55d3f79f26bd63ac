/*
 * Paints the placeholder root screen white and titles it from the localized strings.
 */
#include "shell/PlaceholderHomeViewController.h"

#include "kit/ui/LocalizedStrings.h"

void PlaceholderHomeViewController::viewDidLoad() {
    view()->setBackgroundColor(kit::Color::whiteColor());
    setTitle(kit::localizedString("home_title"));
}
