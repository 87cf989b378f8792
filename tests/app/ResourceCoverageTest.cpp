// Every picture a screen asks for is in the placeholder manifest, so no screen shows holes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "engine/core/Misses.h"
#include "engine/runtime/Director.h"

namespace {

std::vector<std::string> missingPictures() {
    std::vector<std::string> pictures;
    for (const auto& name : engine::missingResources()) {
        // The length check comes first because size() - 4 would wrap around for a shorter name. It
        // also passes over a bare ".png".
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
            pictures.push_back(name);
        }
    }
    return pictures;
}

}  // namespace

TEST(PictureCoverage, EveryScreenFindsAllItsPictures) {
    for (engine::Size window : {engine::Size(1024, 768), engine::Size(1080, 1920)}) {
        for (int level = 0; level <= 20; ++level) {
            GameDriver game({.window = window});
            game.wait(4.5);
            // Levels 1 to 19 run with their own number in the global; screens 0 and 20 are opened
            // with it set to 1.
            whichLevel = level == 0 || level == 20 ? 1 : level;
            LoadingScreen::goTo(level, false);
            game.wait(5);
            SCOPED_TRACE("level " + std::to_string(level) + " in " + game.screenName());
            // Comparing with an empty list, instead of testing for emptiness, prints the missing
            // names when it fails.
            EXPECT_EQ(missingPictures(), std::vector<std::string>{});
        }
    }
}
