/*
 * Tests the welcome overlay through the shared QVWelcomeManager. It first covers the delegate's
 * window with a launch view for a 0.5 s pause, then puts up a full-screen overlay of an image view
 * and a button. It hides that overlay 2.2 s later with a notification and fades it out over 0.3 s.
 * The fixture records the manual clock at each hidden notification, so the tests check this
 * timeline by advancing the clock. The last test covers the scheduled-picture helpers and the
 * values kept in user defaults.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "shell/PlaceholderHomeViewController.h"
#include "shell/QVWelcomeManager.h"
#include "shell/QVWelcomeModel.h"
#include "shell/QVWelcomeModelManager.h"
#include "shell/ShellAppDelegate.h"
#include "support/TestEnvironment.h"

namespace {

class WelcomeOverlayTest : public testsupport::KitTest {
protected:
    // The observer captures this; it checks that the notification carries no object and records
    // the current clock time.
    void SetUp() override {
        KitTest::SetUp();
        delegate_ = std::make_shared<ShellAppDelegate>();
        kit::Application::shared().setDelegate(delegate_);
        hiddenObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
            QVWelcomeManager::kDidHiddenNotification,
            [this](const kit::Notification& n) {
                EXPECT_EQ(n.object, nullptr);
                hiddenAt_.push_back(loop().now());
            });
    }
    // Cancelled before the kit teardown so that the observer, which holds this, cannot run once
    // the fixture is gone.
    void TearDown() override {
        hiddenObserver_.cancel();
        KitTest::TearDown();
    }
    static std::shared_ptr<kit::Image> picture() {
        return kit::Image::withColor(kit::Color::rgba(1, 0, 0), kit::Size{10, 10});
    }
    // True only for a non-null view that is a direct subview of the delegate's window.
    bool onWindow(const std::shared_ptr<kit::View>& view) const {
        return view && view->superview() == delegate_->window().get();
    }

    std::shared_ptr<ShellAppDelegate> delegate_;
    std::vector<double> hiddenAt_;
    kit::Cancellable hiddenObserver_;
};

TEST_F(WelcomeOverlayTest, PausesShowsOnTopSwallowsTouchesAndFadesOnItsTimer) {
    // Both runs use the same manager and rebuild the window; only the picture decides whether the
    // status bar is hidden.
    for (bool withPicture : {true, false}) {
        SCOPED_TRACE(withPicture ? "with a picture" : "without a picture");
        delegate_->setUpWindow();
        hiddenAt_.clear();
        auto manager = QVWelcomeManager::shareInstance();
        auto& app = kit::Application::shared();
        // Times below are offsets from start: the overlay appears at 0.5, hides at 0.5 + 2.2 =
        // 2.7, and leaves the window when the fade ends at 3.0.
        const double start = loop().now();
        bool otherWorkRan = false;

        manager->showWelcomeView(withPicture ? picture() : nullptr);
        loop().post([&] { otherWorkRan = true; });
        EXPECT_EQ(app.isStatusBarHidden(), withPicture);
        // The pause keeps the overlay off the window but not the run loop.
        runUntilIdle();
        EXPECT_TRUE(otherWorkRan);
        EXPECT_TRUE(manager->isPausing());
        // Meanwhile the launch screen alone covers the window and takes the
        // touches meant for the screen below.
        auto launch = manager->launchView();
        ASSERT_TRUE(onWindow(launch));
        // Two subviews: the screen set up by setUpWindow, and the launch view on top of it.
        EXPECT_EQ(delegate_->window()->subviews().size(), 2u);
        EXPECT_EQ(delegate_->window()->subviews().back(), launch);
        EXPECT_EQ(launch->frame(), kit::Rect(kit::Point{0, 0}, kit::Screen::main().bounds().size));
        EXPECT_EQ(kit::UIDriver(delegate_->window()).hitTest(kit::Point{20, 60}), launch.get());
        advance(0.375);
        EXPECT_FALSE(onWindow(manager->welcomeView()));
        EXPECT_TRUE(onWindow(launch));

        // At exactly 0.5 s the pause ends: the launch view leaves, launchView() turns empty and
        // the overlay is topmost.
        advance(0.125);
        auto overlay = manager->welcomeView();
        ASSERT_TRUE(onWindow(overlay));
        EXPECT_FALSE(onWindow(launch));
        EXPECT_FALSE(manager->launchView());
        EXPECT_EQ(delegate_->window()->subviews().back(), overlay);
        EXPECT_EQ(overlay->frame(), kit::Rect(kit::Point{0, 0}, kit::Screen::main().bounds().size));
        ASSERT_EQ(overlay->subviews().size(), 2u);
        // The image view is present even without a picture, with a null image; the button follows
        // it as the second subview.
        auto imageView = std::dynamic_pointer_cast<kit::ImageView>(overlay->subviews()[0]);
        ASSERT_TRUE(imageView);
        EXPECT_EQ(imageView->image() != nullptr, withPicture);
        auto shield = std::dynamic_pointer_cast<kit::Button>(overlay->subviews()[1]);
        ASSERT_TRUE(shield);
        // A tap anywhere lands on the overlay's button, not the screen below.
        kit::UIDriver driver(delegate_->window());
        EXPECT_EQ(driver.hitTest(kit::Point{40, 300}), shield.get());
        EXPECT_EQ(driver.hitTest(kit::Point{20, 60}), shield.get());

        advance(2.125);
        EXPECT_TRUE(hiddenAt_.empty());
        EXPECT_EQ(app.isStatusBarHidden(), withPicture);
        advance(0.125);  // past 0.5 + 2.2
        ASSERT_EQ(hiddenAt_.size(), 1u);
        // The recorded time is 2.7 even though the test looks at 2.75, so the hide fires on its
        // own timer.
        EXPECT_NEAR(hiddenAt_[0] - start, 2.7, 1e-9);
        EXPECT_FALSE(app.isStatusBarHidden());
        EXPECT_TRUE(onWindow(overlay));  // fading until 3.0
        // Alpha reads 0 from the hide onward, while the view stays on the window through the fade.
        EXPECT_EQ(overlay->alpha(), 0.0);
        advance(0.125);
        EXPECT_TRUE(onWindow(overlay));
        advance(0.25);
        EXPECT_FALSE(onWindow(overlay));
        EXPECT_EQ(manager->welcomeView(), overlay);  // kept after removal
        advance(10);
        EXPECT_EQ(hiddenAt_.size(), 1u);
    }
}

TEST_F(WelcomeOverlayTest, ASecondOverlayReplacesTheFirstAndHidesOnItsOwnTimer) {
    delegate_->setUpWindow();
    auto manager = QVWelcomeManager::shareInstance();
    manager->showWelcomeView(picture());
    advance(1.0);
    auto first = manager->welcomeView();
    ASSERT_TRUE(onWindow(first));

    manager->showWelcomeView(nullptr);  // at 1.0 s
    EXPECT_FALSE(onWindow(first));      // removed at once
    // The second show runs its own 0.5 s pause, so its overlay appears at 1.5 s.
    advance(0.5);
    auto second = manager->welcomeView();
    ASSERT_TRUE(onWindow(second));
    EXPECT_NE(first, second);
    advance(1.25);  // past 2.7 s, when the first overlay's timer would have fired
    EXPECT_TRUE(hiddenAt_.empty());
    EXPECT_TRUE(onWindow(second));
    // Still fully opaque, because nothing has started to hide it.
    EXPECT_EQ(second->alpha(), 1.0);
    // The picture hid the status bar; the second overlay's hide shows it.
    EXPECT_TRUE(kit::Application::shared().isStatusBarHidden());
    advance(1.0);  // past 3.7 s = 1.0 + 0.5 + 2.2
    ASSERT_EQ(hiddenAt_.size(), 1u);
    EXPECT_NEAR(hiddenAt_[0], 3.7, 1e-9);
    EXPECT_FALSE(kit::Application::shared().isStatusBarHidden());
    // The clock reaches 4.05 s, past the fade's end at 3.7 + 0.3 = 4.0.
    advance(0.3);
    EXPECT_FALSE(onWindow(second));

    // A second show during the first one's pause: only one overlay ever shows.
    hiddenAt_.clear();
    // Shows happen at 4.05 s and 4.3 s; the first pause would end at 4.55 s, and by 4.675 s only
    // the launch view is on the window.
    manager->showWelcomeView(picture());
    advance(0.25);
    manager->showWelcomeView(picture());
    advance(0.375);
    EXPECT_EQ(delegate_->window()->subviews().size(), 2u);  // the first never showed
    EXPECT_EQ(delegate_->window()->subviews().back(), manager->launchView());
    // 4.8 s is 4.3 + 0.5: the second pause ends and its overlay replaces the launch view.
    advance(0.125);
    EXPECT_FALSE(manager->isPausing());
    EXPECT_EQ(delegate_->window()->subviews().size(), 2u);  // the screen and one overlay
    advance(5);
    EXPECT_EQ(hiddenAt_.size(), 1u);
}

// launch() builds a key window with a light status bar and a navigation root over the placeholder
// home screen; the overlay follows 0.5 s later and has left the window by 3.0 s.
TEST_F(WelcomeOverlayTest, LaunchBuildsTheWindowBeforeTheOverlay) {
    auto& app = kit::Application::shared();
    EXPECT_TRUE(app.launch());
    auto window = delegate_->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(app.keyWindow(), window);
    EXPECT_EQ(app.statusBarStyle(), kit::StatusBarStyle::LightContent);
    auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(window->rootViewController());
    ASSERT_TRUE(navigation);
    auto root = navigation->viewControllers().front();
    EXPECT_TRUE(std::dynamic_pointer_cast<PlaceholderHomeViewController>(root));
    advance(0.5);
    EXPECT_TRUE(onWindow(QVWelcomeManager::shareInstance()->welcomeView()));
    EXPECT_EQ(root->title(), "Photo Place");
    advance(2.5);
    EXPECT_EQ(hiddenAt_.size(), 1u);
    EXPECT_FALSE(onWindow(QVWelcomeManager::shareInstance()->welcomeView()));
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(WelcomeOverlayTest, ScheduledPictureHelpers) {
    // The valid records: none, so every weight is 0.
    EXPECT_TRUE(QVWelcomeModelManager::shareInstance()->getWelcomeImageArray().empty());
    EXPECT_EQ(QVWelcomeManager::getIndexNum(0), 0);
    std::vector<std::shared_ptr<QVWelcomeModel>> records;
    for (const char* weight : {"3", "x", "5"}) {
        records.push_back(std::make_shared<QVWelcomeModel>());
        records.back()->setDisplay_probability(std::string(weight));
    }
    records.push_back(std::make_shared<QVWelcomeModel>());  // no weight
    struct Case {
        long index;
        long sum;
    };
    // Each sum adds the weights up to and including the index: 3, then 3 + 0 for the unreadable
    // "x", then 8, and 8 again for the record with no weight; an index outside the records gives
    // 0.
    for (Case c : {Case{0, 3}, Case{1, 3}, Case{2, 8}, Case{3, 8}, Case{4, 0}, Case{-1, 0}}) {
        EXPECT_EQ(QVWelcomeManager::cumulativeWeight(records, c.index), c.sum) << c.index;
    }
    EXPECT_EQ(QVWelcomeModel::getTableName(), "qv_welcome");
    EXPECT_EQ(QVWelcomeModel::getPrimaryKey(), "uuid");

    // Pinned to UTC so that the times written into the query do not depend on the machine's zone.
    settings().set("device.timeZone", kit::Value("UTC"));
    EXPECT_EQ(QVWelcomeModelManager::validRecordsQuery(kit::Date{1454985466}),
              "select * from @t where display_end_time > '2016-02-09 02:37:46' and "
              "display_begin_time < '2016-02-09 02:37:46'");
    EXPECT_EQ(QVWelcomeManager::welcomeImageName(0), "welcome0");
    EXPECT_EQ(QVWelcomeManager::welcomeImageName(4294967295u), "welcome0");
    EXPECT_EQ(QVWelcomeManager::welcomeImageName(5), "welcome2");

    // User defaults: written at once, nothing removes the key.
    EXPECT_FALSE(QVWelcomeManager::isShowWelcome());
    QVWelcomeManager::setWelcomeVersion(7);
    QVWelcomeManager::setWelcomeUUID(kit::Value("A-1"));
    QVWelcomeManager::setWelcomeUpdateTime(kit::Value(kit::Date{1454985466}));
    kit::SharedInstances::resetAll();  // read back from the file
    EXPECT_EQ(QVWelcomeManager::getWelcomeVersion(), 7);
    EXPECT_EQ(QVWelcomeManager::getWelcomeUUID(), kit::Value("A-1"));
    EXPECT_EQ(QVWelcomeManager::getWelcomeUpdateTime(), kit::Value(kit::Date{1454985466}));
    // An empty optional clears the stored UUID, after which the getter returns nothing.
    QVWelcomeManager::setWelcomeUUID(std::nullopt);
    EXPECT_FALSE(QVWelcomeManager::getWelcomeUUID());
    kit::UserDefaults::standard().set(QVWelcomeManager::kIsShowWelcomeKey, kit::Value(true));
    EXPECT_TRUE(QVWelcomeManager::isShowWelcome());
}

}  // namespace
