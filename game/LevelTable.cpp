/*
 * Holds the game's screens as one constant table: for each, its scene factory, the screen that
 * follows and the pictures it shows. A row's position equals its index, which compile-time checks
 * enforce together with the place of the level screen and the number of activities. The app passes
 * the table to the router at start-up, before the first scene is made. Pictures from another
 * screen's family come from small functions, so that a name can depend on the player's current
 * choice.
 */
#include "game/LevelTable.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/Globals.h"
#include "app/SceneHelpers.h"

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

// The pictures of each screen, as the picture index groups them.
constexpr std::string_view kMenuPictures[] = {"menu"};
constexpr std::string_view kRingPictures[] = {"rings"};
constexpr std::string_view kCallPictures[] = {"calls"};
constexpr std::string_view kCardPictures[] = {"card"};
// Shared by rows 4 and 5, the two spa screens.
constexpr std::string_view kSpaPictures[] = {"spa"};
constexpr std::string_view kHaldiPictures[] = {"haldi"};
// "mehndi/HM_" is not the beginning of "mehndi/HMBack_Bangle", so that name needs its own entry.
constexpr std::string_view kPalmPictures[] = {"mehndi/HM_", "mehndi/HMBack_Bangle"};
// Row 9 creates the same scene class as row 8 but lists its own pictures, so a picture added to
// HandMehndi may belong in either list or both.
constexpr std::string_view kBackOfHandPictures[] = {"mehndi/HM_BG", "mehndi/HM_PanelThumb_",
                                                    "mehndi/HMBack_"};
constexpr std::string_view kOrnamentPictures[] = {"ornaments"};
constexpr std::string_view kBanglePictures[] = {"bangles"};
// The background belongs to the hand family and is also listed for row 9.
constexpr std::string_view kLegPictures[] = {"mehndi/LM_", "mehndi/HM_BG"};
// "dressup/DV_" does not begin these names, so the groom's and bride's sets stay apart although
// they share a folder.
constexpr std::string_view kGroomDressPictures[] = {"dressup/MDV_"};
constexpr std::string_view kMakeupPictures[] = {"makeup"};
// Row 15 takes the whole makeup group of row 14 besides its own pictures.
constexpr std::string_view kBrideDressPictures[] = {"dressup/DV_", "makeup"};
constexpr std::string_view kGajraPictures[] = {"gajra"};
constexpr std::string_view kCarPictures[] = {"car"};
constexpr std::string_view kDoliPictures[] = {"doli"};
constexpr std::string_view kWeddingPictures[] = {"wedding"};

// Pictures of other families that a screen shows too.
std::vector<std::string> titleBorrows() {
    return {"BoySpa_Eb.png", "SV_Character6.png"};
}
// The back of the hand with the pattern chosen on it.
std::vector<std::string> ornamentsBorrow() {
    // WhichMehndi is read on each call, so the names follow the choice at that moment; a constant
    // list could not. With 3 chosen, the patterns are HMBack_BlackMehndi_3.png and
    // HMBack_RedMehndi_3.png. Both colours are listed because the choice of colour is not
    // consulted here.
    return {"HM_BG.png", "HMBack_Hand.png", "HMBack_Nail.png",
            numberedName("HMBack_BlackMehndi_%d.png", WhichMehndi),
            numberedName("HMBack_RedMehndi_%d.png", WhichMehndi)};
}
std::vector<std::string> banglesBorrow() {
    return {"HM_BG.png"};
}
std::vector<std::string> bridesBorrow() {
    // Used by both the makeup and the dress-up rows, 14 and 15.
    return {"SV_Character1.png"};
}
std::vector<std::string> gajraBorrows() {
    return {"EV_BG.png"};
}

// The haldi paste (6, 7) hands over to the ceremony by itself, whose Next opens the row's next;
// the hand mehndi (8, 9) is visited twice, palm then back. The wedding's Next opens the level
// screen.
// clang-format off
constexpr levels::Entry kLevels[] = {
    {kTitle, "MainScreen", &MainScreen::createScene, kLevelScreen, true,
        kMenuPictures, &titleBorrows},
    {1, "EngegnmentView", &EngegnmentView::createScene, 2, false, kRingPictures},
    {2, "CallView", &CallView::createScene, 3, false, kCallPictures},
    {3, "CardView", &CardView::createScene, 4, false, kCardPictures},
    {4, "ManSpaView", &ManSpaView::createScene, 5, true, kSpaPictures},
    {5, "SpaView", &SpaView::createScene, 6, true, kSpaPictures},
    {6, "HaldiMaking", &HaldiMaking::createScene, 7, true, kHaldiPictures},
    {7, "HaldiMaking", &HaldiMaking::createScene, 8, true, kHaldiPictures},
    {8, "HandMehndi", &HandMehndi::createScene, 9, false, kPalmPictures},
    {9, "HandMehndi", &HandMehndi::createScene, 10, false, kBackOfHandPictures},
    {10, "HandOrnamentView", &HandOrnamentView::createScene, 11, false,
        kOrnamentPictures, &ornamentsBorrow},
    {11, "ChuraView", &ChuraView::createScene, 12, true, kBanglePictures, &banglesBorrow},
    {12, "LegMehndi", &LegMehndi::createScene, 13, false, kLegPictures},
    {13, "ManDressUp", &ManDressUp::createScene, 14, false, kGroomDressPictures},
    {14, "MakeupView", &MakeupView::createScene, 15, false, kMakeupPictures, &bridesBorrow},
    {15, "DressupView", &DressupView::createScene, 16, false, kBrideDressPictures, &bridesBorrow},
    {16, "GajraView", &GajraView::createScene, 17, false, kGajraPictures, &gajraBorrows},
    {17, "CarView", &CarView::createScene, 18, false, kCarPictures},
    {18, "DoliView", &DoliView::createScene, 19, false, kDoliPictures},
    {19, "WeddingView", &WeddingView::createScene, kLevelScreen, true, kWeddingPictures},
    {kLevelScreen, "LevelScreen", &LevelScreen::createScene, kNone, false, kMenuPictures},
};
// clang-format on

constexpr bool inIndexOrder() {
    for (std::size_t i = 0; i < std::size(kLevels); ++i) {
        // Exchanging rows 3 and 4 would put index 4 at i = 3 and stop the build. The check also
        // ties kTitle to 0, because its row comes first.
        if (kLevels[i].index != static_cast<int>(i)) {
            return false;
        }
    }
    return true;
}
static_assert(inIndexOrder(), "each row sits at its own index");
// The 21 rows, 0 to 20, require kLevelScreen to be 20. A new activity needs its row before the
// last one, and this constant raised with it.
static_assert(std::size(kLevels) == kLevelScreen + 1, "the level screen is the last row");
// The title and the level screen are not activities, which leaves rows 1 to 19. The next-screen
// numbers are outside these checks, so go through them by hand whenever rows move.
static_assert(LevelScreen::kLevelCount == kLevelScreen - 1,
              "the level screen shows every activity");

}  // namespace

std::span<const levels::Entry> levelTable() {
    // The span views an array with static storage, so it stays valid for the whole run and nothing
    // is copied.
    return kLevels;
}
