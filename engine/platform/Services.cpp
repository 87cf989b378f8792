/*
 * Holds the one Services object, built on the first call of instance(), and returns it to its
 * starting state.
 */
#include "engine/platform/Services.h"

#include "engine/core/Misses.h"
#include "engine/core/Random.h"

namespace engine {

Services& Services::instance() {
    static Services services;
    return services;
}

void Services::reset() {
    // Goes first, so nodes are dropped while the other services still stand.
    runtime.director.reset();
    host = std::make_unique<RecordingHost>();
    audio = nullptr;
    store = nullptr;
    files.setResourceRoots({});
    files.setWritablePath("");
    random().reseed(1);
    textureCache.resetLoader();
    textureCache.clear();
    clearMissing();
}

void resetServices() {
    Services::instance().reset();
}

}  // namespace engine
