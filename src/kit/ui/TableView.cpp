/*
 * Lays out a list from its data source and delegate, and shows a cell only for the rows that meet
 * its bounds. computeLayout walks the table header, each section's header, rows and footer, and
 * then the table footer, top to bottom. It records every row's y and height and sets the content
 * size. updateVisibleCells then keeps visible_ in step with the bounds, queuing cells that leave
 * by reuse identifier for dequeueReusableCell. reloadData rebuilds everything; inserts and
 * deletes, batched by beginUpdates/endUpdates, carry shown cells and the selection to their new
 * rows, and a reload or update asked during a cell request becomes a reload afterwards.
 */
#include "kit/ui/TableView.h"

#include <algorithm>
#include <set>

#include "kit/foundation/Log.h"

namespace kit {

std::shared_ptr<TableView> TableView::create(Rect frame, TableViewStyle style) {
    return std::make_shared<TableView>(frame, style);
}

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setBackgroundColor(Color::whiteColor());
    // A list gives way at its edges however few its rows.
    setAlwaysBounceVertical(true);
}

// Forgetting the load makes the next layoutSubviews reload from the new source.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    loaded_ = false;
    setNeedsLayout();
}

// The same object becomes the scroll delegate, so scroll callbacks reach it too; an expired or
// empty pointer clears both. The load is redone because heights and section views come from the
// delegate.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    std::weak_ptr<ScrollViewDelegate> scroll;
    if (auto d = delegate.lock()) scroll = std::static_pointer_cast<ScrollViewDelegate>(d);
    delegate_ = std::move(delegate);
    ScrollView::setDelegate(scroll);
    loaded_ = false;
    setNeedsLayout();
}

// Applies to rows whose height the delegate does not give. Before the first load the value only
// waits for that load; after it, the table lays out again at once.
void TableView::setRowHeight(double h) {
    rowHeight_ = h;
    if (loaded_) {
        computeLayout();
        updateVisibleCells();
    }
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) { replaceEndView(tableHeader_, std::move(view)); }

void TableView::setTableFooterView(std::shared_ptr<View> view) { replaceEndView(tableFooter_, std::move(view)); }

// The old view leaves only if it is still a subview here. The new view keeps its own frame height,
// and computeLayout sets its y and stretches it to the table's width.
void TableView::replaceEndView(std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
    if (slot && slot->superview() == this) slot->removeFromSuperview();
    slot = std::move(view);
    if (slot) addSubview(slot);
    if (loaded_) {
        computeLayout();
        updateVisibleCells();
    } else {
        setNeedsLayout();
    }
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_ && backgroundView_->superview() == this) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        // At index 0, behind everything; updateVisibleCells then inserts cells at index 1 so they
        // stay above it.
        insertSubview(backgroundView_, 0);
    }
}

// Checks against the last computed layout, not the data source, so it reflects the rows as of the
// last layout.
bool TableView::validPath(const IndexPath& p) const {
    if (p.section < 0 || p.section >= numberOfSections() || p.row < 0) return false;
    return p.row < static_cast<long>(sections_[static_cast<std::size_t>(p.section)].rowY.size());
}

long TableView::numberOfRowsInSection(long section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<long>(sections_[static_cast<std::size_t>(section)].rowY.size());
}

// Example: a 50-point table header, one section with a 20-point delegate header and two 44-point
// rows, no footer, and a 30-point table footer. This gives headerY 50, rowY 70 and 114, footerY
// 158, the table footer at 158, and a content height of 188.
void TableView::computeLayout() {
    // Old section views leave first, because every pass asks the delegate and data source for them
    // afresh.
    for (auto& s : sections_) {
        if (s.headerView && s.headerView->superview() == this) s.headerView->removeFromSuperview();
        if (s.footerView && s.footerView->superview() == this) s.footerView->removeFromSuperview();
    }
    sections_.clear();
    auto ds = dataSource_.lock();
    auto dl = delegate_.lock();
    double width = bounds().width();
    double y = 0;
    if (tableHeader_) {
        double h = tableHeader_->frame().height();
        tableHeader_->setFrame(Rect(0, 0, width, h));
        y = h;
    }
    // Negative counts count as zero, and no data source means no sections, so ds is never null
    // inside the loop.
    long n = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
    for (long s = 0; s < n; ++s) {
        Section sec;
        std::shared_ptr<View> header = dl ? dl->viewForHeaderInSection(*this, s) : nullptr;
        std::optional<std::string> title = ds->titleForHeaderInSection(*this, s);
        std::optional<double> hh = dl ? dl->heightForHeaderInSection(*this, s) : std::nullopt;
        // A delegate height wins. Otherwise a header view or title gets headerHeight_, and neither
        // gets 0; a negative height becomes 0.
        sec.headerHeight = std::max(0.0, hh ? *hh : ((header || title) ? headerHeight_ : 0.0));
        // A title without a view becomes a generated label, its text indented by three spaces.
        if (!header && title && sec.headerHeight > 0) {
            auto label = Label::create();
            label->setText(std::string("   ") + *title);
            label->setFont(Font::boldSystemFont(14));
            label->setBackgroundColor(Color::white(0.97f));
            header = label;
        }
        sec.headerY = y;
        y += sec.headerHeight;
        long rows = std::max(0L, ds->numberOfRowsInSection(*this, s));
        for (long r = 0; r < rows; ++r) {
            std::optional<double> rh =
                dl ? dl->heightForRowAtIndexPath(*this, IndexPath{s, r}) : std::nullopt;
            // A delegate row height wins over rowHeight_. Negative heights become 0, and a
            // zero-height row never gets a cell.
            double h = std::max(0.0, rh ? *rh : rowHeight_);
            sec.rowY.push_back(y);
            sec.rowHeight.push_back(h);
            y += h;
        }
        std::shared_ptr<View> footer = dl ? dl->viewForFooterInSection(*this, s) : nullptr;
        std::optional<double> fh = dl ? dl->heightForFooterInSection(*this, s) : std::nullopt;
        sec.footerHeight = std::max(0.0, fh ? *fh : (footer ? footerHeight_ : 0.0));
        sec.footerY = y;
        y += sec.footerHeight;
        // Section views are attached only with a positive height; otherwise they stay out of the
        // table and out of headerViewForSection.
        if (header && sec.headerHeight > 0) {
            header->setFrame(Rect(0, sec.headerY, width, sec.headerHeight));
            addSubview(header);
            sec.headerView = header;
        }
        if (footer && sec.footerHeight > 0) {
            footer->setFrame(Rect(0, sec.footerY, width, sec.footerHeight));
            addSubview(footer);
            sec.footerView = footer;
        }
        sections_.push_back(std::move(sec));
    }
    if (tableFooter_) {
        double h = tableFooter_->frame().height();
        tableFooter_->setFrame(Rect(0, y, width, h));
        y += h;
    }
    // The content is exactly as wide as the bounds, and its height is the y reached after the
    // table footer.
    setContentSize(Size{width, y});
}

// Only a cell with a reuse identifier is kept for dequeueReusableCell; any other is just taken out
// of the table.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
    if (cell->superview() == this) cell->removeFromSuperview();
    if (cell->reuseIdentifier()) reuse_[*cell->reuseIdentifier()].push_back(cell);
}

// A row is wanted when it overlaps the bounds. For bounds 100..400, a row at 56..100 is not
// wanted, while one at 380..424 is.
void TableView::updateVisibleCells() {
    // Re-entry guard: the data source or delegate called below may scroll or reload the table.
    if (updating_) return;
    updating_ = true;
    auto keep = weak_from_this().lock();
    Rect area = bounds();
    double width = area.width();
    std::vector<IndexPath> wanted;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const Section& sec = sections_[s];
        for (std::size_t r = 0; r < sec.rowY.size(); ++r) {
            double y0 = sec.rowY[r], y1 = y0 + sec.rowHeight[r];
            if (sec.rowHeight[r] <= 0) continue;
            if (y1 > area.minY() && y0 < area.maxY())
                wanted.push_back(IndexPath{static_cast<long>(s), static_cast<long>(r)});
        }
    }
    std::set<IndexPath> wantedSet(wanted.begin(), wanted.end());
    // Rows leaving the bounds release their cells to the queues before new cells are requested, so
    // the data source can dequeue them in the loop below.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!wantedSet.count(it->first)) {
            enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    auto ds = dataSource_.lock();
    for (const IndexPath& p : wanted) {
        if (!validPath(p)) continue;  // the rows changed under a cell request
        const Section& sec = sections_[static_cast<std::size_t>(p.section)];
        Rect frame(0, sec.rowY[static_cast<std::size_t>(p.row)], width,
                   sec.rowHeight[static_cast<std::size_t>(p.row)]);
        // A row already shown keeps its cell and is only reframed, without asking the data source
        // or calling willDisplayCell.
        if (auto it = visible_.find(p); it != visible_.end()) {
            it->second->setFrame(frame);
            continue;
        }
        std::shared_ptr<TableViewCell> cell = ds ? ds->cellForRowAtIndexPath(*this, p) : nullptr;
        // A missing cell is logged and replaced by a plain one, so the row is still filled.
        if (!cell) {
            Log::line("kit: the table's data source gave no cell for section " +
                      std::to_string(p.section) + " row " + std::to_string(p.row));
            cell = TableViewCell::create(TableViewCellStyle::Default, std::nullopt);
        }
        // A cell still queued (handed out but shown elsewhere) leaves the queue.
        if (cell->reuseIdentifier()) {
            auto& q = reuse_[*cell->reuseIdentifier()];
            std::erase(q, cell);
        }
        cell->setFrame(frame);
        // Cells go below everything except the background view, so section headers and footers
        // added by computeLayout stay on top.
        std::size_t index = backgroundView_ && backgroundView_->superview() == this ? 1 : 0;
        insertSubview(cell, index);
        // Each newly placed cell takes its selected state from selected_, which clears any state
        // left from its last row.
        cell->setSelected(selected_ && *selected_ == p, false);
        visible_[p] = cell;
        if (auto dl = delegate_.lock()) dl->willDisplayCell(*this, *cell, p);
    }
    updating_ = false;
    // The deferred reload runs only after updating_ is cleared, so its own updateVisibleCells is
    // not skipped.
    if (reloadPending_) {
        reloadPending_ = false;
        reloadData();
    }
}

// A full reload: pending inserts and deletes are dropped, every shown cell goes to the queues, the
// selection is cleared, and all rows are laid out and requested anew.
void TableView::reloadData() {
    if (updating_) {
        // Asked from inside a cell request: reload once the rows are in.
        reloadPending_ = true;
        return;
    }
    loaded_ = true;
    ++reloadCount_;
    pendingInserts_.clear();
    pendingDeletes_.clear();
    for (auto& [path, cell] : visible_) enqueue(cell);
    visible_.clear();
    selected_.reset();
    computeLayout();
    updateVisibleCells();
}

// Only shown rows matter: their cells are queued and dropped from visible_, so updateVisibleCells
// asks the data source for them again. Heights are recomputed for all rows, and before the first
// load the call does nothing.
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths) {
    if (!loaded_) return;
    for (const auto& p : paths) {
        if (auto it = visible_.find(p); it != visible_.end()) {
            enqueue(it->second);
            visible_.erase(it);
        }
    }
    computeLayout();
    updateVisibleCells();
}

// Nested calls count, and only the outermost endUpdates applies the batch.
void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
    // An unbalanced call is logged and ignored.
    if (updateDepth_ == 0) {
        Log::line("kit: endUpdates without beginUpdates on a table");
        return;
    }
    if (--updateDepth_ == 0) applyRowUpdates();
}

// Outside a batch the insert applies at once, and deletes below do the same.
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, bool /*animated*/) {
    pendingInserts_.insert(pendingInserts_.end(), paths.begin(), paths.end());
    if (updateDepth_ == 0) applyRowUpdates();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, bool /*animated*/) {
    pendingDeletes_.insert(pendingDeletes_.end(), paths.begin(), paths.end());
    if (updateDepth_ == 0) applyRowUpdates();
}

// Duplicate paths collapse in the sets. The old row counts come from the last layout and the new
// ones from the data source; any mismatch is logged and the whole table reloads.
void TableView::applyRowUpdates() {
    std::set<IndexPath> deletes(pendingDeletes_.begin(), pendingDeletes_.end());
    std::set<IndexPath> inserts(pendingInserts_.begin(), pendingInserts_.end());
    pendingDeletes_.clear();
    pendingInserts_.clear();
    if (deletes.empty() && inserts.empty()) return;
    // Not loaded yet: the first layout asks for everything anyway.
    if (!loaded_) {
        setNeedsLayout();
        return;
    }
    // Asked from inside a cell request: the rows are not settled yet.
    if (updating_) {
        reloadData();
        return;
    }
    auto keep = weak_from_this().lock();
    auto ds = dataSource_.lock();
    long sections = numberOfSections();
    auto inconsistent = [&](const std::string& why) {
        Log::line("kit: inconsistent table update (" + why + "); reloading the table");
        reloadData();
    };
    // Any change in the section count reloads the table instead of updating rows.
    long newSections = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
    if (newSections != sections) {
        return inconsistent("section count " + std::to_string(sections) + " became " +
                            std::to_string(newSections));
    }
    // Per section: the old rows' new places (-1 for a deleted row).
    std::vector<std::vector<long>> moves(static_cast<std::size_t>(sections));
    for (long s = 0; s < sections; ++s) {
        long oldRows = numberOfRowsInSection(s);
        long newRows = std::max(0L, ds->numberOfRowsInSection(*this, s));
        long deleted = 0, inserted = 0;
        for (const auto& p : deletes) {
            if (p.section != s) continue;
            if (p.row < 0 || p.row >= oldRows)
                return inconsistent("deleted row " + std::to_string(p.row) + " of section " +
                                    std::to_string(s) + " with " + std::to_string(oldRows) + " rows");
            ++deleted;
        }
        for (const auto& p : inserts) {
            if (p.section == s) ++inserted;
        }
        // Example: 5 old rows, with row 1 deleted and rows 0 and 3 inserted, means the data source
        // must now report 6 rows.
        if (newRows != oldRows - deleted + inserted) {
            return inconsistent("section " + std::to_string(s) + " has " + std::to_string(newRows) +
                                " rows, expected " + std::to_string(oldRows - deleted + inserted));
        }
        std::vector<bool> insertedAt(static_cast<std::size_t>(newRows), false);
        for (const auto& p : inserts) {
            if (p.section != s) continue;
            if (p.row < 0 || p.row >= newRows)
                return inconsistent("inserted row " + std::to_string(p.row) + " of section " +
                                    std::to_string(s) + " with " + std::to_string(newRows) + " rows");
            insertedAt[static_cast<std::size_t>(p.row)] = true;
        }
        auto& move = moves[static_cast<std::size_t>(s)];
        long next = 0;
        // Each surviving old row takes the next new row not marked inserted, and a deleted row
        // gets -1. In the example, insertedAt is true, false, false, true, false, false and the
        // moves are 1, -1, 2, 4, 5.
        for (long r = 0; r < oldRows; ++r) {
            if (deletes.count(IndexPath{s, r})) {
                move.push_back(-1);
                continue;
            }
            while (next < newRows && insertedAt[static_cast<std::size_t>(next)]) ++next;
            move.push_back(next++);
        }
    }
    // Paths in sections outside the range were skipped by the per-section counts, so they are
    // caught here.
    for (const auto& p : inserts) {
        if (p.section < 0 || p.section >= sections)
            return inconsistent("inserted row in missing section " + std::to_string(p.section));
    }
    for (const auto& p : deletes) {
        if (p.section < 0 || p.section >= sections)
            return inconsistent("deleted row in missing section " + std::to_string(p.section));
    }
    // Gives an old path's new place, or nullopt when the row was deleted or lay outside the old
    // layout.
    auto moved = [&](const IndexPath& p) -> std::optional<IndexPath> {
        const auto& move = moves[static_cast<std::size_t>(p.section)];
        if (p.row < 0 || p.row >= static_cast<long>(move.size())) return std::nullopt;
        long r = move[static_cast<std::size_t>(p.row)];
        if (r < 0) return std::nullopt;
        return IndexPath{p.section, r};
    };
    // Surviving cells move to their new paths with their contents unchanged, and the data source
    // is asked only for rows that get no cell here. Cells of deleted rows go to the queues.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> next;
    for (auto& [path, cell] : visible_) {
        if (auto to = moved(path)) next[*to] = cell;
        else enqueue(cell);
    }
    visible_ = std::move(next);
    // The selection follows its row and is dropped when that row is deleted.
    if (selected_) {
        selected_ = moved(*selected_);
    }
    computeLayout();
    updateVisibleCells();
}

// Queued cells are handed out last in, first out and reset with prepareForReuse. Otherwise a
// registered factory makes a new cell, and with neither the result is null.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto& q = reuse_[identifier];
    if (!q.empty()) {
        auto cell = q.back();
        q.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    if (auto it = factories_.find(identifier); it != factories_.end()) return it->second();
    return nullptr;
}

void TableView::registerCellFactory(const std::string& identifier,
                                    std::function<std::shared_ptr<TableViewCell>()> factory) {
    factories_[identifier] = std::move(factory);
}

// The number of cells waiting in that queue, or 0 for an identifier never queued.
std::size_t TableView::reuseQueueSize(const std::string& identifier) const {
    auto it = reuse_.find(identifier);
    return it == reuse_.end() ? 0 : it->second.size();
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& path) const {
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

// A linear search of the shown cells by address; nullopt for a cell that is not shown.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (auto& [path, c] : visible_) {
        if (c.get() == cell) return path;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [path, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [path, c] : visible_) out.push_back(path);
    return out;
}

// An empty Rect for a path outside the layout; the width is the current bounds width.
Rect TableView::rectForRowAtIndexPath(const IndexPath& p) const {
    if (!validPath(p)) return Rect();
    const Section& sec = sections_[static_cast<std::size_t>(p.section)];
    return Rect(0, sec.rowY[static_cast<std::size_t>(p.row)], bounds().width(),
                sec.rowHeight[static_cast<std::size_t>(p.row)]);
}

// Null for a section without an attached header view.
std::shared_ptr<View> TableView::headerViewForSection(long section) const {
    if (section < 0 || section >= numberOfSections()) return nullptr;
    return sections_[static_cast<std::size_t>(section)].headerView;
}

// Selects in code without telling the delegate. The old selection is cleared first, and a null or
// invalid path leaves nothing selected; the row is scrolled to only when the position is not None.
void TableView::selectRowAtIndexPath(std::optional<IndexPath> path, bool animated,
                                     TableViewScrollPosition position) {
    if (selected_) {
        if (auto c = cellForRowAtIndexPath(*selected_)) c->setSelected(false, animated);
    }
    selected_.reset();
    if (!path || !validPath(*path)) return;
    selected_ = path;
    if (auto c = cellForRowAtIndexPath(*path)) c->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*path, position, animated);
}

// Does nothing unless path is the current selection.
void TableView::deselectRowAtIndexPath(const IndexPath& path, bool animated) {
    if (!selected_ || *selected_ != path) return;
    selected_.reset();
    if (auto c = cellForRowAtIndexPath(path)) c->setSelected(false, animated);
}

// Example: a row at 500..544 in a 400-point view scrolled to 0. Top gives 500, Middle 322, and
// Bottom 144; None also gives 144 because the row ends below the view, while a row already in view
// leaves the offset as it is. The result is clamped to 0..contentHeight−400, insets not counted,
// and x is kept.
void TableView::scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position,
                                       bool animated) {
    if (!validPath(path)) return;
    Rect r = rectForRowAtIndexPath(path);
    double h = bounds().height();
    double y = contentOffset().y;
    switch (position) {
        case TableViewScrollPosition::Top: y = r.minY(); break;
        case TableViewScrollPosition::Middle: y = r.midY() - h / 2; break;
        case TableViewScrollPosition::Bottom: y = r.maxY() - h; break;
        case TableViewScrollPosition::None:
            if (r.minY() < y) y = r.minY();
            else if (r.maxY() > y + h) y = r.maxY() - h;
            break;
    }
    double maxY = std::max(0.0, contentSize().height - h);
    y = std::clamp(y, 0.0, maxY);
    setContentOffset(Point{contentOffset().x, y}, animated);
}

// A user's selection: unlike selectRowAtIndexPath, it tells the delegate, first didDeselect for
// another selected row and then didSelect. Tapping the selected row again sends didSelect alone.
void TableView::userSelectRow(const IndexPath& path) {
    if (!allowsSelection_ || !validPath(path)) return;
    auto keep = weak_from_this().lock();
    if (selected_ && *selected_ != path) {
        IndexPath old = *selected_;
        deselectRowAtIndexPath(old, false);
        if (auto dl = delegate_.lock()) dl->didDeselectRowAtIndexPath(*this, old);
    }
    selected_ = path;
    if (auto c = cellForRowAtIndexPath(path)) c->setSelected(true, false);
    if (auto dl = delegate_.lock()) dl->didSelectRowAtIndexPath(*this, path);
}

// The first pass that finds a live data source performs the load. Later passes recompute the
// layout only when the table header or footer is not as wide as the bounds. Otherwise section
// headers are widened in place, and cells are reframed by updateVisibleCells.
void TableView::layoutSubviews() {
    if (backgroundView_) backgroundView_->setFrame(bounds());
    if (!loaded_) {
        if (dataSource_.lock()) reloadData();
        return;
    }
    double width = bounds().width();
    if (tableHeader_ && tableHeader_->frame().width() != width) {
        computeLayout();
    } else if (!sections_.empty()) {
        for (auto& s : sections_) {
            if (s.headerView) {
                Rect f = s.headerView->frame();
                s.headerView->setFrame(Rect(0, f.y(), width, f.height()));
            }
        }
    }
    if (tableFooter_ && tableFooter_->frame().width() != width) computeLayout();
    updateVisibleCells();
}

// Once loaded, each offset change picks the shown rows again.
void TableView::contentOffsetDidChange() {
    if (loaded_) updateVisibleCells();
}

}  // namespace kit
