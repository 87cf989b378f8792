// The item picker's shared behaviour, seen through the scenes built on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "scenes/decorations/CarView.h"
#include "scenes/dressup/DressupView.h"
#include "scenes/dressup/MakeupView.h"
#include "scenes/dressup/ManDressUp.h"
#include "tests/scenes/common/PickerSteps.h"

using namespace engine;
using namespace scenetest;

namespace {

constexpr const char* kArrowSound = "touch.mp3";

// The first tool tap slides the side panel in with its sound and pauses touch for 2 s; later
// tool taps only re-page it.
TEST(PickerTest, FirstToolTapSlidesThePanelInAndPausesTouch) {
    PickerFixture<MakeupView> game(14);
    ASSERT_NE(game.view, nullptr);
    Layer* side = game.view->getSideContainer();
    const std::size_t mark = game.audioMark();
    const double tapped = game.driver.time();
    game.tap(game.tool(1));
    EXPECT_EQ(game.effects(kPanelCome, mark), 1);
    EXPECT_EQ(game.effects(kTap, mark), 1);
    EXPECT_FALSE(game.touchOn());

    game.driver.wait(0.25);
    EXPECT_LT(side->getPositionX(), 1300);
    EXPECT_GT(side->getPositionX(), 0);
    while (!game.view->isSideShown()) {
        game.driver.frames(1);
    }
    EXPECT_NEAR(game.driver.time() - tapped, 0.5, kTolerance + kFrame);
    EXPECT_EQ(side->getPosition(), (Vec2{0, 50}));

    // The eye items have grown, but touch is still off until 2 s after the tap.
    game.driver.wait(0.9);
    ASSERT_EQ(game.item(1, 1)->getScale(), 1.0f);
    const std::size_t during = game.audioMark();
    game.tap(game.item(1, 1));
    EXPECT_EQ(game.audioMark(), during);
    EXPECT_EQ(game.view->getChosenItem(), 0);
    while (!game.touchOn()) {
        game.driver.frames(1);
    }
    EXPECT_NEAR(game.driver.time() - tapped, 2.0, kTolerance + kFrame);
    game.tap(game.item(1, 1));
    EXPECT_EQ(game.view->getFace().part(BrideFace::Eyes)->getPicture(), "MV_UseItem_2_1.png");

    // Another tool: its items at once, no sound of the panel, no pause.
    game.settle();
    const std::size_t again = game.audioMark();
    game.tap(game.tool(0));
    EXPECT_EQ(game.effects(kPanelCome, again), 0);
    EXPECT_TRUE(game.touchOn());
    EXPECT_EQ(game.view->getCurrentCategory(), 0);
    game.settle();
    EXPECT_EQ(game.shownItems(0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(game.shownItems(1), std::vector<int>{});
}

struct BottomPages {
    int level;
    int tools;
    std::vector<std::vector<int>> pages;  // the tools each page shows
};

class PickerBottomPages : public ::testing::TestWithParam<BottomPages> {};

// The bottom panel pages forward to its last page and back; the arrow at an end is dimmed
// and does nothing, and so does an arrow still pulsing from its last tap.
template <class View>
void checkBottomPages(const BottomPages& c) {
    PickerFixture<View> game(c.level);
    ASSERT_NE(game.view, nullptr);
    ASSERT_EQ(game.view->getToolIcons().size(), static_cast<std::size_t>(c.tools));
    Sprite* next = game.view->getBottomNext();
    Sprite* previous = game.view->getBottomPrevious();
    const int last = static_cast<int>(c.pages.size()) - 1;
    auto expectPage = [&](int page) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_EQ(game.view->getBottomPage(), page);
        EXPECT_EQ(game.shownTools(), c.pages[static_cast<std::size_t>(page)]);
        EXPECT_EQ(previous->getOpacity(), page == 0 ? 150 : 255);
        EXPECT_EQ(next->getOpacity(), page == last ? 150 : 255);
    };
    auto tapDoesNothing = [&](const Sprite* arrow) {
        const int page = game.view->getBottomPage();
        const std::size_t mark = game.audioMark();
        game.tap(arrow);
        game.settle();
        EXPECT_EQ(game.effects(kArrowSound, mark), 0);
        expectPage(page);
    };
    expectPage(0);
    tapDoesNothing(previous);
    for (int page = 1; page <= last; ++page) {
        game.tap(next);
        game.settle();
        expectPage(page);
    }
    tapDoesNothing(next);
    // The lone tool of the last page sits in the first slot.
    const int lone = c.tools - 1;
    EXPECT_EQ(game.tool(lone)->getPosition(), game.tool(0)->getPosition());

    for (int page = last - 1; page >= 0; --page) {
        game.tap(previous);
        game.settle();
        expectPage(page);
    }
    // A second tap while the arrow still pulses from the first turns one page only.
    game.tap(next);
    game.driver.wait(0.2);
    game.tap(next);
    game.settle();
    expectPage(1);
}

TEST_P(PickerBottomPages, PageToTheEndAndBack) {
    const BottomPages& c = GetParam();
    if (c.level == 14) {
        checkBottomPages<MakeupView>(c);
    } else {
        checkBottomPages<DressupView>(c);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, PickerBottomPages,
    ::testing::Values(BottomPages{14, 11, {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10}}},
                      BottomPages{15, 7, {{0, 1}, {2, 3}, {4, 5}, {6}}}),
    [](const auto& info) { return info.param.level == 14 ? "Makeup" : "Dressup"; });

// A folder of pictures with some item pictures left out, for the probing.
class ItemFolder {
  public:
    ItemFolder(const std::string& name, const std::set<std::string>& leftOut)
        : dir_(std::filesystem::path(VELMORA_BINARY_DIR) / "tests" / "tmp" / name) {
        namespace fs = std::filesystem;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& entry : fs::directory_iterator(defaultAssetsDir())) {
            if (leftOut.count(entry.path().filename().string()) == 0) {
                fs::create_symlink(fs::absolute(entry.path()), dir_ / entry.path().filename());
            }
        }
    }
    ~ItemFolder() { std::filesystem::remove_all(dir_); }
    std::string path() const { return dir_.string(); }

  private:
    std::filesystem::path dir_;
};

// Items are looked for from 1 up: the first missing picture ends the category. So with these
// pictures the hair has 10 items, the eyes 9, the eye shadow 5 (6 is missing, 7 to 10 are
// not looked at) and the eyelashes none.
TEST(PickerTest, ItemPagesFollowThePicturesPresent) {
    ItemFolder folder("picker-items",
                      {"MV_panelItem_2_10.png", "MV_panelItem_3_6.png", "MV_panelItem_4_1.png"});
    PickerFixture<MakeupView> game(14, levelOptions(kTablet, true, 1, folder.path()));
    ASSERT_NE(game.view, nullptr);
    Sprite* next = game.view->getSideNext();
    Sprite* previous = game.view->getSidePrevious();

    struct Case {
        int category;
        std::vector<std::vector<int>> pages;
    };
    const Case cases[] = {
        {0, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10}}},
        {1, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
        {2, {{1, 2, 3}, {4, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("category " + std::to_string(c.category + 1));
        const int last = static_cast<int>(c.pages.size()) - 1;
        ASSERT_EQ(game.view->getItemIcons(c.category).size(),
                  static_cast<std::size_t>(c.pages.back().back()));
        game.chooseTool(c.category);
        for (int page = 0; page <= last; ++page) {
            if (page > 0) {
                game.tap(next);
                game.settle();
            }
            EXPECT_EQ(game.view->getItemPage(), page);
            EXPECT_EQ(game.shownItems(c.category), c.pages[static_cast<std::size_t>(page)]);
            EXPECT_EQ(previous->getOpacity(), page == 0 ? 150 : 255);
            EXPECT_EQ(next->getOpacity(), page == last ? 150 : 255);
        }
        // The dimmed next arrow at the end does nothing.
        const std::size_t mark = game.audioMark();
        game.tap(next);
        game.settle();
        EXPECT_EQ(game.effects(kArrowSound, mark), 0);
        EXPECT_EQ(game.view->getItemPage(), last);
        // The first item of a page sits in the first slot.
        const int first = c.pages.back().front();
        EXPECT_EQ(game.item(c.category, first)->getPosition(),
                  game.item(c.category, 1)->getPosition());
    }

    // No eyelash pictures: the panel stays empty, both arrows dimmed, and nothing reacts.
    EXPECT_TRUE(game.view->getItemIcons(3).empty());
    game.chooseTool(3);
    EXPECT_EQ(game.view->getCurrentCategory(), 3);
    EXPECT_EQ(next->getOpacity(), 150);
    EXPECT_EQ(previous->getOpacity(), 150);
    for (int c = 0; c < 11; ++c) {
        EXPECT_EQ(game.shownItems(c), std::vector<int>{}) << c;
    }
    const std::size_t mark = game.audioMark();
    const Vec2 panel = GameDriver::worldCentre(game.view->getSidePanel());
    for (const Vec2 at : {panel, panel + Vec2(0, 200), panel - Vec2(0, 200)}) {
        game.driver.tap(at);
    }
    game.tap(next);
    game.tap(previous);
    game.settle();
    EXPECT_EQ(game.audioMark(), mark);
    EXPECT_FALSE(game.view->isApplied(3));
    EXPECT_EQ(game.view->getFace().part(BrideFace::EyeLashes)->getPicture(), "MV_UseItem_4_0.png");
}

// An item icon is taken only once grown and still: not while it grows, nor while it pulses
// from the last tap; in the scenes that take icons from scale 0.5, a growing one is refused all
// the same.
TEST(PickerTest, GrowingOrPulsingItemsAreRefused) {
    {
        SCOPED_TRACE("makeup");
        PickerFixture<MakeupView> game(14);
        ASSERT_NE(game.view, nullptr);
        game.chooseTool(0);
        game.tap(game.view->getSideNext());
        game.driver.wait(0.3);
        Sprite* growing = game.item(0, 4);
        ASSERT_GT(growing->getNumberOfRunningActions(), 0u);
        game.tap(growing);
        EXPECT_EQ(game.view->getChosenItem(), 0);
        game.settle();
        game.tap(game.item(0, 4));
        EXPECT_EQ(game.view->getChosenItem(), 4);
        game.driver.wait(0.1);
        game.tap(game.item(0, 5));  // the next one is still
        EXPECT_EQ(game.view->getChosenItem(), 5);
        game.tap(game.item(0, 4));  // the first still pulses
        EXPECT_EQ(game.view->getChosenItem(), 5);
        EXPECT_EQ(game.sparkles(), 2);
    }
    {
        SCOPED_TRACE("groom");
        PickerFixture<ManDressUp> game(13);
        ASSERT_NE(game.view, nullptr);
        game.chooseTool(1);
        game.tap(game.view->getSideNext());
        game.driver.wait(0.4);
        Sprite* growing = game.item(1, 4);
        ASSERT_GE(growing->getScaleX(), 0.5f);
        ASSERT_GT(growing->getNumberOfRunningActions(), 0u);
        game.tap(growing);
        EXPECT_EQ(game.view->getChosenItem(), 0);
        game.settle();
        game.tap(game.item(1, 4));
        EXPECT_EQ(game.view->getChosenItem(), 4);
        game.driver.wait(0.1);
        game.tap(game.item(1, 4));
        EXPECT_EQ(game.sparkles(), 1);
    }
}

// A tool of another page is at scale 0: its slot on a page where it stands empty does nothing.
TEST(PickerTest, ToolsOfOtherPagesCannotBeTapped) {
    PickerFixture<MakeupView> game(14);
    ASSERT_NE(game.view, nullptr);
    game.chooseTool(10);
    game.chooseItem(1);
    ASSERT_EQ(game.shownTools(), std::vector<int>{10});
    const std::size_t mark = game.audioMark();
    Sprite* hidden = game.tool(9);  // page 4, second slot
    game.driver.tap(game.view->convertToWorldSpace(hidden->getPosition() + Vec2(0, 5)));
    game.settle();
    EXPECT_EQ(game.audioMark(), mark);
    EXPECT_EQ(game.view->getCurrentCategory(), 10);
}

}  // namespace
