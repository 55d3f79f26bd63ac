/*
 * Drives AppDelegate through the kit's test harness: each test launches a delegate or builds one,
 * moves simulated time with advance or the run loop, and then checks the window, notification
 * registration, the welcome overlay and device-log uploads. A LoopbackServer acts as the base
 * server, and SetUp points the settings at it before any test body runs. Location,
 * QVWelcomeManager and Application are shared instances that outlive a test, so TearDown resets
 * Location before it drops the delegate. Uploaded tokens are read back from the pnsToken form
 * fields of the requests the server recorded.
 */
#include "location/AppDelegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/foundation/SharedInstances.h"
#include "kit/device/Device.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/maps/MapServices.h"
#include "kit/render/Renderer.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "location/Location.h"
#include "location/PXHomeViewController.h"
#include "shell/PXHTTPRequestManager.h"
#include "shell/QVSystemInfo.h"
#include "shell/QVWelcomeManager.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"

namespace {

using testsupport::LoopbackServer;

// The launch test expects this text to be stored and uploaded once registration completes, and
// SetUp hands it to the device as device.pushToken; the first case of the token test must also
// produce it from its bytes.
constexpr const char* kToken = "0f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff0";

class AppDelegateTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // Every device-log upload gets an ok reply; the tests count and inspect requests, never
        // the reply.
        server.reply("POST", "/devicelog/create", LoopbackServer::json(R"({"result":"ok"})"));
        settings().set("server.base", kit::Value(server.baseURL()));
        settings().set("device.pushToken", kit::Value(kToken));
        settings().set("device.position", kit::Value(kit::Dictionary{{"mode", "none"}}));
    }
    void TearDown() override {
        // The shared position service outlives the test: stop it and let it
        // forget this test's screen.
        Location::shareInstance()->setGetAddress({});
        Location::shareInstance()->closeLocation();
        delegate.reset();
        KitTest::TearDown();
    }
    kit::Application& app() { return kit::Application::shared(); }
    // A fresh delegate is installed on the shared application before launch; tests ASSERT the
    // returned bool so that nothing runs after a failed launch.
    bool launch() {
        delegate = std::make_shared<AppDelegate>();
        app().setDelegate(delegate);
        return app().launch();
    }
    // nullopt means nothing was ever stored under QVSystemInfo::kPushTokenKey, which is how the
    // tests show that no token was saved.
    std::optional<std::string> storedToken() {
        return kit::UserDefaults::standard().string(QVSystemInfo::kPushTokenKey);
    }
    // The pnsToken of every device log the server got.
    std::vector<std::string> uploadedTokens() {
        // Requests are scanned in arrival order, so the result's order matches upload order, which
        // the token test compares with its list of sent texts.
        std::vector<std::string> out;
        for (auto& r : server.requests())
            for (auto& [name, value] : r.formItems())
                if (name == "pnsToken") out.push_back(value);
        return out;
    }
    // Null until the launch pause ends; after the fade the view is still returned but has no
    // window, so tests check window() rather than null.
    std::shared_ptr<kit::View> overlay() { return QVWelcomeManager::shareInstance()->welcomeView(); }

    LoopbackServer server;
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, LaunchRegistersBuildsTheHomeWindowShowsTheWelcomeAndUploadsTheToken) {
    // Registration comes first, before there is a window.
    int registrations = 0;
    bool windowAtRegistration = true;
    // The registrar wraps the device's own registration so the test can count the calls and see
    // whether a key window exists yet; it forwards the handler, so the token still arrives.
    app().setRemoteNotificationRegistrar([&](kit::Device::RegistrationHandler handler) {
        ++registrations;
        windowAtRegistration = app().keyWindow() != nullptr;
        return kit::Device::current().registerForRemoteNotifications(std::move(handler));
    });
    ASSERT_TRUE(launch());
    EXPECT_EQ(registrations, 1);
    EXPECT_FALSE(windowAtRegistration);

    // Window, root and status bar, before anything of the welcome overlay.
    auto window = delegate->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(app().keyWindow(), window);
    auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(window->rootViewController());
    ASSERT_TRUE(navigation);
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<PXHomeViewController>(navigation->viewControllers()[0]));
    EXPECT_EQ(app().statusBarStyle(), kit::StatusBarStyle::LightContent);
    // The map kit's shared services, held from launch on.
    ASSERT_TRUE(delegate->services());
    EXPECT_EQ(delegate->services(), kit::MapServices::sharedServices());
    ASSERT_TRUE(app().currentUserNotificationSettings());
    EXPECT_EQ(app().currentUserNotificationSettings()->types, 7u);
    EXPECT_EQ(app().remoteNotificationRequestCount(), 1);
    EXPECT_FALSE(app().registeredNotificationTypes()) << "no older registration from version 8 on";

    // The welcome overlay: after the half-second pause, over everything on
    // the key window, for 2.2 s, then a 0.3 s fade.
    EXPECT_TRUE(QVWelcomeManager::shareInstance()->isPausing());
    EXPECT_FALSE(overlay());
    // Timeline: the pause ends at 0.5 s, and the overlay stays opaque until 0.5 + 2.2 = 2.7 s. At
    // 2.6 s alpha is still 1, at 2.7 s it reads 0 while the fade runs, and at 3.0 s it has left
    // the window.
    advance(0.5);
    ASSERT_TRUE(overlay());
    EXPECT_EQ(overlay()->window(), window.get());
    EXPECT_EQ(window->subviews().back(), overlay());
    advance(2.1);
    EXPECT_EQ(overlay()->alpha(), 1.0);
    advance(0.1);
    EXPECT_EQ(overlay()->alpha(), 0.0) << "fading";
    EXPECT_TRUE(overlay()->window());
    advance(0.3);
    EXPECT_FALSE(overlay()->window());
    EXPECT_TRUE(std::dynamic_pointer_cast<PXHomeViewController>(navigation->topViewController()));

    // The device's token: stored as 64 hexadecimal digits and uploaded.
    ASSERT_TRUE(loop().runUntil([&] { return server.requestCount() == 1; }));
    EXPECT_EQ(server.requests()[0].path, "/devicelog/create");
    EXPECT_EQ(storedToken(), kToken);
    EXPECT_EQ(uploadedTokens(), std::vector<std::string>{kToken});
}

// 7.x versions take the legacy path (types registered directly, no user notification settings) and
// 8.0 or later take the other. 10.3 must land on the newer path, which a plain text comparison
// against 8 would get wrong.
TEST_F(AppDelegateTest, RegistrationFollowsTheSystemVersion) {
    struct Case {
        const char* version;
        bool legacy;
    } cases[] = {{"7.1", true}, {"7.1.2", true}, {"8.0", false}, {"9.3.5", false}, {"10.3", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        settings().set("device.systemVersion", kit::Value(c.version));
        settings().set("device.remoteNotifications", kit::Value(false));
        // Resetting the shared instances each round keeps one case's registration state out of the
        // next, which is why exactly one request can be expected per case. Turning
        // remoteNotifications off keeps a token from arriving.
        kit::SharedInstances::resetAll();
        AppDelegate delegate;
        delegate.setNotificationSettingsWith(app());
        if (c.legacy) {
            EXPECT_EQ(app().registeredNotificationTypes(), 7u);
            EXPECT_FALSE(app().currentUserNotificationSettings());
        } else {
            EXPECT_FALSE(app().registeredNotificationTypes());
            ASSERT_TRUE(app().currentUserNotificationSettings());
            EXPECT_EQ(app().currentUserNotificationSettings()->types, 7u);
        }
        EXPECT_EQ(app().remoteNotificationRequestCount(), 1);
        // Drains this case's pending work before the next case resets the shared instances.
        runUntilIdle();
    }
}

TEST_F(AppDelegateTest, TokenTextIsItsBytesInLowerCaseHexAndNoTokenDoesNothing) {
    AppDelegate delegate;
    const kit::Data empty;
    // A null pointer and empty data must both leave nothing stored and send nothing; the loop is
    // drained first so that a late upload would still be seen.
    delegate.setApplicationDeviceToken(nullptr);
    delegate.setApplicationDeviceToken(&empty);
    runUntilIdle();
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_EQ(server.requestCount(), 0u);

    // Text is lower-case hex that keeps leading zeros, two digits per byte: 0x00, 0xAB, 0x10
    // become 00ab10.
    struct Case {
        kit::Data bytes;
        const char* text;
    } cases[] = {
        {kit::Data{0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78, 0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0,
                   0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78, 0x89, 0x9a, 0xab, 0xbc, 0xcd, 0xde, 0xef, 0xf0},
         kToken},
        // Another length works as well; a second token replaces the first.
        {kit::Data{0x00, 0xAB, 0x10}, "00ab10"},
    };
    // Expected texts accumulate, so after the second case the server must hold both uploads in
    // order while only the latest text stays stored.
    std::vector<std::string> sent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        delegate.setApplicationDeviceToken(&c.bytes);
        sent.push_back(c.text);
        EXPECT_EQ(storedToken(), c.text);
        ASSERT_TRUE(loop().runUntil([&] { return server.requestCount() == sent.size(); }));
        EXPECT_EQ(uploadedTokens(), sent);
    }
}

TEST_F(AppDelegateTest, FailedRegistrationStoresAndSendsNothing) {
    // With remote notifications off, registration fails, and the delegate must neither store a
    // token nor send a device log.
    settings().set("device.remoteNotifications", kit::Value(false));
    ASSERT_TRUE(launch());
    runUntilIdle();
    EXPECT_FALSE(app().isRegisteredForRemoteNotifications());
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(AppDelegateTest, DuringTheLaunchPauseOnlyTheLaunchScreenShowsAndTakesTheTaps) {
    ASSERT_TRUE(launch());
    auto window = delegate->window();
    auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(window->rootViewController());
    ASSERT_TRUE(navigation);
    auto home = std::dynamic_pointer_cast<PXHomeViewController>(navigation->topViewController());
    ASSERT_TRUE(home);
    kit::UIDriver driver(window);
    driver.settle();
    auto hot = navigation->navigationBar()->rightView();
    ASSERT_TRUE(hot);
    // Taps target the centres of the bar's right item and the home screen's choose button,
    // converted to window coordinates for the driver.
    const kit::Point hotPoint = hot->convertPointTo(
        kit::Point{hot->bounds().midX(), hot->bounds().midY()}, window.get());
    const kit::Point stripPoint = home->chooseButton()->convertPointTo(
        kit::Point{home->chooseButton()->bounds().midX(), home->chooseButton()->bounds().midY()},
        window.get());

    // A quarter of a second in: the run loop runs, but the window shows the
    // launch screen alone (white, the status bar hidden for the picture) and
    // neither the "hot" item nor the place strip gets the tap.
    advance(0.25);
    ASSERT_TRUE(QVWelcomeManager::shareInstance()->isPausing());
    ASSERT_TRUE(QVWelcomeManager::shareInstance()->launchView());
    // Renders at scale 1 and counts pixels other than 0xffffffff; any such pixel means something
    // besides the launch screen was drawn.
    const kit::Pixels shot = kit::Renderer::renderWindow(*window, 1.0);
    ASSERT_GT(shot.width, 0);
    int other = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) other += shot.at(x, y) != 0xffffffffu;
    EXPECT_EQ(other, 0) << "pixels other than the launch screen's white";
    // tap returns false when no view takes the tap. At 0.375 s a single controller still shows
    // that nothing was pushed.
    EXPECT_FALSE(driver.tap(hotPoint));
    EXPECT_FALSE(driver.tap(stripPoint));
    driver.settle();
    advance(0.125);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // At 0.5 s the launch screen gives way to the welcome overlay, which in
    // turn takes the taps until it has faded.
    advance(0.125);
    EXPECT_FALSE(QVWelcomeManager::shareInstance()->launchView());
    ASSERT_TRUE(overlay());
    EXPECT_EQ(window->subviews().back(), overlay());
    // Brings the clock to 3.0 s, which is past the 2.7 s start of the fade plus its 0.3 s.
    advance(2.5);
    ASSERT_FALSE(overlay()->window());
    // Now the hot item takes the tap, and a second later a second controller has been pushed.
    EXPECT_TRUE(driver.tap(hotPoint));
    advance(1.0);
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "after the overlay the home screen answers";
}

TEST_F(AppDelegateTest, SecondWelcomeOverlayHidesOnItsOwnTimer) {
    ASSERT_TRUE(launch());
    // At 1.0 s the first overlay is up. showWelcomeImage removes it at once, and by 1.5 s a new
    // one is in place, whose fade starts at 1.5 + 2.2 = 3.7 s and ends at 4.0 s.
    advance(1.0);
    auto first = overlay();
    ASSERT_TRUE(first);
    delegate->showWelcomeImage();
    EXPECT_FALSE(first->window()) << "the first overlay goes at once";
    advance(0.5);
    auto second = overlay();
    ASSERT_NE(second, first);
    // 2.7 s after launch the first overlay's timer would have hidden it.
    advance(1.2);
    EXPECT_EQ(second->alpha(), 1.0);
    EXPECT_TRUE(second->window());
    advance(1.0);
    EXPECT_EQ(second->alpha(), 0.0);
    advance(0.3);
    EXPECT_FALSE(second->window());
}

}  // namespace
