#pragma once

#include <string>
#include <vector>

namespace engine {

// Resource names that were asked for and not found, each once, in the order first missed.
// For tools and tests; the game itself never reads it.
void recordMissing(const std::string& name);
const std::vector<std::string>& missingResources();
void clearMissing();

}  // namespace engine
