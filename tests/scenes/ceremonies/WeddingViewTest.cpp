#include "scenes/ceremonies/WeddingView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "app/SceneHelpers.h"
#include "driver/GameDriver.h"
#include "engine/runtime/Director.h"
#include "engine/scene/ParticleSystem.h"
#include "tests/support/LevelFixture.h"

using namespace engine;

namespace {

using scenetest::kFrame;
using scenetest::kPhonePortrait;
using scenetest::kTablet;
using scenetest::kTolerance;

constexpr const char* kCue = "View Complate Particle.mp3";
constexpr const char* kTap = "Tap Button.mp3";
constexpr const char* kRub = "Rub Sound3.mp3";

constexpr Vec2 kMarkA{564, 490};
constexpr Vec2 kMarkB{190, 433};
constexpr Vec2 kMark2{358, 449};
constexpr Vec2 kMark5{191, 525};
// The tika and its outline, in portrait, where the close-up's face stands at x 384.
constexpr Vec2 kTikaPortrait{354, 614};
constexpr Vec2 kCheckpointsPortrait[] = {
    {349, 643.56f}, {358, 608.48f}, {358, 588.75f}, {353, 577.78f}, {353, 554.76f},
    {353, 537.22f}, {379, 569.01f}, {346, 599.71f}, {346, 602},
};
// In landscape the face stands at x 512: the tika and its outline keep their place on it.
Vec2 onFace(Vec2 portrait) {
    return portrait + (isLandscape() ? Vec2{128, 0} : Vec2{0, 0});
}
Vec2 tikaAt() {
    return onFace(kTikaPortrait);
}
std::vector<Vec2> checkpointsAt() {
    std::vector<Vec2> out;
    for (Vec2 p : kCheckpointsPortrait) {
        out.push_back(onFace(p));
    }
    return out;
}

// Level 19 opened as the level screen opens it.
struct Level19 : scenetest::LevelFixture<WeddingView> {
    explicit Level19(Size window = kTablet, bool online = true)
        : LevelFixture(19, scenetest::levelOptions(window, online)) {}

    // Until the scene takes touches.
    void ready() { LevelFixture::ready(2.0); }
    // Until the panel's items have slid to their places.
    void settle() { driver.wait(1.0 + kTolerance); }

    Vec2 tool(int k) const { return GameDriver::worldCentre(view->getTool(k)); }
    void tapTool(int k) { driver.tap(tool(k)); }
    // A player's drag of item k from the panel to a point of the layer.
    void dragItem(int k, Vec2 to) { driver.drag(tool(k), world(to), 12, 0.4); }
    // Rubs the close-up along the tika's checkpoints and lifts the finger.
    void paintTika() {
        const std::vector<Vec2> outline = checkpointsAt();
        driver.down(world(outline[0]));
        slideThrough(outline[0], outline);
        driver.up(world(outline[8]));
    }
    // Waits until item 3's or item 6's moment has closed.
    void waitMomentOver(int item) {
        const double from = driver.time();
        while (view->getMoment(item)->getScaleX() != 0 && driver.time() - from < 10) {
            driver.frames(1);
        }
    }
    // Plays the items before item n.
    void advanceTo(int n) {
        ready();
        if (n > 1) {
            dragItem(1, kMarkA);
            dragItem(1, kMarkB);
            settle();
        }
        if (n > 2) {
            dragItem(2, kMark2);
            settle();
        }
        if (n > 3) {
            tapTool(3);
            waitMomentOver(3);
            settle();
        }
        if (n > 4) {
            tapTool(4);
            paintTika();
            settle();
        }
        if (n > 5) {
            dragItem(5, kMark5);
            settle();
        }
    }

    // The items whose tools lie on screen.
    std::vector<int> toolsOnScreen() const {
        const Size design = director().getView().getDesignResolution();
        const Rect screen{0, 0, design.width, design.height};
        std::vector<int> on;
        for (int k = 1; k <= WeddingView::kItems; ++k) {
            if (GameDriver::worldBox(view->getTool(k)).intersectsRect(screen)) {
                on.push_back(k);
            }
        }
        return on;
    }
};

// The last picture drawn over a point of the view, or null.
const Node* topmostAt(const Node* root, Vec2 point) {
    return GameDriver::drawnAt(point, root, false);
}

// Alpha of the cover at a point of the popup (the canvas has one pixel a unit, rows top-down).
int coverAlpha(const WeddingView* view, Vec2 p) {
    const Image& image = view->getCover()->image();
    return image.at(static_cast<int>(p.x), image.height() - 1 - static_cast<int>(p.y)).a;
}

class WeddingViewPlay : public ::testing::TestWithParam<Size> {};

// A player uses the six items in order and takes Next to the level screen, with an ad.
TEST_P(WeddingViewPlay, SixItemsInOrderThenTheCueAndNextOpensTheLevelScreenWithAd) {
    Level19 game(GetParam());
    ASSERT_NE(game.view, nullptr);
    WeddingView* view = game.view;
    Sprite* next = view->getNextButton();
    EXPECT_EQ(next->getScale(), 1.0f);  // shown from the start

    // Nothing takes a touch before the registration at 2 s.
    game.until(1.5);
    game.tapTool(1);
    EXPECT_EQ(view->getTouchListener(), nullptr);
    EXPECT_EQ(game.effects(kTap), 0);
    game.ready();
    ASSERT_NE(view->getTouchListener(), nullptr);
    EXPECT_EQ(game.toolsOnScreen(), std::vector<int>{1});

    // Item 1, twice: mark A on the groom, then mark B on the bride.
    game.dragItem(1, kMarkA);
    EXPECT_EQ(view->getMarkA()->getOpacity(), 255);
    EXPECT_EQ(view->getMarkB()->getOpacity(), 0);
    EXPECT_EQ(view->getTool(1)->getTag(), WeddingView::kDone);
    EXPECT_EQ(view->getCarried()->getPosition(), (Vec2{100000, 100000}));
    EXPECT_EQ(game.effects(kTap), 1);
    EXPECT_EQ(game.particles("cloth_stars.plist"), 1);
    game.settle();
    EXPECT_EQ(game.toolsOnScreen(), std::vector<int>{1});
    game.dragItem(1, kMarkB);
    EXPECT_EQ(view->getMarkB()->getOpacity(), 255);
    game.settle();
    EXPECT_EQ(game.toolsOnScreen(), std::vector<int>{2});

    game.dragItem(2, kMark2);
    EXPECT_EQ(view->getMark(2)->getOpacity(), 255);
    game.settle();
    EXPECT_EQ(game.toolsOnScreen(), std::vector<int>{3});

    // Item 3: the burst and a full-screen moment of 3.2 to 5.2 s.
    const double tapped = game.driver.time();
    game.tapTool(3);
    EXPECT_EQ(game.effects(kCue), 1);
    game.driver.wait(0.1);
    EXPECT_EQ(view->getMoment(3)->getScaleX(), 1.0f);
    game.waitMomentOver(3);
    const double shown = game.driver.time() - tapped;
    EXPECT_GE(shown, 3.2 - kTolerance);
    EXPECT_LE(shown, 5.2 + kTolerance);
    game.settle();
    EXPECT_EQ(game.toolsOnScreen(), std::vector<int>{4});

    // Item 4: the close-up; rubbing the tika free closes it and shows the tika on the bride.
    game.tapTool(4);
    EXPECT_TRUE(view->isPopupOpen());
    EXPECT_EQ(view->getMark(4)->getOpacity(), 0);
    game.paintTika();
    EXPECT_EQ(view->rubbedCheckpoints(), WeddingView::kCheckpoints);
    EXPECT_FALSE(view->isPopupOpen());
    EXPECT_EQ(view->getPopup()->getPosition(), (Vec2{100000, 100000}));
    EXPECT_EQ(view->getMark(4)->getOpacity(), 255);
    EXPECT_GE(game.effects(kRub), 1);
    game.settle();
    EXPECT_EQ(game.toolsOnScreen(), std::vector<int>{5});

    game.dragItem(5, kMark5);
    EXPECT_EQ(view->getMark(5)->getOpacity(), 255);
    game.settle();
    EXPECT_EQ(game.toolsOnScreen(), std::vector<int>{6});

    // Item 6: the burst, the moment, every item leaves, and 1 s later the completion cue.
    game.tapTool(6);
    EXPECT_EQ(game.effects(kCue), 2);
    game.waitMomentOver(6);
    const double over = game.driver.time();
    EXPECT_EQ(next->getNumberOfRunningActions(), 0u);
    while (next->getNumberOfRunningActions() == 0 && game.driver.time() - over < 3) {
        game.driver.frames(1);
    }
    EXPECT_NEAR(game.driver.time() - over, 1.0, kTolerance);
    EXPECT_EQ(game.effects(kCue), 3);
    EXPECT_EQ(game.particles("longstar.plist"), 3);
    EXPECT_TRUE(game.toolsOnScreen().empty());
    float smallest = 1, largest = 0;
    for (int i = 0; i < 40; ++i) {
        game.driver.frames(1);
        smallest = std::min(smallest, next->getScale());
        largest = std::max(largest, next->getScale());
    }
    EXPECT_NEAR(smallest, 0.8f, 0.01f);
    EXPECT_NEAR(largest, 1.0f, 0.02f);
    // Every item was placed by the player: all marks show.
    for (Sprite* mark : {view->getMarkA(), view->getMarkB(), view->getMark(2), view->getMark(4),
                         view->getMark(5)}) {
        EXPECT_EQ(mark->getOpacity(), 255);
    }

    const std::size_t hostCalls = game.driver.host().calls().size();
    game.driver.tap(GameDriver::worldCentre(next));
    EXPECT_EQ(view->getMenuButton()->getOpacity(), 254);
    game.driver.wait(0.5);
    auto* loading = game.driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr) << game.driver.screenName();
    EXPECT_EQ(whichLevel, 19);
    EXPECT_EQ(loading->getLevel(), 20);
    EXPECT_TRUE(loading->getAdFlag());
    EXPECT_EQ(loading->getLabel()->getString(), "Ad is");
    game.driver.wait(2.1);
    const auto& calls = game.driver.host().calls();
    EXPECT_TRUE(std::any_of(calls.begin() + static_cast<long>(hostCalls), calls.end(),
                            [](const HostCall& c) { return c.method == "ShowFullScreenAd"; }));
    EXPECT_EQ(game.driver.screenName(), "LevelScreen");
}

INSTANTIATE_TEST_SUITE_P(Windows, WeddingViewPlay, ::testing::Values(kTablet, kPhonePortrait),
                         [](const auto& info) {
                             return info.param.width > info.param.height ? "LandscapeTablet"
                                                                         : "PortraitPhone";
                         });

// Offline the same Next loads without an interstitial; Next works before any item is used.
TEST(WeddingViewTest, NextAtOnceOfflineLoadsTheLevelScreenWithoutAd) {
    Level19 game(kTablet, /*online=*/false);
    ASSERT_NE(game.view, nullptr);
    game.ready();
    game.driver.tap(GameDriver::worldCentre(game.view->getNextButton()));
    game.driver.wait(0.5);
    auto* loading = game.driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr) << game.driver.screenName();
    EXPECT_EQ(whichLevel, 19);
    EXPECT_EQ(loading->getLevel(), 20);
    EXPECT_EQ(loading->getLabel()->getString(), "Resources are");
    game.driver.wait(2.1);
    for (const HostCall& c : game.driver.host().calls()) {
        EXPECT_NE(c.method, "ShowFullScreenAd");
    }
}

// The pictures where the scene places them, in both orientations, and the looping animations.
TEST(WeddingViewTest, LayoutAndAnimations) {
    for (Size window : {kTablet, kPhonePortrait}) {
        SCOPED_TRACE(window.width);
        Level19 game(window);
        ASSERT_NE(game.view, nullptr);
        WeddingView* view = game.view;
        const bool landscape = window.width > window.height;
        const Vec2 centre = landscape ? Vec2{512, 384} : Vec2{384, 512};
        const float panelX = landscape ? 512 : 384;
        const float panelY = -phonePosChange / 3;

        struct Placed {
            const Node* node;
            Vec2 at;
        } placed[] = {
            {view->getBackground(), centre},      {view->getBride(), {215, 498}},
            {view->getGroom(), {551, 578}},       {view->getMarkA(), kMarkA},
            {view->getMarkB(), kMarkB},           {view->getMark(2), kMark2},
            {view->getMark(4), {190, 748}},       {view->getMark(5), kMark5},
            {view->getMoment(3), centre},         {view->getMoment(6), centre},
            {view->getFire(), {341, 123}},        {view->getPopup(), {10000, 0}},
            {view->getCover(), centre},           {view->getTika(), tikaAt()},
            {view->getPanel(), {panelX, panelY}}, {view->getCarried(), {100000, 100000}},
        };
        for (const Placed& p : placed) {
            EXPECT_EQ(p.node->getPosition(), p.at) << p.at.x << ", " << p.at.y;
        }
        for (Sprite* mark : {view->getMarkA(), view->getMarkB(), view->getMark(2), view->getMark(4),
                             view->getMark(5)}) {
            EXPECT_EQ(mark->getOpacity(), 0);
        }
        EXPECT_EQ(view->getMoment(3)->getScaleX(), 0.0f);
        EXPECT_EQ(view->getMoment(6)->getScaleY(), 0.0f);
        EXPECT_EQ(view->getFire()->getAnchorPoint(), (Vec2{0.5f, 0}));
        EXPECT_EQ(view->getPanel()->getAnchorPoint(), (Vec2{0.5f, 0}));
        // Its mirrored copy hangs from the panel's bottom edge, upside down, into the margin.
        ASSERT_EQ(view->getPanel()->getChildrenCount(), 1u);
        const Node* copy = view->getPanel()->getChildren().front().get();
        const Size panelSize = view->getPanel()->getContentSize();
        EXPECT_EQ(copy->getScaleY(), -1.0f);
        EXPECT_EQ(copy->getBoundingBox(),
                  Rect(0, -panelSize.height, panelSize.width, panelSize.height));
        const Size design = director().getView().getDesignResolution();
        EXPECT_EQ(view->getCover()->getContentSize(), design);
        ASSERT_EQ(view->getCheckpoints().size(), 9u);
        for (int i = 0; i < 9; ++i) {
            const Sprite* c = view->getCheckpoints()[static_cast<std::size_t>(i)];
            EXPECT_EQ(c->getPosition(), checkpointsAt()[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(c->getOpacity(), 0) << i;
            // Every checkpoint lies on the tika, so that rubbing them frees it.
            EXPECT_TRUE(view->getTika()->getBoundingBox().containsPoint(c->getPosition())) << i;
        }
        // The cover hides the tika until it is rubbed.
        EXPECT_EQ(coverAlpha(view, tikaAt()), 255);

        // Item 1 has slid into the panel, the others wait on the right.
        game.until(1.0 + kTolerance);
        for (int k = 1; k <= WeddingView::kItems; ++k) {
            const Vec2 at{panelX + (k == 1 ? 0 : 1000), panelY + 100};
            EXPECT_EQ(view->getTool(k)->getPosition(), at) << k;
            EXPECT_EQ(view->getPlate(k)->getPosition(), at) << k;
            EXPECT_EQ(view->getTool(k)->getAnchorPoint(), (Vec2{0.5f, 0.2f})) << k;
        }
        // The plate shows on the panel around its tool.
        const Rect plate = GameDriver::worldBox(view->getPlate(1));
        const Rect tool = GameDriver::worldBox(view->getTool(1));
        ASSERT_LT(plate.getMinX(), tool.getMinX());
        const Node* root = director().getRunningScene();
        const Vec2 besideTool{(plate.getMinX() + tool.getMinX()) / 2, plate.getMidY()};
        EXPECT_EQ(topmostAt(root, besideTool), view->getPlate(1));
        EXPECT_EQ(topmostAt(root, GameDriver::worldCentre(view->getTool(1))), view->getTool(1));

        // The fire loops through its 25 frames, 0.1 s each; bride and groom blink after 3 to 4 s.
        std::vector<std::string> flames;
        std::vector<std::string> bride;
        for (int f = 0; f < 6 * 60; ++f) {
            game.driver.frames(1);
            const std::string& now = view->getFire()->getPicture();
            if (flames.empty() || flames.back() != now) {
                flames.push_back(now);
            }
            const std::string& girl = view->getBride()->getPicture();
            if (bride.empty() || bride.back() != girl) {
                bride.push_back(girl);
            }
        }
        ASSERT_GE(flames.size(), 30u);
        for (std::size_t i = 1; i < 30; ++i) {
            const int n = std::stoi(flames[i].substr(std::string("WV_Havan_Fire_").size()));
            const int prev = std::stoi(flames[i - 1].substr(std::string("WV_Havan_Fire_").size()));
            EXPECT_EQ(n, prev % 25 + 1) << flames[i];
        }
        for (int still : {view->getBrideStillFrames(), view->getGroomStillFrames()}) {
            EXPECT_GE(still, 30);
            EXPECT_LE(still, 40);
        }
        ASSERT_GE(bride.size(), 2u);
        EXPECT_EQ(bride[0], "WV_Girl_1.png");
        EXPECT_EQ(bride[1], "WV_Girl_2.png");
    }
}

// A dragged item dropped away from its mark goes back to the panel and can be taken again; item
// 1 stays after its first placing and must be dragged again, to the other mark.
TEST(WeddingViewTest, DroppedItemReturnsAndItem1IsPlacedTwice) {
    struct Case {
        int item;
        Vec2 mark;
    } cases[] = {{1, kMarkA}, {2, kMark2}, {5, kMark5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Level19 game;
        ASSERT_NE(game.view, nullptr);
        game.advanceTo(c.item);
        WeddingView* view = game.view;
        Sprite* carried = view->getCarried();
        Sprite* mark = c.item == 1 ? view->getMarkA() : view->getMark(c.item);

        // The carried item follows the finger and shows the item.
        game.driver.down(game.tool(c.item));
        game.driver.move(game.world({800, 300}));
        EXPECT_EQ(carried->getPosition(), (Vec2{800, 300}));
        EXPECT_EQ(carried->getPicture(), "WV_Use_" + std::to_string(c.item) + "_Item_1.png");
        game.driver.up(game.world({800, 300}));
        EXPECT_EQ(carried->getPosition(), (Vec2{100000, 100000}));
        EXPECT_EQ(view->getSelected(), WeddingView::kNone);
        EXPECT_EQ(mark->getOpacity(), 0);
        EXPECT_EQ(game.toolsOnScreen(), std::vector<int>{c.item});

        game.dragItem(c.item, c.mark);
        EXPECT_EQ(mark->getOpacity(), 255);
        if (c.item != 1) {
            continue;
        }
        // Still item 1; over mark A again nothing happens, and the drag that placed it ends there.
        EXPECT_EQ(game.toolsOnScreen(), std::vector<int>{1});
        game.driver.down(game.tool(1));
        game.slideThrough(view->convertToNodeSpace(game.tool(1)), {kMarkA, {400, 300}});
        EXPECT_EQ(view->getMarkB()->getOpacity(), 0);
        game.driver.up(game.world({400, 300}));
        game.driver.down(game.tool(1));
        game.slideThrough(view->convertToNodeSpace(game.tool(1)), {kMarkB});
        EXPECT_EQ(view->getMarkB()->getOpacity(), 255);
        EXPECT_EQ(carried->getPosition(), (Vec2{100000, 100000}));
        game.driver.up(game.world(kMarkB));
        game.settle();
        EXPECT_EQ(game.toolsOnScreen(), std::vector<int>{2});
    }
}

// Items come one at a time: an item dragged over another item's mark places nothing, and an
// item still sliding into the panel cannot be taken.
TEST(WeddingViewTest, ItemsOnlyInOrder) {
    Level19 game;
    ASSERT_NE(game.view, nullptr);
    game.ready();
    WeddingView* view = game.view;
    EXPECT_EQ(game.toolsOnScreen(), std::vector<int>{1});
    game.driver.down(game.tool(1));
    game.slideThrough(view->convertToNodeSpace(game.tool(1)),
                      {kMark2, kMark5, {190, 748}, kMarkB, {700, 300}});
    game.driver.up(game.world({700, 300}));
    for (Sprite* mark : {view->getMarkA(), view->getMarkB(), view->getMark(2), view->getMark(4),
                         view->getMark(5)}) {
        EXPECT_EQ(mark->getOpacity(), 0);
    }

    game.dragItem(1, kMarkA);
    game.dragItem(1, kMarkB);
    // Item 2 is on its way in: where it is now, a touch finds it busy.
    game.driver.wait(0.5);
    ASSERT_GT(view->getTool(2)->getNumberOfRunningActions(), 0u);
    const std::size_t mark = game.audioMark();
    game.driver.down(game.tool(2));
    EXPECT_EQ(view->getSelected(), WeddingView::kNone);
    game.driver.up(game.tool(2));
    EXPECT_EQ(game.effects(kTap, mark), 0);
    game.settle();
    game.driver.down(game.tool(2));
    EXPECT_EQ(view->getSelected(), 1);
    game.driver.up(game.tool(2));
}

// While a full-screen moment shows, a touch anywhere else is not claimed and does nothing; Menu
// and Next still lead away.
TEST(WeddingViewTest, MomentLetsOnlyMenuAndNextThrough) {
    struct Case {
        int item;
        bool menu;
    } cases[] = {{3, true}, {6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Level19 game;
        ASSERT_NE(game.view, nullptr);
        game.advanceTo(c.item);
        WeddingView* view = game.view;
        game.tapTool(c.item);
        game.driver.wait(0.5);
        ASSERT_TRUE(view->isMomentShowing());

        // The tool under the moment, a drag and a lift: not a sound, not even the stop of one.
        const std::size_t mark = game.audioMark();
        game.driver.down(game.tool(c.item));
        game.driver.move(game.world({300, 300}));
        game.driver.up(game.world({300, 300}));
        game.tapTool(c.item);
        EXPECT_EQ(game.audioMark(), mark);
        EXPECT_EQ(view->getCarried()->getPosition(), (Vec2{100000, 100000}));
        EXPECT_EQ(view->getMoment(c.item)->getNumberOfRunningActions(), 1u);

        Sprite* button = c.menu ? view->getMenuButton() : view->getNextButton();
        game.driver.tap(GameDriver::worldCentre(button));
        EXPECT_EQ(game.effects("touch.mp3", mark), 1);
        EXPECT_GT(button->getScaleX(), 1.0f);  // its tap pulse
        game.driver.wait(0.5);
        auto* loading = game.driver.screenAs<LoadingScreen>();
        ASSERT_NE(loading, nullptr) << game.driver.screenName();
        EXPECT_EQ(loading->getLevel(), 20);
        EXPECT_TRUE(loading->getAdFlag());
    }
}

// Painting the close-up erases the cover along the stroke, and only there; the tika shows
// through. A move of one unit or less paints nothing.
TEST(WeddingViewTest, TikaCoverIsErasedAlongTheStroke) {
    Level19 game;
    ASSERT_NE(game.view, nullptr);
    game.advanceTo(4);
    WeddingView* view = game.view;
    game.tapTool(4);
    ASSERT_TRUE(view->isPopupOpen());
    const Image before = view->getCover()->readImage();
    const Vec2 from = onFace({320, 600});
    const Vec2 to = onFace({390, 600});
    for (Vec2 p : {from, to, onFace({354, 600}), onFace({354, 630}), onFace({354, 570})}) {
        EXPECT_EQ(coverAlpha(view, p), 255) << p.x << ", " << p.y;
    }
    game.driver.wait(1.5);  // the sparkles of earlier items have died out
    const Image screenBefore = game.driver.screenshot();

    game.driver.down(game.world(from));
    game.driver.move(game.world(from + Vec2{0.8f, 0}));
    EXPECT_EQ(view->getCover()->readImage(), before);
    game.driver.move(game.world(to));
    // Stamps of 80 units along the line: cleared within 30 units of it...
    for (float x = from.x; x <= to.x; x += 5) {
        for (float dy : {-30.0f, 0.0f, 30.0f}) {
            EXPECT_EQ(coverAlpha(view, {x, from.y + dy}), 0) << x << ", " << dy;
        }
    }
    // ...and untouched 50 units away from it.
    for (Vec2 p :
         {onFace({354, 650}), onFace({354, 550}), onFace({265, 600}), onFace({445, 600})}) {
        EXPECT_EQ(coverAlpha(view, p), 255) << p.x << ", " << p.y;
    }
    // On screen the tika beneath now shows where the stroke passed.
    const Image screenAfter = game.driver.screenshot();
    const Vec2 pixel = director().getView().designToView(game.world(onFace({354, 600})));
    const Vec2 away = director().getView().designToView(game.world(onFace({354, 660})));
    EXPECT_NE(screenAfter.at(static_cast<int>(pixel.x), static_cast<int>(pixel.y)),
              screenBefore.at(static_cast<int>(pixel.x), static_cast<int>(pixel.y)));
    EXPECT_EQ(screenAfter.at(static_cast<int>(away.x), static_cast<int>(away.y)),
              screenBefore.at(static_cast<int>(away.x), static_cast<int>(away.y)));
    game.driver.up(game.world(to));
    // The stroke's two touch points missed every checkpoint: the close-up stays open.
    EXPECT_EQ(view->rubbedCheckpoints(), 0);
    EXPECT_TRUE(view->isPopupOpen());
}

// The close-up claims every touch until the tika is free; the rub sound restarts at most every
// 1.1 s while rubbing and stops when the finger lifts.
TEST(WeddingViewTest, CloseUpHoldsTouchesAndRubSoundIsPaced) {
    Level19 game;
    ASSERT_NE(game.view, nullptr);
    game.advanceTo(4);
    WeddingView* view = game.view;
    game.tapTool(4);
    ASSERT_TRUE(view->isPopupOpen());
    // Item 4 again (under the close-up): nothing.
    std::size_t mark = game.audioMark();
    game.tapTool(4);
    EXPECT_EQ(game.effects(kTap, mark), 0);
    EXPECT_TRUE(view->isPopupOpen());

    // Rubbing one checkpoint for 3 s: the sound starts at 0, 1.1 and 2.2 s.
    mark = game.audioMark();
    const Vec2 spot = checkpointsAt()[4];
    game.driver.down(game.world(spot));
    const double from = game.driver.time();
    for (int i = 0; i < 180; ++i) {
        game.driver.move(game.world(spot + Vec2{i % 2 == 0 ? 3.0f : -3.0f, 0}));
    }
    std::vector<double> starts;
    for (std::size_t i = mark; i < game.driver.audio().calls().size(); ++i) {
        const AudioCall& c = game.driver.audio().calls()[i];
        if (c.op == "playEffect" && c.file == kRub) {
            starts.push_back(c.time - from);
        }
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[1] - starts[0], 1.1, kTolerance);
    EXPECT_NEAR(starts[2] - starts[1], 1.1, kTolerance);
    const unsigned rubId = SFX;
    game.driver.up(game.world(spot));
    const AudioCall& last = game.driver.audio().calls().back();
    EXPECT_EQ(last.op, "stopEffect");
    EXPECT_EQ(last.id, rubId);
    EXPECT_TRUE(view->isPopupOpen());
    EXPECT_LT(view->rubbedCheckpoints(), WeddingView::kCheckpoints);
    EXPECT_EQ(view->getMark(4)->getOpacity(), 0);

    // The rest of the tika frees it: the sound stops, the close-up closes, the tika shows.
    game.paintTika();
    EXPECT_FALSE(view->isPopupOpen());
    EXPECT_EQ(view->getMark(4)->getOpacity(), 255);
    game.settle();
    EXPECT_EQ(game.toolsOnScreen(), std::vector<int>{5});
}

}  // namespace
