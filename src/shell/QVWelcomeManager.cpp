/*
 * Runs the start-up welcome overlay and keeps the welcome settings in the user defaults.
 * showWelcomeView covers the window with a white launch view and arms pauseTimer_. When that timer
 * fires, putUp swaps the launch view for the overlay and arms hideTimer_, whose firing calls
 * hiddenWelcomeView to fade the overlay out. The timer callbacks hold only a weak reference, so a
 * manager that is gone turns them into no-ops. The destructor cancels both timers and takes the
 * launch view down.
 */
#include "shell/QVWelcomeManager.h"


#include <cstdio>
#include <random>

#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "shell/QVWelcomeModel.h"
#include "shell/QVWelcomeModelManager.h"
#include "shell/ShellAppDelegate.h"

namespace {

// A function-local static, so the slot is built on first call whatever the static initialisation
// order across files.
kit::SharedInstance<QVWelcomeManager>& sharedSlot() {
    static kit::SharedInstance<QVWelcomeManager> shared;
    return shared;
}

}  // namespace

std::shared_ptr<QVWelcomeManager> QVWelcomeManager::shareInstance() { return sharedSlot().get(); }

QVWelcomeManager::~QVWelcomeManager() {
    cancelTimers();
    removeLaunchView();
}

void QVWelcomeManager::cancelTimers() {
    pauseTimer_.cancel();
    hideTimer_.cancel();
}

void QVWelcomeManager::removeLaunchView() {
    if (launchView_) launchView_->removeFromSuperview();
    launchView_.reset();
}

void QVWelcomeManager::getWelcomeImageUrl() {}

void QVWelcomeManager::downloadWelcomeImage(const std::optional<std::string>& url) {
    auto imageView = kit::ImageView::create(kit::Rect());
    std::string digest = kit::md5Hex(url.value_or(""));
    (void)imageView;
    (void)digest;
}

std::string QVWelcomeManager::welcomeImageName(std::uint32_t random) {
    return "welcome" + std::to_string(random % 3);
}

std::shared_ptr<kit::Image> QVWelcomeManager::getWelcomeImage() {
    // One generator, seeded once from random_device and shared by every call; the distribution
    // covers the whole uint32 range, which welcomeImageName folds into three names.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::uint32_t> any;
    return kit::Image::named(welcomeImageName(any(generator)));
}

// Parses each record's display_probability with atol; a null record, missing text or non-numeric
// text counts as 0. It returns the running sum as soon as position index is reached. Example:
// weights "2", "5", "3" with index 1 give 2 + 5 = 7. An index of 3 or -1 never matches, so the
// loop ends and the answer is 0.
long QVWelcomeManager::cumulativeWeight(const std::vector<std::shared_ptr<QVWelcomeModel>>& records,
                                        long index) {
    long sum = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& weight = records[i] ? records[i]->display_probability() : std::nullopt;
        sum += weight ? std::atol(weight->c_str()) : 0;
        if (static_cast<long>(i) == index) return sum;
    }
    return 0;
}

long QVWelcomeManager::getIndexNum(long index) {
    return cumulativeWeight(QVWelcomeModelManager::shareInstance()->getWelcomeImageArray(), index);
}

bool QVWelcomeManager::isShowWelcome() {
    const kit::Value* v = kit::UserDefaults::standard().object(kIsShowWelcomeKey);
    return v && v->boolValue();
}

void QVWelcomeManager::setWelcomeVersion(long version) {
    auto& defaults = kit::UserDefaults::standard();
    defaults.set(kWelcomeVersionKey, kit::Value(version));
    defaults.synchronize();
}

long QVWelcomeManager::getWelcomeVersion() {
    const kit::Value* v = kit::UserDefaults::standard().object(kWelcomeVersionKey);
    return v ? static_cast<long>(v->integerValue()) : 0;
}

namespace {
void setObject(const char* key, const std::optional<kit::Value>& value) {
    auto& defaults = kit::UserDefaults::standard();
    // The user defaults hold no null: setting nothing removes the key.
    if (value && !value->isNull()) defaults.set(key, *value);
    else defaults.remove(key);
    defaults.synchronize();
}
std::optional<kit::Value> object(const char* key) {
    const kit::Value* v = kit::UserDefaults::standard().object(key);
    if (!v) return std::nullopt;
    return *v;
}
}  // namespace

void QVWelcomeManager::setWelcomeUUID(const std::optional<kit::Value>& uuid) {
    setObject(kWelcomeUUIDKey, uuid);
}
std::optional<kit::Value> QVWelcomeManager::getWelcomeUUID() { return object(kWelcomeUUIDKey); }
std::optional<kit::Value> QVWelcomeManager::getWelcomeUpdateTime() {
    return object(kWelcomeUpdateTimeKey);
}
void QVWelcomeManager::setWelcomeUpdateTime(const std::optional<kit::Value>& time) {
    setObject(kWelcomeUpdateTimeKey, time);
}

// Prefers window() of a ShellAppDelegate or any subclass of it, and otherwise uses the key window.
// Either may be null, and callers then add nothing to any window.
std::shared_ptr<kit::Window> QVWelcomeManager::delegateWindow() {
    auto& app = kit::Application::shared();
    if (auto delegate = std::dynamic_pointer_cast<ShellAppDelegate>(app.delegate())) {
        return delegate->window();
    }
    return app.keyWindow();
}

bool QVWelcomeManager::isPausing() const {
    return pauseTimer_.isPending();
}

void QVWelcomeManager::showWelcomeView(std::shared_ptr<kit::Image> image) {
    // The previous overlay goes at once, and its timers with it: each overlay
    // hides on its own timer.
    cancelTimers();
    // The view is only detached here; welcomeView_ keeps pointing at it until putUp replaces it.
    if (welcomeView_) welcomeView_->removeFromSuperview();
    if (image) kit::Application::shared().setStatusBarHidden(true, kit::StatusBarAnimation::None);
    // What the platform shows while the launch is held: the launch screen
    // alone, taking every touch.
    removeLaunchView();
    launchView_ = kit::View::create(kit::Rect(kit::Point{0, 0}, kit::Screen::main().bounds().size));
    launchView_->setBackgroundColor(kit::Color::whiteColor());
    if (auto window = delegateWindow()) window->addSubview(launchView_);
    // The callback holds a weak reference, so the timer does not keep the manager alive. The image
    // is held by shared_ptr until putUp runs.
    std::weak_ptr<QVWelcomeManager> weak = weak_from_this();
    pauseTimer_ = kit::RunLoop::main().after(kPauseSeconds, [weak, image] {
        if (auto self = weak.lock()) self->putUp(image);
    });
}

void QVWelcomeManager::putUp(const std::shared_ptr<kit::Image>& image) {
    removeLaunchView();
    kit::Rect frame(kit::Point{0, 0}, kit::Screen::main().bounds().size);
    auto overlay = kit::View::create(frame);
    // Stored before it is added, so hiddenWelcomeView finds it even when no window was found.
    welcomeView_ = overlay;
    if (auto window = delegateWindow()) window->addSubview(overlay);

    auto imageView = kit::ImageView::create(frame);
    imageView->setImage(image);
    overlay->addSubview(imageView);
    // Takes every touch on the overlay and does nothing with it.
    auto shield = kit::Button::create(frame);
    overlay->addSubview(shield);

    std::weak_ptr<QVWelcomeManager> weak = weak_from_this();
    // The hide countdown starts only now, so the full show time counts from when the overlay
    // appears, not from showWelcomeView.
    hideTimer_ = kit::RunLoop::main().after(kShowSeconds, [weak] {
        if (auto self = weak.lock()) self->hiddenWelcomeView();
    });
}

// It can also be called directly before the timer fires. Cancelling hideTimer_ keeps the timer
// from calling it a second time.
void QVWelcomeManager::hiddenWelcomeView() {
    if (!welcomeView_) return;
    hideTimer_.cancel();
    kit::Application::shared().setStatusBarHidden(false, kit::StatusBarAnimation::None);
    kit::NotificationCenter::defaultCenter().post(kDidHiddenNotification);
    // The fade captures its own copy of the pointer. A later showWelcomeView that replaces
    // welcomeView_ therefore cannot redirect the removal: the view that fades is the one removed.
    std::shared_ptr<kit::View> overlay = welcomeView_;
    kit::View::animate(
        kFadeSeconds, [overlay] { overlay->setAlpha(0); },
        [overlay](bool) { overlay->removeFromSuperview(); });
}
