/*
 * Tests for the Application singleton and Screen as driven by the settings store. They cover
 * screen size and scale, the visible windows and the key window, which URLs open, remote
 * notification registration answered later through the delegate, and lifecycle notifications at
 * launch and on each move between background and foreground. Recorder logs each
 * ApplicationDelegate call as a string so whole sequences can be compared.
 */
#include <gtest/gtest.h>

#include "kit/foundation/NotificationCenter.h"

#include "UiTest.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace {

using kit::Application;

class ApplicationTest : public uitest::UiTest {};

TEST_F(ApplicationTest, ScreenComesFromTheSettings) {
    auto& screen = kit::Screen::main();
    EXPECT_EQ(screen.bounds(), kit::Rect(0, 0, 375, 667));
    EXPECT_EQ(screen.scale(), 2);
    // The mode size is the bounds times the scale: 375 by 667 points at scale 2 gives 750 by 1334,
    // and 320 by 480 gives 640 by 960.
    EXPECT_EQ(screen.currentMode()->size, (kit::Size{750, 1334}));
    settings().set("device.screen.width", 320);
    settings().set("device.screen.height", 480);
    // The screen reads the settings on each query, so a change takes effect without recreating it.
    EXPECT_EQ(screen.currentMode()->size, (kit::Size{640, 960}));
    settings().set("device.screen.width", -1);  // nonsense falls back
    // A negative width is not accepted and the default 375 is used again.
    EXPECT_EQ(screen.bounds().width(), 375);
}

TEST_F(ApplicationTest, WindowsListTheVisibleOnesInOrder) {
    auto& app = Application::shared();
    auto main = kit::Window::create();
    auto overlay = kit::Window::create();
    EXPECT_TRUE(app.windows().empty());  // windows start hidden
    main->makeKeyAndVisible();
    overlay->setHidden(false);
    // windows lists only visible windows, here main before overlay. makeKeyAndVisible makes main
    // the key window, while setHidden(false) only shows the overlay.
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<kit::Window>>{main, overlay}));
    EXPECT_EQ(app.keyWindow(), main);
    overlay->setHidden(true);
    EXPECT_EQ(app.windows().back(), main);
    // Releasing the last shared_ptr to a window removes it from windows and clears keyWindow, so
    // the application holds no strong reference.
    main.reset();  // a released window leaves the list
    EXPECT_TRUE(app.windows().empty());
    EXPECT_EQ(app.keyWindow(), nullptr);
}

TEST_F(ApplicationTest, OpensOnlyUrlsSomethingCanOpen) {
    auto& app = Application::shared();
    settings().set("device.installedSchemes", kit::Value(kit::Array{"iosamap"}));
    struct Case {
        const char* url;
        bool opens;
    };
    // Only schemes listed in device.installedSchemes open, matched without regard to case. The
    // settings URL and https open without being listed, and an empty string or one that is not a
    // URL opens nothing.
    const Case cases[] = {
        {"iosamap://navi?sourceApplication=placetag", true},
        {"IOSAMAP://path", true},
        {"baidumap://map/direction", false},
        {Application::openSettingsURLString, true},
        {"https://example.org", true},
        {"not a url", false},
        {"", false},
    };
    std::vector<std::string> opened;
    for (const auto& c : cases) {
        // canOpenURL and openURL must agree case by case, and openedURLs keeps just the URLs that
        // opened, in order.
        EXPECT_EQ(app.canOpenURL(c.url), c.opens) << c.url;
        EXPECT_EQ(app.openURL(c.url), c.opens) << c.url;
        if (c.opens) opened.push_back(c.url);
    }
    EXPECT_EQ(app.openedURLs(), opened);
}

class Recorder : public kit::ApplicationDelegate {
public:
    std::vector<std::string> events;
    bool didFinishLaunching(Application&, const kit::Dictionary&) override {
        events.push_back("launch");
        return true;
    }
    void didBecomeActive(Application&) override { events.push_back("active"); }
    void willResignActive(Application&) override { events.push_back("resign"); }
    void didEnterBackground(Application&) override { events.push_back("background"); }
    void willEnterForeground(Application&) override { events.push_back("foreground"); }
    void didRegisterUserNotificationSettings(Application&, const kit::UserNotificationSettings& s) override {
        events.push_back("settings " + std::to_string(s.types));
    }
    void didRegisterForRemoteNotifications(Application&, const kit::Data* token) override {
        events.push_back("token " + std::to_string(token ? token->size() : 0));
    }
    void didFailToRegisterForRemoteNotifications(Application&, const std::string& e) override {
        events.push_back("failed " + e);
    }
};

TEST_F(ApplicationTest, RemoteRegistrationAnswersLaterThroughTheDelegate) {
    auto& app = Application::shared();
    auto d = std::make_shared<Recorder>();
    app.setDelegate(d);
    EXPECT_TRUE(app.launch());
    kit::Device::RegistrationHandler pending;
    // The registrar keeps the handler instead of answering, so the test decides when and how
    // registration completes.
    app.setRemoteNotificationRegistrar([&](kit::Device::RegistrationHandler h) {
        pending = h;
        return kit::Cancellable();
    });
    app.registerUserNotificationSettings({7});
    app.registerForRemoteNotifications();
    // Registration reaches the delegate only once the run loop runs; until then only launch and
    // active are logged.
    EXPECT_EQ(d->events, (std::vector<std::string>{"launch", "active"}));
    runUntilIdle();
    EXPECT_EQ(d->events.back(), "settings 7");
    ASSERT_TRUE(pending);
    // A 32-byte token reports success with its size. A later failure through the same handler is
    // still passed on, and the registrar was asked only once.
    pending(kit::Data(32, 0xab), std::nullopt);
    EXPECT_EQ(d->events.back(), "token 32");
    EXPECT_TRUE(app.isRegisteredForRemoteNotifications());
    pending(std::nullopt, std::string("no network"));
    EXPECT_EQ(d->events.back(), "failed no network");
    EXPECT_EQ(app.remoteNotificationRequestCount(), 1);
}

TEST_F(ApplicationTest, RemoteRegistrationReachesTheDevice) {
    auto& app = Application::shared();
    auto d = std::make_shared<Recorder>();
    app.setDelegate(d);
    // With no registrar set, registration answers with a 32-byte token once the run loop runs.
    app.registerForRemoteNotificationTypes(7);
    EXPECT_EQ(app.registeredNotificationTypes(), 7u);
    runUntilIdle();
    ASSERT_FALSE(d->events.empty());
    EXPECT_EQ(d->events.back(), "token 32");
}

TEST_F(ApplicationTest, BecomingActivePostsAtLaunchAndOnEveryReturnToTheForeground) {
    auto& app = Application::shared();
    auto d = std::make_shared<Recorder>();
    app.setDelegate(d);
    std::vector<std::string> posted;
    kit::Cancellables observers;
    auto& centre = kit::NotificationCenter::defaultCenter();
    // Each lifecycle notification is observed with the application as its object. The Cancellables
    // keeps the observers registered for the whole test.
    for (const char* name : {Application::didBecomeActiveNotification, Application::willResignActiveNotification,
                             Application::didEnterBackgroundNotification,
                             Application::willEnterForegroundNotification}) {
        observers += centre.addObserver(name, [&](const kit::Notification& n) {
            EXPECT_EQ(n.object, &app);
            posted.push_back(n.name);
        });
    }
    // Before launching, the host's reports change nothing.
    app.enterForeground();
    app.enterBackground();
    EXPECT_EQ(app.applicationState(), kit::ApplicationState::NotRunning);
    EXPECT_TRUE(posted.empty());
    // launch moves NotRunning to Active and posts only didBecomeActive, with no
    // willEnterForeground.
    app.launch();
    EXPECT_EQ(app.applicationState(), kit::ApplicationState::Active);
    EXPECT_EQ(posted, (std::vector<std::string>{"UIApplicationDidBecomeActiveNotification"}));
    // Minimised and unfocused both arrive: one trip to the background.
    app.enterBackground();
    // A repeated enterBackground or enterForeground in the same state posts nothing, so the two
    // pairs give one resign, background, foreground, active sequence.
    app.enterBackground();
    app.enterForeground();
    app.enterForeground();
    EXPECT_EQ(posted, (std::vector<std::string>{
                          "UIApplicationDidBecomeActiveNotification", "UIApplicationWillResignActiveNotification",
                          "UIApplicationDidEnterBackgroundNotification",
                          "UIApplicationWillEnterForegroundNotification",
                          "UIApplicationDidBecomeActiveNotification"}));
    EXPECT_EQ(d->events, (std::vector<std::string>{"launch", "active", "resign", "background", "foreground",
                                                   "active"}));
}

}  // namespace
