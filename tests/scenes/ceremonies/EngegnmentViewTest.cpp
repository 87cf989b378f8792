/*
 * Plays the ring-choosing level by taps and timed waits, then reads the result from the view, the
 * audio log, the particle counts and the screen that follows. Each test builds a Level1, which
 * opens the scene and waits until it is ready. Panel and ring 0 belong to the bride, 1 to the
 * groom; designs count from 1, with 1 to 3 on a panel's first page and 4 and 5 on its second.
 * Waits matter: scales are compared exactly, so growth and pulses must have ended first. Log marks
 * are taken just before the action whose sounds are checked.
 */
#include "scenes/ceremonies/EngegnmentView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "engine/scene/ParticleSystem.h"
#include "tests/support/LevelFixture.h"

using namespace engine;

namespace {

// Must be spelled exactly as the view plays it, because cues() finds the completion by this name.
constexpr const char* kCue = "View Complate Particle.mp3";

// Level 1 opened as the level screen opens it, waited until it takes touches.
struct Level1 : scenetest::LevelFixture<EngegnmentView> {
    explicit Level1(Size window = scenetest::kTablet, bool online = true, std::string assets = "")
        : LevelFixture(1, scenetest::levelOptions(window, online, 1, std::move(assets))) {
        ready();
    }

    // Searches by tag, not by index, because a missing picture shortens the list: without design
    // 2, design 3 sits at index 1. Gives null when the panel has no such design.
    Sprite* thumb(int p, int design) const {
        for (Sprite* t : view->getPanel(p).thumbnails) {
            if (t->getTag() == design) {
                return t;
            }
        }
        return nullptr;
    }
    void pick(int p, int design) {
        // Only turns forward, so a design of page 1 must be picked while page 1 is shown. If page
        // 2 is already open, the tap lands on the dimmed down arrow and changes nothing. The 0.8 s
        // lets the thumbnails grow to full size before one is tapped.
        if (design > EngegnmentView::kPageSize) {
            tap(view->getPanel(p).downArrow);
            driver.wait(0.8);
        }
        tap(thumb(p, design));
    }

    // The effects started since `mark` calls of the audio log.
    std::vector<std::string> effectsSince(std::size_t mark) const {
        std::vector<std::string> files;
        const auto& calls = driver.audio().calls();
        for (std::size_t i = mark; i < calls.size(); ++i) {
            // Other audio operations are skipped and the order is kept, so tests can check which
            // effect came first.
            if (calls[i].op == "playEffect") {
                files.push_back(calls[i].file);
            }
        }
        return files;
    }
    // With no mark this counts from the start of the log; with one, only the cues after it.
    int cues(std::size_t from = 0) const { return effects(kCue, from); }
    // One scale per thumbnail in list order. A thumbnail of the hidden page stays in the list at
    // scale 0, so the result shows which page is open.
    std::vector<float> scales(int p) const {
        std::vector<float> s;
        for (Sprite* t : view->getPanel(p).thumbnails) {
            s.push_back(t->getScale());
        }
        return s;
    }
};

// Expected scales of designs 1 to 5 once all movement has ended; while a thumbnail still grows or
// pulses, an exact comparison with these fails.
const std::vector<float> kPage1{1, 1, 1, 0, 0};
const std::vector<float> kPage2{0, 0, 0, 1, 1};

class EngegnmentViewPlay : public ::testing::TestWithParam<Size> {};

// A player picks the bride's second ring and the groom's fifth (on page 2) and takes Next.
TEST_P(EngegnmentViewPlay, BothRingsCompleteAndNextOpensLevel2WithoutAd) {
    Level1 game(GetParam());
    ASSERT_NE(game.view, nullptr);
    ASSERT_NE(game.view->getTouchListener(), nullptr);
    Sprite* next = game.view->getNextButton();
    EXPECT_EQ(next->getScale(), 1.0f);  // shown from the start

    const std::size_t start = game.audioMark();
    game.pick(0, 2);
    EXPECT_EQ(game.view->getRing(0)->getOpacity(), 255);
    EXPECT_EQ(game.view->getRing(0)->getPicture(), "EV_GirlRing_2.png");
    EXPECT_EQ(game.view->getRing(1)->getOpacity(), 0);
    EXPECT_EQ(game.thumb(0, 2)->getColor(), (Color3B{255, 255, 0}));
    auto played = game.effectsSince(start);
    // Stops the test here if the count is wrong, since the next lines index both entries.
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0], "Tap Button.mp3");
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the rest of the name open.
    EXPECT_EQ(played[1].rfind("Sparkle ", 0), 0u) << played[1];
    EXPECT_EQ(game.particles("cloth_stars.plist"), 1);
    EXPECT_EQ(game.cues(), 0);
    // One hand alone must not start the pulse on Next.
    EXPECT_EQ(next->getNumberOfRunningActions(), 0u);

    game.tap(game.view->getPanel(1).downArrow);
    game.driver.wait(0.8);
    // The page is turned by hand instead of through pick(), so that the time can be read right
    // before the tap that completes the pair; the pulse is measured from here.
    const double cueTime = game.driver.time();
    game.tap(game.thumb(1, 5));
    EXPECT_EQ(game.view->getRing(1)->getOpacity(), 255);
    EXPECT_EQ(game.view->getRing(1)->getPicture(), "EV_BoyRing_5.png");
    EXPECT_EQ(game.cues(), 1);
    EXPECT_EQ(game.particles("longstar.plist"), 1);
    ASSERT_GT(next->getNumberOfRunningActions(), 0u);
    // The pulse: down to 0.8 at 0.3 s, back to 1.0 at 0.6 s, and again.
    float smallest = 1;
    double smallestAt = 0;
    // The small margin keeps rounding in the summed frame times from adding a frame beyond 0.6 s.
    while (game.driver.time() < cueTime + 0.6 - 1e-6) {
        game.driver.frames(1);
        // The strict comparison keeps the first frame that reached the minimum, which is then
        // allowed one and a half frames, 0.025 s, around 0.3 s.
        if (next->getScale() < smallest) {
            smallest = next->getScale();
            smallestAt = game.driver.time() - cueTime;
        }
    }
    EXPECT_NEAR(smallest, 0.8f, 0.01f);
    EXPECT_NEAR(smallestAt, 0.3, 1.5 / 60);
    EXPECT_NEAR(next->getScale(), 1.0f, 0.015f);
    // Now about 0.9 s after the cue, at the bottom of the second pulse, which shows that it
    // repeats.
    game.driver.wait(0.3);
    EXPECT_NEAR(next->getScale(), 0.8f, 0.015f);

    // Remembers the length of the host log so that the loop below looks only at calls made from
    // the tap on Next onwards.
    const std::size_t hostCalls = game.driver.host().calls().size();
    game.tap(next);
    game.driver.wait(0.5);
    auto* loading = game.driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr) << game.driver.screenName();
    EXPECT_EQ(whichLevel, 2);
    EXPECT_EQ(loading->getLevel(), 2);
    EXPECT_FALSE(loading->getAdFlag());
    // Online, yet no ad: this scene's Next does not ask for one.
    EXPECT_EQ(loading->getLabel()->getString(), "Resources are");
    // Gives the loading screen time to make a request before the log is read.
    game.driver.wait(1.2);
    for (std::size_t i = hostCalls; i < game.driver.host().calls().size(); ++i) {
        EXPECT_NE(game.driver.host().calls()[i].method, "ShowFullScreenAd");
    }
}

// Each size runs the whole test again. 1024 by 768 is named LandscapeTablet and 1080 by 1920
// PortraitPhone; GoogleTest needs the names to differ, so a second landscape size would need a new
// name here.
INSTANTIATE_TEST_SUITE_P(Windows, EngegnmentViewPlay,
                         ::testing::Values(Size{1024, 768}, Size{1080, 1920}),
                         [](const auto& info) {
                             return info.param.width > info.param.height ? "LandscapeTablet"
                                                                         : "PortraitPhone";
                         });

// The panels as the scene places them, in layer coordinates, in both orientations; each control
// keeps a hit area of its own.
TEST(EngegnmentViewTest, PanelsArrowsAndThumbnailsArePlacedAndDoNotOverlap) {
    for (Size window : {Size{1024, 768}, Size{768, 1024}, Size{1080, 1920}, Size{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(int(window.width)) + "x" + std::to_string(int(window.height)));
        Level1 game(window);
        ASSERT_NE(game.view, nullptr);
        const bool landscape = window.width > window.height;
        // Expected places depend on the orientation alone, not on the window's pixels: 1080 by
        // 1920 expects the same 688 and 492 as 768 by 1024. The groom's panel is 80 from the right
        // edge of a layer 1024 or 768 wide.
        const float panelX[2] = {80, landscape ? 944.0f : 688.0f};
        const float panelY = landscape ? 364 : 492;
        std::vector<Rect> boxes{game.view->getMenuButton()->getBoundingBox(),
                                game.view->getNextButton()->getBoundingBox()};
        for (int p = 0; p < 2; ++p) {
            const auto& panel = game.view->getPanel(p);
            EXPECT_EQ(panel.panel->getPosition(), (Vec2{panelX[p], panelY}));
            EXPECT_EQ(panel.panel->isFlippedX(), p == 1);
            const float half = panel.panel->getContentSize().height / 2;
            // Arrows sit 10 beyond the panel's upper and lower edges, so their places follow the
            // height of its picture.
            EXPECT_EQ(panel.upArrow->getPosition(), (Vec2{panelX[p], panelY + half + 10}));
            EXPECT_EQ(panel.downArrow->getPosition(), (Vec2{panelX[p], panelY - half - 10}));
            EXPECT_EQ(panel.upArrow->getOpacity(), 150);
            EXPECT_EQ(panel.downArrow->getOpacity(), 255);
            boxes.push_back(panel.upArrow->getBoundingBox());
            boxes.push_back(panel.downArrow->getBoundingBox());
            ASSERT_EQ(panel.thumbnails.size(), 5u);
            // Three slots 200 apart, 564, 364 and 164 in landscape. Designs 4 and 5 reuse the top
            // and middle ones, which leaves the bottom slot empty on page 2.
            const float slotY[5] = {panelY + 200, panelY, panelY - 200, panelY + 200, panelY};
            for (int k = 0; k < 5; ++k) {
                EXPECT_EQ(panel.thumbnails[k]->getPosition(), (Vec2{panelX[p], slotY[k]}));
            }
            EXPECT_EQ(game.scales(p), kPage1);
            // Page 2's thumbnails take the places of page 1's.
            for (int k = 0; k < 3; ++k) {
                boxes.push_back(panel.thumbnails[k]->getBoundingBox());
            }
        }
        // Compares each pair once. For the indexes in a failure: 0 is Menu, 1 is Next, 2 to 6 are
        // the bride's up arrow, down arrow and three thumbnails, 7 to 11 the groom's.
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_FALSE(boxes[i].isEmpty()) << i;
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                EXPECT_FALSE(boxes[i].intersectsRect(boxes[j])) << i << " and " << j;
            }
        }
        // Unlike the panels, the rings have the same place in all four windows.
        EXPECT_EQ(game.view->getRing(0)->getPosition(), (Vec2{439, 654}));
        EXPECT_EQ(game.view->getRing(1)->getPosition(), (Vec2{320, 214.5f}));
    }
}

// Paging replays the growth each time, dims the arrow of the page shown, and keeps the tint.
TEST(EngegnmentViewTest, PagingReplaysGrowthAndKeepsTheSelection) {
    Level1 game;
    ASSERT_NE(game.view, nullptr);
    const auto& panel = game.view->getPanel(1);
    game.pick(1, 1);
    EXPECT_EQ(game.thumb(1, 1)->getColor(), (Color3B{255, 255, 0}));

    // The second round shows that the growth starts again from small, rather than happening only
    // the first time a page opens.
    for (int round = 0; round < 2; ++round) {
        const std::size_t m = game.audioMark();
        game.tap(panel.downArrow);
        EXPECT_EQ(game.effectsSince(m), std::vector<std::string>{"touch.mp3"});
        EXPECT_EQ(panel.upArrow->getOpacity(), 255);
        EXPECT_EQ(panel.downArrow->getOpacity(), 150);
        // Read straight after the tap, without a wait, to catch the thumbnail partway through its
        // growth.
        const float growing = game.thumb(1, 4)->getScale();
        EXPECT_GT(growing, 0.0f);
        EXPECT_LT(growing, 1.0f);
        game.driver.wait(0.8);
        EXPECT_EQ(game.scales(1), kPage2);

        game.tap(panel.upArrow);
        EXPECT_LT(game.thumb(1, 1)->getScale(), 1.0f);
        game.driver.wait(0.8);
        EXPECT_EQ(game.scales(1), kPage1);
        EXPECT_EQ(panel.upArrow->getOpacity(), 150);
        EXPECT_EQ(panel.downArrow->getOpacity(), 255);
    }
    EXPECT_EQ(game.thumb(1, 1)->getColor(), (Color3B{255, 255, 0}));
    EXPECT_EQ(game.scales(0), kPage1);  // the other panel did not move
}

// What must do nothing at all: no sound, no ring, no page change, no cue.
TEST(EngegnmentViewTest, ChosenThumbnailsDimmedArrowsAndHiddenThumbnailsDoNothing) {
    Level1 game;
    ASSERT_NE(game.view, nullptr);
    game.pick(0, 3);
    // Lets the pulse of the tapped thumbnail end, since the checks below expect scales of exactly
    // 1.
    game.driver.wait(0.5);
    struct Case {
        const char* what;
        Vec2 point;
    };
    const auto& bride = game.view->getPanel(0);
    const auto& groom = game.view->getPanel(1);
    // Page 2 puts nothing in this slot, so a later tap here could reach only the hidden thumbnail
    // 3.
    const Vec2 groomBottomSlot = GameDriver::worldCentre(game.thumb(1, 3));
    // The last point, y 264, lies halfway between the middle slot at 364 and the bottom one at 164
    // of the bride's panel.
    const Case page1[] = {
        {"yellow thumbnail", GameDriver::worldCentre(game.thumb(0, 3))},
        {"dimmed up arrow, bride", GameDriver::worldCentre(bride.upArrow)},
        {"dimmed up arrow, groom", GameDriver::worldCentre(groom.upArrow)},
        {"panel between two thumbnails", Vec2{80, 364 - 100}},
    };
    const Case page2[] = {
        {"dimmed down arrow, bride", GameDriver::worldCentre(bride.downArrow)},
        {"dimmed down arrow, groom", GameDriver::worldCentre(groom.downArrow)},
        {"hidden thumbnail 3 in the groom's empty bottom slot", groomBottomSlot},
    };
    // Both panels are held against the same scales and arrow opacity, so they must be on the same
    // page when this is called. The wait before the checks gives a delayed reaction time to show.
    auto expectNothing = [&](const Case& c, const std::vector<float>& scales, int upOpacity) {
        SCOPED_TRACE(c.what);
        const std::size_t m = game.audioMark();
        const int sparkles = game.particles("cloth_stars.plist");
        game.driver.tap(c.point);
        game.driver.wait(0.5);
        EXPECT_TRUE(game.effectsSince(m).empty());
        EXPECT_EQ(game.particles("cloth_stars.plist"), sparkles);
        EXPECT_EQ(game.view->getRing(0)->getPicture(), "EV_GirlRing_3.png");
        EXPECT_EQ(game.view->getRing(1)->getOpacity(), 0);
        EXPECT_EQ(game.scales(0), scales);
        EXPECT_EQ(game.scales(1), scales);
        EXPECT_EQ(bride.upArrow->getOpacity(), upOpacity);
        EXPECT_EQ(groom.upArrow->getOpacity(), upOpacity);
    };
    for (const Case& c : page1) {
        expectNothing(c, kPage1, 150);
    }
    // Both panels turn together, so the up arrows are now expected at 255 instead of 150.
    game.tap(bride.downArrow);
    game.tap(groom.downArrow);
    game.driver.wait(0.8);
    for (const Case& c : page2) {
        expectNothing(c, kPage2, 255);
    }
    EXPECT_EQ(game.cues(), 0);
}

// Two rings for the bride are not both hands; the cue waits for the groom's, then plays once.
TEST(EngegnmentViewTest, CompletesOnlyWithBothHandsAndOnlyOnce) {
    Level1 game;
    ASSERT_NE(game.view, nullptr);
    game.pick(0, 1);
    game.pick(0, 2);
    // Design 4 makes pick() turn the page, and the bride's panel stays on page 2 until the end of
    // the test.
    game.pick(0, 4);
    EXPECT_EQ(game.view->getRing(0)->getPicture(), "EV_GirlRing_4.png");
    EXPECT_EQ(game.thumb(0, 1)->getColor(), (Color3B{255, 255, 255}));
    EXPECT_EQ(game.thumb(0, 2)->getColor(), (Color3B{255, 255, 255}));
    EXPECT_EQ(game.thumb(0, 4)->getColor(), (Color3B{255, 255, 0}));
    game.driver.wait(1.0);
    EXPECT_EQ(game.cues(), 0);
    EXPECT_EQ(game.view->getNextButton()->getNumberOfRunningActions(), 0u);

    game.pick(1, 3);
    EXPECT_EQ(game.cues(), 1);
    // Later choices still change the rings and sparkle, without a second cue.
    const std::size_t m = game.audioMark();
    // The groom's panel never left page 1, so design 2 can be tapped directly.
    game.pick(1, 2);
    game.pick(0, 5);
    game.driver.wait(1.0);
    EXPECT_EQ(game.view->getRing(1)->getPicture(), "EV_BoyRing_2.png");
    EXPECT_EQ(game.view->getRing(0)->getPicture(), "EV_GirlRing_5.png");
    EXPECT_EQ(game.cues(m), 0);
    // One sparkle for each of the six picks: designs 1, 2, 4 and 5 for the bride, 3 and 2 for the
    // groom. The other effect belongs to the completion and so stays at one.
    EXPECT_EQ(game.particles("cloth_stars.plist"), 6);
    EXPECT_EQ(game.particles("longstar.plist"), 1);
}

// Next is there from the start: a player may skip the rings; a second tap while leaving is
// ignored.
TEST(EngegnmentViewTest, NextSkipsTheActivity) {
    Level1 game({1080, 1920}, false);
    ASSERT_NE(game.view, nullptr);
    game.tap(game.view->getNextButton());
    // Taken after the tap on Next, so that tap's own sound does not count against the ignored
    // ones.
    const std::size_t m = game.audioMark();
    game.tap(game.view->getMenuButton());
    game.tap(game.thumb(0, 1));
    EXPECT_TRUE(game.effectsSince(m).empty());
    EXPECT_EQ(game.view->getRing(0)->getOpacity(), 0);
    game.driver.wait(0.5);
    auto* loading = game.driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr) << game.driver.screenName();
    EXPECT_EQ(whichLevel, 2);
    EXPECT_EQ(loading->getLevel(), 2);
    EXPECT_EQ(loading->getLabel()->getString(), "Resources are");
}

// Turning the page while thumbnails still grow or pulse must not bring them back on the other
// page.
TEST(EngegnmentViewTest, QuickPagingLeavesOnlyTheShownPage) {
    Level1 game;
    ASSERT_NE(game.view, nullptr);
    const auto& panel = game.view->getPanel(0);
    game.tap(panel.downArrow);
    game.driver.wait(0.1);
    game.tap(panel.upArrow);  // thumbnails 4 and 5 are still growing
    // Longer than the growth takes, so an action left running on thumbnails 4 and 5 would have
    // brought them to full size by now.
    game.driver.wait(1.0);
    EXPECT_EQ(game.scales(0), kPage1);

    game.tap(game.thumb(0, 1));  // its tap pulse runs for 0.4 s
    // Turns the page in the middle of the pulse, which must not bring thumbnail 1 back to full
    // size after it is hidden.
    game.tap(panel.downArrow);
    game.driver.wait(1.0);
    EXPECT_EQ(game.scales(0), kPage2);
    EXPECT_EQ(game.view->getRing(0)->getPicture(), "EV_GirlRing_1.png");
}

// A thumbnail whose picture is missing is left out; the others still show their own ring.
TEST(EngegnmentViewTest, MissingThumbnailKeepsTheOthersDesigns) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(VELMORA_BINARY_DIR) / "tests" / "tmp" / "rings-missing-thumb";
    // Clears what an interrupted run or a failed ASSERT may have left behind; creating a link that
    // already exists would throw.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(defaultAssetsDir())) {
        if (entry.path().filename() != "EV_GirlPanelThumb_2.png") {
            // The target is made absolute because a relative one would be resolved from the folder
            // that holds the link.
            fs::create_symlink(fs::absolute(entry.path()), dir / entry.path().filename());
        }
    }
    {
        // The inner block ends the game before its assets folder is removed.
        Level1 game({1024, 768}, true, dir.string());
        ASSERT_NE(game.view, nullptr);
        const auto& thumbs = game.view->getPanel(0).thumbnails;
        ASSERT_EQ(thumbs.size(), 4u);
        EXPECT_EQ(game.thumb(0, 2), nullptr);
        // 164 is 364 less 200, the bottom slot: design 3 keeps its own place and does not move up
        // into the gap.
        EXPECT_EQ(game.thumb(0, 3)->getPosition(), (Vec2{80, 164}));
        game.pick(0, 3);
        EXPECT_EQ(game.view->getRing(0)->getPicture(), "EV_GirlRing_3.png");
        game.pick(0, 5);
        EXPECT_EQ(game.view->getRing(0)->getPicture(), "EV_GirlRing_5.png");
        game.driver.wait(0.5);
        // The list now holds designs 1, 3, 4 and 5. Design 4 is at index 2 yet still belongs to
        // page 2, so pages go by design number and not by list position.
        EXPECT_EQ(game.scales(0), (std::vector<float>{0, 0, 1, 1}));
    }
    fs::remove_all(dir);
}

}  // namespace
