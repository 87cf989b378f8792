#include "app/ActivityFrame.h"

#include <gtest/gtest.h>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "engine/runtime/Director.h"

using namespace engine;

namespace {

// A scene visited twice, telling the visits apart by whichLevel: 8 leads to 9, 9 to 10.
class TwoVisitScene : public ActivityFrame {
  public:
    TwoVisitScene() : ActivityFrame(FrameSettings{}) {}
    const char* className() const override { return "TwoVisitScene"; }

  protected:
    void buildScene() override {}
    int nextLevel() const override { return whichLevel == 8 ? 9 : 10; }
};

// Next stores the scene's next level and opens that same level, also when the next level is
// chosen by whichLevel itself.
TEST(ActivityFrameTest, NextOpensTheLevelItStoresWhenItDependsOnWhichLevel) {
    for (int visit : {8, 9}) {
        SCOPED_TRACE(visit);
        GameDriver driver;
        whichLevel = visit;
        director().replaceScene(ScreenLayer::makeScene<TwoVisitScene>());
        driver.wait(1.2);
        auto* scene = driver.screenAs<TwoVisitScene>();
        ASSERT_NE(scene, nullptr);
        driver.tap(GameDriver::worldCentre(scene->getNextButton()));
        driver.wait(0.5);
        auto* loading = driver.screenAs<LoadingScreen>();
        ASSERT_NE(loading, nullptr) << driver.screenName();
        EXPECT_EQ(whichLevel, visit + 1);
        EXPECT_EQ(loading->getLevel(), visit + 1);
    }
}

}  // namespace
