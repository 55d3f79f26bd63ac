// A sample screen built from the shared views: the styled red bar with a
// back item and a text item over a list of places and an empty-state footer,
// drawn by the renderer into a PNG (in $PLACETAG_SNAPSHOT_DIR, or the build
// folder of the test program) and checked at a few pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "kit/render/Renderer.h"
#include "kit/render/Snapshot.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "location/QVCustomerGeneralCell.h"
#include "shell/BarButtonItemExtension.h"
#include "shell/QVDefaultView.h"
#include "shell/QVMainViewController.h"
#include "shell/QVNavigationOperate.h"
#include "shell/UiFixture.h"

namespace {

using kit::Rect;

class SampleScreen : public QVMainViewController, public kit::TableViewDataSource {
public:
    void viewDidLoad() override {
        QVMainViewController::viewDidLoad();
        setTitle("选择位置");
        navigationItem()->setLeftBarButtonItem(
            BarButtonItemExtension::itemWithBgHighBg("white_arrow", std::nullopt, [] {}));
        navigationItem()->setRightBarButtonItem(BarButtonItemExtension::itemWithTitleColorFont(
            "完成", kit::Color::whiteColor(), kit::Font::boldSystemFont(16), [] {}));

        const Rect bounds = view()->bounds();
        table = kit::TableView::create(Rect(0, 64, bounds.width(), bounds.height() - 64));
        table->setRowHeight(72);
        table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
        table->setDataSource(std::dynamic_pointer_cast<SampleScreen>(shared_from_this()));
        footer = QVDefaultView::initWithFrameImageTitleButtonTitle(
            Rect(0, 0, bounds.width(), table->frame().height() * 0.8),
            kit::Image::named("location_failed_bg"), "附近没有更多地点", "重试");
        footer->setIsNeedDisplay_Middle(true);
        table->setTableFooterView(footer);
        view()->addSubview(table);

        for (auto [name, address, selected] :
             {std::tuple{"天安门广场", "北京市东城区东长安街", true},
              std::tuple{"故宫博物院", "北京市东城区景山前街4号", false}}) {
            auto place = std::make_shared<QVCustomerSettingAreaItem>();
            place->poiName = name;
            place->poiAddress = address;
            place->selected = selected;
            places.push_back(place);
        }
    }
    void viewWillAppear(bool animated) override {
        QVMainViewController::viewWillAppear(animated);
        QVNavigationOperate::showNavBarBackground(this);
    }

    long numberOfRowsInSection(kit::TableView&, long) override {
        return static_cast<long>(places.size());
    }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& t,
                                                              const kit::IndexPath& path) override {
        auto cell = QVCustomerGeneralCell::cellWithTableView(t, kit::TableViewCellStyle::Default, 5);
        cell->setupDataWithAreaItem(places[static_cast<std::size_t>(path.row)], path);
        return cell;
    }

    std::shared_ptr<kit::TableView> table;
    std::shared_ptr<QVDefaultView> footer;
    std::vector<std::shared_ptr<QVCustomerSettingAreaItem>> places;
};

struct Rgb {
    int r, g, b;
};

// The colour at point (x, y) of a rendering at scale 2 (opaque window).
Rgb at(const kit::Pixels& p, double x, double y) {
    std::uint32_t w = p.at(static_cast<int>(x * 2), static_cast<int>(y * 2));
    return Rgb{static_cast<int>((w >> 16) & 0xff), static_cast<int>((w >> 8) & 0xff),
               static_cast<int>(w & 0xff)};
}

// Pixels in a rectangle (points) that the predicate picks.
int count(const kit::Pixels& p, Rect r, bool (*pick)(Rgb)) {
    int n = 0;
    for (int y = static_cast<int>(r.minY() * 2); y < static_cast<int>(r.maxY() * 2); ++y) {
        for (int x = static_cast<int>(r.minX() * 2); x < static_cast<int>(r.maxX() * 2); ++x) {
            std::uint32_t w = p.at(x, y);
            if (pick(Rgb{static_cast<int>((w >> 16) & 0xff), static_cast<int>((w >> 8) & 0xff),
                         static_cast<int>(w & 0xff)}))
                ++n;
        }
    }
    return n;
}

bool isRed(Rgb c) { return c.r > 200 && c.g < 80 && c.b < 80; }
bool isInk(Rgb c) { return c.r < 160 && c.g < 160 && c.b < 160; }
bool isWhite(Rgb c) { return c.r > 245 && c.g > 245 && c.b > 245; }

std::string snapshotDir() {
    if (const char* dir = std::getenv("PLACETAG_SNAPSHOT_DIR"); dir && *dir) return dir;
    // Next to the test program, so that a run from the source tree leaves
    // nothing there.
    std::error_code ec;
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && program.has_parent_path()) return program.parent_path().string();
    return std::filesystem::current_path().string();
}

using SampleScreenSnapshotTest = shelltest::UiFixture;

TEST_F(SampleScreenSnapshotTest, StyledBarOverPlacesAndEmptyState) {
    auto screen = std::make_shared<SampleScreen>();
    auto nav = kit::NavigationController::create(screen);
    show(nav);
    window->layoutIfNeeded();

    const std::string path = snapshotDir() + "/sample-screen.png";
    ASSERT_TRUE(kit::Snapshot::writePNG(*window, path));
    std::cout << "sample screen snapshot: " << path << std::endl;
    kit::Pixels shot = kit::Renderer::renderWindow(*window, 2.0);
    ASSERT_EQ(shot.width, 750);

    // The bar is the system's red, also behind the status bar.
    for (auto [x, y] : {std::pair{100.0, 30.0}, std::pair{300.0, 60.0}, std::pair{120.0, 2.0}}) {
        Rgb c = at(shot, x, y);
        EXPECT_EQ(c.r, 249) << x << "," << y;
        EXPECT_EQ(c.g, 7) << x << "," << y;
        EXPECT_EQ(c.b, 0) << x << "," << y;
    }
    auto bar = nav->navigationBar();
    // White title and white items on it.
    auto inWindow = [](const kit::View& v) { return v.convertRectTo(v.bounds(), nullptr); };
    EXPECT_GT(count(shot, inWindow(*bar->titleLabel()), isWhite), 20);
    ASSERT_TRUE(bar->leftView() && bar->rightView());
    EXPECT_GT(count(shot, inWindow(*bar->leftView()), isWhite), 10);
    EXPECT_GT(count(shot, inWindow(*bar->rightView()), isWhite), 20);

    // Both rows show their name and address; only the chosen one its mark.
    auto first = std::dynamic_pointer_cast<QVCustomerGeneralCell>(
        screen->table->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0)));
    auto second = std::dynamic_pointer_cast<QVCustomerGeneralCell>(
        screen->table->cellForRowAtIndexPath(kit::IndexPath::forRow(1, 0)));
    ASSERT_TRUE(first && second);
    for (const auto& cell : {first, second}) {
        EXPECT_GT(count(shot, inWindow(*cell->titleLabel()), isInk), 30);
        EXPECT_GT(count(shot, inWindow(*cell->subTitleLabel()), isInk), 30);
    }
    EXPECT_GT(count(shot, inWindow(*first->iconImageArrowView()), isRed), 10);
    EXPECT_EQ(count(shot, inWindow(*second->iconImageArrowView()), isRed), 0);

    // The empty state's button is outlined in red under its title.
    auto button = screen->footer->commitBtn();
    ASSERT_NE(button, nullptr);
    const Rect b = inWindow(*button);
    EXPECT_LT(b.maxY(), 667);
    EXPECT_GT(count(shot, b, isRed), 100);
    EXPECT_GT(count(shot, inWindow(*screen->footer->titleLabel()), [](Rgb c) {
                  return c.r < 230;  // the light grey "cad1d7" text on the grey page
              }),
              10);
}

}  // namespace
