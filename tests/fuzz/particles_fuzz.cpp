// libFuzzer target: a particle description parsed, emitted for half a second and drawn.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/Random.h"
#include "engine/render/Image.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderer.h"

// Text the parser refuses ends the run at once; an accepted config drives one emitter through 30
// steps of 1/60 s, its particle count checked against its capacity after each, then one draw.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto config = engine::parseParticleConfig(text);
    if (!config) {
        return 0;
    }
    engine::ParticleEmitter emitter(*config);
    // The fixed seed makes a failing input repeatable: the same bytes meet the same random
    // sequence.
    engine::Random rng(7);
    engine::Image image(48, 48);
    engine::SoftwareRenderer renderer(image);
    for (int step = 0; step < 30; ++step) {
        emitter.update(1.0f / 60, rng);
        if (emitter.particleCount() > emitter.capacity()) {
            std::abort();
        }
    }
    // (24, 24) is the middle of the 48 x 48 image.
    emitter.draw(renderer, engine::Affine::translation(24, 24), nullptr);
    return 0;
}
