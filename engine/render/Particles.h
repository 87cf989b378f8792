#pragma once

#include <climits>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/core/Random.h"

namespace engine {

class Renderer;
class Texture;
class Image;

// A particle system description as particle editors write it: an XML property list whose root
// dictionary maps the editors' key names to numbers and strings. Every "...Var" field is the
// half-width of a uniform spread around its base value. Angles are in degrees: emission and
// orbit angles count counter-clockwise from +x, particle rotation clockwise (as node rotation).
struct ParticleConfig {
    enum class Mode { Gravity, Radius };

    // Bounds on what a description may ask for. The busiest effect of the game keeps 300
    // particles, emits 250 a second, lets them live 2.4 s, draws them at most 85 units wide
    // and throws them at 480 units a second; the bounds leave room for effects several times
    // larger and none for one that stalls a frame. The parser clamps values beyond them and
    // names each clamped key in `clamped`.
    static constexpr int kMaxParticlesLimit = 2000;      // living particles at once
    static constexpr float kMaxEmissionRate = 10000.0f;  // a second: fills any capacity at once
    static constexpr float kMaxLifespan = 5.0f;  // seconds, base plus spread: 2x the longest
    static constexpr float kMaxSize = 128.0f;    // design units, base plus spread: 1.5x the largest
    static constexpr float kMaxSpeed = 10000.0f;  // units a second: the view in a tenth of one
    static constexpr float kMaxAcceleration = 100000.0f;  // units a second², each term
    static constexpr float kMaxRadius = 10000.0f;         // orbit and position spread
    static constexpr float kMaxTurnRate = 36000.0f;       // orbit degrees a second
    // Bound on the area one emitter's particles may cover at once (count times the largest
    // square, in design units²): a 1024 x 1024 square, a little more than the steam's 120
    // particles of 85 units. A description beyond it keeps fewer particles.
    static constexpr float kMaxCoverage = 1024.0f * 1024.0f;

    int maxParticles = 0;
    float duration = -1.0f;     // seconds of emission; negative = forever
    float emissionRate = 0.0f;  // particles per second
    Mode mode = Mode::Gravity;

    float angle = 0.0f, angleVar = 0.0f;
    float lifespan = 0.0f, lifespanVar = 0.0f;
    Vec2 sourcePosition;  // as written; emission is always around the emitter's origin
    Vec2 posVar;

    float startSize = 0.0f, startSizeVar = 0.0f;
    float finishSize = -1.0f, finishSizeVar = 0.0f;  // finishSize -1 = keep the start size
    float rotationStart = 0.0f, rotationStartVar = 0.0f;
    float rotationEnd = 0.0f, rotationEndVar = 0.0f;

    Color4F startColor{1, 1, 1, 1}, startColorVar{0, 0, 0, 0};
    Color4F finishColor{1, 1, 1, 0}, finishColorVar{0, 0, 0, 0};
    BlendFunc blend = BlendFunc::alphaPremultiplied();

    // Gravity mode.
    float speed = 0.0f, speedVar = 0.0f;
    Vec2 gravity;
    float radialAccel = 0.0f, radialAccelVar = 0.0f;
    float tangentialAccel = 0.0f, tangentialAccelVar = 0.0f;

    // Radius mode: each particle orbits the emitter, its radius going from maxRadius to
    // minRadius over its life while its angle turns by rotatePerSecond degrees a second.
    float maxRadius = 0.0f, maxRadiusVar = 0.0f;
    float minRadius = 0.0f, minRadiusVar = 0.0f;
    float rotatePerSecond = 0.0f, rotatePerSecondVar = 0.0f;

    std::string textureFileName;  // "" = the built-in soft dot

    std::vector<std::string> clamped;  // keys whose values the parser brought within bounds
};

// The description in `xmlText`; nullopt when it is not well-formed XML, its root is not a
// dictionary (a <plist> holding a <dict>), a key lacks a value, or a known key holds a value
// that is not a finite number or lies outside its domain (emitter type 0 or 1, the blend
// factors' OpenGL numbers). Unknown keys are ignored. Numbers may be <real>, <integer>,
// <string>, <true/> or <false/>. A negative maxParticles or emissionRate counts as 0. Without
// an emissionRate key the rate is maxParticles / particleLifespan. Values beyond the bounds
// of ParticleConfig are clamped to them and listed in `clamped`.
std::optional<ParticleConfig> parseParticleConfig(const std::string& xmlText);

// The description in the file at `path`; nullopt when it cannot be read or does not parse.
std::optional<ParticleConfig> loadParticleConfig(const std::string& path);

struct Particle {
    // Current state, in the emitter's space.
    Vec2 position;
    Color4F color;  // straight (not premultiplied) alpha
    float size = 0.0f;
    float rotation = 0.0f;  // degrees, clockwise
    float age = 0.0f;
    float life = 0.0f;

    // Values drawn at emission; the current state interpolates between them over the life.
    Color4F startColor, endColor;
    float startSize = 0.0f, endSize = 0.0f;
    float startRotation = 0.0f, endRotation = 0.0f;

    // Gravity mode.
    Vec2 velocity;
    float radialAccel = 0.0f;
    float tangentialAccel = 0.0f;

    // Radius mode.
    Vec2 center;                // orbit centre (position variance)
    float angle = 0.0f;         // radians, counter-clockwise
    float angularSpeed = 0.0f;  // radians a second
    float startRadius = 0.0f, endRadius = 0.0f;
};

// Bounds the particles one frame draws, all emitters together: between begin() and end() a
// particle is not drawn once those drawn before it would, with it, cover more canvas pixels,
// span more canvas rows or make more draws than the budget allows (the same particles are left
// out of every draw of a frame). A draw costs by its pixels, each blended, by its rows, each set
// up on its own, and by itself: a bound on pixels alone lets countless small particles through.
// The budget holds every effect of the game at its fullest at once, with the spa's second
// completion burst: on a 1024 x 768 canvas 47 % of its pixels, 16.3 heights of rows and 644
// draws (the busiest frame of the autoplay road, at each window size tried: 29 %, 8.5 heights
// and 319 draws). A frame of many effects of huge, mid-sized or countless tiny particles stays
// within it.
class ParticleFrameBudget {
  public:
    static constexpr double kPixelShare = 0.5;  // of the canvas's pixels
    static constexpr double kRowHeights = 20;   // rows, in canvas heights
    static constexpr long kMostDraws = 1024;

    // The budget of a frame of a canvas of `width` x `height` pixels.
    static void begin(int width, int height);
    // A budget of `pixels` canvas pixels, `rows` canvas rows and `draws` draws.
    static void begin(double pixels, double rows = HUGE_VAL, long draws = LONG_MAX);
    static void end();

    // The particles of the frame begun last, from its begin() to the next: those drawn and left
    // out, and the canvas pixels and rows the drawn ones take.
    struct Tally {
        long drawn = 0;
        long leftOut = 0;
        double pixels = 0;
        double rows = 0;
    };
    static Tally tally();
};

// Emits and simulates the particles of one description. Particles live in the emitter's own
// space. Storage for maxParticles particles is taken once; updating never allocates. For a
// given generator state and sequence of steps the result is always the same.
class ParticleEmitter {
  public:
    // An emitter without a description: it never emits.
    ParticleEmitter() = default;
    // Emitting from the start.
    explicit ParticleEmitter(const ParticleConfig& config);

    // Advances by `dt` seconds: ages and moves the living particles, removes those that reached
    // their life, then emits at the emission rate while active (fractions carry over to the next
    // step; each new particle is advanced by the part of the step after its emission time).
    // Emission ends once `duration` seconds have passed since the start, unless it is negative.
    // A negative or non-finite dt counts as 0.
    void update(float dt, Random& rng);

    // Restarts the emission clock and begins emitting (an emitter without capacity stays
    // inactive); living particles stay.
    void start();
    // Ends emission; living particles finish their lives.
    void stop();
    // Removes every particle and restarts emission.
    void reset();

    bool isActive() const { return active_; }
    std::size_t particleCount() const { return particles_.size(); }
    std::size_t capacity() const { return static_cast<std::size_t>(config_.maxParticles); }
    const std::vector<Particle>& particles() const { return particles_; }
    const ParticleConfig& config() const { return config_; }

    // Overrides of the description's values; they apply to particles emitted afterwards.
    void setStartSize(float size) { config_.startSize = size; }
    void setAngleVar(float degrees) { config_.angleVar = degrees; }
    void setSpeedVar(float speed) { config_.speedVar = speed; }
    void setGravity(Vec2 gravity) { config_.gravity = gravity; }
    void setPosVar(Vec2 variance) { config_.posVar = variance; }
    float getStartSize() const { return config_.startSize; }
    float getAngleVar() const { return config_.angleVar; }
    float getSpeedVar() const { return config_.speedVar; }
    Vec2 getGravity() const { return config_.gravity; }
    Vec2 getPosVar() const { return config_.posVar; }

    // Draws each particle as a square of its size centred on its position, turned by its
    // rotation and tinted by its colour, with the description's blend function. `texture` is a
    // premultiplied picture; null (or one without pixels) draws the built-in soft dot.
    void draw(Renderer& renderer, const Affine& emitterToCanvas, const Texture* texture) const;

    // The built-in soft round dot (premultiplied white, made once).
    static const Image& defaultTexture();
    // The same dot as a texture that renderers keep.
    static const Texture& defaultPicture();

  private:
    void emit(Random& rng, float age);
    void advance(Particle& p, float dt) const;

    ParticleConfig config_;
    std::vector<Particle> particles_;
    bool active_ = false;
    double elapsed_ = 0.0;      // seconds since start
    double emitCounter_ = 0.0;  // time since the last emission, below one interval
};

}  // namespace engine
