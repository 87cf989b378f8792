// Several fingers at once, and fingers far off the screen, on the built screens.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <sstream>
#include "tests/support/LevelFixture.h"

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "driver/Script.h"
#include "engine/runtime/Director.h"
#include "menus/LevelScreen.h"
#include "scenes/ceremonies/EngegnmentView.h"
#include "scenes/ceremonies/HaldiMaking.h"
#include "scenes/ceremonies/HaldiView.h"

using namespace engine;
using namespace scenetest;

namespace {

constexpr const char* kTap = "Tap Button.mp3";
constexpr const char* kPowderSound = "flour pour.mp3";

// Numbers the dump writes as null: every null but a host call's missing argument.
int nullNumbers(const std::string& dump) {
    int n = 0;
    for (std::size_t at = dump.find("null"); at != std::string::npos;
         at = dump.find("null", at + 4)) {
        const std::string arg = "\"arg\":";
        n += at >= arg.size() && dump.compare(at - arg.size(), arg.size(), arg) == 0 ? 0 : 1;
    }
    return n;
}

bool finite(Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Steps until the running screen is `name`, for at most `seconds`.
bool reaches(GameDriver& driver, const std::string& name, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60) && driver.screenName() != name; ++i) {
        driver.frames(1);
    }
    return driver.screenName() == name;
}

// After its scene is gone, finger 0 moves and lifts; the level screen that replaced it then
// answers a fresh tap on an arrow.
void liftAfterReplacementThenUseTheLevelScreen(GameDriver& driver) {
    ASSERT_TRUE(reaches(driver, "LevelScreen", 4)) << driver.screenName();
    auto* levels = driver.screenAs<LevelScreen>();
    const int page = levels->getPage();
    driver.wait(0.2);  // the level screen takes touches
    driver.move({500, 300});
    driver.up({500, 300});
    EXPECT_EQ(levels->getPage(), page);
    const bool back = page > 0;
    driver.tap(GameDriver::worldCentre(back ? levels->getPreviousArrow() : levels->getNextArrow()));
    EXPECT_EQ(levels->getPage(), back ? page - 1 : page + 1);
    EXPECT_EQ(nullNumbers(driver.dump()), 0);
}

// The haldi ceremony of the bride, as the paste scene hands over to it, taking touches.
struct Ceremony {
    explicit Ceremony(Size window = kTablet) : driver(levelOptions(window)) {
        whichLevel = 7;
        director().replaceScene(HaldiView::createScene());
        driver.frames(1);
        view = driver.screenAs<HaldiView>();
        driver.wait(1.1);
    }
    GameDriver driver;
    HaldiView* view = nullptr;
};

}  // namespace

// A tool, and a brush on the cover, dragged to a point no window has: what follows the finger
// stays finite, the move costs no more than an ordinary one, and the dump has no null.
TEST(MultiTouch, HeldThingsStayFiniteFarOffTheScreen) {
    for (Size window : {kPhoneLandscape, Size{320, 240}}) {
        SCOPED_TRACE(::testing::Message() << window.width << "x" << window.height);
        {
            LevelFixture<HaldiMaking> game(6, levelOptions(window));
            ASSERT_NE(game.view, nullptr);
            game.ready(2.0);
            game.driver.down(GameDriver::worldCentre(game.view->getPanelTool(0)));
            ASSERT_EQ(game.view->getSelectedTool(), 0);
            for (Vec2 far : {Vec2{1e6f, -3.4e38f}, Vec2{-3.4e38f, 3.4e38f}, Vec2{5e4f, 5e4f}}) {
                game.driver.move(far);
                EXPECT_TRUE(finite(game.view->getHandTool(0)->getPosition()));
                EXPECT_EQ(nullNumbers(game.driver.dump()), 0);
            }
            game.driver.up({1e6f, -3.4e38f});
            game.driver.wait(0.6);
            EXPECT_TRUE(game.view->getHandTool(0)->getPosition() == HaldiMaking::kParked);
        }
        {
            Ceremony game(window);
            ASSERT_NE(game.view, nullptr);
            game.driver.down(GameDriver::worldCentre(game.view->getHandTool()));
            for (Vec2 far : {Vec2{1e6f, -3.4e38f}, Vec2{300, 300}, Vec2{-3.4e38f, 3.4e38f}}) {
                game.driver.move(far);
                EXPECT_TRUE(finite(game.view->getHandTool()->getPosition()));
                EXPECT_EQ(nullNumbers(game.driver.dump()), 0);
            }
            game.driver.up({300, 300});
        }
    }
}

// A tool held by one finger while another taps Menu: the scene leaves for the level screen as
// ever, and the holding finger, lifted after the scene was replaced, disturbs nothing.
TEST(MultiTouch, MenuTappedByASecondFingerWhileAToolIsHeld) {
    LevelFixture<HaldiMaking> game(6);
    ASSERT_NE(game.view, nullptr);
    game.ready(2.0);
    game.driver.down(GameDriver::worldCentre(game.view->getPanelTool(0)), 0);
    game.driver.move(game.world(game.view->getBowlBack()->getPosition() + Vec2{250, -150}), 0);
    ASSERT_EQ(game.view->getSelectedTool(), 0);
    const Vec2 menu = GameDriver::worldCentre(game.view->getMenuButton());
    game.driver.down(menu, 1);
    game.driver.up(menu, 1);
    EXPECT_TRUE(game.view->isLeaving());
    game.driver.move(game.world(game.view->getBowlBack()->getPosition() + Vec2{200, -100}), 0);
    ASSERT_TRUE(reaches(game.driver, "LoadingScreen", 0.6));
    EXPECT_EQ(game.driver.screenAs<LoadingScreen>()->getLevel(), 20);
    liftAfterReplacementThenUseTheLevelScreen(game.driver);
}

// The same with the brush of the haldi ceremony in the middle of a stroke.
TEST(MultiTouch, MenuTappedByASecondFingerWhileTheBrushRubs) {
    Ceremony game;
    ASSERT_NE(game.view, nullptr);
    const Vec2 tool = GameDriver::worldCentre(game.view->getHandTool());
    game.driver.down(tool, 0);
    game.driver.move(tool + Vec2{-200, 50}, 0);
    const Vec2 menu = GameDriver::worldCentre(game.view->getMenuButton());
    game.driver.down(menu, 1);
    game.driver.move(tool + Vec2{-250, 80}, 0);  // still rubbing while Menu is pressed
    game.driver.up(menu, 1);
    EXPECT_TRUE(game.view->isLeaving());
    ASSERT_TRUE(reaches(game.driver, "LoadingScreen", 0.6));
    liftAfterReplacementThenUseTheLevelScreen(game.driver);
}

// Two fingers on one tool: it is picked once and pours once, whichever finger brings it over
// the bowl; the next tool is then free to take.
TEST(MultiTouch, TwoFingersOnOneTool) {
    LevelFixture<HaldiMaking> game(6);
    ASSERT_NE(game.view, nullptr);
    game.ready(2.0);
    const Vec2 tool = GameDriver::worldCentre(game.view->getPanelTool(0));
    const Vec2 overBowl = game.world(game.view->getBowlBack()->getPosition() + Vec2{0, -40});
    game.driver.down(tool, 0);
    game.driver.down(tool, 1);
    EXPECT_EQ(game.effects(kTap), 1);
    game.driver.move(overBowl, 1);
    game.driver.move(overBowl, 0);
    game.driver.up(overBowl, 0);
    game.driver.up(overBowl, 1);
    EXPECT_EQ(game.effects(kPowderSound), 1);
    game.driver.wait(2.1);
    game.driver.down(GameDriver::worldCentre(game.view->getPanelTool(1)), 1);
    EXPECT_EQ(game.view->getSelectedTool(), 1);
    game.driver.up(GameDriver::worldCentre(game.view->getPanelTool(1)), 1);
}

// An arrow tapped by a second finger while the first rests on a thumbnail: the page turns as
// with one finger, and lifting the first chooses nothing more.
TEST(MultiTouch, ArrowTappedByASecondFingerWhileAThumbnailIsHeld) {
    LevelFixture<EngegnmentView> game(1);
    ASSERT_NE(game.view, nullptr);
    game.ready(2.0);
    const auto& panel = game.view->getPanel(0);
    Sprite* first = panel.thumbnails.front();
    const Vec2 held = GameDriver::worldCentre(first);
    game.driver.down(held, 0);
    const Color3B chosen = first->getColor();
    const Vec2 arrow = GameDriver::worldCentre(panel.downArrow);
    game.driver.down(arrow, 1);
    game.driver.up(arrow, 1);
    game.driver.wait(0.8);
    EXPECT_EQ(panel.downArrow->getOpacity(), 150);
    EXPECT_EQ(first->getScale(), 0);
    game.driver.up(held, 0);
    EXPECT_EQ(first->getColor(), chosen);
    EXPECT_EQ(nullNumbers(game.driver.dump()), 0);
}

// The script language moves any finger: the same two-finger play as a script of the runner and
// the player.
TEST(MultiTouch, ScriptsTouchWithTheFingerTheyName) {
    LevelFixture<HaldiMaking> game(6);
    ASSERT_NE(game.view, nullptr);
    game.ready(2.0);
    const Vec2 tool = GameDriver::worldCentre(game.view->getPanelTool(0));
    const Vec2 menu = GameDriver::worldCentre(game.view->getMenuButton());
    const auto at = [](Vec2 p) { return std::to_string(p.x) + " " + std::to_string(p.y); };
    std::ostringstream out;
    ScriptRunner runner(game.driver, out);
    runner.run(parseScript("down " + at(tool) + " 3\n"));
    EXPECT_EQ(game.view->getSelectedTool(), 0);
    // Another finger's up does not release the tool held by finger 3.
    runner.run(parseScript("up " + at(menu) + " 4\n"));
    EXPECT_EQ(game.view->getSelectedTool(), 0);
    runner.run(parseScript("down " + at(menu) + " 4\nup " + at(menu) + " 4\n"));
    EXPECT_TRUE(game.view->isLeaving());
    EXPECT_EQ(game.view->getSelectedTool(), 0);
    runner.run(parseScript("up " + at(tool) + " 3\n"));
    EXPECT_EQ(game.view->getSelectedTool(), HaldiMaking::kNoTool);
}
