#pragma once

#include <span>

#include "app/LevelRouter.h"

// The game's level table, in index order: what the app hands the router at start-up.
std::span<const levels::Entry> levelTable();
