#pragma once

#include <memory>
#include <string>

#include "engine/render/Particles.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace engine {

// A particle emitter in the scene graph, from a ".plist" description found through the
// resource roots. A missing or malformed description gives a system that emits nothing.
// It emits from its creation and is stepped every frame while it runs.
class ParticleSystem : public Node {
  public:
    ParticleSystem();
    static std::unique_ptr<ParticleSystem> create(const std::string& description);

    const char* typeName() const override { return "ParticleSystem"; }
    const std::string& getDescription() const { return description_; }

    void start() { emitter_.start(); }
    void stop() { emitter_.stop(); }
    void reset() { emitter_.reset(); }
    bool isActive() const { return emitter_.isActive(); }
    std::size_t getParticleCount() const { return emitter_.particleCount(); }

    void setStartSize(float size) { emitter_.setStartSize(size); }
    void setAngleVar(float degrees) { emitter_.setAngleVar(degrees); }
    void setSpeedVar(float speed) { emitter_.setSpeedVar(speed); }
    void setGravity(Vec2 gravity) { emitter_.setGravity(gravity); }
    void setPosVar(Vec2 variance) { emitter_.setPosVar(variance); }
    ParticleEmitter& emitter() { return emitter_; }
    const ParticleEmitter& emitter() const { return emitter_; }

    void onEnter() override;
    void draw(Renderer& renderer, const Affine& nodeToCanvas) override;

  private:
    std::string description_;
    ParticleEmitter emitter_;
    TexturePtr texture_;
    bool scheduled_ = false;
};

}  // namespace engine
