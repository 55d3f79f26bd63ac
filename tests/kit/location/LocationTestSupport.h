#pragma once
// A simulated device whose position source only moves when the test pushes
// fixes or errors, and whose location permission the test chooses.

#include <string>

#include "kit/device/Device.h"
#include "kit/device/PositionSource.h"
#include "support/TestEnvironment.h"

namespace locationtest {

class DeviceTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        configure("authorizedWhenInUse");
    }
    // Rebuilds the device with that permission, services on or off and a
    // position source that delivers nothing by itself.
    void configure(const std::string& authorization, bool servicesEnabled = true,
                   const std::string& promptAnswer = "allow") {
        settings().set("device.locationAuthorization", kit::Value(authorization));
        settings().set("device.locationServicesEnabled", kit::Value(servicesEnabled));
        settings().set("device.locationPromptAnswer", kit::Value(promptAnswer));
        settings().set("device.position", kit::Value(kit::Dictionary{{"mode", "none"}}));
        kit::SharedInstances::resetAll();
    }
    static kit::Fix fix(double latitude, double longitude, double accuracy = 5) {
        kit::Fix f;
        f.latitude = latitude;
        f.longitude = longitude;
        f.horizontalAccuracy = accuracy;
        return f;
    }
    kit::PositionSource& source() { return kit::PositionSource::shared(); }
};

}  // namespace locationtest
