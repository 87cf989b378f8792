// The router's table: level index to screen.
#include "app/LoadingScreen.h"
#include "menus/LevelScreen.h"
#include "menus/MainScreen.h"
#include "scenes/ceremonies/CallView.h"
#include "scenes/ceremonies/EngegnmentView.h"
#include "scenes/ceremonies/HaldiMaking.h"
#include "scenes/ceremonies/WeddingView.h"
#include "scenes/mehndi/HandMehndi.h"
#include "scenes/mehndi/LegMehndi.h"

std::unique_ptr<engine::Scene> createLevelScene(int level) {
    switch (level) {
        case 0:
            return MainScreen::createScene();
        case 1:
            return EngegnmentView::createScene();
        case 2:
            return CallView::createScene();
        case 6:
        case 7:
            return HaldiMaking::createScene();
        case 8:
        case 9:
            return HandMehndi::createScene();
        case 12:
            return LegMehndi::createScene();
        case 19:
            return WeddingView::createScene();
        case 20:
            return LevelScreen::createScene();
        default:
            return nullptr;
    }
}
