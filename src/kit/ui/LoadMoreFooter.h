#pragma once
// The load-more footer of a table: a row under the last section that asks
// for more rows when the user scrolls it fully into sight or taps it.
//
// States: Idle (ready), Refreshing (its block ran and more rows are on the
// way; endRefreshing ends it), NoMoreData (nothing more to load; only
// resetNoMoreData makes it ready again). The block runs only from Idle.
// install() makes the footer the table's footer view; the table's scroll
// handler passes scrolls on with scrollViewDidScroll.

#include <functional>
#include <memory>
#include <string>

#include "kit/ui/View.h"

namespace kit {

class ActivityIndicatorView;
class Label;
class ScrollView;
class TableView;

class LoadMoreFooter : public View {
public:
    enum class State { Idle, Refreshing, NoMoreData };
    static constexpr double kHeight = 44;

    static std::shared_ptr<LoadMoreFooter> footerWithRefreshingBlock(std::function<void()> block);
    explicit LoadMoreFooter(std::function<void()> block);

    void install(TableView& table);
    State state() const { return state_; }
    bool isRefreshing() const { return state_ == State::Refreshing; }
    void beginRefreshing();
    void endRefreshing();
    void endRefreshingWithNoMoreData();
    void resetNoMoreData();
    // Begins refreshing when the whole footer has come into sight.
    void scrollViewDidScroll(ScrollView& scrollView);

    const std::shared_ptr<Label>& stateLabel() const { return label_; }
    // The text shown in each state.
    static std::string textFor(State state);

    void layoutSubviews() override;

private:
    void setState(State state);

    std::function<void()> block_;
    State state_ = State::Idle;
    std::shared_ptr<Label> label_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
};

}  // namespace kit
