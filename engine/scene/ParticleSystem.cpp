/*
 * Builds a particle node from a description, has the scheduler step its emitter and draws the
 * result. create() loads the configuration, records what was missing or clamped, and starts the
 * emitter. The first onEnter() registers the per-frame update; draw() then shows the particles
 * without moving them.
 */
#include "engine/scene/ParticleSystem.h"

#include "engine/core/Misses.h"
#include "engine/core/Random.h"
#include "engine/platform/Files.h"
#include "engine/render/TextureCache.h"
#include "engine/runtime/Scheduler.h"

namespace engine {

ParticleSystem::ParticleSystem() {
    setAnchorPoint({0.5f, 0.5f});
}

std::unique_ptr<ParticleSystem> ParticleSystem::create(const std::string& description) {
    auto system = std::make_unique<ParticleSystem>();
    system->description_ = description;
    const std::string path = files().fullPathFor(description);
    std::optional<ParticleConfig> config;
    if (!path.empty()) {
        config = loadParticleConfig(path);
    }
    if (!config) {
        recordMissing(description);
        return system;
    }
    if (!config->clamped.empty()) {
        // Kept, within bounds; the miss says which values were not taken as written.
        std::string keys;
        for (const std::string& key : config->clamped) {
            // The separator goes before every key but the first, so "a" and "b" give "a, b".
            keys += (keys.empty() ? "" : ", ") + key;
        }
        recordMissing(description + " (out of bounds: " + keys + ")");
    }
    if (!config->textureFileName.empty()) {
        system->texture_ = textureCache().get(config->textureFileName);
    }
    // This replaces the whole emitter, so start() has to follow it; a start on the old emitter
    // would be lost.
    system->emitter_ = ParticleEmitter(*config);
    // Emitting from the start; a stop before the system enters the stage holds.
    system->emitter_.start();
    return system;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    // A node may enter the stage more than once; the flag keeps later entries from registering the
    // update again.
    if (!scheduled_) {
        scheduled_ = true;
        scheduler().schedule(
            this, "particles", [this](float dt) { emitter_.update(dt, random()); }, 0);
    }
}

void ParticleSystem::draw(Renderer& renderer, const Affine& nodeToCanvas) {
    emitter_.draw(renderer, nodeToCanvas, texture_.get());
}

}  // namespace engine
