#pragma once
// The picker's album list, the root of its navigation controller: one row
// per album with its newest photo and its number of photos; a tap opens the
// album's photo grid. Its right bar item closes the picker.

#include <memory>
#include <unordered_map>

#include "kit/photos/AssetsGroup.h"
#include "kit/photos/Thumbnailer.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"

namespace kit {

class MultiPhotoPickerController;

class AssetsGroupsViewController : public ViewController,
                                   public TableViewDataSource,
                                   public TableViewDelegate {
public:
    static constexpr double kRowHeight = 60;

    explicit AssetsGroupsViewController(std::weak_ptr<MultiPhotoPickerController> picker);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<TableView>& tableView() const { return table_; }
    // Title and close item from the picker's texts and item maker (the
    // picker calls it once configured, before it shows).
    void applyConfiguration();
    // Lists the albums again (after the authorisation changed).
    void reload();
    // The row's text: "name (count)".
    static std::string rowText(AssetsGroup& group);

    long numberOfRowsInSection(TableView& table, long section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table,
                                                         const IndexPath& path) override;
    void didSelectRowAtIndexPath(TableView& table, const IndexPath& path) override;

private:
    std::weak_ptr<MultiPhotoPickerController> picker_;
    std::shared_ptr<TableView> table_;
    std::unordered_map<std::string, Thumbnailer::Ticket> pending_;
};

}  // namespace kit
