/*
 * Implements the footer's state machine. setState changes the label text, runs the spinner only in
 * Refreshing, and asks for layout. beginRefreshing is the only way into Refreshing and the only
 * caller of the block. Taps and scrollViewDidScroll both lead to beginRefreshing, which ignores
 * them unless the footer is Idle.
 */
#include "kit/ui/LoadMoreFooter.h"

#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace kit {

std::shared_ptr<LoadMoreFooter> LoadMoreFooter::footerWithRefreshingBlock(std::function<void()> block) {
    return std::make_shared<LoadMoreFooter>(std::move(block));
}

LoadMoreFooter::LoadMoreFooter(std::function<void()> block)
    : View(Rect(0, 0, 320, kHeight)), block_(std::move(block)) {
    label_ = Label::create(Rect(0, 0, 320, kHeight));
    label_->setTextAlignment(TextAlignment::Center);
    label_->setFont(Font::boldSystemFont(14));
    label_->setTextColor(Color::rgba(0.35f, 0.35f, 0.35f));
    label_->setText(textFor(state_));
    addSubview(label_);
    spinner_ = ActivityIndicatorView::create(ActivityIndicatorViewStyle::Gray);
    addSubview(spinner_);
    // The handler finds the footer through the recognizer's view rather than capturing it, so the
    // recognizer holds no reference to the footer.
    addGestureRecognizer(TapGestureRecognizer::create([](GestureRecognizer& g) {
        if (auto* footer = dynamic_cast<LoadMoreFooter*>(g.view())) footer->beginRefreshing();
    }));
}

std::string LoadMoreFooter::textFor(State state) {
    switch (state) {
        case State::Refreshing: return "正在加载更多的数据...";
        case State::NoMoreData: return "已经全部加载完毕";
        case State::Idle: break;
    }
    return "点击或上拉加载更多";
}

void LoadMoreFooter::install(TableView& table) {
    // Takes the table's current bounds width, with height kHeight.
    setFrame(Rect(0, 0, table.bounds().width(), kHeight));
    // shared_from_this needs the footer to be owned by a std::shared_ptr already, as
    // footerWithRefreshingBlock makes it.
    table.setTableFooterView(std::static_pointer_cast<View>(shared_from_this()));
}

void LoadMoreFooter::setState(State state) {
    // Setting the same state again does nothing, so the spinner is not restarted and no layout is
    // requested.
    if (state == state_) return;
    state_ = state;
    label_->setText(textFor(state));
    if (state == State::Refreshing) spinner_->startAnimating();
    else spinner_->stopAnimating();
    setNeedsLayout();
}

void LoadMoreFooter::beginRefreshing() {
    if (state_ != State::Idle) return;
    setState(State::Refreshing);
    auto block = block_;  // the block may replace the footer
    if (block) block();
}

void LoadMoreFooter::endRefreshing() {
    if (state_ == State::Refreshing) setState(State::Idle);
}

// Unlike the other transitions, this one applies from any state, Idle included.
void LoadMoreFooter::endRefreshingWithNoMoreData() { setState(State::NoMoreData); }

void LoadMoreFooter::resetNoMoreData() {
    if (state_ == State::NoMoreData) setState(State::Idle);
}

void LoadMoreFooter::scrollViewDidScroll(ScrollView& scrollView) {
    // Scrolls are ignored unless the footer is Idle, shown, and inside this scroll view.
    if (state_ != State::Idle || isHidden() || !isDescendantOf(&scrollView)) return;
    // Only content taller than the view scrolls the footer into sight.
    if (scrollView.contentSize().height <= scrollView.bounds().height()) return;
    Rect mine = convertRectTo(bounds(), &scrollView);
    double visibleBottom = scrollView.contentOffset().y + scrollView.bounds().height();
    // Example: offset y 600 in a 400-high view gives a visible bottom of 1000, so a footer whose
    // bottom converts to y 1000 or less triggers.
    if (visibleBottom >= mine.maxY()) beginRefreshing();
}

void LoadMoreFooter::layoutSubviews() {
    Rect b = bounds();
    label_->setFrame(Rect(0, 0, b.width(), b.height()));
    // The spinner stands left of the centred text.
    spinner_->setCenter(Point{b.width() / 2 - 100, b.height() / 2});
}

}  // namespace kit
