/*
 * Answers questions about levels from one installed table. The lookups go through a linear search
 * by index, and a missing row becomes null, false or the level screen depending on the question.
 */
#include "app/LevelRouter.h"

namespace levels {

namespace {

// A view that owns nothing; until setTable runs it is empty and find returns null.
std::span<const Entry> installed;

}  // namespace

void setTable(std::span<const Entry> table) {
    installed = table;
}

std::span<const Entry> table() {
    return installed;
}

const Entry* find(int level) {
    for (const Entry& entry : installed) {
        if (entry.index == level) {
            return &entry;
        }
    }
    return nullptr;
}

bool isActivity(int level) {
    return level != kTitle && level != kLevelScreen && find(level) != nullptr;
}

int nextOf(int level) {
    const Entry* entry = find(level);
    // A missing row and a row whose next is kNone both lead to the level screen, 20.
    return entry != nullptr && entry->next != kNone ? entry->next : kLevelScreen;
}

bool adOnNextOf(int level) {
    const Entry* entry = find(level);
    return entry != nullptr && entry->adOnNext;
}

}  // namespace levels

std::unique_ptr<engine::Scene> createLevelScene(int level) {
    const levels::Entry* entry = levels::find(level);
    return entry != nullptr && entry->create != nullptr ? entry->create() : nullptr;
}
