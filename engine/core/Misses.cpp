/*
 * Keeps one process-wide list of names, created on first use and searched linearly before each
 * insert; missingResources returns that live list, not a copy.
 */
#include "engine/core/Misses.h"

#include <algorithm>

namespace engine {

namespace {
std::vector<std::string>& misses() {
    static std::vector<std::string> list;
    return list;
}
}  // namespace

void recordMissing(const std::string& name) {
    auto& list = misses();
    if (std::find(list.begin(), list.end(), name) == list.end()) {
        list.push_back(name);
    }
}

const std::vector<std::string>& missingResources() {
    return misses();
}

void clearMissing() {
    misses().clear();
}

}  // namespace engine
