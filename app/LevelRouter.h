#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Scene.h"

// The router: level index to screen. The game hands it its level table at start-up; the
// loading screen and the screens ask it what a level opens.
namespace levels {

inline constexpr int kTitle = 0;
inline constexpr int kLevelScreen = 20;
// No level: the `next` of a screen without Next.
inline constexpr int kNone = -1;

using Factory = std::unique_ptr<engine::Scene> (*)();
// Pictures of other families a screen shows, named when its loading screen is built (they may
// depend on choices made earlier).
using PictureList = std::vector<std::string> (*)();

// One row of the level table.
struct Entry {
    int index;
    const char* screen;  // the class name of its screen
    Factory create;
    int next;       // the level its Next opens (the title's Play: the level screen)
    bool adOnNext;  // leaving it by Next shows an interstitial
    // The pictures its screen shows, decoded while its loading screen stands: groups of the
    // picture index, each a family ("spa") or the pictures of a family whose names begin so
    // ("mehndi/HM_"); and the pictures it borrows from other families (may be null).
    std::span<const std::string_view> pictures = {};
    PictureList borrowed = nullptr;
};

// Installs the table; it must outlive every use (the game's is static).
void setTable(std::span<const Entry> table);
std::span<const Entry> table();
// The row of `level`, or null for an index without a screen.
const Entry* find(int level);
// Whether `level` is an activity (a level with a screen that is neither menu).
bool isActivity(int level);
// What leaving `level` by its Next does: the level that opens (the level screen for an index
// without a row) and whether an interstitial comes first.
int nextOf(int level);
bool adOnNextOf(int level);

}  // namespace levels

// The screen of a level index, or null for an index without a screen.
std::unique_ptr<engine::Scene> createLevelScene(int level);
