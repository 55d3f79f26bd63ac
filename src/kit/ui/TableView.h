#pragma once
// A table: rows in sections, asked from a data source, with a delegate for
// heights, header views and selection. Plain style.
//
// Rows are loaded as the platform does: only the visible rows (those
// crossing the table's bounds) are asked for cells, when the table reloads
// (reloadData(), or its first layout) and when it scrolls or resizes. Cells
// that leave the visible area or are replaced by a reload go to the reuse
// queue of their identifier. Heights: the delegate's answer, else rowHeight.
// Section headers: the delegate's height when it answers, else
// sectionHeaderHeight when the section has a header view or title, else 0
// (footers alike with sectionFooterHeight).
//
// Selection: selectRow/deselectRow change the selection without telling the
// delegate; a user's tap (userSelectRow, from UIDriver) deselects the old
// row (didDeselect), selects the new one and sends didSelectRowAtIndexPath.
//
// Row insertion and deletion without a reload: insertRowsAtIndexPaths /
// deleteRowsAtIndexPaths, alone or collected between beginUpdates and
// endUpdates (nested pairs apply at the outermost endUpdates). Deleted paths
// name rows before the update, inserted paths rows after it. Only the
// touched rows change: a deleted row's cell goes to the reuse queue, an
// inserted row is asked for a cell when it is visible, the other visible
// cells keep their cell and move to their new place, and the selection
// follows its row (a deleted selected row is deselected). When a section's
// new row count from the data source is not its old count less the deleted
// rows plus the inserted ones, or a path lies outside its section, the
// table logs it and reloads in full instead.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/IndexPath.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableViewCell.h"

namespace kit {

class TableView;

// Every method has a default, as if the data source did not implement it.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView& /*table*/) { return 1; }
    virtual long numberOfRowsInSection(TableView& /*table*/, long /*section*/) { return 0; }
    // nullptr is a programming error; the table then shows an empty cell and
    // logs it.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& /*table*/,
                                                                 const IndexPath& /*path*/) {
        return nullptr;
    }
    virtual std::optional<std::string> titleForHeaderInSection(TableView& /*table*/,
                                                               long /*section*/) {
        return std::nullopt;
    }
};

// Every method is optional; nullopt/nullptr answers "not implemented".
class TableViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView& /*table*/,
                                                          const IndexPath& /*path*/) {
        return std::nullopt;
    }
    virtual std::optional<double> heightForHeaderInSection(TableView& /*table*/, long /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<double> heightForFooterInSection(TableView& /*table*/, long /*section*/) {
        return std::nullopt;
    }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView& /*table*/, long /*section*/) {
        return nullptr;
    }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView& /*table*/, long /*section*/) {
        return nullptr;
    }
    virtual void willDisplayCell(TableView& /*table*/, TableViewCell& /*cell*/,
                                 const IndexPath& /*path*/) {}
    virtual void didSelectRowAtIndexPath(TableView& /*table*/, const IndexPath& /*path*/) {}
    virtual void didDeselectRowAtIndexPath(TableView& /*table*/, const IndexPath& /*path*/) {}
};

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1 };
enum class TableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };

class TableView : public ScrollView {
public:
    static std::shared_ptr<TableView> create(Rect frame = Rect(),
                                             TableViewStyle style = TableViewStyle::Plain);
    explicit TableView(Rect frame = Rect(), TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return delegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    double sectionHeaderHeight() const { return headerHeight_; }
    void setSectionHeaderHeight(double h) { headerHeight_ = h; }
    double sectionFooterHeight() const { return footerHeight_; }
    void setSectionFooterHeight(double h) { footerHeight_ = h; }
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; setNeedsDisplay(); }
    std::optional<Color> separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::optional<Color> c) { separatorColor_ = c; setNeedsDisplay(); }
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }

    // Above the first section / below the last; they keep their height and
    // take the table's width.
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeader_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooter_; }
    void setTableFooterView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);

    void reloadData();
    // Reloads the given rows (visible ones are asked again).
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths);

    // Row insertion and deletion (see the top of this file). The row
    // animation is not drawn: rows take their places at once.
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, bool animated = false);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, bool animated = false);
    // Full reloads so far, by reloadData or as the answer to an
    // inconsistent update (tests).
    std::size_t reloadCount() const { return reloadCount_; }

    // A queued cell with the identifier, or a new one from a registered
    // factory, or nullptr.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    void registerCellFactory(const std::string& identifier,
                             std::function<std::shared_ptr<TableViewCell>()> factory);
    std::size_t reuseQueueSize(const std::string& identifier) const;

    long numberOfSections() const { return static_cast<long>(sections_.size()); }
    long numberOfRowsInSection(long section) const;
    // The visible cell of a row, or nullptr.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& path) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // In the table's content coordinates; empty for a row that does not exist.
    Rect rectForRowAtIndexPath(const IndexPath& path) const;
    // The section header view shown for a section (nullptr when none).
    std::shared_ptr<View> headerViewForSection(long section) const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(std::optional<IndexPath> path, bool animated,
                              TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRowAtIndexPath(const IndexPath& path, bool animated);
    void scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position,
                                bool animated);
    // A user's tap on a row (see the top of this file).
    void userSelectRow(const IndexPath& path);

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;

private:
    struct Section {
        double headerY = 0, headerHeight = 0;
        std::vector<double> rowY;
        std::vector<double> rowHeight;
        double footerY = 0, footerHeight = 0;
        std::shared_ptr<View> headerView;
        std::shared_ptr<View> footerView;
    };
    void computeLayout();
    // The table header or footer view (slot) replaced, the rows laid out anew.
    void replaceEndView(std::shared_ptr<View>& slot, std::shared_ptr<View> view);
    void updateVisibleCells();
    void applyRowUpdates();
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    bool validPath(const IndexPath& path) const;

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    double headerHeight_ = 22;
    double footerHeight_ = 22;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    std::optional<Color> separatorColor_;
    bool allowsSelection_ = true;
    std::shared_ptr<View> tableHeader_;
    std::shared_ptr<View> tableFooter_;
    std::shared_ptr<View> backgroundView_;
    std::vector<Section> sections_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuse_;
    std::map<std::string, std::function<std::shared_ptr<TableViewCell>()>> factories_;
    std::optional<IndexPath> selected_;
    bool loaded_ = false;
    bool updating_ = false;
    bool reloadPending_ = false;
    int updateDepth_ = 0;
    std::vector<IndexPath> pendingInserts_;
    std::vector<IndexPath> pendingDeletes_;
    std::size_t reloadCount_ = 0;
};

}  // namespace kit
