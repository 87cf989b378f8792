// Every tappable node of the activity screens answers exactly over its drawn box: a tap just
// inside each edge acts on it, a tap just outside does not, in both orientations.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/ActivityFrame.h"
#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "engine/runtime/Director.h"
#include "menus/LevelScreen.h"
#include "menus/MainScreen.h"
#include "scenes/ceremonies/EngegnmentView.h"
#include "scenes/ceremonies/HaldiMaking.h"
#include "scenes/ceremonies/WeddingView.h"
#include "scenes/common/ItemPicker.h"
#include "scenes/common/TapCycleView.h"
#include "scenes/mehndi/MehndiStrip.h"
#include "scenes/spa/SpaScene.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/ShellTestSupport.h"

using namespace engine;
using scenetest::LevelFixture;

namespace {

using Game = LevelFixture<ActivityFrame>;
// The tappable nodes of a screen once it is ready, in a fixed order.
using Finder = std::function<std::vector<Sprite*>(Game&)>;

struct Screen {
    const char* name;
    int level;
    Finder nodes;
};

template <class V>
V* as(Game& game) {
    return dynamic_cast<V*>(game.view);
}

std::vector<Sprite*> tapCycleTools(Game& game) {
    auto* view = as<TapCycleView>(game);
    std::vector<Sprite*> out;
    for (int c = 0; c < view->categoryCount(); ++c) {
        out.push_back(view->getTool(c));
    }
    return out;
}

// The picker with the side panel brought in by a tap on the first tool.
std::vector<Sprite*> pickerNodes(Game& game) {
    auto* view = as<ItemPicker>(game);
    game.tap(view->getToolIcons()[0]);
    game.driver.wait(1.5);
    std::vector<Sprite*> out = view->getToolIcons();
    for (Sprite* s : {view->getBottomPrevious(), view->getBottomNext(), view->getSidePrevious(),
                      view->getSideNext()}) {
        out.push_back(s);
    }
    for (Sprite* s : view->getItemIcons(view->getCurrentCategory())) {
        out.push_back(s);
    }
    return out;
}

std::vector<Sprite*> stripNodes(Game& game) {
    auto* view = as<MehndiStrip>(game);
    std::vector<Sprite*> out = view->getThumbnails();
    out.push_back(view->getPreviousArrow());
    out.push_back(view->getNextArrow());
    return out;
}

std::vector<Sprite*> spaNodes(Game& game) {
    auto* view = as<SpaScene>(game);
    std::vector<Sprite*> out{view->getPreviousArrow(), view->getNextArrow()};
    for (int t = 0; t < SpaScene::kTools; ++t) {
        out.push_back(view->getIcon(t));
    }
    return out;
}

std::vector<Sprite*> ringNodes(Game& game) {
    auto* view = as<EngegnmentView>(game);
    std::vector<Sprite*> out;
    for (int p = 0; p < 2; ++p) {
        const EngegnmentView::Panel& panel = view->getPanel(p);
        out.push_back(panel.upArrow);
        out.push_back(panel.downArrow);
        out.insert(out.end(), panel.thumbnails.begin(), panel.thumbnails.end());
    }
    return out;
}

std::vector<Sprite*> pasteTools(Game& game) {
    auto* view = as<HaldiMaking>(game);
    std::vector<Sprite*> out;
    for (int k = 0; k < HaldiMaking::kTools; ++k) {
        out.push_back(view->getPanelTool(k));
    }
    return out;
}

const Screen kScreens[] = {
    {"rings", 1, ringNodes},
    {"haldiPaste", 6, pasteTools},
    {"card", 3, tapCycleTools},
    {"groomSpa", 4, spaNodes},
    {"brideSpa", 5, spaNodes},
    {"handMehndi", 8, stripNodes},
    {"handOrnaments", 10, tapCycleTools},
    {"chura", 11, tapCycleTools},
    {"legMehndi", 12, stripNodes},
    {"groomDressup", 13, pickerNodes},
    {"makeup", 14, pickerNodes},
    {"dressup", 15, pickerNodes},
    {"gajra", 16, tapCycleTools},
    {"car", 17, pickerNodes},
    {"doli", 18, pickerNodes},
};

bool shownOnStage(const Node* node) {
    for (const Node* n = node; n != nullptr; n = n->getParent()) {
        if (!n->isVisible()) {
            return false;
        }
    }
    return true;
}

// A node that would take a tap now: shown, lit, full size and still.
bool takesTaps(const Sprite* node) {
    const Rect box = GameDriver::worldBox(node);
    const Size design = director().getView().getDesignResolution();
    return shownOnStage(node) && node->getOpacity() == 255 && node->getScaleX() > 0.99f &&
           node->getNumberOfRunningActions() == 0 && box.getMinX() >= 1 && box.getMinY() >= 1 &&
           box.getMaxX() <= design.width - 1 && box.getMaxY() <= design.height - 1;
}

// What a tap changes on the node it takes: a pulse or bounce starts, or its opacity, tag,
// colour or picture changes.
struct Look {
    std::size_t actions;
    int opacity;
    int tag;
    Color3B color;
    std::string picture;

    explicit Look(const Sprite* s)
        : actions(s->getNumberOfRunningActions()),
          opacity(s->getOpacity()),
          tag(s->getTag()),
          color(s->getColor()),
          picture(s->getPicture()) {}
    bool operator==(const Look& o) const {
        return actions == o.actions && opacity == o.opacity && tag == o.tag &&
               color.r == o.color.r && color.g == o.color.g && color.b == o.color.b &&
               picture == o.picture;
    }
};

struct Probe {
    const char* where;
    bool inside;
    Vec2 (*point)(const Rect&);
};

constexpr float kStep = 1.5f;
const Probe kProbes[] = {
    {"left, outside", false, [](const Rect& b) { return Vec2(b.getMinX() - kStep, b.getMidY()); }},
    {"right, outside", false, [](const Rect& b) { return Vec2(b.getMaxX() + kStep, b.getMidY()); }},
    {"bottom, outside", false,
     [](const Rect& b) { return Vec2(b.getMidX(), b.getMinY() - kStep); }},
    {"top, outside", false, [](const Rect& b) { return Vec2(b.getMidX(), b.getMaxY() + kStep); }},
    {"left, inside", true, [](const Rect& b) { return Vec2(b.getMinX() + kStep, b.getMidY()); }},
    {"right, inside", true, [](const Rect& b) { return Vec2(b.getMaxX() - kStep, b.getMidY()); }},
    {"bottom, inside", true, [](const Rect& b) { return Vec2(b.getMidX(), b.getMinY() + kStep); }},
    {"top, inside", true, [](const Rect& b) { return Vec2(b.getMidX(), b.getMaxY() - kStep); }},
};

struct Opened {
    std::unique_ptr<Game> game;
    std::vector<Sprite*> nodes;
};

Opened open(const Screen& screen, Size window) {
    Opened o;
    o.game = std::make_unique<Game>(screen.level, scenetest::levelOptions(window));
    o.game->until(2.5);
    o.nodes = screen.nodes(*o.game);
    o.game->driver.wait(1.5);
    return o;
}

struct HitAreaTest : ::testing::TestWithParam<std::tuple<Screen, Size>> {};

TEST_P(HitAreaTest, EachNodeTakesTapsJustInsideItsDrawnBoxAndNotJustOutside) {
    const auto& [screen, window] = GetParam();
    Opened o = open(screen, window);
    ASSERT_NE(o.game->view, nullptr);
    // The nodes that take taps on the freshly opened screen; each is probed from that state.
    std::vector<std::size_t> ready;
    for (std::size_t i = 0; i < o.nodes.size(); ++i) {
        if (takesTaps(o.nodes[i])) {
            ready.push_back(i);
        }
    }
    int tested = 0;
    bool fresh = true;
    for (const std::size_t i : ready) {
        ++tested;
        for (const Probe& probe : kProbes) {
            if (!fresh) {
                // One game at a time: the old one goes first.
                o.game.reset();
                o = open(screen, window);
            }
            Sprite* node = o.nodes[i];
            ASSERT_TRUE(takesTaps(node)) << "node " << i << " " << node->getPicture();
            const Rect box = GameDriver::worldBox(node);
            const Vec2 p = probe.point(box);
            // Menu and Next would leave the screen; nothing of an activity lies under them.
            const ActivityFrame* frame = o.game->view;
            if (GameDriver::worldBox(frame->getMenuButton()).containsPoint(p) ||
                GameDriver::worldBox(frame->getNextButton()).containsPoint(p)) {
                continue;
            }
            // Whatever takes a tap answers with a sound.
            const std::size_t sounds = o.game->audioMark();
            const Look look(node);
            o.game->driver.down(p);
            const bool acted = !(Look(node) == look);
            o.game->driver.up(p);
            EXPECT_EQ(acted, probe.inside)
                << screen.name << " node " << i << " (" << node->getPicture() << ") at "
                << probe.where << " (" << p.x << ", " << p.y << ") of box (" << box.origin.x << ", "
                << box.origin.y << ", " << box.size.width << ", " << box.size.height << ")";
            // A tap that took this node or any other starts the next probe afresh.
            o.game->driver.wait(1.2);
            fresh = !acted && takesTaps(node) && o.game->audioMark() == sounds;
        }
        fresh = false;
    }
    EXPECT_GT(tested, 0) << "no tappable node ready on " << screen.name;
}

INSTANTIATE_TEST_SUITE_P(Screens, HitAreaTest,
                         ::testing::Combine(::testing::ValuesIn(kScreens),
                                            ::testing::Values(scenetest::kTablet,
                                                              scenetest::kPhonePortrait)),
                         [](const auto& info) {
                             const Size w = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (w.width > w.height ? "Landscape" : "Portrait");
                         });

// The screens whose taps leave no mark on the node itself: each node comes with what its tap
// does (a host call, a global, the page, the screen changing, an item taken up), looked for
// after the tap instead.
using Acted = std::function<bool(const GameDriver&)>;

struct Observed {
    Sprite* node;
    // Whether the node's own action has run since it was picked.
    Acted acted;
};

struct ObservedScreen {
    const char* name;
    int nodes;
    // Brings a freshly booted game to the screen, ready for touches.
    void (*open)(GameDriver&);
    // Node `i` of the ready screen, its action not yet run.
    Observed (*pick)(GameDriver&, int i);
};

void openTitle(GameDriver& driver) {
    driver.wait(4.05);  // 2 s of loading screen, then 2 s until touches register
}

Observed titleNode(GameDriver& driver, int i) {
    auto* screen = driver.screenAs<MainScreen>();
    const auto hostButton = [&](const char* picture, std::string method) {
        const int before = shelltest::hostCalls(driver, method);
        return Observed{dynamic_cast<Sprite*>(driver.nodeByPicture(picture)),
                        [method, before](const GameDriver& d) {
                            return shelltest::hostCalls(d, method) > before;
                        }};
    };
    switch (i) {
        case 0:  // Play leaves for the level screen after its 1 s bounce
            return {screen->getPlayButton(),
                    [](const GameDriver& d) { return d.screenName() != "MainScreen"; }};
        case 1: {
            const std::int32_t music = Music;
            return {screen->getSoundButton(),
                    [music](const GameDriver&) { return Music != music; }};
        }
        case 2:
            return hostButton("Setting_Share.png", "shareImage");
        case 3:
            return hostButton("Setting_moreApps.png", "moreApps");
        default:
            return hostButton("Setting_RateUs.png", "rateUs");
    }
}

// The level screen on the page of level 10, so that both arrows are live.
void openLevels(GameDriver& driver) {
    driver.wait(0.1);
    whichLevel = 10;
    LoadingScreen::goTo(20, false);
    driver.wait(2.15);
    whichLevel = 0;
}

Observed levelsNode(GameDriver& driver, int i) {
    auto* screen = driver.screenAs<LevelScreen>();
    const auto pageMoves = [](int page) {
        return [page](const GameDriver& d) {
            const auto* s = d.screenAs<LevelScreen>();
            return s != nullptr && s->getPage() != page;
        };
    };
    switch (i) {
        case 0:  // Home leaves for the title screen after 0.5 s
            return {screen->getHomeButton(),
                    [](const GameDriver& d) { return d.screenName() != "LevelScreen"; }};
        case 1:
            return {screen->getNextArrow(), pageMoves(screen->getPage())};
        default:
            return {screen->getPreviousArrow(), pageMoves(screen->getPage())};
    }
}
// The middle thumbnail is not held to its drawn box: the screen picks it through a selection
// window of its own, placed 14 units left of and 24 below the picture on purpose (taps on the
// picture outside the window do nothing); tests/menus/LevelScreenTest holds that window.

void openWedding(GameDriver& driver) {
    driver.frames(1);
    driver.openLevel(19);
    driver.wait(2.1);  // touches register after 2 s; item 1 has slid in by then
}

// Item i + 1 in the bottom panel: taken up (1, 2, 5), its moment started (3, 6) or its
// close-up opened (4).
Observed weddingTool(GameDriver& driver, int i) {
    auto* view = driver.screenAs<WeddingView>();
    const int k = i + 1;
    if (k > 1) {
        view->setPanelItem(k);
        driver.wait(1.1);
    }
    return {view->getTool(k), [k](const GameDriver& d) {
                const auto* v = d.screenAs<WeddingView>();
                if (v == nullptr) {
                    return false;
                }
                switch (k) {
                    case 3:
                    case 6:
                        return v->getMoment(k)->getNumberOfRunningActions() > 0 ||
                               v->isMomentShowing();
                    case 4:
                        return v->isPopupOpen();
                    default:
                        return v->getSelected() == k - 1;
                }
            }};
}

const ObservedScreen kObservedScreens[] = {
    {"title", 5, openTitle, titleNode},
    {"levels", 3, openLevels, levelsNode},
    {"wedding", WeddingView::kItems, openWedding, weddingTool},
};

// Shown, lit and on the screen.
bool onScreen(const Sprite* node) {
    const Rect box = GameDriver::worldBox(node);
    const Size design = director().getView().getDesignResolution();
    return shownOnStage(node) && node->getOpacity() == 255 && box.getMinX() >= 1 &&
           box.getMinY() >= 1 && box.getMaxX() <= design.width - 1 &&
           box.getMaxY() <= design.height - 1;
}

struct ObservedHitAreaTest : ::testing::TestWithParam<std::tuple<ObservedScreen, Size>> {};

TEST_P(ObservedHitAreaTest, EachNodeActsOnTapsJustInsideItsDrawnBoxAndNotJustOutside) {
    const auto& [screen, window] = GetParam();
    for (int i = 0; i < screen.nodes; ++i) {
        int probed = 0;
        for (const Probe& probe : kProbes) {
            // Each probe on a fresh game: a tap that acts leaves the screen busy or changed.
            GameDriver driver(scenetest::levelOptions(window));
            screen.open(driver);
            ASSERT_NE(driver.screen(), nullptr) << screen.name;
            const Observed o = screen.pick(driver, i);
            ASSERT_NE(o.node, nullptr) << screen.name << " node " << i;
            ASSERT_TRUE(onScreen(o.node))
                << screen.name << " node " << i << " " << o.node->getPicture();
            ASSERT_FALSE(o.acted(driver)) << screen.name << " node " << i;
            const Rect box = GameDriver::worldBox(o.node);
            const Vec2 p = probe.point(box);
            // Menu and Next of an activity lie over nothing of it.
            if (const auto* frame = driver.screenAs<ActivityFrame>();
                frame != nullptr &&
                (GameDriver::worldBox(frame->getMenuButton()).containsPoint(p) ||
                 GameDriver::worldBox(frame->getNextButton()).containsPoint(p))) {
                continue;
            }
            ++probed;
            driver.down(p);
            bool acted = o.acted(driver);
            driver.up(p);
            driver.wait(1.2);
            acted = acted || o.acted(driver);
            EXPECT_EQ(acted, probe.inside)
                << screen.name << " node " << i << " (" << o.node->getPicture() << ") at "
                << probe.where << " (" << p.x << ", " << p.y << ") of box (" << box.origin.x << ", "
                << box.origin.y << ", " << box.size.width << ", " << box.size.height << ")";
        }
        EXPECT_GT(probed, 0) << screen.name << " node " << i << ": every probe under Menu or Next";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ObservedHitAreaTest,
    ::testing::Combine(::testing::ValuesIn(kObservedScreens),
                       ::testing::Values(scenetest::kTablet, scenetest::kTabletPortrait,
                                         scenetest::kPhonePortrait)),
    [](const auto& info) {
        const Size w = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) +
               (w.width > w.height ? "Landscape" : (w.width > 1000 ? "PhonePortrait" : "Portrait"));
    });

}  // namespace
