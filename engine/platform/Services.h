#pragma once

#include <memory>

#include "engine/platform/Audio.h"
#include "engine/platform/Files.h"
#include "engine/platform/Host.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/render/TextureCache.h"
#include "engine/runtime/Runtime.h"

namespace engine {

// The engine's process-wide services in one object; each service's accessor (host(), audio(),
// files(), store(), textureCache(), director() and the managers beside it) forwards here.
// The random generator and the misses list belong to engine/core, which sits below this
// folder: they keep their storage behind their own accessors, and reset() resets them too.
// The render backend is not held here: a front end installs it for its whole run.
class Services {
  public:
    static Services& instance();

    // Puts every service back as a fresh process has it: the director (no scene, time 0), a
    // recording host and audio, no key-value store, no resource roots and the default writable
    // folder, the random generator seeded with 1, an empty texture cache with its default
    // loader, no missing resources. The files' fallback stays: the platform sets it once.
    void reset();

    // Declared in the order each may use the ones before it while it is destroyed.
    Files files;
    std::unique_ptr<KeyValueStore> store;  // opened on first use when null
    std::unique_ptr<Host> host = std::make_unique<RecordingHost>();
    std::unique_ptr<AudioEngine> audio;  // a RecordingAudio made on first use when null
    TextureCache textureCache;
    Runtime runtime;  // last, so the nodes it drops at exit find the others still there
};

// Services::instance().reset().
void resetServices();

}  // namespace engine
