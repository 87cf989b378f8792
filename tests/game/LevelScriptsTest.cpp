// The level scripts of tests/scripts play their levels through the headless runner, from a
// fresh start to the end state each one promises.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Json.h"
#include "tests/support/Process.h"

namespace {

// Each row of the tables below becomes one test: its script runs in a separate headless process,
// and the row's scene, level and sound count are looked for in the text that comes back. Those
// checks are plain text searches; only the list of missing assets needs the text parsed as JSON.
// The suites share one test body and one naming function, so another script needs only another
// row.
struct ScriptCase {
    const char* script;
    const char* scene;     // the running screen at the end
    int whichLevel;        // whichLevel at the end
    int completionSounds;  // completion bursts heard on the way
};

// Returns what the command printed and leaves its exit status in the status argument. The single
// quotes keep a path with spaces together as one argument.
std::string runScript(const std::string& script, int& status) {
    return testsupport::runCommand(std::string("'") + VELMORA_HEADLESS_PATH + "' --script '" +
                                       VELMORA_SOURCE_DIR + "/tests/scripts/" + script + "'",
                                   status);
}

// The search resumes one character after each match, so overlapping matches would count too; the
// needles used here cannot overlap themselves.
int count(const std::string& text, const std::string& needle) {
    int found = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1)) {
        ++found;
    }
    return found;
}

class LevelScripts : public ::testing::TestWithParam<ScriptCase> {};

// A case's name: its level's number.
std::string levelName(const ::testing::TestParamInfo<ScriptCase>& info) {
    // The first two characters of the file name are taken, so "01-rings.vscript" becomes
    // "Level01". A script therefore needs a two-digit prefix that is unique within its suite, as
    // GoogleTest refuses duplicate names.
    return "Level" + std::string(info.param.script).substr(0, 2);
}

}  // namespace

TEST_P(LevelScripts, PlayTheirLevelToTheEnd) {
    const ScriptCase& c = GetParam();
    int status = 0;
    const std::string dump = runScript(c.script, status);
    // A failed run stops here and shows its output, as the searches below would only add noise.
    ASSERT_EQ(status, 0) << dump;
    EXPECT_NE(dump.find(std::string("\"scene\":\"") + c.scene + "\""), std::string::npos)
        << c.scene;
    // The closing comma makes the number match whole: without it, level 1 would also be found in
    // "whichLevel":19.
    EXPECT_NE(dump.find("\"whichLevel\":" + std::to_string(c.whichLevel) + ","), std::string::npos);
    EXPECT_EQ(count(dump, "\"file\":\"View Complate Particle.mp3\""), c.completionSounds);
    EXPECT_EQ(count(dump, "\n"), 1) << "one dump line";
    // Every picture, sound, particle description and font asked for on the way was there.
    const auto parsed = testjson::parse(dump);
    // Must stop the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->at("missing").get<std::vector<std::string>>(), std::vector<std::string>{});
}

// A script that ends on LoadingScreen has already moved on, so its level is one past its file
// number: 02-calls expects 3 and 11-chura expects 12. The others keep their own number.
INSTANTIATE_TEST_SUITE_P(Ceremonies, LevelScripts,
                         ::testing::Values(ScriptCase{"01-rings.vscript", "EngegnmentView", 1, 1},
                                           ScriptCase{"02-calls.vscript", "LoadingScreen", 3, 0},
                                           ScriptCase{"06-haldi.vscript", "HaldiView", 6, 2},
                                           ScriptCase{"07-haldi-bride.vscript", "HaldiView", 7, 2},
                                           ScriptCase{"19-wedding.vscript", "WeddingView", 19, 3},
                                           ScriptCase{"03-card.vscript", "CardView", 3, 1},
                                           ScriptCase{"10-hand-ornaments.vscript",
                                                      "HandOrnamentView", 10, 1},
                                           ScriptCase{"11-chura.vscript", "LoadingScreen", 12, 1},
                                           ScriptCase{"16-gajra.vscript", "GajraView", 16, 1}),
                         levelName);

// 09-mehndi-back is the one here that ends on LoadingScreen, hence level 10.
INSTANTIATE_TEST_SUITE_P(Mehndi, LevelScripts,
                         ::testing::Values(ScriptCase{"08-mehndi-palm.vscript", "HandMehndi", 8, 1},
                                           ScriptCase{"09-mehndi-back.vscript", "LoadingScreen", 10,
                                                      1},
                                           ScriptCase{"12-leg-mehndi.vscript", "LegMehndi", 12, 1}),
                         levelName);

INSTANTIATE_TEST_SUITE_P(Pickers, LevelScripts,
                         ::testing::Values(ScriptCase{"13-groom-dressup.vscript", "ManDressUp", 13,
                                                      1},
                                           ScriptCase{"14-makeup.vscript", "MakeupView", 14, 1},
                                           ScriptCase{"15-dressup.vscript", "DressupView", 15, 1},
                                           ScriptCase{"17-car.vscript", "CarView", 17, 1},
                                           ScriptCase{"18-doli.vscript", "DoliView", 18, 1}),
                         levelName);

// The spas: the powder and the shiner play the completion sound as their looping sound too.
INSTANTIATE_TEST_SUITE_P(Spa, LevelScripts,
                         ::testing::Values(ScriptCase{"04-groom-spa.vscript", "ManSpaView", 4, 4},
                                           ScriptCase{"05-spa.vscript", "SpaView", 5, 4}),
                         levelName);
