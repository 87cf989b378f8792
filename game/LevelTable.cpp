#include "game/LevelTable.h"

#include <cstddef>
#include <iterator>

#include "menus/LevelScreen.h"
#include "menus/MainScreen.h"
#include "scenes/ceremonies/CallView.h"
#include "scenes/ceremonies/EngegnmentView.h"
#include "scenes/ceremonies/HaldiMaking.h"
#include "scenes/ceremonies/WeddingView.h"
#include "scenes/decorations/CarView.h"
#include "scenes/decorations/CardView.h"
#include "scenes/decorations/DoliView.h"
#include "scenes/decorations/GajraView.h"
#include "scenes/decorations/HandOrnamentView.h"
#include "scenes/dressup/ChuraView.h"
#include "scenes/dressup/DressupView.h"
#include "scenes/dressup/MakeupView.h"
#include "scenes/dressup/ManDressUp.h"
#include "scenes/mehndi/HandMehndi.h"
#include "scenes/mehndi/LegMehndi.h"
#include "scenes/spa/ManSpaView.h"
#include "scenes/spa/SpaView.h"

namespace {

using levels::kLevelScreen;
using levels::kNone;
using levels::kTitle;

// The haldi paste (6, 7) hands over to the ceremony by itself, whose Next opens the row's next;
// the hand mehndi (8, 9) is visited twice, palm then back. The wedding's Next opens the level
// screen.
// clang-format off
constexpr levels::Entry kLevels[] = {
    {kTitle, "MainScreen", &MainScreen::createScene, kLevelScreen, true},
    {1, "EngegnmentView", &EngegnmentView::createScene, 2, false},
    {2, "CallView", &CallView::createScene, 3, false},
    {3, "CardView", &CardView::createScene, 4, false},
    {4, "ManSpaView", &ManSpaView::createScene, 5, true},
    {5, "SpaView", &SpaView::createScene, 6, true},
    {6, "HaldiMaking", &HaldiMaking::createScene, 7, true},
    {7, "HaldiMaking", &HaldiMaking::createScene, 8, true},
    {8, "HandMehndi", &HandMehndi::createScene, 9, false},
    {9, "HandMehndi", &HandMehndi::createScene, 10, false},
    {10, "HandOrnamentView", &HandOrnamentView::createScene, 11, false},
    {11, "ChuraView", &ChuraView::createScene, 12, true},
    {12, "LegMehndi", &LegMehndi::createScene, 13, false},
    {13, "ManDressUp", &ManDressUp::createScene, 14, false},
    {14, "MakeupView", &MakeupView::createScene, 15, false},
    {15, "DressupView", &DressupView::createScene, 16, false},
    {16, "GajraView", &GajraView::createScene, 17, false},
    {17, "CarView", &CarView::createScene, 18, false},
    {18, "DoliView", &DoliView::createScene, 19, false},
    {19, "WeddingView", &WeddingView::createScene, kLevelScreen, true},
    {kLevelScreen, "LevelScreen", &LevelScreen::createScene, kNone, false},
};
// clang-format on

constexpr bool inIndexOrder() {
    for (std::size_t i = 0; i < std::size(kLevels); ++i) {
        if (kLevels[i].index != static_cast<int>(i)) {
            return false;
        }
    }
    return true;
}
static_assert(inIndexOrder(), "each row sits at its own index");
static_assert(std::size(kLevels) == kLevelScreen + 1, "the level screen is the last row");
static_assert(LevelScreen::kLevelCount == kLevelScreen - 1,
              "the level screen shows every activity");

}  // namespace

std::span<const levels::Entry> levelTable() {
    return kLevels;
}
