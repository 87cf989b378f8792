// The router's table: level index to screen.
#include "app/LoadingScreen.h"

std::unique_ptr<engine::Scene> createLevelScene(int level) {
    switch (level) {
        default:
            return nullptr;
    }
}
