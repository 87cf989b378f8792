// The whole road as the autoplay bot plays it: which level each Next opens and with what ad,
// the choices carried between levels, resources and pictures along the way, the title's reset.
#include "driver/Autoplay.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "engine/core/Misses.h"
#include "engine/render/Png.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"
#include "support/Json.h"
#include "tests/support/Files.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Level table and the frame values of every activity: its screen, and what its Next opens
// (level index and ad flag). The paste scenes hand over to the ceremony without Next.
struct Leg {
    const char* scene;
    int level;      // whichLevel while played
    int nextLevel;  // the loading screen's level after Next; -1 when the scene hands over
    bool ad;        // the ad flag of that loading screen
    const char* nextScene;
};

constexpr Leg kRoad[] = {
    {"EngegnmentView", 1, 2, false, "CallView"},
    {"CallView", 2, 3, false, "CardView"},
    {"CardView", 3, 4, false, "ManSpaView"},
    {"ManSpaView", 4, 5, true, "SpaView"},
    {"SpaView", 5, 6, true, "HaldiMaking"},
    {"HaldiMaking", 6, -1, false, "HaldiView"},
    {"HaldiView", 6, 7, true, "HaldiMaking"},
    {"HaldiMaking", 7, -1, false, "HaldiView"},
    {"HaldiView", 7, 8, true, "HandMehndi"},
    {"HandMehndi", 8, 9, false, "HandMehndi"},
    {"HandMehndi", 9, 10, false, "HandOrnamentView"},
    {"HandOrnamentView", 10, 11, false, "ChuraView"},
    {"ChuraView", 11, 12, true, "LegMehndi"},
    {"LegMehndi", 12, 13, false, "ManDressUp"},
    {"ManDressUp", 13, 14, false, "MakeupView"},
    {"MakeupView", 14, 15, false, "DressupView"},
    {"DressupView", 15, 16, false, "GajraView"},
    {"GajraView", 16, 17, false, "CarView"},
    {"CarView", 17, 18, false, "DoliView"},
    {"DoliView", 18, 19, false, "WeddingView"},
    {"WeddingView", 19, 20, true, "LevelScreen"},
};

// The makeup's categories: the figure's picture pattern and the global that holds the item.
struct MakeupLayer {
    const char* pattern;
    const char* global;
};
constexpr MakeupLayer kMakeup[] = {
    {"MV_UseItem_1_%d.png", "WhichHairTouch"},      {"MV_UseItem_2_%d.png", "WhichEyeBallTouch"},
    {"MV_UseItem_3_%d.png", "WhichEyeShadowTouch"}, {"MV_UseItem_4_%d.png", "WhichEyeLashTouch"},
    {"MV_UseItem_5_%d.png", "WhichBlushTouch"},     {"MV_UseItem_6_%d.png", "WhichLipstickTouch"},
    {"MV_UseItem_7_%d.png", "WhichFullBindi"},      {"MV_UseItem_8_%d.png", "WhichBindi"},
    {"MV_UseItem_9_%d.png", "WhichNoseRingTouch"},  {"MV_UseItem_10_%d.png", "WhichEaringTouch"},
    {"MV_UseItem_11_%d.png", "WhichNecklaceTouch"},
};

std::string numbered(const char* pattern, int n) {
    char name[96];
    std::snprintf(name, sizeof name, pattern, n);
    return name;
}

bool drawn(const Node* node) {
    for (const Node* n = node; n != nullptr; n = n->getParent()) {
        if (!n->isVisible()) {
            return false;
        }
    }
    const auto* sprite = dynamic_cast<const Sprite*>(node);
    return sprite != nullptr && !sprite->getPicture().empty() && node->getOpacity() > 0 &&
           !GameDriver::worldBox(node).isEmpty();
}

void walk(const Node* node, const std::function<void(const Node*)>& visit) {
    visit(node);
    for (const auto& child : node->getChildren()) {
        walk(child.get(), visit);
    }
}

// The pictures drawn below `root`.
std::set<std::string> drawnPictures(const Node* root) {
    std::set<std::string> pictures;
    walk(root, [&](const Node* n) {
        if (drawn(n)) {
            pictures.insert(static_cast<const Sprite*>(n)->getPicture());
        }
    });
    return pictures;
}

// A picture's family: its name with every number as '#', so that the frames of an animation
// and the members of a numbered set count as one.
std::string family(const std::string& picture) {
    std::string out;
    for (char ch : picture) {
        const bool digit = ch >= '0' && ch <= '9';
        if (!digit) {
            out += ch;
        } else if (out.empty() || out.back() != '#') {
            out += '#';
        }
    }
    return out;
}

// The families of the pictures that show on the screen (some part of their box).
std::set<std::string> onScreen(const Node* root) {
    const Size design = director().getView().getDesignResolution();
    const Rect screen{0, 0, design.width, design.height};
    std::set<std::string> shown;
    walk(root, [&](const Node* n) {
        if (drawn(n) && GameDriver::worldBox(n).intersectsRect(screen)) {
            shown.insert(family(static_cast<const Sprite*>(n)->getPicture()));
        }
    });
    return shown;
}

std::string windowName(Size w) {
    return std::to_string(static_cast<int>(w.width)) + "x" +
           std::to_string(static_cast<int>(w.height));
}

struct RoadCase {
    Size window;
    bool online;
};

class AutoplayRoad : public ::testing::TestWithParam<RoadCase> {};

TEST_P(AutoplayRoad, EveryLevelThroughItsNextAndBackToTheLevelScreen) {
    const RoadCase c = GetParam();
    DriverOptions options;
    options.window = c.window;
    options.online = c.online;
    GameDriver driver(options);
    Autoplay bot(driver);

    std::set<std::string> dressupShows;
    std::set<std::string> ornamentsShow;
    bot.observer = [&](const std::string& moment, Layer* screen) {
        if (moment == "ready" && std::string(screen->className()) == "DressupView") {
            dressupShows = drawnPictures(screen);
        }
        if (moment == "ready" && std::string(screen->className()) == "HandOrnamentView") {
            ornamentsShow = drawnPictures(screen);
        }
    };
    ASSERT_NO_THROW(bot.run());

    // The road, leg by leg.
    const auto& road = bot.road();
    ASSERT_EQ(road.size(), std::size(kRoad));
    for (std::size_t i = 0; i < road.size(); ++i) {
        const Leg& want = kRoad[i];
        const RoadStep& got = road[i];
        SCOPED_TRACE("leg " + std::to_string(i + 1) + ": " + want.scene);
        EXPECT_EQ(got.scene, want.scene);
        EXPECT_EQ(got.level, want.level);
        EXPECT_EQ(got.viaNext, want.nextLevel >= 0);
        if (want.nextLevel >= 0) {
            EXPECT_EQ(got.nextLevel, want.nextLevel);
            // Offline the loading screen drops the ad flag and shows no interstitial.
            EXPECT_EQ(got.adFlag, want.ad && c.online);
            EXPECT_EQ(got.interstitial, want.ad && c.online);
        }
        EXPECT_EQ(got.nextScene, want.nextScene);
        EXPECT_GT(got.completed, got.arrived);
    }
    // After the wedding the level screen shows the wedding's page.
    EXPECT_EQ(driver.screenName(), "LevelScreen");
    EXPECT_EQ(whichLevel, 19);

    // The back of the hand's pattern reaches the ornaments; the palm's does not count.
    const RoadStep& palm = road[9];
    const RoadStep& back = road[10];
    const RoadStep& ornaments = road[11];
    EXPECT_EQ(palm.choicesOut.at("WhichMehndi"), 0);
    const int pattern = back.choicesOut.at("WhichMehndi");
    EXPECT_GE(pattern, 1);
    EXPECT_LE(pattern, 10);
    EXPECT_EQ(ornaments.choicesIn.at("WhichMehndi"), pattern);
    EXPECT_TRUE(ornamentsShow.count(numbered("HMBack_RedMehndi_%d.png", pattern)))
        << "the ornaments' hand does not show pattern " << pattern;

    // The makeup's choices reach the dress-up, whose figure shows them.
    const RoadStep& makeup = road[15];
    const RoadStep& dressup = road[16];
    EXPECT_EQ(dressup.choicesIn, makeup.choicesOut);
    for (const MakeupLayer& layer : kMakeup) {
        const int item = makeup.choicesOut.at(layer.global);
        if (item > 0) {
            EXPECT_TRUE(dressupShows.count(numbered(layer.pattern, item)))
                << "the dress-up does not show " << layer.global << " " << item;
        }
    }
    EXPECT_GT(makeup.choicesOut.at("WhichHairTouch"), 0);

    // Nothing asked for that the assets lack.
    EXPECT_EQ(missingResources(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Windows, AutoplayRoad,
    ::testing::Values(RoadCase{{1024, 768}, true}, RoadCase{{768, 1024}, true},
                      RoadCase{{1920, 1080}, true}, RoadCase{{1080, 1920}, true},
                      RoadCase{{1024, 768}, false}, RoadCase{{1080, 1920}, false}),
    [](const auto& info) {
        return windowName(info.param.window) + (info.param.online ? "Online" : "Offline");
    });

// What shows on the screen at each moment the bot pauses (a screen ready, an activity part-way
// and complete) in every window kind. A picture that a tablet shows in one orientation must show in
// the other, and a phone must show what the tablet of its orientation shows: anything else has
// left the screen where it was meant to be seen. (Pictures parked or waiting off the screen on
// purpose are off it in every window alike.)
TEST(AutoplayWindows, WhatOneWindowKindShowsTheOthersShowToo) {
    const Size windows[] = {{1024, 768}, {768, 1024}, {1920, 1080}, {1080, 1920}};
    // Per window: per moment ("n: scene moment"), the pictures on the screen.
    std::map<std::string, std::map<std::string, std::set<std::string>>> seen;
    for (Size window : windows) {
        DriverOptions options;
        options.window = window;
        GameDriver driver(options);
        Autoplay bot(driver);
        int n = 0;
        auto& mine = seen[windowName(window)];
        bot.observer = [&](const std::string& moment, Layer* screen) {
            char key[128];
            std::snprintf(key, sizeof key, "%02d: %s %s", ++n, screen->className(), moment.c_str());
            mine[key] = onScreen(screen);
        };
        ASSERT_NO_THROW(bot.run()) << windowName(window);
    }
    const std::pair<const char*, const char*> references[] = {
        {"1024x768", "768x1024"},
        {"768x1024", "1024x768"},
        {"1920x1080", "1024x768"},
        {"1080x1920", "768x1024"},
    };
    std::vector<std::string> lost;
    for (const auto& [window, reference] : references) {
        const auto& mine = seen[window];
        const auto& theirs = seen[reference];
        ASSERT_EQ(mine.size(), theirs.size())
            << window << " paused at other moments than " << reference;
        for (const auto& [moment, pictures] : theirs) {
            ASSERT_TRUE(mine.count(moment)) << window << " has no moment " << moment;
            const auto& shown = mine.at(moment);
            for (const std::string& picture : pictures) {
                if (!shown.count(picture)) {
                    lost.push_back(std::string(window) + " " + moment + ": " + picture +
                                   " is off the screen; it shows on " + reference);
                }
            }
        }
    }
    EXPECT_EQ(lost, std::vector<std::string>{});
}

// Taps a node's centre and steps until `screen` has taken the stage and takes touches.
void tapAndArrive(GameDriver& driver, const Node* node, const std::string& screen) {
    driver.tap(GameDriver::worldCentre(node));
    for (int i = 0; i < 600 && driver.screenName() != screen; ++i) {
        driver.frames(1);
    }
    driver.wait(1.2);
}

// After the wedding: back to the makeup from the level screen, which shows what the dress-up
// chose last; then the title screen resets the level and every carried choice.
TEST(AutoplayAfterTheRoad, TheMakeupShowsTheDressUpsChoicesAndTheTitleResetsThem) {
    GameDriver driver;
    Autoplay bot(driver);
    ASSERT_NO_THROW(bot.run());
    const Choices carried = currentChoices();
    ASSERT_EQ(carried, bot.road()[16].choicesOut);

    // Five pages back, from the wedding's to the makeup's.
    const std::vector<Node*> arrows = driver.nodesByPicture("LS_Next.png");
    ASSERT_EQ(arrows.size(), 2u);
    const Node* previous =
        static_cast<const Sprite*>(arrows[0])->isFlippedX() ? arrows[0] : arrows[1];
    for (int i = 0; i < 5; ++i) {
        driver.tap(GameDriver::worldCentre(previous));
        driver.wait(0.6);
    }
    tapAndArrive(driver, driver.nodeByPicture("LS_Level_14.png"), "MakeupView");
    ASSERT_EQ(driver.screenName(), "MakeupView");
    const std::set<std::string> shown = drawnPictures(driver.screen());
    for (const MakeupLayer& layer : kMakeup) {
        const int item = carried.at(layer.global);
        if (item > 0) {
            EXPECT_TRUE(shown.count(numbered(layer.pattern, item)))
                << "the makeup does not show " << layer.global << " " << item;
        }
    }
    // The dress-up's own choice of hair is the one shown.
    EXPECT_EQ(carried.at("WhichHairTouch"), bot.road()[16].choicesOut.at("WhichHairTouch"));

    tapAndArrive(driver, driver.nodeByPicture("Setting_Menu.png"), "LevelScreen");
    ASSERT_EQ(driver.screenName(), "LevelScreen");
    tapAndArrive(driver, driver.nodeByPicture("Setting_home.png"), "MainScreen");
    ASSERT_EQ(driver.screenName(), "MainScreen");
    EXPECT_EQ(whichLevel, 1);
    for (const auto& [name, value] : currentChoices()) {
        EXPECT_EQ(value, 0) << name;
    }
}

#ifdef VELMORA_HEADLESS_PATH
const std::string kHeadless = VELMORA_HEADLESS_PATH;
#else
const std::string kHeadless = std::string(VELMORA_BINARY_DIR) + "/tools/velmora-headless";
#endif

class AutoplayRunner : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("VELMORA_TEST_TMP");
        const fs::path root = base != nullptr ? fs::path(base) : fs::temp_directory_path();
        fs::create_directories(root);
        std::string pattern = (root / "autoplay-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Runs the runner in the test's folder; its exit status.
    int run(const std::string& args) {
        const std::string command =
            "cd '" + dir_.string() + "' && '" + kHeadless + "' " + args + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string read(const std::string& name) const { return testsupport::readFile(dir_ / name); }

    fs::path dir_;
};

TEST_F(AutoplayRunner, TheRoadThenTheScript) {
    std::ofstream(dir_ / "end.vscript") << "dump -\n";
    ASSERT_EQ(run("--autoplay --size 1080x1920 --offline --script end.vscript"), 0)
        << read("err.txt");
    const auto dump = testjson::parse(read("out.txt"));
    ASSERT_TRUE(dump.has_value()) << read("out.txt");
    EXPECT_EQ(dump->at("scene"), "LevelScreen");
    EXPECT_EQ(dump->at("window"), testjson::Json::parse("[1080, 1920]"));
    EXPECT_EQ(dump->at("globals").at("whichLevel"), 19);
    EXPECT_TRUE(dump->at("missing").empty());
    EXPECT_NE(read("err.txt").find("the road is complete on the 1080x1920 window"),
              std::string::npos)
        << read("err.txt");
}

// Without the Next button's picture the button is empty and cannot be hit: the bot stops at
// level 1, says where and when, and leaves the screenshot and the dump of that moment.
TEST_F(AutoplayRunner, ALevelItCannotCompleteEndsTheRunWithItsPictureAndDump) {
    fs::create_directories(dir_ / "assets");
    for (const auto& entry : fs::directory_iterator(defaultAssetsDir())) {
        if (entry.is_regular_file() && entry.path().filename() != "Setting_next.png") {
            fs::create_symlink(entry.path(), dir_ / "assets" / entry.path().filename());
        }
    }
    ASSERT_EQ(run("--autoplay --size 768x1024 --assets assets"), 1) << read("err.txt");
    const std::string err = read("err.txt");
    EXPECT_NE(
        err.find("level 1 (EngegnmentView) not completed on the 768x1024 window at game time"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("Next is not on the screen"), std::string::npos) << err;
    const auto picture = loadPng((dir_ / "autoplay-failure.png").string());
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width(), 768);
    EXPECT_EQ(picture->height(), 1024);
    const auto dump = testjson::parse(read("autoplay-failure.json"));
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(dump->at("scene"), "EngegnmentView");
    EXPECT_EQ(dump->at("missing"), testjson::Json::parse(R"(["Setting_next.png"])"));
}

#ifdef VELMORA_GALLERY_PATH
// The road's gallery: a picture of every moment in each of the four window kinds, at that
// window's size, and an index page that shows each of them.
TEST_F(AutoplayRunner, TheGalleryHoldsEveryMomentInTheFourWindowKinds) {
    const std::string command = "'" + std::string(VELMORA_GALLERY_PATH) + "' --out '" +
                                (dir_ / "gallery").string() + "' >out.txt 2>err.txt";
    const int status = std::system(("cd '" + dir_.string() + "' && " + command).c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read("err.txt");
    const std::string index = read("gallery/index.html");
    const std::pair<const char*, Size> kinds[] = {{"tablet-landscape", {1024, 768}},
                                                  {"tablet-portrait", {768, 1024}},
                                                  {"phone-landscape", {1920, 1080}},
                                                  {"phone-portrait", {1080, 1920}}};
    std::size_t perKind = 0;
    for (const auto& [kind, window] : kinds) {
        std::vector<fs::path> pictures;
        for (const auto& entry : fs::directory_iterator(dir_ / "gallery" / kind)) {
            pictures.push_back(entry.path());
        }
        if (perKind == 0) {
            perKind = pictures.size();
        }
        EXPECT_EQ(pictures.size(), perKind) << kind;
        for (const fs::path& picture : pictures) {
            const std::string src = std::string(kind) + "/" + picture.filename().string();
            EXPECT_NE(index.find("src=\"" + src + "\""), std::string::npos) << src;
            const auto image = loadPng(picture.string());
            ASSERT_TRUE(image.has_value()) << picture;
            EXPECT_EQ(image->width(), static_cast<int>(window.width)) << picture;
            EXPECT_EQ(image->height(), static_cast<int>(window.height)) << picture;
        }
    }
    // The title, the loading screen, the level screen, three moments of each of the 21
    // activity screens (the paste's two without completion: it hands over by itself) and the
    // level screen after the wedding.
    EXPECT_EQ(perKind, 3u + 21 * 3 - 2 + 1);
    for (const char* name : {"01-MainScreen-ready.png", "02-LoadingScreen-ready.png",
                             "03-LevelScreen-ready.png", "04-EngegnmentView-ready.png"}) {
        EXPECT_TRUE(fs::exists(dir_ / "gallery" / "phone-portrait" / name)) << name;
    }
}
#endif

}  // namespace
