#pragma once
// Fixture for the UI kit's tests: the kit test environment plus a fresh
// application object, device and string tables.

#include "kit/device/Device.h"
#include "kit/ui/Application.h"
#include "kit/ui/LocalizedStrings.h"
#include "support/TestEnvironment.h"

namespace uitest {

class UiTest : public testsupport::KitTest {};

}  // namespace uitest
