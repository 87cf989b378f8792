// The thumbnail strip and the drying that the palm, the back of the hand and the leg share,
// checked on each of the three.
#include "scenes/mehndi/MehndiStrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "engine/scene/ParticleSystem.h"
#include "tests/scenes/mehndi/MehndiPlay.h"

using namespace engine;
using namespace mehnditest;
using scenetest::levelOptions;

namespace {

// What differs between the three scenes; whatever the tests check without a field here must hold
// for all of them alike.
struct StripCase {
    const char* name;
    int level;
    const char* thumbnail;  // each with the pattern number
    const char* black;
    const char* red;
    float arrowRise;    // the arrows above the strip's top
    float bounce;       // the chosen thumbnail's dip
    bool tagIsPattern;  // the black pattern's tag after a pattern: its number, or 1
    Vec2 landscapeSparkle;
};

// A new scene needs a name of letters, digits or underscores that no other row has, since it
// becomes part of the test's name.
const StripCase kScenes[] = {
    {"Palm",
     8,
     "HM_PanelThumb_%d.png",
     "HM_BlackMehndi_%d.png",
     "HM_RedMehndi_%d.png",
     20,
     0.9f,
     true,
     {509, 497.75f}},
    {"Back",
     9,
     "HM_PanelThumb_%d.png",
     "HMBack_BlackMehndi_%d.png",
     "HMBack_RedMehndi_%d.png",
     20,
     0.9f,
     true,
     {509, 497.75f}},
    {"Leg",
     12,
     "LM_PanelThumb_%d.png",
     "LM_BlackMehndi_%d.png",
     "LM_RedMehndi_%d.png",
     30,
     0.8f,
     false,
     {509, 369.75f}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StripCase; without it a failure would print the struct's raw bytes.
void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.name;
}

// `pattern` is used as the format itself and must hold exactly one %d: "LM_RedMehndi_%d.png" with
// 4 gives "LM_RedMehndi_4.png". A result over 63 characters would be cut off, not overflow.
std::string named(const char* pattern, int n) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, n);
    return name;
}

// In the order of the strip's list, which with all ten pictures present is the pattern order, so
// the result can be compared directly with pageShown().
std::vector<float> scales(const MehndiStrip* view) {
    std::vector<float> s;
    for (const Sprite* t : view->getThumbnails()) {
        s.push_back(t->getScale());
    }
    return s;
}

// The scales of the ten thumbnails with page `page` shown.
std::vector<float> pageShown(int page) {
    // Page 2 gives three zeros, three ones and four zeros; page 4 gives nine zeros and a single
    // one. The values are exact, so a comparison holds only once the growth is over.
    std::vector<float> s;
    for (int n = 1; n <= 10; ++n) {
        s.push_back(pageOf(n) == page ? 1.0f : 0.0f);
    }
    return s;
}

// Counts effects of any file from the mark `from` on, so 0 proves that a tap was silent and not
// merely that one known sound was absent. Stops are not counted.
int playEffects(const Fixture& f, std::size_t from) {
    int n = 0;
    const auto& calls = f.driver.audio().calls();
    for (std::size_t i = from; i < calls.size(); ++i) {
        n += calls[i].op == "playEffect" ? 1 : 0;
    }
    return n;
}

class MehndiStripScenes : public ::testing::TestWithParam<StripCase> {};

std::string caseName(const ::testing::TestParamInfo<StripCase>& info) {
    return info.param.name;
}

// The strip as laid out in every window kind: the controls are on screen and each keeps a
// hit area of its own.
TEST_P(MehndiStripScenes, StripLayoutOnEveryWindow) {
    const StripCase& c = GetParam();
    using namespace scenetest;
    for (Size window : {kTablet, kTabletPortrait, kPhoneLandscape, kPhonePortrait}) {
        SCOPED_TRACE(std::to_string(int(window.width)) + "x" + std::to_string(int(window.height)));
        Fixture f(c.level, levelOptions(window));
        ASSERT_NE(f.view, nullptr);
        const bool landscape = window.width > window.height;
        // A window with a side of 1024 is a tablet and has no shift; the phones use 128, which
        // lowers the panel by 128 / 3, about 42.7.
        const float phoneShift = window.width == 1024 || window.height == 1024 ? 0 : 128;
        const float centre = landscape ? 512 : 384;

        Layer* panelLayer = f.view->getPanelLayer();
        EXPECT_EQ(panelLayer->getPosition(), (Vec2{0, 30}));
        EXPECT_EQ(panelLayer->getLocalZOrder(), 5);
        Sprite* panel = f.view->getPanelSprite();
        EXPECT_EQ(panel->getPicture(), "Bottom_Panel.png");
        EXPECT_EQ(panel->getParent(), panelLayer);
        EXPECT_NEAR(panel->getPosition().x, centre, 1e-3);
        EXPECT_NEAR(panel->getPosition().y, -phoneShift / 3, 1e-3);
        EXPECT_EQ(panel->getAnchorPoint(), (Vec2{0.5f, 0}));
        EXPECT_EQ(f.view->getPage(), 1);
        ASSERT_EQ(panel->getChildrenCount(), 1u);
        // A second copy of the picture, mirrored by the negative scale, sits at the middle of the
        // panel's bottom edge. The type is checked first because children are held as plain nodes.
        const auto* under = dynamic_cast<const Sprite*>(panel->getChildren()[0].get());
        ASSERT_NE(under, nullptr);
        EXPECT_EQ(under->getPicture(), "Bottom_Panel.png");
        EXPECT_EQ(under->getScaleY(), -1.0f);
        EXPECT_EQ(under->getPosition(), (Vec2{panel->getContentSize().width / 2, 0}));

        // The panel's anchor is its bottom centre, so this is half its height up: the line from
        // which the arrows and the thumbnails are measured.
        const float top = panel->getPosition().y + panel->getContentSize().height / 2;
        Sprite* previous = f.view->getPreviousArrow();
        Sprite* next = f.view->getNextArrow();
        EXPECT_NEAR(previous->getPosition().x, 50, 1e-3);
        // Both arrows keep 50 units from their side: 1024 - 50 = 974 and 768 - 50 = 718.
        EXPECT_NEAR(next->getPosition().x, landscape ? 974 : 718, 1e-3);
        for (Sprite* arrow : {previous, next}) {
            EXPECT_EQ(arrow->getPicture(), "Bottom_Panel_Next.png");
            EXPECT_NEAR(arrow->getPosition().y, top + c.arrowRise, 1e-3);
        }
        // Both arrows use one picture, so the flip alone makes the previous one point the other
        // way.
        EXPECT_TRUE(previous->isFlippedX());
        EXPECT_FALSE(next->isFlippedX());
        EXPECT_EQ(previous->getOpacity(), 150);
        EXPECT_EQ(next->getOpacity(), 255);

        const auto& thumbs = f.view->getThumbnails();
        ASSERT_EQ(thumbs.size(), 10u);
        // A page fills the centre first, then 180 to the left, then 180 to the right. Pattern 5
        // has index (5 - 1) % 3 = 1 and goes left; pattern 10 has index 0, which is why it stands
        // alone in the centre.
        const float slotX[3] = {centre, landscape ? 332.0f : 204.0f, landscape ? 692.0f : 564.0f};
        for (int n = 1; n <= 10; ++n) {
            const Sprite* t = thumbs[n - 1];
            EXPECT_EQ(t->getPicture(), named(c.thumbnail, n));
            EXPECT_NEAR(t->getPosition().x, slotX[(n - 1) % 3], 1e-3) << n;
            EXPECT_NEAR(t->getPosition().y, top + 30, 1e-3) << n;
            EXPECT_EQ(t->getColor(), (Color3B{255, 255, 255}));
        }
        // The thumbnails of pages 2 to 4 already exist in the same three slots and are hidden by
        // scale 0 alone.
        EXPECT_EQ(scales(f.view), pageShown(1));

        const Size design = landscape ? Size{1024, 768} : Size{768, 1024};
        // Only the thumbnails of page 1 belong here: the later pages share their slots and would
        // count as overlaps.
        std::vector<const Node*> controls{f.view->getMenuButton(),
                                          f.view->getNextButton(),
                                          previous,
                                          next,
                                          thumbs[0],
                                          thumbs[1],
                                          thumbs[2]};
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const Rect box = GameDriver::worldBox(controls[i]);
            EXPECT_GE(box.getMinX(), 0) << i;
            EXPECT_GE(box.getMinY(), 0) << i;
            EXPECT_LE(box.getMaxX(), design.width) << i;
            EXPECT_LE(box.getMaxY(), design.height) << i;
            // Starting at i + 1 checks each pair once and never a control against itself: 21 pairs
            // for the seven controls.
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                EXPECT_FALSE(box.intersectsRect(GameDriver::worldBox(controls[j])))
                    << i << " and " << j;
            }
        }
    }
}

// Three pages on and three back: each turn sounds, dims the arrow at the end it reaches and
// grows the page's thumbnails; page 4 shows the tenth alone in the centre. A dimmed arrow, an
// arrow still pulsing and a thumbnail still growing take no tap.
TEST_P(MehndiStripScenes, PagingToTheLastPageAndBack) {
    const StripCase& c = GetParam();
    Fixture f(c.level);
    ASSERT_NE(f.view, nullptr);
    f.ready();
    Sprite* next = f.view->getNextArrow();
    Sprite* previous = f.view->getPreviousArrow();

    // Taps `target` and expects no sound, no page turn and no pattern. The opacity check works
    // because this test never chooses a pattern, so the black one has to stay hidden throughout.
    auto expectIgnored = [&](const char* what, const Node* target) {
        SCOPED_TRACE(what);
        const int page = f.view->getPage();
        const std::size_t m = f.audioMark();
        f.tap(target);
        EXPECT_EQ(playEffects(f, m), 0);
        EXPECT_EQ(f.view->getPage(), page);
        EXPECT_EQ(f.view->getBlackPattern()->getOpacity(), 0);
    };
    expectIgnored("dimmed previous arrow on page 1", previous);

    for (int page = 2; page <= 4; ++page) {
        SCOPED_TRACE(page);
        const std::size_t m = f.audioMark();
        f.tap(next);
        EXPECT_EQ(f.effects("touch.mp3", m), 1);
        EXPECT_EQ(f.view->getPage(), page);
        EXPECT_EQ(previous->getOpacity(), 255);
        EXPECT_EQ(next->getOpacity(), page == 4 ? 150 : 255);
        // The first pattern of the page, in the centre slot: 4, 7 and 10 for pages 2, 3 and 4.
        Sprite* growing = thumbnail(f.view, 3 * page - 2);
        EXPECT_GT(growing->getScale(), 0.0f);
        EXPECT_LT(growing->getScale(), 1.0f);
        // On page 4 the arrow is dimmed as well as pulsing, so a tap there would not show which of
        // the two blocks it; the dimmed case gets its own check after the loop.
        if (page < 4) {
            expectIgnored("next arrow during its pulse", next);
        }
        expectIgnored("growing thumbnail", growing);
        // Both ignored taps must come before this wait, while the pulse and the growth still run.
        // Without the wait the next turn would be ignored too.
        f.driver.wait(kPageTurn);
        EXPECT_EQ(scales(f.view), pageShown(page));
    }
    // The fixture's default window is landscape, so the centre is 1024 / 2.
    const float centre = 512;
    EXPECT_NEAR(thumbnail(f.view, 10)->getPosition().x, centre, 1e-3);
    expectIgnored("dimmed next arrow on page 4", next);
    EXPECT_EQ(scales(f.view), pageShown(4));

    for (int page = 3; page >= 1; --page) {
        SCOPED_TRACE(page);
        const std::size_t m = f.audioMark();
        f.tap(previous);
        EXPECT_EQ(f.effects("touch.mp3", m), 1);
        EXPECT_EQ(f.view->getPage(), page);
        EXPECT_EQ(next->getOpacity(), 255);
        EXPECT_EQ(previous->getOpacity(), page == 1 ? 150 : 255);
        f.driver.wait(kPageTurn);
        EXPECT_EQ(scales(f.view), pageShown(page));
    }
    expectIgnored("dimmed previous arrow, back on page 1", previous);
}

// Choosing tints the thumbnail and makes it dip; tapping it again is ignored (no sound, the
// drying goes on); choosing another moves the tint.
TEST_P(MehndiStripScenes, ChosenThumbnailIsTintedAndTakesNoSecondTap) {
    const StripCase& c = GetParam();
    Fixture f(c.level);
    ASSERT_NE(f.view, nullptr);
    f.ready();
    Sprite* two = thumbnail(f.view, 2);
    // Read before the tap, so the deadlines below count from a moment no later than the choice.
    const double chosenAt = f.driver.time();
    std::size_t m = f.audioMark();
    f.tap(two);
    EXPECT_EQ(f.effects("Tap Button.mp3", m), 1);
    EXPECT_EQ(two->getColor(), (Color3B{255, 100, 255}));
    // Patterns 1 and 3 share the page with the chosen one; 4 and 10 are on hidden pages and must
    // stay untinted as well.
    for (int n : {1, 3, 4, 10}) {
        EXPECT_EQ(thumbnail(f.view, n)->getColor(), (Color3B{255, 255, 255})) << n;
    }
    // The touch's end stops the exclusive effect.
    bool stopped = false;
    for (std::size_t i = m; i < f.driver.audio().calls().size(); ++i) {
        stopped = stopped || f.driver.audio().calls()[i].op == "stopEffect";
    }
    EXPECT_TRUE(stopped);

    float smallest = 1;
    while (f.driver.time() < chosenAt + 0.25) {
        // The dip is over within 0.25 s, so each frame is sampled. The lowest point can fall
        // between two frames, hence the tolerance of 0.02 further down.
        smallest = std::min(smallest, two->getScale());
        f.driver.frames(1);
    }
    EXPECT_NEAR(smallest, c.bounce, 0.02f);
    EXPECT_EQ(two->getScale(), 1.0f);

    f.driver.wait(0.5);
    // Counted before the second tap and compared after it: a tap taken as a new choice would add a
    // sparkle.
    const int sparkles = GameDriver::particleSystems(f.view, "cloth_stars.plist");
    m = f.audioMark();
    f.tap(two);
    EXPECT_EQ(playEffects(f, m), 0);
    EXPECT_EQ(GameDriver::particleSystems(f.view, "cloth_stars.plist"), sparkles);
    EXPECT_EQ(two->getNumberOfRunningActions(), 0u);
    // Still the first drying: over 2 s after the first tap.
    while (f.driver.time() < chosenAt + 2.0 + 2 * scenetest::kFrame) {
        f.driver.frames(1);
    }
    EXPECT_EQ(f.view->getBlackPattern()->getOpacity(), 0);
    EXPECT_EQ(f.view->getRedPattern()->getOpacity(), 255);
    EXPECT_EQ(f.view->getBlackPattern()->getPicture(), named(c.black, 2));

    // Pattern 4 is on page 2, so the tint has to leave a thumbnail that is no longer shown.
    pick(f, 4);
    EXPECT_EQ(two->getColor(), (Color3B{255, 255, 255}));
    EXPECT_EQ(thumbnail(f.view, 4)->getColor(), (Color3B{255, 100, 255}));
    EXPECT_EQ(f.view->getBlackPattern()->getPicture(), named(c.black, 4));
}

// A pattern shows fresh and dark and dries to red in 2 s, tips included; one chosen while the
// last one dries replaces it at once, fully dark, and dries a full 2 s from then.
TEST_P(MehndiStripScenes, DryingTakesTwoSecondsAndRestartsForANewPattern) {
    const StripCase& c = GetParam();
    Fixture f(c.level);
    ASSERT_NE(f.view, nullptr);
    f.ready();
    Sprite* black = f.view->getBlackPattern();
    Sprite* red = f.view->getRedPattern();
    Sprite* blackTop = f.view->getBlackTop();
    Sprite* redTop = f.view->getRedTop();
    for (Sprite* s : {black, red, blackTop, redTop}) {
        EXPECT_EQ(s->getOpacity(), 0);
    }
    // Down takes the pattern; the time is taken then.
    auto choose = [&](int n) {
        const Vec2 at = GameDriver::worldCentre(thumbnail(f.view, n));
        f.driver.down(at);
        // One frame is taken off the clock as read after the press, so the deadlines count from
        // the start of that frame.
        const double t = f.driver.time() - scenetest::kFrame;
        f.driver.up(at);
        return t;
    };
    // Runs frames up to an absolute time and returns at once if that has passed. The 1e-9 absorbs
    // rounding in the summed frame times, which could otherwise cost an extra frame.
    auto at = [&](double t) {
        while (f.driver.time() < t - 1e-9) {
            f.driver.frames(1);
        }
    };

    const double first = choose(1);
    EXPECT_EQ(black->getPicture(), named(c.black, 1));
    EXPECT_EQ(red->getPicture(), named(c.red, 1));
    // The fade has already run for a few frames here. At 255 per 2 s a change of 10 takes about
    // 0.08 s, which is the slack these bounds give.
    EXPECT_GE(black->getOpacity(), 245);
    EXPECT_LE(red->getOpacity(), 10);
    EXPECT_GE(blackTop->getOpacity(), 245);
    EXPECT_LE(redTop->getOpacity(), 10);
    at(first + 1.0);
    // Half of 2 s leaves half of 255, about 128; a slack of 6 is worth some 0.05 s of fading.
    EXPECT_NEAR(black->getOpacity(), 128, 6);
    EXPECT_NEAR(red->getOpacity(), 128, 6);
    EXPECT_NEAR(blackTop->getOpacity(), 128, 6);

    // Chosen about 1 s into the first drying, with all four sprites half faded, so the bounds
    // below hold only if the opacities are reset and not carried on.
    const double second = choose(3);
    EXPECT_EQ(black->getPicture(), named(c.black, 3));
    EXPECT_EQ(red->getPicture(), named(c.red, 3));
    EXPECT_GE(black->getOpacity(), 245);
    EXPECT_LE(red->getOpacity(), 10);
    EXPECT_GE(blackTop->getOpacity(), 245);
    EXPECT_LE(redTop->getOpacity(), 10);
    at(first + 2.0 + scenetest::kTolerance);  // the first drying would be over here
    // The second drying is about halfway here. If the first one still ran, black would be at 0.
    EXPECT_NEAR(black->getOpacity(), 128, 6);
    // Checked just before and just after the full 2 s, so a drying that ends early fails as surely
    // as one that ends late.
    at(second + 2.0 - 3 * scenetest::kFrame);
    EXPECT_GT(black->getOpacity(), 0);
    EXPECT_LT(red->getOpacity(), 255);
    at(second + 2.0 + scenetest::kTolerance);
    EXPECT_EQ(black->getOpacity(), 0);
    EXPECT_EQ(red->getOpacity(), 255);
    EXPECT_EQ(blackTop->getOpacity(), 0);
    EXPECT_EQ(redTop->getOpacity(), 255);
}

// The first pattern completes the level: the burst and Next's pulse, once. Later patterns,
// on any page, sparkle by the body part instead.
TEST_P(MehndiStripScenes, FirstPatternCompletesOnceLaterOnesSparkle) {
    const StripCase& c = GetParam();
    Fixture f(c.level);
    ASSERT_NE(f.view, nullptr);
    f.ready();
    Sprite* nextButton = f.view->getNextButton();
    // Tag 0 stands for no pattern chosen yet; the first choice changes it.
    EXPECT_EQ(f.view->getBlackPattern()->getTag(), 0);
    EXPECT_EQ(nextButton->getNumberOfRunningActions(), 0u);

    pick(f, 5);
    EXPECT_EQ(f.effects(kCue), 1);
    EXPECT_EQ(GameDriver::particleSystems(f.view, "longstar.plist"), 1);
    EXPECT_EQ(GameDriver::particleSystems(f.view, "cloth_stars.plist"), 0);
    EXPECT_GT(nextButton->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(f.view->getBlackPattern()->getTag(), c.tagIsPattern ? 5 : 1);

    int sparkles = 0;
    // Pattern 6 is on the same page as 5, then 10 and 1 need turns, and 5 comes round again: only
    // the currently chosen thumbnail refuses a tap, so an earlier one counts as a new choice.
    for (int n : {6, 10, 1, 5}) {
        SCOPED_TRACE(n);
        pick(f, n);
        ++sparkles;
        EXPECT_EQ(f.view->getBlackPattern()->getPicture(), named(c.black, n));
        EXPECT_EQ(f.view->getBlackPattern()->getTag(), c.tagIsPattern ? n : 1);
        // Earlier sparkles are still in the scene when the next one starts, so the count climbs
        // from 1 to 4.
        EXPECT_EQ(GameDriver::particleSystems(f.view, "cloth_stars.plist"), sparkles);
    }
    // Gives a late second burst or cue time to appear before the counts are taken again.
    f.driver.wait(3);
    EXPECT_EQ(f.effects(kCue), 1);
    EXPECT_EQ(GameDriver::particleSystems(f.view, "longstar.plist"), 1);
    for (const auto& child : f.view->getChildren()) {
        if (const auto* p = dynamic_cast<const ParticleSystem*>(child.get());
            p != nullptr && p->getDescription() == "cloth_stars.plist") {
            EXPECT_NEAR(p->getPosition().x, c.landscapeSparkle.x, 1e-3);
            EXPECT_NEAR(p->getPosition().y, c.landscapeSparkle.y, 1e-3);
        }
    }
    // Still pulsing: down to 0.8 and back every 0.6 s.
    float smallest = 1;
    // The loop has to span a whole pulse, or the low point of 0.8 could be missed.
    for (int i = 0; i < 40; ++i) {
        f.driver.frames(1);
        smallest = std::min(smallest, nextButton->getScale());
    }
    EXPECT_NEAR(smallest, 0.8f, 0.02f);
}

// Runs the five tests above on each of the three scenes, 15 in all, with names that end in Palm,
// Back or Leg.
INSTANTIATE_TEST_SUITE_P(Mehndi, MehndiStripScenes, ::testing::ValuesIn(kScenes), caseName);

// A thumbnail whose picture is missing leaves a gap: the others keep their slots, pages and
// patterns.
TEST(MehndiStripTest, MissingThumbnailLeavesAGap) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(VELMORA_BINARY_DIR) / "tests" / "tmp" / "mehndi-missing-thumb";
    // Clears what an interrupted run left behind; create_symlink would throw on a link that
    // already exists. A failed ASSERT also returns before the cleanup at the end.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(defaultAssetsDir())) {
        if (entry.path().filename() != "HM_PanelThumb_2.png") {
            // The link targets are absolute because a relative one would be resolved from the new
            // folder and not from the working directory.
            fs::create_symlink(fs::absolute(entry.path()), dir / entry.path().filename());
        }
    }
    {
        // The inner block ends the fixture, and with it the running game, before its asset folder
        // is deleted.
        Fixture f(8, levelOptions(scenetest::kTablet, true, 1, dir.string()));
        ASSERT_NE(f.view, nullptr);
        f.ready();
        // No null entry marks the gap, so index n - 1 no longer leads to pattern n; from here on
        // thumbnails are found by tag.
        ASSERT_EQ(f.view->getThumbnails().size(), 9u);
        EXPECT_EQ(thumbnail(f.view, 2), nullptr);
        Sprite* three = thumbnail(f.view, 3);
        EXPECT_EQ(three->getPicture(), "HM_PanelThumb_3.png");
        // Pattern 3 keeps the right slot, 512 + 180 = 692; had the row closed up, it would be at
        // 332.
        EXPECT_NEAR(three->getPosition().x, 692, 1e-3);
        // Scale 0 shows that pattern 4 still belongs to page 2 and was not moved up to fill page
        // 1.
        EXPECT_EQ(thumbnail(f.view, 4)->getScale(), 0.0f);
        f.tap(three);
        EXPECT_EQ(f.view->getBlackPattern()->getPicture(), "HM_BlackMehndi_3.png");
        pick(f, 4);
        EXPECT_EQ(f.view->getBlackPattern()->getPicture(), "HM_BlackMehndi_4.png");
        EXPECT_EQ(three->getScale(), 0.0f);
        pick(f, 10);
        EXPECT_EQ(f.view->getBlackPattern()->getPicture(), "HM_BlackMehndi_10.png");
        EXPECT_NEAR(thumbnail(f.view, 10)->getPosition().x, 512, 1e-3);
    }
    fs::remove_all(dir);
}

}  // namespace
