/*
 * Lists the picker's albums in a table, one row per album, and hands a tapped album back to the
 * picker. The controller is its own table's data source and delegate. Row counts and cells are
 * read from the picker's library on demand, through a weak pointer, so once the picker is gone the
 * table shows no rows. Poster thumbnails come from the picker's thumbnailer. A row whose poster is
 * not cached starts one request, kept in pending_ by asset identifier. Its answer reloads the
 * whole table, and the cell then finds the image in the cache.
 */
#include "kit/photos/AssetsGroupsViewController.h"

#include "kit/photos/MultiPhotoPickerController.h"

namespace kit {

namespace {
constexpr const char* kCellIdentifier = "AssetsGroupCell";
}

AssetsGroupsViewController::AssetsGroupsViewController(
    std::weak_ptr<MultiPhotoPickerController> picker)
    : picker_(std::move(picker)) {}

void AssetsGroupsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::whiteColor());
    const Rect b = view()->bounds();
    // The table sits 64 points below the top of the view, leaving room for the bars, and resizes
    // with the view.
    table_ = TableView::create(Rect(0, 64, b.width(), b.height() - 64));
    table_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    table_->setRowHeight(kRowHeight);
    // shared_from_this() needs the controller to be owned by a shared_ptr by now. The table gets
    // only weak references, so it does not keep the controller alive.
    auto self = std::static_pointer_cast<AssetsGroupsViewController>(shared_from_this());
    table_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    table_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
    view()->addSubview(table_);
}

void AssetsGroupsViewController::applyConfiguration() {
    auto picker = picker_.lock();
    if (!picker) return;
    setTitle(picker->texts().albumsTitle);
    std::weak_ptr<MultiPhotoPickerController> weak = picker;
    // The action holds the picker weakly, so a tap after the picker is gone does nothing.
    auto close = picker->makeBarItem(picker->texts().closeTitle, [weak] {
        if (auto p = weak.lock()) p->cancelPicking();
    });
    if (close) close->setCancelItem(true);  // Escape closes the picker here
    navigationItem()->setRightBarButtonItem(close);
}

void AssetsGroupsViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // table_ is null until viewDidLoad has run. Reloading on each appearance refreshes the album
    // counts.
    if (auto picker = picker_.lock()) picker->styleBar(*this);
    if (table_) table_->reloadData();
}

void AssetsGroupsViewController::reload() {
    if (table_) table_->reloadData();
}

std::string AssetsGroupsViewController::rowText(AssetsGroup& group) {
    // An album named Trip holding 12 photos reads "Trip (12)".
    return group.name() + " (" + std::to_string(group.numberOfAssets()) + ")";
}

long AssetsGroupsViewController::numberOfRowsInSection(TableView&, long) {
    auto picker = picker_.lock();
    // groups() lists the library folder on first use, so the first row count may read the disk.
    return picker ? long(picker->library()->groups().size()) : 0;
}

std::shared_ptr<TableViewCell> AssetsGroupsViewController::cellForRowAtIndexPath(
    TableView& table, const IndexPath& path) {
    // Cells are reused under one identifier; a new cell is made only when the table has none to
    // spare.
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = TableViewCell::create(TableViewCellStyle::Default, kCellIdentifier);
    auto picker = picker_.lock();
    if (!picker) return cell;
    const auto& groups = picker->library()->groups();
    // A row outside the current list gets the cell as it is, with no indexing into groups.
    if (path.row < 0 || std::size_t(path.row) >= groups.size()) return cell;
    const auto& group = groups[std::size_t(path.row)];
    cell->textLabel()->setText(rowText(*group));
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    auto poster = group->posterAsset();
    auto imageView = cell->imageView();
    imageView->setContentMode(ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    // The cache is only looked up here. When it has nothing, a reused cell's old image is cleared.
    imageView->setImage(poster ? picker->thumbnailer()->cached(*poster) : nullptr);
    // At most one request per poster: pending_ holds the identifier from the request until its
    // answer, and keeps it after a failed decode.
    if (poster && !imageView->image() && !pending_.count(poster->identifier())) {
        std::weak_ptr<AssetsGroupsViewController> weak =
            std::static_pointer_cast<AssetsGroupsViewController>(shared_from_this());
        const std::string id = poster->identifier();
        pending_[id] = picker->thumbnailer()->request(
            poster, 0, [weak, id](std::shared_ptr<Image> image, const std::string&) {
                auto self = weak.lock();
                if (!self) return;
                // A poster that cannot be decoded is not asked for again.
                if (image) self->pending_.erase(id);
                else self->pending_[id] = 0;
                // The row picks the thumbnail from the cache.
                self->reload();
            });
    }
    return cell;
}

void AssetsGroupsViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    auto picker = picker_.lock();
    if (!picker) return;
    const auto& groups = picker->library()->groups();
    if (path.row < 0 || std::size_t(path.row) >= groups.size()) return;
    picker->openGroup(groups[std::size_t(path.row)], true);
}

}  // namespace kit
