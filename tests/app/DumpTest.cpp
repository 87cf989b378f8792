// The driver's JSON dump: well formed, complete, and the same bytes for the same state.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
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
#include "tests/app/ShellTestSupport.h"

using namespace engine;
using namespace shelltest;

namespace {

// A parsed JSON value; just enough of JSON for the dump.
struct Json {
    // Tells which of the fields below holds the value; the others keep their defaults.
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Json> items;
    // The braces let clang accept the pair of a type not yet complete.
    std::vector<std::pair<std::string, Json>> members{};

    // Returns null for an absent key, and also for a value that is not an object, since its member
    // list is empty. With a repeated key the first one wins. The pointer leads into this value and
    // lasts only as long as it does.
    const Json* get(const std::string& key) const {
        for (const auto& [k, v] : members) {
            if (k == key) {
                return &v;
            }
        }
        return nullptr;
    }
    // Keeps the order of the text and any repeated keys, so tests can check both.
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& m : members) {
            out.push_back(m.first);
        }
        return out;
    }
};

// A strict reader: any error, or text after the value, makes the whole parse fail.
class JsonReader {
  public:
    // Keeps a reference, so the text must outlive the reader. A temporary string lasts to the end
    // of the full statement, which is enough for JsonReader(bad).parse(out).
    explicit JsonReader(const std::string& text) : text_(text) {}

    // On failure, out may hold a partly read value. Text left over after a complete value makes
    // the result false without going through fail, so a fresh reader's error() is then empty.
    bool parse(Json& out) {
        ok_ = true;
        pos_ = 0;
        out = value();
        space();
        return ok_ && pos_ == text_.size();
    }
    const std::string& error() const { return error_; }

  private:
    // Keeps only the first error with its position; later ones are usually consequences of it, as
    // the callers carry on to their closing checks.
    void fail(const char* what) {
        if (ok_) {
            error_ = std::string(what) + " at " + std::to_string(pos_);
        }
        ok_ = false;
    }
    void space() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            ++pos_;
        }
    }
    // Skips white space and consumes the character only when it matches, so callers can use it to
    // test for an optional comma or closing bracket.
    bool take(char c) {
        space();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Compares just the letters of the word. For "truex" it accepts "true" and leaves the x, which
    // the caller then rejects as unexpected text.
    bool word(const char* w) {
        const std::string s(w);
        if (text_.compare(pos_, s.size(), s) == 0) {
            pos_ += s.size();
            return true;
        }
        return false;
    }
    std::string str() {
        std::string out;
        if (!take('"')) {
            fail("expected a string");
            return out;
        }
        // Stops in front of the closing quote, at the end of the text or after an error; the take
        // below tells the first case from the others.
        while (ok_ && pos_ < text_.size() && text_[pos_] != '"') {
            const char c = text_[pos_++];
            // The cast keeps bytes of 0x80 and above from counting as negative where char is
            // signed; without it, UTF-8 text would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("raw control character in a string");
            } else if (c != '\\') {
                out += c;
            } else if (pos_ < text_.size()) {
                const char e = text_[pos_++];
                // The two strings run in parallel: n is at index 5 of the first, and index 5 of
                // the second is the newline.
                const std::string simple = "\"\\/bfnrt";
                const std::string meant = "\"\\/\b\f\n\r\t";
                if (auto i = simple.find(e); i != std::string::npos) {
                    out += meant[i];
                } else if (e == 'u' && pos_ + 4 <= text_.size()) {
                    // Four hex digits are cut out first so that strtol cannot read on into the
                    // text behind them. "0001" becomes the single byte 1. Codes from 0x80 up would
                    // need more than one byte in UTF-8 and are refused.
                    const long code = std::strtol(text_.substr(pos_, 4).c_str(), nullptr, 16);
                    pos_ += 4;
                    if (code >= 0x80) {
                        fail("non-ASCII escape not expected here");
                    }
                    out += static_cast<char>(code);
                } else {
                    fail("bad escape");
                }
            }
        }
        if (!take('"')) {
            fail("unterminated string");
        }
        return out;
    }
    // Reads one value by its first character and calls itself for members and items. After an
    // error it still returns what it has; ok_ alone tells whether that is usable.
    Json value() {
        Json v;
        space();
        if (pos_ >= text_.size()) {
            fail("unexpected end");
            return v;
        }
        const char c = text_[pos_];
        if (c == '{') {
            v.kind = Json::Kind::Object;
            ++pos_;
            // The empty object is settled before the loop, so inside the loop a key must follow
            // each comma.
            if (take('}')) {
                return v;
            }
            do {
                std::string key = str();
                if (!take(':')) {
                    fail("expected ':'");
                }
                v.members.emplace_back(std::move(key), value());
            } while (ok_ && take(','));
            if (!take('}')) {
                fail("expected '}'");
            }
        } else if (c == '[') {
            v.kind = Json::Kind::Array;
            ++pos_;
            // As with objects, only "[]" may lack an item: in "[1,]" the comma calls value()
            // again, which finds no value at the bracket and fails.
            if (take(']')) {
                return v;
            }
            do {
                v.items.push_back(value());
            } while (ok_ && take(','));
            if (!take(']')) {
                fail("expected ']'");
            }
        } else if (c == '"') {
            v.kind = Json::Kind::String;
            v.string = str();
        } else if (word("true")) {
            v.kind = Json::Kind::Bool;
            v.boolean = true;
        } else if (word("false")) {
            v.kind = Json::Kind::Bool;
        } else if (word("null")) {
            v.kind = Json::Kind::Null;
        } else {
            // Whatever is none of the other kinds is tried as a number. strtod leaves end at the
            // first character it did not use: "-2.5e3" gives -2500 and moves pos_ on by six. An
            // unchanged end means no number, as with "nul".
            const char* start = text_.c_str() + pos_;
            char* end = nullptr;
            v.kind = Json::Kind::Number;
            v.number = std::strtod(start, &end);
            // strtod would also take a leading plus sign, which JSON does not allow.
            if (end == start || std::isspace(static_cast<unsigned char>(*start)) || *start == '+') {
                fail("expected a value");
            }
            pos_ += static_cast<std::size_t>(end - start);
        }
        return v;
    }

    const std::string& text_;
    std::size_t pos_ = 0;
    bool ok_ = true;
    std::string error_;
};

// A parse error fails the test but does not stop it, so the caller may go on with a partial value.
Json parsed(const std::string& text) {
    Json out;
    JsonReader reader(text);
    EXPECT_TRUE(reader.parse(out)) << reader.error();
    return out;
}

// Accepts null so that a missing member fails the expectation instead of crashing the test.
bool isNumberList(const Json* v, std::size_t n) {
    if (v == nullptr || v->kind != Json::Kind::Array || v->items.size() != n) {
        return false;
    }
    for (const Json& item : v->items) {
        if (item.kind != Json::Kind::Number) {
            return false;
        }
    }
    return true;
}

// Checks one node and its subtree; collects every node by picture and by type.
void checkNode(const Json& node, std::multimap<std::string, const Json*>& byPicture,
               std::set<std::string>& types) {
    // A failed ASSERT ends only this call, so the nodes beside this one are still checked.
    ASSERT_EQ(node.kind, Json::Kind::Object);
    const Json* type = node.get("type");
    ASSERT_NE(type, nullptr);
    static const std::set<std::string> kTypes = {
        "Scene", "Layer", "Sprite", "Label", "RenderTarget", "ParticleSystem", "Node"};
    EXPECT_TRUE(kTypes.count(type->string)) << type->string;
    types.insert(type->string);
    for (const char* pair : {"pos", "anchor", "size", "scale", "rotation"}) {
        EXPECT_TRUE(isNumberList(node.get(pair), 2)) << pair;
    }
    EXPECT_TRUE(isNumberList(node.get("color"), 3));
    EXPECT_TRUE(isNumberList(node.get("box"), 4));
    for (const char* number : {"opacity", "z", "tag", "actions"}) {
        ASSERT_NE(node.get(number), nullptr) << number;
        EXPECT_EQ(node.get(number)->kind, Json::Kind::Number) << number;
    }
    ASSERT_NE(node.get("visible"), nullptr);
    EXPECT_EQ(node.get("visible")->kind, Json::Kind::Bool);
    const Json* flip = node.get("flip");
    ASSERT_NE(flip, nullptr);
    ASSERT_EQ(flip->items.size(), 2u);
    EXPECT_EQ(flip->items[0].kind, Json::Kind::Bool);
    // Works both ways: a Label must have a text, and a node of another type must not.
    EXPECT_EQ(node.get("text") != nullptr, type->string == "Label");
    // A picture is optional, but only a Sprite may have one.
    if (const Json* picture = node.get("picture")) {
        EXPECT_EQ(type->string, "Sprite");
        // The map stores pointers into the parsed tree, so the tree must stay in place while the
        // map is used.
        byPicture.emplace(picture->string, &node);
    }
    if (node.get("class") != nullptr) {
        EXPECT_EQ(type->string, "Layer");
    }
    const Json* children = node.get("children");
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->kind, Json::Kind::Array);
    for (const Json& child : children->items) {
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

// The checks on the dump mean little if the reader lets errors through. The cases include a
// missing value, a trailing comma, text after the end, an open string, a raw control character and
// a cut-off word.
TEST(DumpTest, ParserRejectsBrokenJson) {
    for (const char* bad :
         {"{", "{\"a\":}", "[1,]", "{\"a\":1}x", "\"ab", "{\"a\" 1}", "[\"\x01\"]", "nul"}) {
        SCOPED_TRACE(bad);
        Json out;
        EXPECT_FALSE(JsonReader(bad).parse(out));
    }
    Json out;
    // One valid text with each kind of value, including an empty object, an exponent and escapes
    // in a string.
    ASSERT_TRUE(JsonReader(R"({"a":[1,-2.5e3,true,false,null,"q\"\n\u0001"],"b":{}})").parse(out));
    EXPECT_EQ(out.get("a")->items[5].string, "q\"\n\x01");
    EXPECT_EQ(out.get("a")->items[1].number, -2500);
}

TEST(DumpTest, DumpHasEveryMemberWithTheGameState) {
    GameDriver driver(windowOf(1080, 1920));
    driver.wait(0.5);
    // A text that needs escaping, and a picture that is not there.
    auto* label =
        driver.screen()->addChild(Label::createWithSystemFont("say \"hi\"\n\\ \x01", "arial", 20));
    label->setPosition(100, 200);
    // Its file does not exist, so the name has to turn up in the "missing" list checked below.
    createSprite(driver.screen(), "NoSuchPicture.png", {0, 0}, 0, 1, 1);
    const Json dump = parsed(driver.dump());
    ASSERT_EQ(dump.kind, Json::Kind::Object);
    // Compares lists, so the order of the members is fixed as well as their names.
    EXPECT_EQ(dump.keys(), (std::vector<std::string>{"time", "scene", "window", "design", "globals",
                                                     "touchEnabled", "touchListeners", "store",
                                                     "host", "audio", "missing", "nodes"}));

    EXPECT_NEAR(dump.get("time")->number, 0.5, 1e-4);
    EXPECT_EQ(dump.get("scene")->string, "LoadingScreen");
    EXPECT_EQ(dump.get("window")->items[0].number, 1080);
    EXPECT_EQ(dump.get("window")->items[1].number, 1920);
    EXPECT_EQ(dump.get("design")->items[0].number, 768);
    EXPECT_EQ(dump.get("design")->items[1].number, 1024);

    const Json* globals = dump.get("globals");
    ASSERT_NE(globals, nullptr);
    auto names = globals->keys();
    // Compared as sets, because the order of the globals does not matter here. Sets would hide a
    // name written twice, which the size check after this catches.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              std::set<std::string>(kGlobals.begin(), kGlobals.end()));
    EXPECT_EQ(names.size(), kGlobals.size());
    EXPECT_TRUE(globals->get("isPhone")->boolean);
    // The numbers fit the window: (1024 / 768) / (1920 / 1080) is 0.75, and half of the remaining
    // quarter of 1024 is 128.
    EXPECT_NEAR(globals->get("phoneScale")->number, 0.75, 1e-6);
    EXPECT_NEAR(globals->get("phonePosChange")->number, 128, 1e-4);
    EXPECT_EQ(globals->get("Music")->number, 1);
    EXPECT_EQ(globals->get("keyBackPopupAction")->number, -1);
    EXPECT_EQ(globals->get("whichLevel")->number, 1);
    EXPECT_EQ(globals->get("AppActivityClassName")->string, AppActivityClassName);

    EXPECT_TRUE(dump.get("touchEnabled")->boolean);
    EXPECT_EQ(dump.get("touchListeners")->kind, Json::Kind::Array);  // the loading screen has none
    EXPECT_TRUE(dump.get("touchListeners")->items.empty());

    const Json* store = dump.get("store");
    // Half a second after launch this is the only key stored.
    EXPECT_EQ(store->keys(), std::vector<std::string>{"AdScaleRatio"});
    EXPECT_EQ(store->get("AdScaleRatio")->number, 1.0);

    const Json* host = dump.get("host");
    // The launch has made exactly one host call by now, the request for a full-screen ad. It takes
    // no argument, which the dump writes as null rather than leaving the member out.
    ASSERT_EQ(host->items.size(), 1u);
    const Json& preload = host->items[0];
    EXPECT_EQ(preload.keys(),
              (std::vector<std::string>{"class", "method", "signature", "arg", "time"}));
    EXPECT_EQ(preload.get("class")->string, AppActivityClassName);
    EXPECT_EQ(preload.get("method")->string, "requestFullScreenAd");
    EXPECT_EQ(preload.get("signature")->string, "()V");
    EXPECT_EQ(preload.get("arg")->kind, Json::Kind::Null);

    const Json* audio = dump.get("audio");
    // Only the first entry is checked, so further sounds may follow it.
    ASSERT_FALSE(audio->items.empty());
    const Json& music = audio->items[0];
    EXPECT_EQ(music.keys(), (std::vector<std::string>{"op", "file", "loop", "time"}));
    EXPECT_EQ(music.get("op")->string, "playMusic");
    EXPECT_EQ(music.get("file")->string, "music.mp3");
    EXPECT_TRUE(music.get("loop")->boolean);

    bool missingPicture = false;
    // Other names may be listed too, so the test looks for its own instead of comparing the whole
    // list.
    for (const Json& name : dump.get("missing")->items) {
        ASSERT_EQ(name.kind, Json::Kind::String);
        missingPicture = missingPicture || name.string == "NoSuchPicture.png";
    }
    EXPECT_TRUE(missingPicture);

    const Json* nodes = dump.get("nodes");
    ASSERT_NE(nodes, nullptr);
    std::multimap<std::string, const Json*> byPicture;
    std::set<std::string> types;
    checkNode(*nodes, byPicture, types);
    EXPECT_EQ(nodes->get("type")->string, "Scene");
    // The screen is the scene's first child. at() throws on an empty list, where [] would be
    // undefined behaviour.
    const Json& layer = nodes->get("children")->items.at(0);
    EXPECT_EQ(layer.get("class")->string, "LoadingScreen");
    // The layer's vertical scale is the same 0.75 as phoneScale above.
    EXPECT_EQ(layer.get("scale")->items[1].number, 0.75);
    // An exact set: a type that is absent from this screen must not appear.
    EXPECT_EQ(types, (std::set<std::string>{"Scene", "Layer", "Sprite", "Label"}));

    // Node values: the loading text's place, a dot's running blink and its box on screen.
    const auto text = byPicture.find("LoadingText.png");
    ASSERT_NE(text, byPicture.end());
    EXPECT_EQ(text->second->get("pos")->items[0].number, 359);
    EXPECT_EQ(text->second->get("pos")->items[1].number, 341);
    const auto dot = byPicture.find("LoadingTextDot.png");
    ASSERT_NE(dot, byPicture.end());
    // The blink is the one action running on the dot.
    EXPECT_EQ(dot->second->get("actions")->number, 1);
    // The expected box is measured on the live node through the driver, so the dump is checked
    // against the scene itself and not against fixed numbers.
    const Rect dotBox = GameDriver::worldBox(driver.nodeByPicture("LoadingTextDot.png"));
    const Json* box = dot->second->get("box");
    EXPECT_NEAR(box->items[0].number, dotBox.origin.x, 1e-3);
    EXPECT_NEAR(box->items[1].number, dotBox.origin.y, 1e-3);
    EXPECT_NEAR(box->items[3].number, dotBox.size.height, 1e-3);
    const auto background = byPicture.find("LoadingScreen.png");
    ASSERT_NE(background, byPicture.end());
    const auto& copies = background->second->get("children")->items;
    // The background has two child copies; of the first one's two flip flags only the second is
    // set.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_FALSE(copies[0].get("flip")->items[0].boolean);
    EXPECT_TRUE(copies[0].get("flip")->items[1].boolean);

    // The label's text comes back as it was.
    bool labelFound = false;
    // The label was added straight to the screen, so searching the layer's direct children is
    // enough. A match means that the quotes, newline, backslash and control byte were escaped when
    // written and restored when read.
    for (const Json& child : layer.get("children")->items) {
        if (const Json* t = child.get("text"); t != nullptr && t->string == "say \"hi\"\n\\ \x01") {
            labelFound = true;
        }
    }
    EXPECT_TRUE(labelFound);
}

// Each run builds its own driver, so anything the first game left behind in the globals or the
// store would show up as a difference in the second.
TEST(DumpTest, SameStateDumpsTheSameBytes) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        GameDriver driver;
        driver.wait(2.6);
        driver.tap({512, 384});
        driver.wait(0.3);
        const std::string dump = driver.dump();
        // Two dumps in a row must match, so taking a dump may not change the state it describes.
        EXPECT_EQ(driver.dump(), dump);
        // Called for its check only: equal bytes could still be equally malformed.
        parsed(dump);
        if (run == 0) {
            first = dump;
        } else {
            // A second launch with the same seed and input is the same game.
            EXPECT_EQ(dump, first);
        }
    }
}
