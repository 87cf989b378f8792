// Every resource a screen asks for (pictures, sounds, particle descriptions, fonts) is among the
// generated assets, so the dump's `missing` list stays empty on every screen the router builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/LevelRouter.h"
#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "tests/support/Json.h"

namespace {

std::vector<std::string> missingInDump(const GameDriver& game) {
    const auto dump = testjson::parse(game.dump());
    EXPECT_TRUE(dump.has_value());
    return dump ? dump->at("missing").get<std::vector<std::string>>() : std::vector<std::string>{};
}

}  // namespace

TEST(ResourceCoverage, EveryScreenTheRouterBuildsFindsAllItsResources) {
    int built = 0;
    for (engine::Size window : {engine::Size(1024, 768), engine::Size(1080, 1920)}) {
        for (int level = 0; level <= 20; ++level) {
            GameDriver game({.window = window});
            if (createLevelScene(level) == nullptr) {
                continue;  // no screen for this index (yet)
            }
            game.wait(4.5);
            whichLevel = level == 0 || level == 20 ? 1 : level;
            LoadingScreen::goTo(level, false);
            game.wait(5);
            SCOPED_TRACE("level " + std::to_string(level) + " in " + game.screenName());
            EXPECT_NE(game.screenName(), "LoadingScreen");
            EXPECT_EQ(missingInDump(game), std::vector<std::string>{});
            ++built;
        }
    }
    EXPECT_GE(built, 2 * 6);  // the title, the level screen and the ceremonies built so far
}
