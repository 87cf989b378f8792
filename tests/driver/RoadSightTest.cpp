// What the player sees along the road, in the four window kinds: at every moment the bot
// pauses on (ready, part-way, complete), every node the player is meant to see (the figures,
// the chosen items and designs, the tools, the arrows) lies at least 90 % on the screen and at
// most 10 % under a panel, button or arrow drawn above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/Autoplay.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

// The pictures each screen's player is meant to see whenever they are drawn.
struct Watch {
    // Compared for equality with className() of the screen on show. A screen whose name has no row
    // here is passed over without any check, so a new screen needs a row before this test says
    // anything about it.
    const char* scene;
    const char* pictures;  // a regular expression over the whole name
};
// Where a row holds several raw strings they join into one pattern, so the "|" at the end of a
// piece separates it from the first choice of the next piece.
const Watch kWatched[] = {
    {"EngegnmentView", R"(EV_(GirlHnad|BoyHand|GirlRing_\d+|BoyRing_\d+|\w+PanelThumb_\d+)\.png)"},
    {"CallView", R"(Call_\d_(1|2|Popup)\.png)"},
    {"CardView", R"(Card_(PanelTool|Use)_[\d_Item]+\.png)"},
    {"ManSpaView", R"((BoySpa_(Character[135]|SpaBrush\d|PanelStimmer|Powderuse|Shineruse|)"
                   R"(panel_maskBottal\d|panel_plate)|Mehndi_PanelTool_\d|SV_cucumberPlate|)"
                   R"(Bottom_Panel_Next)\.png)"},
    {"SpaView", R"((SV_Character[135]|BoySpa_(SpaBrush\d|PanelStimmer|Powderuse|Shineruse|)"
                R"(panel_maskBottal\d|panel_plate)|Mehndi_PanelTool_\d|SV_cucumberPlate|)"
                R"(Bottom_Panel_Next)\.png)"},
    {"HaldiMaking", R"(HMake_(PanelTool_\d|Bowl_\d)\.png)"},
    {"HaldiView", R"(HV_(Boy|Girl)_(Character\d|PanelTool)\.png)"},
    {"HandMehndi",
     R"((HM_Hand|HMBack_Hand|HM_PanelThumb_\d+|HMBack_Bangle|Bottom_Panel_Next)\.png)"},
    {"LegMehndi", R"((LM_Leg_big|LM_PanelThumb_\d+|Bottom_Panel_Next)\.png)"},
    {"HandOrnamentView", R"(HandOrn_(Panel_\d|Use_\d_Item_\d+)\.png)"},
    {"ChuraView", R"(GC_(Hand|hand_Chura|Chain_\d+|Chura_\d+|Thumb_\d)\.png)"},
    {"ManDressUp", R"((MDV_(Ch_Face|Panel_tool_\d|SidePanel_\d_Item_\d+|Use_\d_Item_\d+)|)"
                   R"(Bottom_Panel_Next)\.png)"},
    {"MakeupView", R"((SV_Character1|Girl_MV_Chr|MV_(panel_tools_\d+|panelItem_\d+_\d+|)"
                   R"(UseItem_\d+_\d+)|Bottom_Panel_Next)\.png)"},
    {"DressupView", R"((DV_(UseItem_1_\d+|Char_Face|Panel_item_1|SidePanel1_Item\d+)|)"
                    R"(Bottom_Panel_Next)\.png)"},
    {"GajraView", R"(Gajra_(Char_\d|Use_\d_Item_\d+|PanelTool_\d)\.png)"},
    {"CarView", R"((Car_(PanelTool_\d|Panel_\d_Item_\d|Use_\d_Item_\d)|Bottom_Panel_Next)\.png)"},
    {"DoliView", R"((Doli_(PanelTool_\d|Panel_\d_Item_\d|Use_\d_Item_\d)|Bottom_Panel_Next)\.png)"},
    {"WeddingView",
     R"(WV_(Girl_\d|Boy_\d|Havan_\d|PanelTool_\d|PanelPlate|Popup_Tika|Popup_Item_1)\.png)"},
};

// Pictures that hide what lies under them when drawn above it.
const std::regex kCovers(R"((Bottom_Panel|EV_Side_Panel|Bottom_Panel_Next|Setting_Menu|)"
                         R"(Setting_next)\.png)");

// What a screen places off the screen or under a panel on purpose. `parked`: only while the
// node lies wholly off the screen, waiting to come in.
struct Exempt {
    const char* scene;
    const char* pictures;
    // When false, the row excuses its pictures at any position, and from both limits, on screen
    // and under a panel. When true, it counts only while the share on the screen is exactly 0: a
    // side panel that has slid in by a few pixels is judged like any other node.
    bool parked;
    // For the reader of the table; the check decides by the other three fields.
    const char* reason;
};
// A node is excused as soon as one row fits, so the order of the rows has no effect and a scene
// may have several. A pattern of ".*" can stand here because its rows are also `parked`, which
// keeps them from excusing anything that shows.
const Exempt kExempt[] = {
    {"CallView", R"(Call_\d_[12]\.png)", false,
     "a speaker is a half figure whose lower edge stands 140 below the bottom edge"},
    {"CallView", R"(Call_\d_(1|2|Popup)\.png)", true,
     "the caller who is not on the line waits beside the screen and slides in for the call"},
    {"EngegnmentView", R"(EV_GirlHnad\.png)", false,
     "the bride's hand reaches down from above: its centre lies on the top edge"},
    {"HaldiView", R"(HV_(Boy|Girl)_Character\d\.png)", false,
     "the figure is a full-height picture like the background; landscape shows its middle"},
    {"GajraView", R"(Gajra_Char_1\.png)", false,
     "the bride stands from below the bottom edge behind the panel; her hair is what is played"},
    {"EngegnmentView", R"(EV_GirlHnad\.png)", false,
     "the bride's hand reaches down from above: its centre lies on the top edge"},
    {"HaldiView", R"(HV_(Boy|Girl)_Character\d\.png)", false,
     "the figure is a full-height picture like the background; landscape shows its middle"},
    {"GajraView", R"(Gajra_Char_1\.png)", false,
     "the bride stands from below the bottom edge behind the panel; her hair is what is played"},
    {"ManSpaView", R"(BoySpa_(SpaBrush\d|Powderuse|Shineruse)\.png)", true,
     "a tool's held picture is parked off the screen until the finger takes it"},
    {"SpaView", R"(BoySpa_(SpaBrush\d|Powderuse|Shineruse)\.png)", true,
     "a tool's held picture is parked off the screen until the finger takes it"},
    {"ManDressUp", R"(.*)", true, "the side panel waits off the screen until the first tool tap"},
    {"MakeupView", R"(.*)", true, "the side panel waits off the screen until the first tool tap"},
    {"DressupView", R"(.*)", true, "the side panel waits off the screen until the first tool tap"},
    {"CarView", R"(.*)", true,
     "the side panel waits off the screen until the first tool tap; paged-away arrows"},
    {"DoliView", R"(.*)", true,
     "the side panel waits off the screen until the first tool tap; paged-away arrows"},
    {"WeddingView", R"(WV_(PanelPlate|PanelTool_\d)\.png)", true,
     "the plates slide in one by one and out once used"},
    {"WeddingView", R"(WV_Popup_(Item_1|Tika)\.png)", true,
     "the close-up waits off the screen until the tika plate is taken"},
};

// One drawn sprite and its box in world coordinates. The pointer is borrowed from the scene tree,
// so an entry is good only while the tree stays as it was during the walk; the test builds a new
// list for each observed moment.
struct Node2 {
    const Sprite* sprite;
    Rect box;
};

// The drawn sprites below `node` in drawing order.
void drawnInOrder(const Node* node, std::vector<Node2>& out) {
    // A hidden node takes its whole subtree with it, so the children are not visited either.
    if (!node->isVisible()) {
        return;
    }
    const auto& children = node->getChildren();
    auto it = children.begin();
    // Children with a negative order are drawn before the node itself, the rest after it. With
    // orders -2, -1, 0, 3 the first two come before the node and the last two after. This relies
    // on the children being sorted by that order, and the second loop goes on with the same
    // iterator so that no child is taken twice.
    for (; it != children.end() && (*it)->getLocalZOrder() < 0; ++it) {
        drawnInOrder(it->get(), out);
    }
    const auto* sprite = dynamic_cast<const Sprite*>(node);
    // Zero opacity leaves out this sprite alone; its children are still walked.
    if (sprite != nullptr && !sprite->getPicture().empty() && node->getOpacity() > 0) {
        const Rect box = GameDriver::worldBox(node);
        // An empty box must not get into the list, because the test divides by the area of each
        // watched box.
        if (!box.isEmpty()) {
            out.push_back({sprite, box});
        }
    }
    for (; it != children.end(); ++it) {
        drawnInOrder(it->get(), out);
    }
}

// Negative sides count as 0; otherwise two of them would multiply to a positive area.
float area(const Rect& r) {
    return std::max(0.0f, r.size.width) * std::max(0.0f, r.size.height);
}

// The overlap runs from the larger of the two lower edges to the smaller of the two upper ones:
// spans 0 to 100 and 80 to 180 share 80 to 100. Boxes that only touch, or lie apart, give a
// default Rect.
Rect intersection(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.getMinX(), b.getMinX());
    const float y0 = std::max(a.getMinY(), b.getMinY());
    const float x1 = std::min(a.getMaxX(), b.getMaxX());
    const float y1 = std::min(a.getMaxY(), b.getMaxY());
    return x1 > x0 && y1 > y0 ? Rect(x0, y0, x1 - x0, y1 - y0) : Rect();
}

// The share of `box` under the union of `covers`, sampled on a 40 x 40 grid.
float coveredShare(const Rect& box, const std::vector<Rect>& covers) {
    // 1600 sample points, so one point stands for 0.0625 % of the box and the 10 % limit is
    // reached at 160 points.
    constexpr int kGrid = 40;
    int under = 0;
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
            // The half step puts each sample in the middle of its cell, so no point lies on the
            // edge of the box, where a panel that merely touches it could be counted.
            const Vec2 p(box.getMinX() + box.size.width * (i + 0.5f) / kGrid,
                         box.getMinY() + box.size.height * (j + 0.5f) / kGrid);
            // A point counts once however many covers hold it, so two overlapping panels are not
            // added up. With no covers the share is 0.
            if (std::any_of(covers.begin(), covers.end(),
                            [&](const Rect& c) { return c.containsPoint(p); })) {
                ++under;
            }
        }
    }
    return static_cast<float>(under) / (kGrid * kGrid);
}

// One window to play the road in. The name becomes the end of the test's name, where GoogleTest
// accepts only letters, digits and underscores and wants each name to be unique.
struct Kind {
    const char* name;
    Size window;
};

struct RoadSightTest : ::testing::TestWithParam<Kind> {};

// Lets the bot play the whole road and inspects the screen from its observer. Offending nodes are
// gathered as text, not asserted on the spot, so one run reports them all.
TEST_P(RoadSightTest, EveryNodeMeantToBeSeenIsOnScreenAndNotUnderAPanel) {
    DriverOptions options;
    options.window = GetParam().window;
    GameDriver driver(options);
    Autoplay bot(driver);
    std::vector<std::pair<std::regex, std::string>> watched;
    int checked = 0;
    std::ostringstream faults;
    // Must be set before run(), which is what calls it. It captures the local variables by
    // reference and fills `checked` and `faults` as the road goes by.
    bot.observer = [&](const std::string& moment, Layer* screen) {
        const std::string scene = screen->className();
        const Watch* watch = nullptr;
        for (const Watch& w : kWatched) {
            if (scene == w.scene) {
                watch = &w;
            }
        }
        if (watch == nullptr) {
            return;
        }
        const std::regex pictures(watch->pictures);
        std::vector<Node2> drawn;
        // Starting at the parent brings in the screen's siblings, so that a panel or button on
        // another layer above the screen is also seen as a cover.
        drawnInOrder(screen->getParent() != nullptr ? screen->getParent() : screen, drawn);
        // The boxes are measured against the design area, not against the window's pixels.
        const Size design = director().getView().getDesignResolution();
        const Rect stage(0, 0, design.width, design.height);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const std::string& picture = drawn[i].sprite->getPicture();
            if (!std::regex_match(picture, pictures)) {
                continue;
            }
            const Rect box = drawn[i].box;
            // For example, a box 200 wide that starts at x = -10 has 190 of 200 on the stage,
            // 0.95, and passes; at x = -30 it has 0.85 and does not.
            const float onScreen = area(intersection(box, stage)) / area(box);
            const auto exempt =
                std::find_if(std::begin(kExempt), std::end(kExempt), [&](const Exempt& e) {
                    // Comparing with exactly 0 works because boxes that do not overlap yield an
                    // area of exactly 0, with no rounding.
                    return scene == e.scene && (!e.parked || onScreen == 0) &&
                           std::regex_match(picture, std::regex(e.pictures));
                });
            std::vector<Rect> covers;
            std::string coverNames;
            // The list is in drawing order, so only entries after this one can lie above it.
            for (std::size_t k = i + 1; k < drawn.size(); ++k) {
                if (std::regex_match(drawn[k].sprite->getPicture(), kCovers) &&
                    !intersection(box, drawn[k].box).isEmpty()) {
                    covers.push_back(drawn[k].box);
                    coverNames += " " + drawn[k].sprite->getPicture();
                }
            }
            const float under = coveredShare(box, covers);
            // Excused nodes count too: the number shows that the patterns still find pictures, not
            // how many nodes passed.
            ++checked;
            if ((onScreen < 0.9f || under > 0.1f) && exempt == std::end(kExempt)) {
                // A line that lists many covers is cut to the buffer, at 479 characters.
                char line[480];
                std::snprintf(line, sizeof line,
                              "%s %s: %s at (%.0f, %.0f, %.0f x %.0f) %.0f %% on screen, "
                              "%.0f %% under%s\n",
                              scene.c_str(), moment.c_str(), picture.c_str(), box.origin.x,
                              box.origin.y, box.size.width, box.size.height, onScreen * 100,
                              under * 100, coverNames.c_str());
                faults << line;
            }
        }
    };
    ASSERT_NO_THROW(bot.run());
    // Without this floor the test would also pass if no screen or picture name matched the table
    // any more.
    EXPECT_GT(checked, 100);
    EXPECT_TRUE(faults.str().empty()) << faults.str();
}

// Both orientations of a 4:3 and a 16:9 window. The last argument names each run after its Kind in
// place of a number.
INSTANTIATE_TEST_SUITE_P(Windows, RoadSightTest,
                         ::testing::Values(Kind{"TabletLandscape", {1024, 768}},
                                           Kind{"TabletPortrait", {768, 1024}},
                                           Kind{"PhoneLandscape", {1920, 1080}},
                                           Kind{"PhonePortrait", {1080, 1920}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
