/*
 * Turns an XML property-list description into a bounded ParticleConfig, then simulates and draws
 * the particles it describes. Parsing collects the dictionary's entries as text, pulls typed
 * values out through Reader, and limits them with applyBounds before a config is returned. A
 * ParticleEmitter then works in steps: update ages and moves the living particles, removes the
 * dead and emits new ones, and draw hands the renderer one picture per visible particle. The frame
 * budget is state shared by the emitters: between ParticleFrameBudget::begin and end each draw
 * spends from it, so emitters drawn earlier have first claim, and outside that span nothing is
 * limited.
 */
#include "engine/render/Particles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <string_view>

#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

// ---------------------------------------------------------------------------------------------
// Description parsing.

// The scalar value of one dictionary entry.
struct PlistValue {
    // Empty when the value is not scalar. Booleans are stored as "1" and "0", so they can be read
    // as numbers.
    std::string text;
    bool scalar = true;  // false for <dict>, <array>, <data>, <date>
};

// The result is a view into the caller's characters, so it is valid only as long as they are. Text
// of nothing but whitespace gives an empty view.
std::string_view trim(std::string_view s) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::optional<float> parseNumber(std::string_view s) {
    s = trim(s);
    // std::from_chars accepts a leading minus but no plus, so the plus is removed first.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return std::nullopt;
    }
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be one finite number: "1.5px" stops before the end, "1e99" is out of a
    // float's range, and "inf" and "nan" parse but fail the last test.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Reads the root dictionary's entries; false when the document is not a property-list dict.
bool readDictionary(const pugi::xml_document& doc, std::map<std::string, PlistValue>& out) {
    pugi::xml_node root = doc.document_element();
    // The dictionary may be wrapped in a plist element or be the root itself. In an empty plist
    // the root becomes a null node, whose empty name fails the next test.
    if (std::string_view(root.name()) == "plist") {
        root = root.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
    }
    if (std::string_view(root.name()) != "dict") {
        return false;
    }
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        if (std::string_view(node.name()) != "key") {
            return false;
        }
        // A key and its value are siblings, so the value is the next element; text and comments
        // between them are skipped.
        pugi::xml_node value = node.next_sibling();
        while (value && value.type() != pugi::node_element) {
            value = value.next_sibling();
        }
        // A key without a value, at the end or followed by another key, makes the whole document
        // invalid rather than shifting the later pairs.
        if (!value || std::string_view(value.name()) == "key") {
            return false;
        }
        const std::string_view kind = value.name();
        PlistValue entry;
        if (kind == "true") {
            entry.text = "1";
        } else if (kind == "false") {
            entry.text = "0";
        } else if (kind == "real" || kind == "integer" || kind == "string") {
            entry.text = value.text().get();
        } else {
            // Containers are kept as entries without text: under a key nobody reads they do no
            // harm, but reading one as a number or a string fails.
            entry.scalar = false;
        }
        // When a key occurs twice, the later value replaces the earlier one.
        out[std::string(trim(node.text().get()))] = std::move(entry);
        // The loop's own step then moves past the value to the next key.
        node = value;
    }
    return true;
}

// Pulls known keys out of the entries; remembers whether any of them was malformed.
class Reader {
  public:
    // Only a reference is kept, so the map must outlive the reader.
    explicit Reader(const std::map<std::string, PlistValue>& entries) : entries_(entries) {}

    // Once false it stays false, so a caller can read every key first and check once at the end.
    bool ok() const { return ok_; }
    bool has(const char* key) const { return entries_.count(key) != 0; }

    // A missing key and a malformed value both give nullopt, but only the malformed one clears
    // ok_. That is what lets keys be optional without hiding bad values.
    std::optional<float> number(const char* key) {
        const auto it = entries_.find(key);
        if (it == entries_.end()) {
            return std::nullopt;
        }
        std::optional<float> v;
        if (it->second.scalar) {
            v = parseNumber(it->second.text);
        }
        if (!v) {
            ok_ = false;
        }
        return v;
    }

    // Leaves the target as it was when there is no usable number, so the defaults in
    // ParticleConfig stand for missing keys.
    void read(const char* key, float& target) {
        if (const auto v = number(key)) {
            target = *v;
        }
    }

    // An integral value, or nullopt (and not ok) when it is present and not one.
    std::optional<long> integer(const char* key) {
        const auto v = number(key);
        if (!v) {
            return std::nullopt;
        }
        // The limit of 1e9 keeps the cast below in range even where long has 32 bits.
        if (std::nearbyint(*v) != *v || std::fabs(*v) > 1e9f) {
            ok_ = false;
            return std::nullopt;
        }
        return static_cast<long>(*v);
    }

    // The keys are the prefix plus a channel name, such as "startColorRed". Values are not limited
    // to 0..1 here; varyColor does that when a particle is emitted.
    void readColor(const char* prefix, Color4F& target) {
        const std::string p(prefix);
        read((p + "Red").c_str(), target.r);
        read((p + "Green").c_str(), target.g);
        read((p + "Blue").c_str(), target.b);
        read((p + "Alpha").c_str(), target.a);
    }

    void readBlend(const char* key, BlendFactor& target) {
        const auto v = integer(key);
        if (!v) {
            return;
        }
        // These are OpenGL's numbers for the blend factors. The description holds them in decimal,
        // so 770 is 0x302 and selects SrcAlpha. Any other number marks the description as
        // malformed.
        switch (*v) {
            case 0:
                target = BlendFactor::Zero;
                break;
            case 1:
                target = BlendFactor::One;
                break;
            case 0x300:
                target = BlendFactor::SrcColor;
                break;
            case 0x301:
                target = BlendFactor::OneMinusSrcColor;
                break;
            case 0x302:
                target = BlendFactor::SrcAlpha;
                break;
            case 0x303:
                target = BlendFactor::OneMinusSrcAlpha;
                break;
            case 0x304:
                target = BlendFactor::DstAlpha;
                break;
            case 0x305:
                target = BlendFactor::OneMinusDstAlpha;
                break;
            case 0x306:
                target = BlendFactor::DstColor;
                break;
            case 0x307:
                target = BlendFactor::OneMinusDstColor;
                break;
            default:
                ok_ = false;
                break;
        }
    }

    void readString(const char* key, std::string& target) {
        const auto it = entries_.find(key);
        if (it == entries_.end()) {
            return;
        }
        if (!it->second.scalar) {
            ok_ = false;
            return;
        }
        target = std::string(trim(it->second.text));
    }

  private:
    const std::map<std::string, PlistValue>& entries_;
    bool ok_ = true;
};

// ---------------------------------------------------------------------------------------------
// Simulation helpers.

float lerp(float a, float b, float t) {
    // Does not limit t; advance passes a value already clamped to 0..1.
    return a + (b - a) * t;
}

Color4F lerp(const Color4F& a, const Color4F& b, float t) {
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Calls the generator once even when the variance is zero, so setting a variance to zero does not
// shift the random values that follow.
float vary(float base, float variance, Random& rng) {
    return base + variance * rng.symmetric();
}

// One statement per channel fixes the order in which the random values are taken, which keeps a
// seeded run repeatable.
Color4F varyColor(const Color4F& base, const Color4F& variance, Random& rng) {
    Color4F c;
    c.r = clamp01(vary(base.r, variance.r, rng));
    c.g = clamp01(vary(base.g, variance.g, rng));
    c.b = clamp01(vary(base.b, variance.b, rng));
    c.a = clamp01(vary(base.a, variance.a, rng));
    return c;
}

Image makeDot() {
    constexpr int kSize = 32;
    Image image(kSize, kSize);
    const float half = kSize * 0.5f;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Measured from the pixel's centre, in units of the radius: for x = 0 this is (0.5 -
            // 16) / 16 = -0.96875, and the dot is symmetric about the middle of the image.
            const float dx = (static_cast<float>(x) + 0.5f - half) / half;
            const float dy = (static_cast<float>(y) + 0.5f - half) / half;
            const float r2 = dx * dx + dy * dy;
            const float falloff = r2 < 1.0f ? (1.0f - r2) * (1.0f - r2) : 0.0f;
            const auto v = static_cast<std::uint8_t>(std::lround(falloff * 255.0f));
            // The same value in all four channels is white with premultiplied alpha, in line with
            // the premultiplied modulate that draw passes.
            image.set(x, y, {v, v, v, v});
        }
    }
    return image;
}

// Brings `base` and `var` within `limit` for base plus spread: the base first, then the spread
// to what is left.
void bound(ParticleConfig& c, const char* key, float& base, float& var, float limit) {
    // With a limit of 100, a base of 80 and a spread of 50 become 80 and 20, so base plus spread
    // ends at 100. A base of 130 becomes 100 and leaves no spread at all. The key is noted once,
    // whichever of the two changed.
    const float b = std::clamp(base, -limit, limit);
    const float v = std::clamp(var, -(limit - std::fabs(b)), limit - std::fabs(b));
    if (b != base || v != var) {
        c.clamped.emplace_back(key);
        base = b;
        var = v;
    }
}

// Each component is limited on its own, so a vector that is cut can change direction.
void bound(ParticleConfig& c, const char* key, Vec2& v, float limit) {
    const Vec2 b(std::clamp(v.x, -limit, limit), std::clamp(v.y, -limit, limit));
    if (b.x != v.x || b.y != v.y) {
        c.clamped.emplace_back(key);
        v = b;
    }
}

// The order matters at the end: the particle count is derived from the sizes, so these must
// already be within their limits.
void applyBounds(ParticleConfig& c) {
    using P = ParticleConfig;
    if (c.emissionRate > P::kMaxEmissionRate) {
        c.emissionRate = P::kMaxEmissionRate;
        c.clamped.emplace_back("emissionRate");
    }
    bound(c, "particleLifespan", c.lifespan, c.lifespanVar, P::kMaxLifespan);
    bound(c, "startParticleSize", c.startSize, c.startSizeVar, P::kMaxSize);
    if (c.finishSize >= 0.0f) {  // -1 keeps the start size
        bound(c, "finishParticleSize", c.finishSize, c.finishSizeVar, P::kMaxSize);
    }
    bound(c, "speed", c.speed, c.speedVar, P::kMaxSpeed);
    bound(c, "radialAcceleration", c.radialAccel, c.radialAccelVar, P::kMaxAcceleration);
    bound(c, "tangentialAcceleration", c.tangentialAccel, c.tangentialAccelVar,
          P::kMaxAcceleration);
    bound(c, "gravity", c.gravity, P::kMaxAcceleration);
    bound(c, "sourcePositionVariance", c.posVar, P::kMaxRadius);
    bound(c, "maxRadius", c.maxRadius, c.maxRadiusVar, P::kMaxRadius);
    bound(c, "minRadius", c.minRadius, c.minRadiusVar, P::kMaxRadius);
    bound(c, "rotatePerSecond", c.rotatePerSecond, c.rotatePerSecondVar, P::kMaxTurnRate);

    // The largest square a particle can be drawn as, and the count whose squares stay within
    // the coverage bound.
    const float start = std::fabs(c.startSize) + std::fabs(c.startSizeVar);
    // A negative finish size means that the particle keeps its start size, so the start's extent
    // counts for both ends.
    const float finish =
        c.finishSize < 0.0f ? start : std::fabs(c.finishSize) + std::fabs(c.finishSizeVar);
    const float largest = std::max(start, finish);
    if (largest > 0.0f) {
        // A size of 100 covers 10,000 square units, so a coverage bound of 1,000,000, for example,
        // would leave room for 100 particles.
        const float most = std::floor(P::kMaxCoverage / (largest * largest));
        if (static_cast<float>(c.maxParticles) > most) {
            // At least one particle is kept, even when a single square exceeds the bound. The cast
            // cannot overflow, since this branch is reached only when `most` is below the present
            // count.
            c.maxParticles = static_cast<int>(std::max(most, 1.0f));
            // parseParticleConfig may have noted this key already, when the count was over its
            // fixed limit.
            if (std::find(c.clamped.begin(), c.clamped.end(), "maxParticles") == c.clamped.end()) {
                c.clamped.emplace_back("maxParticles");
            }
        }
    }
}

}  // namespace

// Missing keys keep their defaults, but one malformed known key rejects the whole description.
// Values that are well formed but too large are reduced, and their keys are listed in `clamped`.
std::optional<ParticleConfig> parseParticleConfig(const std::string& xmlText) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xmlText.data(), xmlText.size())) {
        return std::nullopt;
    }
    std::map<std::string, PlistValue> entries;
    if (!readDictionary(doc, entries)) {
        return std::nullopt;
    }

    Reader in(entries);
    ParticleConfig c;
    if (const auto n = in.number("maxParticles")) {
        // Clamping before the cast keeps it in range: 12.7 becomes 12 and a negative count becomes
        // 0. Only a count above the limit is reported as clamped.
        const float v = std::floor(std::clamp(*n, 0.0f, float(ParticleConfig::kMaxParticlesLimit)));
        c.maxParticles = static_cast<int>(v);
        if (*n > float(ParticleConfig::kMaxParticlesLimit)) {
            c.clamped.emplace_back("maxParticles");
        }
    }
    in.read("duration", c.duration);
    if (const auto type = in.integer("emitterType")) {
        if (*type == 0) {
            c.mode = ParticleConfig::Mode::Gravity;
        } else if (*type == 1) {
            c.mode = ParticleConfig::Mode::Radius;
        } else {
            return std::nullopt;
        }
    }
    in.read("angle", c.angle);
    in.read("angleVariance", c.angleVar);
    in.read("particleLifespan", c.lifespan);
    in.read("particleLifespanVariance", c.lifespanVar);
    in.read("sourcePositionx", c.sourcePosition.x);
    in.read("sourcePositiony", c.sourcePosition.y);
    in.read("sourcePositionVariancex", c.posVar.x);
    in.read("sourcePositionVariancey", c.posVar.y);

    in.read("startParticleSize", c.startSize);
    in.read("startParticleSizeVariance", c.startSizeVar);
    in.read("finishParticleSize", c.finishSize);
    in.read("finishParticleSizeVariance", c.finishSizeVar);
    in.read("rotationStart", c.rotationStart);
    in.read("rotationStartVariance", c.rotationStartVar);
    in.read("rotationEnd", c.rotationEnd);
    in.read("rotationEndVariance", c.rotationEndVar);

    in.readColor("startColor", c.startColor);
    in.readColor("startColorVariance", c.startColorVar);
    in.readColor("finishColor", c.finishColor);
    in.readColor("finishColorVariance", c.finishColorVar);
    in.readBlend("blendFuncSource", c.blend.src);
    in.readBlend("blendFuncDestination", c.blend.dst);

    in.read("speed", c.speed);
    in.read("speedVariance", c.speedVar);
    in.read("gravityx", c.gravity.x);
    in.read("gravityy", c.gravity.y);
    in.read("radialAcceleration", c.radialAccel);
    in.read("radialAccelVariance", c.radialAccelVar);
    in.read("tangentialAcceleration", c.tangentialAccel);
    in.read("tangentialAccelVariance", c.tangentialAccelVar);

    in.read("maxRadius", c.maxRadius);
    in.read("maxRadiusVariance", c.maxRadiusVar);
    in.read("minRadius", c.minRadius);
    in.read("minRadiusVariance", c.minRadiusVar);
    in.read("rotatePerSecond", c.rotatePerSecond);
    in.read("rotatePerSecondVariance", c.rotatePerSecondVar);

    in.readString("textureFileName", c.textureFileName);

    if (in.has("emissionRate")) {
        in.read("emissionRate", c.emissionRate);
    } else if (c.lifespan > 0.0f) {
        // Without a rate of its own, the emitter gets the one that just keeps its full count
        // alive: 100 particles living 2 seconds need 50 a second. This uses the values as read,
        // before applyBounds reduces them.
        c.emissionRate = static_cast<float>(c.maxParticles) / c.lifespan;
    }
    // A negative rate becomes zero, which update takes as no emission.
    c.emissionRate = std::max(c.emissionRate, 0.0f);

    // Checked only after the last read, since each read can clear the flag.
    if (!in.ok()) {
        return std::nullopt;
    }
    applyBounds(c);
    return c;
}

std::optional<ParticleConfig> loadParticleConfig(const std::string& path) {
    std::error_code ec;
    // Taking the error code keeps the file check from throwing; a path that cannot be examined
    // counts as no file. Directories are refused here too.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // An empty file gives empty text, which the parser then rejects.
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        return std::nullopt;
    }
    return parseParticleConfig(text.str());
}

// ---------------------------------------------------------------------------------------------
// Emitter.

ParticleEmitter::ParticleEmitter(const ParticleConfig& config) : config_(config) {
    // A config need not have come from the parser, so the count is limited again before storage is
    // reserved for it.
    config_.maxParticles = std::clamp(config_.maxParticles, 0, ParticleConfig::kMaxParticlesLimit);
    particles_.reserve(capacity());
    start();
}

// Restarts the emission period but leaves living particles alone; reset is the call that removes
// them too. With a count of zero the emitter stays inactive.
void ParticleEmitter::start() {
    active_ = config_.maxParticles > 0;
    elapsed_ = 0.0;
    emitCounter_ = 0.0;
}

// Ends emission only: later updates still move and age the particles that are alive.
void ParticleEmitter::stop() {
    active_ = false;
    emitCounter_ = 0.0;
}

void ParticleEmitter::reset() {
    particles_.clear();
    start();
}

// The caller must have added dt to p.age already: the blend factor t comes from the age, while the
// motion comes from dt. A particle without a lifetime takes its end values.
void ParticleEmitter::advance(Particle& p, float dt) const {
    const float t = p.life > 0.0f ? std::clamp(p.age / p.life, 0.0f, 1.0f) : 1.0f;
    if (config_.mode == ParticleConfig::Mode::Gravity) {
        // Constant acceleration over the step: exact for gravity alone.
        Vec2 radial;
        // Positions are relative to the emitter, so this is the distance from its origin. At the
        // origin there is no outward direction, and both radial and tangential acceleration vanish
        // for the step.
        const float distance = p.position.length();
        if (distance > 0.0f) {
            radial = p.position / distance;
        }
        const Vec2 tangential(-radial.y, radial.x);
        const Vec2 accel =
            radial * p.radialAccel + tangential * p.tangentialAccel + config_.gravity;
        // Must come before the velocity changes. With velocity 10, acceleration 4 and dt 0.5, the
        // particle moves 5 + 0.5 = 5.5 and leaves with velocity 12; using the new velocity would
        // count the acceleration twice.
        p.position += p.velocity * dt + accel * (0.5f * dt * dt);
        p.velocity += accel * dt;
    } else {
        // Here the position is computed afresh from the centre, angle and radius, so only the
        // angle accumulates from step to step.
        p.angle += p.angularSpeed * dt;
        const float radius = lerp(p.startRadius, p.endRadius, t);
        p.position = p.center + Vec2(std::cos(p.angle), std::sin(p.angle)) * radius;
    }
    p.color = lerp(p.startColor, p.endColor, t);
    p.size = std::max(0.0f, lerp(p.startSize, p.endSize, t));
    p.rotation = lerp(p.startRotation, p.endRotation, t);
}

// `age` is how long before the end of the step the particle was born. Moving it by that much at
// once spreads particles emitted in one long step along their path instead of bunching them at the
// source.
void ParticleEmitter::emit(Random& rng, float age) {
    const ParticleConfig& c = config_;
    Particle p;
    p.life = std::max(0.0f, vary(c.lifespan, c.lifespanVar, rng));
    // One draw a statement: the order of a call's arguments is the compiler's (y came first).
    const float offsetY = c.posVar.y * rng.symmetric();
    const float offsetX = c.posVar.x * rng.symmetric();
    const Vec2 offset(offsetX, offsetY);
    p.startSize = std::max(0.0f, vary(c.startSize, c.startSizeVar, rng));
    // When the start size is kept, no random value is taken for the end size.
    p.endSize = c.finishSize < 0.0f ? p.startSize
                                    : std::max(0.0f, vary(c.finishSize, c.finishSizeVar, rng));
    p.startColor = varyColor(c.startColor, c.startColorVar, rng);
    p.endColor = varyColor(c.finishColor, c.finishColorVar, rng);
    p.startRotation = vary(c.rotationStart, c.rotationStartVar, rng);
    p.endRotation = vary(c.rotationEnd, c.rotationEndVar, rng);
    const float angle = degreesToRadians(vary(c.angle, c.angleVar, rng));
    if (c.mode == ParticleConfig::Mode::Gravity) {
        const float speed = vary(c.speed, c.speedVar, rng);
        p.velocity = Vec2(std::cos(angle), std::sin(angle)) * speed;
        p.radialAccel = vary(c.radialAccel, c.radialAccelVar, rng);
        p.tangentialAccel = vary(c.tangentialAccel, c.tangentialAccelVar, rng);
        p.position = offset;
    } else {
        // The particle travels from the maximum radius at birth to the minimum radius at death.
        p.startRadius = vary(c.maxRadius, c.maxRadiusVar, rng);
        p.endRadius = vary(c.minRadius, c.minRadiusVar, rng);
        p.angularSpeed = degreesToRadians(vary(c.rotatePerSecond, c.rotatePerSecondVar, rng));
        p.angle = angle;
        p.center = offset;
        p.position = offset + Vec2(std::cos(angle), std::sin(angle)) * p.startRadius;
    }
    // Tested only after the random values have been taken, so a discarded particle uses up as many
    // as a kept one.
    if (!(age < p.life)) {
        return;  // its whole life passed within this step
    }
    p.color = p.startColor;
    p.size = p.startSize;
    p.rotation = p.startRotation;
    p.age = age;
    advance(p, age);
    particles_.push_back(p);
}

void ParticleEmitter::update(float dt, Random& rng) {
    // A negative, infinite or NaN step counts as no time passing, which keeps such values out of
    // the ages and positions.
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        dt = 0.0f;
    }
    for (Particle& p : particles_) {
        p.age += dt;
        if (p.age < p.life) {
            advance(p, dt);
        }
    }
    // Removal keeps the order of the survivors, so particles are still drawn oldest first.
    std::erase_if(particles_, [](const Particle& p) { return !(p.age < p.life); });
    if (!active_) {
        return;
    }
    if (particles_.capacity() < capacity()) {
        particles_.reserve(capacity());  // only after a copy of the emitter
    }

    const double step = dt;
    // The part of this step that lies inside the emission period.
    double window = step;
    if (config_.duration >= 0.0f) {
        // With a duration of 1, 0.9 elapsed and a step of 0.25, emission covers the first 0.1 of
        // the step and the remaining 0.15 becomes `after`. A negative duration never ends, so the
        // whole step counts.
        window = std::clamp(static_cast<double>(config_.duration) - elapsed_, 0.0, step);
    }
    const double after = step - window;  // time from the end of the period to the step's end
    elapsed_ += step;

    if (config_.emissionRate > 0.0f && capacity() > 0) {
        const double interval = 1.0 / static_cast<double>(config_.emissionRate);
        emitCounter_ += window;
        // Emissions old enough to have died by now need not be made.
        const double maxLife =
            static_cast<double>(config_.lifespan) + std::fabs(config_.lifespanVar);
        // The age that the oldest pending emission would have at the step's end, less the longest
        // life. With an interval of 0.25, a longest life of 1 and a counter of 5, the excess is
        // 3.75, so 16 intervals are dropped. The counter falls to 1, and four particles follow
        // with ages 0.75, 0.5, 0.25 and 0.
        const double excess = emitCounter_ - interval + after - maxLife;
        if (excess >= 0.0) {
            emitCounter_ -= (std::floor(excess / interval) + 1.0) * interval;
            emitCounter_ = std::max(emitCounter_, 0.0);
        }
        // A whole number of intervals counts as reached despite rounding in the sums.
        constexpr double kSlack = 1e-9;
        // Particles that die within the step never take up room, so the size check alone would not
        // bound the loop. A capacity of 100 allows 416 attempts in one update.
        std::size_t budget = 4 * capacity() + 16;
        while (emitCounter_ + kSlack >= interval) {
            if (particles_.size() >= capacity() || budget == 0) {
                emitCounter_ = std::fmod(emitCounter_, interval);  // no room: these are lost
                break;
            }
            --budget;
            // What remains is the time from this emission to the end of the window, so older
            // particles come first. The floor at zero catches the tiny negative remainder that the
            // slack can leave.
            emitCounter_ = std::max(emitCounter_ - interval, 0.0);
            emit(rng, static_cast<float>(emitCounter_ + after));
        }
    }

    // Comes after the emission, so the last part of the period still gives its particles. A
    // duration of zero stops the emitter at its first update without any.
    if (config_.duration >= 0.0f && elapsed_ >= static_cast<double>(config_.duration)) {
        stop();
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing.

namespace {
struct FrameBudget {
    bool active = false;
    double pixels = 0;  // left
    double rows = 0;
    long draws = 0;
};
FrameBudget frameBudget;
// Kept apart from the budget so that the counts can still be read after end(); the next begin
// clears them.
ParticleFrameBudget::Tally frameTally;
}  // namespace

void ParticleFrameBudget::begin(int width, int height) {
    // A negative size counts as zero instead of giving a negative or, for two negatives, a
    // positive area.
    const double w = std::max(width, 0);
    const double h = std::max(height, 0);
    begin(kPixelShare * w * h, kRowHeights * h, kMostDraws);
}

void ParticleFrameBudget::begin(double pixels, double rows, long draws) {
    frameBudget = {true, pixels, rows, draws};
    frameTally = {};
}

void ParticleFrameBudget::end() {
    frameBudget = {};
}

ParticleFrameBudget::Tally ParticleFrameBudget::tally() {
    return frameTally;
}

// Built on first use and then shared until the program ends, so the reference stays valid between
// calls.
const Image& ParticleEmitter::defaultTexture() {
    static const Image dot = makeDot();
    return dot;
}

const Texture& ParticleEmitter::defaultPicture() {
    static const Texture dot("", std::make_shared<Image>(defaultTexture()));
    return dot;
}

void ParticleEmitter::draw(Renderer& renderer, const Affine& emitterToCanvas,
                           const Texture* texture) const {
    // The fallback also covers a texture without an image and one with an empty image, so the
    // divisions by width and height below never meet a zero.
    const Texture& picture =
        (texture != nullptr && texture->image() != nullptr && !texture->image()->empty())
            ? *texture
            : defaultPicture();
    const Image& image = *picture.image();
    const float w = static_cast<float>(image.width());
    const float h = static_cast<float>(image.height());
    // Canvas pixels per square unit of the emitter's space.
    const double scale = std::fabs(static_cast<double>(emitterToCanvas.a) * emitterToCanvas.d -
                                   static_cast<double>(emitterToCanvas.b) * emitterToCanvas.c);
    for (const Particle& p : particles_) {
        // Also skips a NaN size, which a plain test for zero or less would let through.
        if (!(p.size > 0.0f)) {
            continue;
        }
        // Picture -> particle square (centred, scaled, turned clockwise) -> canvas.
        const float rad = degreesToRadians(p.rotation);
        const float cs = std::cos(rad);
        const float sn = std::sin(rad);
        // Both axes are scaled to the particle's size, so a picture that is not square is
        // stretched into one.
        const float sx = p.size / w;
        const float sy = p.size / h;
        Affine local;
        local.a = cs * sx;
        local.b = -sn * sx;
        local.c = sn * sy;
        local.d = cs * sy;
        // Taken before the translation is set. A 32 x 32 picture at size 16 without rotation has
        // its centre at (8, 8), so a particle at (100, 50) gets the translation (92, 42) and turns
        // about its own centre.
        const Vec2 halfPicture = local.applyVector({w * 0.5f, h * 0.5f});
        local.tx = p.position.x - halfPicture.x;
        local.ty = p.position.y - halfPicture.y;
        const Affine toCanvas = emitterToCanvas * local;
        if (frameBudget.active) {
            // The cost is that of the whole square, including any part off the canvas: size 16 at
            // a scale of 4 costs 1,024 pixels.
            const double area = static_cast<double>(p.size) * p.size * scale;
            // The canvas rows the picture's rectangle spans.
            const double rows = std::fabs(static_cast<double>(toCanvas.b)) * w +
                                std::fabs(static_cast<double>(toCanvas.d)) * h;
            // A particle that does not fit is left out whole and costs nothing, so a smaller one
            // later in the list may still be drawn.
            if (area > frameBudget.pixels || rows > frameBudget.rows || frameBudget.draws < 1) {
                ++frameTally.leftOut;
                continue;
            }
            frameBudget.pixels -= area;
            frameBudget.rows -= rows;
            --frameBudget.draws;
            ++frameTally.drawn;
            frameTally.pixels += area;
            frameTally.rows += rows;
        }
        const Color4F& c = p.color;
        const float a = clamp01(c.a);
        // Colour is multiplied by the clamped alpha: (1, 0.5, 0) at alpha 0.5 is passed on as
        // (0.5, 0.25, 0, 0.5).
        const Color4F modulate{clamp01(c.r) * a, clamp01(c.g) * a, clamp01(c.b) * a, a};
        renderer.drawPicture(picture, toCanvas, modulate, config_.blend);
    }
}

}  // namespace engine
