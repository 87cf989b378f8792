#include "engine/platform/Services.h"

#include "engine/core/Misses.h"
#include "engine/core/Random.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Files.h"
#include "engine/platform/Host.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/render/TextureCache.h"
#include "engine/runtime/Director.h"

namespace engine {

void resetServices() {
    director().reset();
    setHost(nullptr);
    setAudio(nullptr);
    setStore(nullptr);
    files().setResourceRoots({});
    files().setWritablePath("");
    random().reseed(1);
    textureCache().resetLoader();
    textureCache().clear();
    clearMissing();
}

}  // namespace engine
