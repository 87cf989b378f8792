#include <gtest/gtest.h>

#include "app/ActivityFrame.h"
#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "engine/runtime/Director.h"

using namespace engine;

namespace {

// A scene that can leave touches unclaimed, counting what reaches its rules.
class DecliningScene : public ActivityFrame {
  public:
    DecliningScene() : ActivityFrame(FrameSettings{}) {}
    const char* className() const override { return "DecliningScene"; }

    bool claims = true;
    int began = 0, moved = 0, ended = 0;

  protected:
    void buildScene() override {}
    int nextLevel() const override { return 2; }
    bool sceneClaimsTouch() const override { return claims; }
    void sceneTouchBegan(Touch*) override { ++began; }
    void sceneTouchMoved(Touch*) override { ++moved; }
    void sceneTouchEnded(Touch*) override { ++ended; }
};

// A touch the scene declines reaches none of its rules and gets no moved or ended; Menu still
// works while the scene declines.
TEST(FrameTouchClaimTest, DeclinedTouchReachesNoRuleAndMenuStillWorks) {
    GameDriver driver;
    director().replaceScene(ScreenLayer::makeScene<DecliningScene>());
    driver.wait(1.2);
    auto* scene = driver.screenAs<DecliningScene>();
    ASSERT_NE(scene, nullptr);

    const Vec2 away{500, 300};
    driver.down(away);
    driver.move(away + Vec2{20, 0});
    driver.up(away + Vec2{20, 0});
    EXPECT_EQ(scene->began, 1);
    EXPECT_EQ(scene->moved, 1);
    EXPECT_EQ(scene->ended, 1);

    scene->claims = false;
    driver.down(away);
    driver.move(away + Vec2{20, 0});
    driver.up(away + Vec2{20, 0});
    EXPECT_EQ(scene->began, 1);
    EXPECT_EQ(scene->moved, 1);
    EXPECT_EQ(scene->ended, 1);

    driver.tap(GameDriver::worldCentre(scene->getMenuButton()));
    driver.wait(0.5);
    auto* loading = driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr) << driver.screenName();
    EXPECT_EQ(loading->getLevel(), 20);
}

// A touch id that comes back (a new finger with the id of one whose end never came) starts
// afresh: what the old touch was to the scene's rules does not carry over to the new one.
TEST(FrameTouchClaimTest, AnIdThatComesBackStartsAfresh) {
    GameDriver driver;
    director().replaceScene(ScreenLayer::makeScene<DecliningScene>());
    driver.wait(1.2);
    auto* scene = driver.screenAs<DecliningScene>();
    ASSERT_NE(scene, nullptr);

    const Vec2 away{500, 300};
    driver.down(away, 3);  // reaches the scene's rules; its end is never told
    EXPECT_EQ(scene->began, 1);
    scene->claims = false;
    driver.down(away + Vec2{40, 0}, 3);  // the same id, a new finger, which the scene declines
    driver.move(away + Vec2{60, 0}, 3);
    driver.up(away + Vec2{60, 0}, 3);
    EXPECT_EQ(scene->began, 1);
    EXPECT_EQ(scene->moved, 0);
    EXPECT_EQ(scene->ended, 0);
}

}  // namespace
