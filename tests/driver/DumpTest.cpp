// The driver's JSON dump: well formed, complete, and the same bytes for the same state.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "app/SceneHelpers.h"
#include "engine/scene/Label.h"
#include "tests/support/Json.h"
#include "tests/support/ShellTestSupport.h"

using namespace engine;
using namespace shelltest;
using testjson::Json;
using testjson::keys;

namespace {

// Google Test's ASSERT macros can't be used in a function that returns a value, so a parse failure
// is recorded with EXPECT and a default Json is handed back. The caller's is_object() assertion
// then stops the test. Only the first 200 characters are printed, as a whole dump would bury the
// message.
Json parsed(const std::string& text) {
    auto value = testjson::parse(text);
    EXPECT_TRUE(value.has_value()) << "not one JSON value: " << text.substr(0, 200);
    return value.value_or(Json());
}

// Answers true or false instead of asserting, so that the caller's message can name the key. The
// order of the tests matters: presence, then kind, then length, each relying on the one before.
bool isNumberList(const Json& node, const char* key, std::size_t n) {
    if (!node.contains(key) || !node[key].is_array() || node[key].size() != n) {
        return false;
    }
    for (const Json& item : node[key]) {
        if (!item.is_number()) {
            return false;
        }
    }
    return true;
}

// Checks one node and its subtree; collects every node by picture and by type.
void checkNode(const Json& node, std::multimap<std::string, const Json*>& byPicture,
               std::set<std::string>& types) {
    // A failed ASSERT returns from this call only. A malformed node ends the check of its own
    // subtree, while its siblings and the rest of the calling test still run.
    ASSERT_TRUE(node.is_object());
    ASSERT_TRUE(node.contains("type"));
    const std::string type = node.at("type").get<std::string>();
    static const std::set<std::string> kTypes = {
        "Scene", "Layer", "Sprite", "Label", "RenderTarget", "ParticleSystem", "Node"};
    EXPECT_TRUE(kTypes.count(type)) << type;
    // An unknown type is collected too, so it also shows up in the caller's comparison of the
    // whole set.
    types.insert(type);
    for (const char* pair : {"pos", "anchor", "size", "scale", "rotation"}) {
        EXPECT_TRUE(isNumberList(node, pair, 2)) << pair;
    }
    EXPECT_TRUE(isNumberList(node, "color", 3));
    EXPECT_TRUE(isNumberList(node, "box", 4));
    for (const char* number : {"opacity", "z", "tag", "actions"}) {
        ASSERT_TRUE(node.contains(number)) << number;
        EXPECT_TRUE(node[number].is_number()) << number;
    }
    ASSERT_TRUE(node.contains("visible"));
    EXPECT_TRUE(node.at("visible").is_boolean());
    ASSERT_TRUE(node.contains("flip"));
    // Asserted before the elements are indexed below.
    ASSERT_EQ(node.at("flip").size(), 2u);
    EXPECT_TRUE(node.at("flip")[0].is_boolean());
    // Works in both directions: a Label without text fails, and so does any other type that has
    // one.
    EXPECT_EQ(node.contains("text"), type == "Label");
    if (node.contains("picture")) {
        EXPECT_EQ(type, "Sprite");
        // The pointers lead into the caller's Json tree, so that tree must outlive the map and
        // stay unchanged. A multimap keeps every node when several show the same picture.
        byPicture.emplace(node.at("picture").get<std::string>(), &node);
    }
    if (node.contains("class")) {
        EXPECT_EQ(type, "Layer");
    }
    ASSERT_TRUE(node.contains("children"));
    ASSERT_TRUE(node.at("children").is_array());
    for (const Json& child : node.at("children")) {
        checkNode(child, byPicture, types);
    }
}

// Every session global by its name in the code, each once.
const std::vector<std::string> kGlobals = {
    "isPhone",
    "phoneScale",
    "phonePosChange",
    "Music",
    "SFX",
    "whichLevel",
    "keyBackPopupAction",
    "AppActivityClassName",
    "WhichMehndi",
    "WhichDressTouch",
    "WhichHairTouch",
    "WhichEyeBallTouch",
    "WhichEyeShadowTouch",
    "WhichEyeLashTouch",
    "WhichBlushTouch",
    "WhichLipstickTouch",
    "WhichFullBindi",
    "WhichBindi",
    "WhichNoseRingTouch",
    "WhichEaringTouch",
    "WhichNecklaceTouch",
};

}  // namespace

TEST(DumpTest, ReaderTakesExactlyOneJsonValue) {
    // In order: an unclosed object, a missing value, a trailing comma, text after the value, an
    // unclosed string, a missing colon, a raw control byte inside a string, and a cut-off literal.
    for (const char* bad :
         {"{", "{\"a\":}", "[1,]", "{\"a\":1}x", "\"ab", "{\"a\" 1}", "[\"\x01\"]", "nul"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(testjson::parse(bad).has_value());
    }
    const auto out = testjson::parse(R"({"b":{},"a":[1,-2.5e3,true,false,null,"q\"\n\u0001"]})");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ((*out).at("a")[5].get<std::string>(), "q\"\n\x01");
    EXPECT_EQ((*out).at("a")[1].get<double>(), -2500);
    // "b" is written before "a" on purpose: a reader that sorted its keys would give a, b and fail
    // here. The key-order checks on the dump depend on this.
    EXPECT_EQ(keys(*out), (std::vector<std::string>{"b", "a"}));  // in the order written
}

TEST(DumpTest, DumpHasEveryMemberWithTheGameState) {
    GameDriver driver(windowOf(1080, 1920));
    driver.wait(0.5);
    // A text that needs escaping, and a picture that is not there.
    auto* label =
        driver.screen()->addChild(Label::createWithSystemFont("say \"hi\"\n\\ \x01", "arial", 20));
    label->setPosition(100, 200);
    createSprite(driver.screen(), "NoSuchPicture.png", {0, 0}, 0, 1, 1);
    const Json dump = parsed(driver.dump());
    ASSERT_TRUE(dump.is_object());
    // Comparing vectors pins the order of the members as well as their names, so an added, dropped
    // or moved member fails.
    EXPECT_EQ(keys(dump), (std::vector<std::string>{"time", "scene", "window", "design", "globals",
                                                    "touchEnabled", "touchListeners", "store",
                                                    "host", "audio", "missing", "nodes"}));

    EXPECT_NEAR(dump.at("time").get<double>(), 0.5, 1e-4);
    EXPECT_EQ(dump.at("scene").get<std::string>(), "LoadingScreen");
    EXPECT_EQ(dump.at("window")[0].get<double>(), 1080);
    EXPECT_EQ(dump.at("window")[1].get<double>(), 1920);
    EXPECT_EQ(dump.at("design")[0].get<double>(), 768);
    EXPECT_EQ(dump.at("design")[1].get<double>(), 1024);

    const Json& globals = dump.at("globals");
    auto names = keys(globals);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              std::set<std::string>(kGlobals.begin(), kGlobals.end()));
    // The set comparison hides repeats. With one of the 21 names listed twice, the sets would
    // still match, but the sizes would be 22 and 21.
    EXPECT_EQ(names.size(), kGlobals.size());
    EXPECT_TRUE(globals.at("isPhone").get<bool>());
    // The numbers agree with the 768 by 1024 design size: 768 / 1024 = 0.75, and (1024 - 768) / 2
    // = 128.
    EXPECT_NEAR(globals.at("phoneScale").get<double>(), 0.75, 1e-6);
    EXPECT_NEAR(globals.at("phonePosChange").get<double>(), 128, 1e-4);
    EXPECT_EQ(globals.at("Music").get<double>(), 1);
    EXPECT_EQ(globals.at("keyBackPopupAction").get<double>(), -1);
    EXPECT_EQ(globals.at("whichLevel").get<double>(), 1);
    EXPECT_EQ(globals.at("AppActivityClassName").get<std::string>(), AppActivityClassName);

    EXPECT_TRUE(dump.at("touchEnabled").get<bool>());
    EXPECT_TRUE(dump.at("touchListeners").is_array());  // the loading screen has none
    EXPECT_TRUE(dump.at("touchListeners").empty());

    const Json& store = dump.at("store");
    EXPECT_EQ(keys(store), std::vector<std::string>{"AdScaleRatio"});
    EXPECT_EQ(store.at("AdScaleRatio").get<double>(), 1.0);

    const Json& host = dump.at("host");
    // Exactly one host call is expected by this time, and the size is asserted before host[0] is
    // read.
    ASSERT_EQ(host.size(), 1u);
    const Json& preload = host[0];
    EXPECT_EQ(keys(preload),
              (std::vector<std::string>{"class", "method", "signature", "arg", "time"}));
    EXPECT_EQ(preload.at("class").get<std::string>(), AppActivityClassName);
    EXPECT_EQ(preload.at("method").get<std::string>(), "requestFullScreenAd");
    // In JNI notation this is a method that takes no arguments and returns void, which fits the
    // null "arg" below.
    EXPECT_EQ(preload.at("signature").get<std::string>(), "()V");
    EXPECT_TRUE(preload.at("arg").is_null());

    const Json& audio = dump.at("audio");
    ASSERT_FALSE(audio.empty());
    // Only the first audio entry is pinned; later ones may follow.
    const Json& music = audio[0];
    EXPECT_EQ(keys(music), (std::vector<std::string>{"op", "file", "loop", "time"}));
    EXPECT_EQ(music.at("op").get<std::string>(), "playMusic");
    EXPECT_EQ(music.at("file").get<std::string>(), "music.mp3");
    EXPECT_TRUE(music.at("loop").get<bool>());

    bool missingPicture = false;
    // Other missing pictures may be listed too, so the loop looks for this one name and doesn't
    // compare the whole list.
    for (const Json& name : dump.at("missing")) {
        ASSERT_TRUE(name.is_string());
        missingPicture = missingPicture || name.get<std::string>() == "NoSuchPicture.png";
    }
    EXPECT_TRUE(missingPicture);

    const Json& nodes = dump.at("nodes");
    std::multimap<std::string, const Json*> byPicture;
    std::set<std::string> types;
    checkNode(nodes, byPicture, types);
    EXPECT_EQ(nodes.at("type").get<std::string>(), "Scene");
    const Json& layer = nodes.at("children").at(0);
    EXPECT_EQ(layer.at("class").get<std::string>(), "LoadingScreen");
    EXPECT_EQ(layer.at("scale")[1].get<double>(), 0.75);
    // An exact match: a render target, particle system or plain node on this screen would fail it.
    EXPECT_EQ(types, (std::set<std::string>{"Scene", "Layer", "Sprite", "Label"}));

    // Node values: the loading text's place, a dot's running blink and its box on screen.
    const auto text = byPicture.find("LoadingText.png");
    // Asserted because the iterator is dereferenced next, which is undefined for end().
    ASSERT_NE(text, byPicture.end());
    EXPECT_EQ(text->second->at("pos")[0].get<double>(), 359);
    EXPECT_EQ(text->second->at("pos")[1].get<double>(), 341);
    const auto dot = byPicture.find("LoadingTextDot.png");
    ASSERT_NE(dot, byPicture.end());
    EXPECT_EQ(dot->second->at("actions").get<double>(), 1);
    // Measured on the live node after the dump was taken. The two agree because no frame has run
    // in between.
    const Rect dotBox = GameDriver::worldBox(driver.nodeByPicture("LoadingTextDot.png"));
    const Json& box = dot->second->at("box");
    EXPECT_NEAR(box[0].get<double>(), dotBox.origin.x, 1e-3);
    EXPECT_NEAR(box[1].get<double>(), dotBox.origin.y, 1e-3);
    EXPECT_NEAR(box[3].get<double>(), dotBox.size.height, 1e-3);
    const auto background = byPicture.find("LoadingScreen.png");
    ASSERT_NE(background, byPicture.end());
    const auto& copies = background->second->at("children");
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_FALSE(copies[0].at("flip")[0].get<bool>());
    EXPECT_TRUE(copies[0].at("flip")[1].get<bool>());

    // The label's text comes back as it was.
    bool labelFound = false;
    // The label was added straight to the current screen, so the layer's direct children are
    // enough to search.
    for (const Json& child : layer.at("children")) {
        if (child.contains("text") && child.at("text") == "say \"hi\"\n\\ \x01") {
            labelFound = true;
        }
    }
    EXPECT_TRUE(labelFound);
}

TEST(DumpTest, SameStateDumpsTheSameBytes) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        // Built anew in each pass and destroyed at its end, so the second game starts only after
        // the first is gone.
        GameDriver driver;
        driver.wait(2.6);
        driver.tap({512, 384});
        driver.wait(0.3);
        const std::string dump = driver.dump();
        // Dumping twice with no frame in between shows that taking a dump doesn't alter what the
        // next one reports.
        EXPECT_EQ(driver.dump(), dump);
        // Called for its check alone: two equal dumps could both be malformed.
        parsed(dump);
        if (run == 0) {
            first = dump;
        } else {
            // A second launch with the same seed and input is the same game.
            EXPECT_EQ(dump, first);
        }
    }
}
