// The router's table: level index to screen.
#include "app/LoadingScreen.h"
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

std::unique_ptr<engine::Scene> createLevelScene(int level) {
    switch (level) {
        case 0:
            return MainScreen::createScene();
        case 1:
            return EngegnmentView::createScene();
        case 2:
            return CallView::createScene();
        case 3:
            return CardView::createScene();
        case 4:
            return ManSpaView::createScene();
        case 5:
            return SpaView::createScene();
        case 6:
        case 7:
            return HaldiMaking::createScene();
        case 8:
        case 9:
            return HandMehndi::createScene();
        case 10:
            return HandOrnamentView::createScene();
        case 11:
            return ChuraView::createScene();
        case 12:
            return LegMehndi::createScene();
        case 13:
            return ManDressUp::createScene();
        case 14:
            return MakeupView::createScene();
        case 15:
            return DressupView::createScene();
        case 16:
            return GajraView::createScene();
        case 17:
            return CarView::createScene();
        case 18:
            return DoliView::createScene();
        case 19:
            return WeddingView::createScene();
        case 20:
            return LevelScreen::createScene();
        default:
            return nullptr;
    }
}
