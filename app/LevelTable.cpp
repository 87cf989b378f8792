// The router's table: level index to screen.
#include "app/LoadingScreen.h"
#include "menus/LevelScreen.h"
#include "menus/MainScreen.h"
#include "scenes/ceremonies/CallView.h"
#include "scenes/ceremonies/EngegnmentView.h"
#include "scenes/ceremonies/HaldiMaking.h"
#include "scenes/ceremonies/WeddingView.h"
#include "scenes/decorations/CarView.h"
#include "scenes/decorations/DoliView.h"
#include "scenes/dressup/DressupView.h"
#include "scenes/dressup/MakeupView.h"
#include "scenes/dressup/ManDressUp.h"

// Each call asks the chosen class for a new scene, and the caller owns the result. The case
// numbers are the values that LoadingScreen carries in level_, so renumbering one here changes
// what existing goTo calls open.
std::unique_ptr<engine::Scene> createLevelScene(int level) {
    switch (level) {
        case 0:
            return MainScreen::createScene();
        case 1:
            return EngegnmentView::createScene();
        case 2:
            return CallView::createScene();
        case 6:
        // Levels 6 and 7 open the same screen class, and the level number is not passed to it.
        case 7:
            return HaldiMaking::createScene();
        case 13:
            return ManDressUp::createScene();
        case 14:
            return MakeupView::createScene();
        case 15:
            return DressupView::createScene();
        case 17:
            return CarView::createScene();
        case 18:
            return DoliView::createScene();
        case 19:
            return WeddingView::createScene();
        case 20:
            return LevelScreen::createScene();
        default:
            // For an unlisted number LoadingScreen::route gets null and leaves the running scene
            // in place.
            return nullptr;
    }
}
