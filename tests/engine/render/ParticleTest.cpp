/*
 * Checks the particle effects from text to pixels: property-list text is parsed into a
 * configuration, an emitter built from it is stepped with a seeded random generator, and the
 * living particles are drawn through a renderer. The emission and motion tests start from two
 * small configurations and compare ages, places and colours with values worked out by hand. The
 * drawing tests use either a small software canvas read back pixel by pixel or a renderer that
 * only counts what it is asked to draw. Fixed seeds make each run repeatable. Three things are
 * shared by the whole process and must be left as found or bracketed: the resource roots, the list
 * of misses and the frame budget, which lies between its begin and end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Misses.h"
#include "engine/platform/Files.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ParticleSystem.h"

using namespace engine;

namespace {

// Both paths are built from the source directory given at compile time, so the tests do not depend
// on the working directory. The trailing slash matters because file names are appended directly.
const std::string kData = std::string(VELMORA_SOURCE_DIR) + "/tests/engine/render/data/";
const std::string kAssets = std::string(VELMORA_SOURCE_DIR) + "/assets/particles/";

// The body is pasted between the dict tags without any escaping or checking, which lets the
// rejection tests pass in broken key and value sequences.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

// Returns a directory that exists on return: VELMORA_TEST_TMP if it is set, otherwise the system's
// temporary directory, with "particles" below it. Creating a directory that is already there is no
// error, so tests may call this repeatedly. Nothing is removed afterwards, so files from an
// earlier run can still be there and have to be overwritten.
std::filesystem::path scratch() {
    const char* env = std::getenv("VELMORA_TEST_TMP");
    std::filesystem::path dir = env != nullptr ? env : std::filesystem::temp_directory_path();
    dir /= "particles";
    std::filesystem::create_directories(dir);
    return dir;
}

// Gravity mode, no variance, white, long-lived particles at 10 a second, forever.
ParticleConfig steady() {
    ParticleConfig c;
    // Far above the 10 * 5 = 50 particles that live at once at this rate and lifespan, so the
    // capacity does not disturb tests of the rate.
    c.maxParticles = 1000;
    c.emissionRate = 10;
    c.lifespan = 5;
    c.startSize = 8;
    // A finish size of -1 means the particle keeps its start size for its whole life; the
    // overrides test relies on this when it expects the same size at every age.
    c.finishSize = -1;
    c.startColor = {1, 1, 1, 1};
    c.finishColor = {1, 1, 1, 1};
    return c;
}

// One particle, emitted at age 0 by update(1.0), living 10 s.
ParticleConfig single() {
    ParticleConfig c = steady();
    // With one slot and a rate of 1, the first update(1.0) fills the slot exactly at the end of
    // the step. While that particle lives, further emissions find no room, so particles()[0] stays
    // the same particle throughout a test.
    c.maxParticles = 1;
    c.emissionRate = 1;
    c.lifespan = 10;
    return c;
}

void run(ParticleEmitter& e, Random& rng, float seconds, float dt) {
    // Rounded rather than truncated, since a quotient such as 0.5 / (1 / 60) may come out just
    // below 30 and would lose a step. The time simulated is steps * dt, which equals the seconds
    // asked for only when dt divides them.
    const int steps = static_cast<int>(std::lround(seconds / dt));
    for (int i = 0; i < steps; ++i) {
        e.update(dt, rng);
    }
}

// The result lies between -180 and 180 degrees, measured counter-clockwise from +x. Taking a
// minimum and maximum of such angles works only while they stay clear of the jump at 180, as the
// 20 to 160 degrees of the overrides test do.
float degreesOf(Vec2 v) {
    return std::atan2(v.y, v.x) * 180.0f / kPi;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parsing

TEST(ParticleConfigTest, ParsesEditorFixture) {
    const auto c = loadParticleConfig(kData + "particle_fixture.plist");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->maxParticles, 250);
    EXPECT_FLOAT_EQ(c->duration, 2.5f);
    EXPECT_EQ(c->mode, ParticleConfig::Mode::Radius);
    EXPECT_FLOAT_EQ(c->angle, 90);
    EXPECT_FLOAT_EQ(c->angleVar, 15.5f);
    EXPECT_FLOAT_EQ(c->speed, 120);  // given as <string>
    EXPECT_FLOAT_EQ(c->speedVar, 30);
    EXPECT_EQ(c->gravity, Vec2(-12, -340.25f));
    EXPECT_FLOAT_EQ(c->radialAccel, 5);
    EXPECT_FLOAT_EQ(c->radialAccelVar, 6);
    EXPECT_FLOAT_EQ(c->tangentialAccel, -7);
    EXPECT_FLOAT_EQ(c->tangentialAccelVar, 8);
    EXPECT_EQ(c->sourcePosition, Vec2(160, 240));
    EXPECT_EQ(c->posVar, Vec2(600, 4));
    EXPECT_FLOAT_EQ(c->lifespan, 1.25f);
    EXPECT_FLOAT_EQ(c->lifespanVar, 0.5f);
    EXPECT_FLOAT_EQ(c->startSize, 32);
    EXPECT_FLOAT_EQ(c->startSizeVar, 4);
    // The negative marker is kept as written by the parser; it is the emitter that gives it its
    // meaning.
    EXPECT_FLOAT_EQ(c->finishSize, -1);
    EXPECT_FLOAT_EQ(c->finishSizeVar, 2);
    EXPECT_FLOAT_EQ(c->rotationStart, 10);
    EXPECT_FLOAT_EQ(c->rotationStartVar, 11);
    EXPECT_FLOAT_EQ(c->rotationEnd, -20);
    EXPECT_FLOAT_EQ(c->rotationEndVar, 21);
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro's arguments at the commas inside them.
    EXPECT_EQ(c->startColor, (Color4F{1, 0.75f, 0.5f, 0.25f}));
    EXPECT_EQ(c->startColorVar, (Color4F{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(c->finishColor, (Color4F{0, 0.125f, 0.375f, 1}));  // alpha as <true/>
    EXPECT_EQ(c->finishColorVar, (Color4F{0.05f, 0.06f, 0.07f, 0}));
    EXPECT_EQ(c->blend, (BlendFunc{BlendFactor::SrcAlpha, BlendFactor::One}));
    EXPECT_FLOAT_EQ(c->maxRadius, 80);
    EXPECT_FLOAT_EQ(c->maxRadiusVar, 9);
    EXPECT_FLOAT_EQ(c->minRadius, 40);
    EXPECT_FLOAT_EQ(c->rotatePerSecond, 45);
    EXPECT_FLOAT_EQ(c->rotatePerSecondVar, 3);
    EXPECT_EQ(c->textureFileName, "spark.png");
    EXPECT_FLOAT_EQ(c->emissionRate, 200);  // no emissionRate key: 250 / 1.25
}

TEST(ParticleConfigTest, BlendNumbersAndEmissionRate) {
    // These are OpenGL's blend factor numbers. They are listed in hexadecimal but reach the parser
    // in decimal, so 0x302 is written as 770.
    const std::vector<std::pair<int, BlendFactor>> factors = {
        {0, BlendFactor::Zero},         {1, BlendFactor::One},
        {0x300, BlendFactor::SrcColor}, {0x301, BlendFactor::OneMinusSrcColor},
        {0x302, BlendFactor::SrcAlpha}, {0x303, BlendFactor::OneMinusSrcAlpha},
        {0x304, BlendFactor::DstAlpha}, {0x305, BlendFactor::OneMinusDstAlpha},
        {0x306, BlendFactor::DstColor}, {0x307, BlendFactor::OneMinusDstColor},
    };
    for (const auto& [number, factor] : factors) {
        const std::string n = std::to_string(number);
        // The source factor is given as an integer and the destination as a real, so one pass
        // shows that both element types are accepted for both directions of the mapping.
        const auto c = parseParticleConfig(plist("<key>blendFuncSource</key><integer>" + n +
                                                 "</integer><key>blendFuncDestination</key><real>" +
                                                 n + "</real>"));
        ASSERT_TRUE(c.has_value()) << number;
        EXPECT_EQ(c->blend, (BlendFunc{factor, factor})) << number;
    }

    // An explicit rate wins over maxParticles / lifespan; defaults when keys are absent.
    const auto rated = parseParticleConfig(
        plist("<key>maxParticles</key><integer>100</integer><key>particleLifespan</key>"
              "<real>2</real><key>emissionRate</key><real>7.5</real>"));
    ASSERT_TRUE(rated.has_value());
    EXPECT_FLOAT_EQ(rated->emissionRate, 7.5f);
    // An unknown key is skipped together with its value, even when that value is a dict. The same
    // dict under a known numeric key is refused, as the malformed cases below show.
    const auto bare = parseParticleConfig(plist("<key>whatever</key><dict/>"));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->maxParticles, 0);
    // With neither a count nor a lifespan the derived rate must come out as 0, where a plain
    // division of 0 by 0 would give NaN.
    EXPECT_FLOAT_EQ(bare->emissionRate, 0);
    EXPECT_FLOAT_EQ(bare->duration, -1);
    EXPECT_EQ(bare->blend, BlendFunc::alphaPremultiplied());
    EXPECT_EQ(bare->mode, ParticleConfig::Mode::Gravity);
}

TEST(ParticleConfigTest, RejectsMalformedDescriptions) {
    // Each entry pairs a label, printed on failure, with a text that must yield no configuration
    // at all rather than a partly filled one. Some lie close to valid input: 1e50 is an ordinary
    // double but overflows a float, 12px begins with a good number, and an emitter type of 0.5
    // must not be truncated to 0.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not xml", "maxParticles = 10"},
        {"unclosed", "<plist><dict><key>angle</key><real>1</real>"},
        {"root is an array", "<plist><array><real>1</real></array></plist>"},
        {"empty plist", "<plist/>"},
        {"other root", "<html><dict/></html>"},
        {"key without value", plist("<key>angle</key>")},
        {"two keys in a row", plist("<key>angle</key><key>speed</key><real>1</real>")},
        {"value without key", plist("<real>1</real>")},
        {"not a number", plist("<key>angle</key><string>north</string>")},
        {"trailing junk", plist("<key>speed</key><real>12px</real>")},
        {"empty number", plist("<key>speed</key><real></real>")},
        {"not finite", plist("<key>speed</key><real>nan</real>")},
        {"infinite", plist("<key>duration</key><real>1e50</real>")},
        {"dict for a number", plist("<key>gravityx</key><dict/>")},
        {"emitter type", plist("<key>emitterType</key><integer>2</integer>")},
        {"fractional type", plist("<key>emitterType</key><real>0.5</real>")},
        {"unknown blend", plist("<key>blendFuncSource</key><integer>32769</integer>")},
        {"texture as array", plist("<key>textureFileName</key><array/>")},
    };
    for (const auto& [what, text] : cases) {
        EXPECT_FALSE(parseParticleConfig(text).has_value()) << what;
    }

    EXPECT_FALSE(loadParticleConfig(kData + "no_such_file.plist").has_value());
    EXPECT_FALSE(loadParticleConfig("").has_value());
    EXPECT_FALSE(loadParticleConfig(kData).has_value());  // a directory
    const auto empty = scratch() / "empty.plist";
    // Opening the stream creates the file or truncates one left by an earlier run. The file
    // therefore exists and can be opened, and the failure has to come from its having no content.
    std::ofstream(empty).close();
    EXPECT_FALSE(loadParticleConfig(empty.string()).has_value());
}

TEST(ParticleConfigTest, AcceptsLooseButValidInput) {
    // A bare <dict> root, numbers with spaces and signs, a negative count clamped to 0.
    const auto c = parseParticleConfig(
        "<dict><!-- note --><key>angle</key><string> +45 </string>"
        "<key>maxParticles</key><integer>-3</integer><key>speed</key><real>-1.5e2</real></dict>");
    ASSERT_TRUE(c.has_value());
    EXPECT_FLOAT_EQ(c->angle, 45);
    // A negative count is not an error; it becomes an emitter without any room.
    EXPECT_EQ(c->maxParticles, 0);
    EXPECT_FLOAT_EQ(c->speed, -150);
    // 1e12 does not fit a 32-bit integer, and converting an out-of-range floating-point number to
    // an integer is undefined in C++. The limit therefore has to be applied before the conversion.
    const auto huge = parseParticleConfig(plist("<key>maxParticles</key><real>1e12</real>"));
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(huge->maxParticles, ParticleConfig::kMaxParticlesLimit);
}

// What no real effect asks for is brought within bounds, and the keys are named; what lies
// within them is taken as written.
TEST(ParticleConfigTest, AbsurdValuesAreClampedAndNamed) {
    // These values reach up to the bounds without crossing them. A lifespan of 4 with a variance
    // of 1 gives at most 5 seconds, a speed of -9000 with a variance of 1000 gives at most 10000
    // in magnitude, and 1500 particles of 20 x 20 units cover 600000 square units, below the 1024
    // * 1024 an emitter may cover.
    const auto real = parseParticleConfig(
        plist("<key>maxParticles</key><integer>1500</integer>"
              "<key>emissionRate</key><real>5000</real>"
              "<key>particleLifespan</key><real>4</real>"
              "<key>particleLifespanVariance</key><real>1</real>"
              "<key>startParticleSize</key><real>20</real>"
              "<key>finishParticleSize</key><real>4</real>"
              "<key>speed</key><real>-9000</real><key>speedVariance</key><real>1000</real>"));
    ASSERT_TRUE(real.has_value());
    EXPECT_EQ(real->clamped, std::vector<std::string>{});
    EXPECT_EQ(real->maxParticles, 1500);
    EXPECT_FLOAT_EQ(real->emissionRate, 5000);
    EXPECT_FLOAT_EQ(real->lifespan, 4);
    EXPECT_FLOAT_EQ(real->speed, -9000);

    // The description that stalled a level: a hundred thousand particles of 2000 units living
    // an hour, a million a second.
    const auto absurd = parseParticleConfig(
        plist("<key>maxParticles</key><integer>100000</integer>"
              "<key>emissionRate</key><real>1000000</real>"
              "<key>particleLifespan</key><real>3600</real>"
              "<key>startParticleSize</key><real>2000</real>"
              "<key>finishParticleSize</key><real>2000</real>"
              "<key>speed</key><real>1e30</real><key>gravityy</key><real>-1e30</real>"));
    ASSERT_TRUE(absurd.has_value());
    // The vectors are compared element by element, so the order of the names counts and each may
    // appear only once. The gravity is reported under a single name although only its y key was
    // given.
    EXPECT_EQ(absurd->clamped, (std::vector<std::string>{
                                   "maxParticles", "emissionRate", "particleLifespan",
                                   "startParticleSize", "finishParticleSize", "speed", "gravity"}));
    EXPECT_LE(absurd->lifespan, 5.0f);     // twice the longest-lived effect
    EXPECT_LE(absurd->startSize, 128.0f);  // one and a half times the largest effect
    EXPECT_GE(absurd->startSize, 85.0f);   // the largest particle of the game's effects
    EXPECT_LE(absurd->speed, 10000.0f);
    EXPECT_GE(absurd->gravity.y, -100000.0f);

    // A base within bounds with a spread beyond them: the spread gives way.
    const auto spread =
        parseParticleConfig(plist("<key>particleLifespan</key><real>3</real>"
                                  "<key>particleLifespanVariance</key><real>-100</real>"));
    ASSERT_TRUE(spread.has_value());
    EXPECT_FLOAT_EQ(spread->lifespan, 3);
    // A lifespan of 3 leaves 5 - 3 = 2 seconds for the spread. The magnitude is compared because
    // the variance was given as a negative number and its sign is not what this test is about.
    EXPECT_LE(std::fabs(spread->lifespanVar), 2.0f);
    // The entry carries the base key's name even though the base was kept and only the variance
    // was reduced.
    EXPECT_EQ(spread->clamped, std::vector<std::string>{"particleLifespan"});
}

// The scene's particle system keeps such a description, within bounds, and says so as a miss.
TEST(ParticleConfigTest, TheSystemOfAnAbsurdDescriptionRecordsAMiss) {
    // A directory of its own, so that as the only resource root it offers nothing but this
    // description.
    const std::filesystem::path dir = scratch() / "absurd";
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the particle system reads the file.
    std::ofstream(dir / "absurd.plist") << plist(
        "<key>maxParticles</key><integer>100000</integer>"
        "<key>particleLifespan</key><real>3600</real>"
        "<key>startParticleSize</key><real>10</real>");
    // The roots are shared by the whole process, so they are copied here and put back at the end.
    // The checks in between are EXPECTs, which do not return early; an ASSERT could leave later
    // tests with the wrong roots.
    const std::vector<std::string> roots = files().resourceRoots();
    files().setResourceRoots({dir.string()});
    // Misses recorded by tests that ran earlier in this process would otherwise show up in the
    // exact comparison below.
    clearMissing();
    const auto system = ParticleSystem::create("absurd.plist");
    // The start size of 10 is within bounds and so is missing from the list; only the two keys
    // that were changed are named after the file.
    EXPECT_EQ(
        missingResources(),
        std::vector<std::string>{"absurd.plist (out of bounds: maxParticles, particleLifespan)"});
    EXPECT_TRUE(system->isActive());
    clearMissing();
    files().setResourceRoots(roots);
}

// Whatever a description says, the particles of one emitter cover at most a 1024 x 1024 square
// at any moment (so a frame's drawing is bounded), and a step emits no more than fit.
TEST(ParticleConfigTest, AnEmittersWorkIsBoundedWhateverTheDescription) {
    // The first three sizes lie above the 128 units a particle may have, 129 just barely, and the
    // last two below it. At 40 units a particle covers 1600 square units, so 655 of them fit in
    // 1024 * 1024. At 1 unit the area would allow over a million, and there it is the count of
    // 2000 that has to hold.
    for (const std::string size : {"2000", "300", "129", "40", "1"}) {
        const auto c = parseParticleConfig(
            plist("<key>maxParticles</key><integer>100000</integer>"
                  "<key>emissionRate</key><real>1000000</real>"
                  "<key>particleLifespan</key><real>3600</real>"
                  "<key>startParticleSize</key><real>" +
                  size + "</real><key>finishParticleSize</key><real>" + size + "</real>"));
        ASSERT_TRUE(c.has_value()) << size;
        ParticleEmitter e(*c);
        Random rng(3);
        double most = 0;
        // 600 frames are 10 seconds, twice the longest lifespan allowed, so both the filling up
        // and the steady state after the first deaths are covered.
        for (int frame = 0; frame < 600; ++frame) {
            e.update(1 / 60.0f, rng);
            double area = 0;
            for (const Particle& p : e.particles()) {
                area += static_cast<double>(p.size) * p.size;
            }
            // The bound has to hold in every frame, so the largest area seen is kept rather than
            // the last one.
            most = std::max(most, area);
        }
        // Without this check an emitter that never emitted would meet the two upper bounds
        // trivially.
        EXPECT_GT(e.particleCount(), 0u) << size;
        EXPECT_LE(most, 1024.0 * 1024.0) << size;
        EXPECT_LE(e.particleCount(), 2000u) << size;
    }
}

// ---------------------------------------------------------------------------------------------
// Emission

TEST(ParticleEmitterTest, EmitsAtTheRate) {
    struct Case {
        float rate;
        float dt;
    };
    // Most of these steps call for a fraction of a particle, which has to be carried over to the
    // next step. At a rate of 7 and steps of 0.25 s each step is due 1.75 particles; dropping the
    // fraction would give 4 after a second instead of 7, outside the tolerance of 1.
    for (const Case k : {Case{10, 1 / 60.0f}, Case{30, 1 / 30.0f}, Case{37.5f, 0.1f},
                         Case{7, 0.25f}, Case{100, 1.0f}, Case{0.5f, 1 / 60.0f}}) {
        ParticleConfig c = steady();
        c.emissionRate = k.rate;
        ParticleEmitter e(c);
        Random rng(3);
        // One second is well below the lifespan of 5, so no particle has died and the living ones
        // are exactly those emitted.
        run(e, rng, 1.0f, k.dt);
        EXPECT_NEAR(static_cast<float>(e.particleCount()), k.rate, 1.0f)
            << "rate " << k.rate << " dt " << k.dt;
    }

    // One long step spreads the new particles over it instead of making them all the same age.
    ParticleEmitter e(steady());
    Random rng(3);
    e.update(1.0f, rng);
    ASSERT_EQ(e.particleCount(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        // The particle at index i is emitted (i + 1) * 0.1 s into the step and has aged for the
        // rest of it. The first is therefore 0.9 s old and the last 0, which also fixes the
        // storage order as oldest first here.
        EXPECT_NEAR(e.particles()[i].age, 0.9f - 0.1f * static_cast<float>(i), 1e-4f);
    }
}

TEST(ParticleEmitterTest, DurationEndsEmissionAndParticlesDie) {
    ParticleConfig c = steady();
    c.emissionRate = 20;
    c.lifespan = 0.3f;
    c.duration = 0.5f;
    ParticleEmitter e(c);
    Random rng(5);
    const float dt = 1 / 60.0f;
    // 27 steps end at 0.45 s, short of the duration of 0.5 s; the 6 steps of the next run pass it
    // at 0.55 s.
    run(e, rng, 0.45f, dt);
    EXPECT_TRUE(e.isActive());
    EXPECT_GT(e.particleCount(), 0u);
    run(e, rng, 0.1f, dt);
    EXPECT_FALSE(e.isActive());
    std::size_t previous = e.particleCount();
    // 30 steps are half a second, longer than the lifespan of 0.3 s, so even a particle emitted at
    // the last moment is gone by the end.
    for (int i = 0; i < 30; ++i) {  // nothing new after the duration
        e.update(dt, rng);
        EXPECT_LE(e.particleCount(), previous);
        previous = e.particleCount();
    }
    EXPECT_EQ(e.particleCount(), 0u);

    // Forever (-1) keeps emitting, even over long steps.
    ParticleEmitter forever(steady());
    // Each step is twice as long as a lifespan. Of the 100 particles due in one, only those
    // emitted in its last 5 seconds may remain; the others are born and die within the same step.
    run(forever, rng, 100.0f, 10.0f);
    EXPECT_TRUE(forever.isActive());
    EXPECT_NEAR(static_cast<float>(forever.particleCount()), 50.0f, 1.0f);  // rate * life
}

TEST(ParticleEmitterTest, StopKeepsLivingParticlesAndResetClears) {
    ParticleEmitter e(steady());
    Random rng(7);
    run(e, rng, 1.0f, 0.05f);
    const std::size_t n = e.particleCount();
    ASSERT_GT(n, 5u);

    e.stop();
    EXPECT_FALSE(e.isActive());
    // The oldest particle is about 2 s old after this, still below its lifespan of 5, so the count
    // has to stay exactly the same. The 5 seconds that follow take even the youngest past its end.
    run(e, rng, 1.0f, 0.05f);
    EXPECT_EQ(e.particleCount(), n);  // no new ones, none old enough to die yet
    run(e, rng, 5.0f, 0.05f);
    EXPECT_EQ(e.particleCount(), 0u);

    // Emission can be resumed after a stop, once the old particles are gone.
    e.start();
    run(e, rng, 1.0f, 0.05f);
    EXPECT_GT(e.particleCount(), 5u);
    // Unlike stop, a reset drops the living particles at once and leaves the emitter running, so
    // half a second at 10 a second gives about 5 new ones.
    e.reset();
    EXPECT_EQ(e.particleCount(), 0u);
    EXPECT_TRUE(e.isActive());
    run(e, rng, 0.5f, 0.05f);
    EXPECT_NEAR(static_cast<float>(e.particleCount()), 5.0f, 1.0f);
}

TEST(ParticleEmitterTest, CapacityIsFixedAndBadInputIsHarmless) {
    ParticleConfig c = steady();
    c.maxParticles = 5;
    c.emissionRate = 100;
    ParticleEmitter e(c);
    Random rng(9);
    // Taken before the first update, so the comparison below shows that the room for all the
    // particles is there from construction. Anyone holding this address across updates depends on
    // that.
    const Particle* storage = e.particles().data();
    // 200 particles are due in these 2 seconds and none reaches its lifespan of 5, so the first 5
    // keep their slots and the rest are dropped.
    run(e, rng, 2.0f, 1 / 60.0f);
    EXPECT_EQ(e.particleCount(), 5u);
    EXPECT_EQ(e.particles().data(), storage);  // never reallocated

    // A copy made before the bad steps, since the emitter's own storage would change along with
    // it.
    const std::vector<Particle> before = e.particles();
    // NaN needs care of its own: each ordered comparison with it is false, so a test for dt <= 0
    // alone would let it through.
    e.update(std::nanf(""), rng);
    e.update(-1.0f, rng);
    e.update(INFINITY, rng);
    ASSERT_EQ(e.particleCount(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(e.particles()[i].age, before[i].age);
        EXPECT_EQ(e.particles()[i].position, before[i].position);
    }

    // Without a description nothing is ever emitted.
    ParticleEmitter empty;
    // Starting has no effect on an emitter built without a configuration; it stays inactive
    // instead of waiting for one.
    empty.start();
    empty.update(1.0f, rng);
    EXPECT_FALSE(empty.isActive());
    EXPECT_EQ(empty.particleCount(), 0u);
}

TEST(ParticleEmitterTest, SameSeedSameParticles) {
    // Nearly every property gets a variance, so that a difference in the number or order of random
    // draws shows in at least one of the fields compared below.
    ParticleConfig c = steady();
    c.angleVar = 40;
    c.speed = 100;
    c.speedVar = 50;
    c.lifespanVar = 2;
    c.posVar = {30, 10};
    c.startSizeVar = 3;
    c.finishSize = 2;
    c.finishSizeVar = 1;
    c.radialAccel = 5;
    c.radialAccelVar = 5;
    c.tangentialAccelVar = 20;
    c.startColorVar = {0.2f, 0.2f, 0.2f, 0.2f};
    c.rotationEndVar = 180;
    c.gravity = {0, -100};
    c.emissionRate = 40;

    // Runs about 3.56 s in steps of two different lengths. Lives can be as short as 5 - 2 = 3
    // seconds, so the run can include deaths as well as births. The return type is deduced as a
    // value, so the particles are copied out before the local emitter is destroyed.
    const auto simulate = [&](std::uint64_t seed) {
        ParticleEmitter e(c);
        Random rng(seed);
        for (int i = 0; i < 200; ++i) {
            e.update(i % 3 == 0 ? 0.02f : 1 / 60.0f, rng);
        }
        return e.particles();
    };
    const auto a = simulate(42);
    const auto b = simulate(42);
    const auto other = simulate(43);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The comparisons are exact, without a tolerance: the same seed and steps have to repeat
        // the same arithmetic bit for bit.
        EXPECT_EQ(a[i].position, b[i].position);
        EXPECT_EQ(a[i].velocity, b[i].velocity);
        EXPECT_EQ(a[i].color, b[i].color);
        EXPECT_EQ(a[i].size, b[i].size);
        EXPECT_EQ(a[i].rotation, b[i].rotation);
        EXPECT_EQ(a[i].age, b[i].age);
        EXPECT_EQ(a[i].life, b[i].life);
    }
    ASSERT_FALSE(other.empty());
    // One differing position is enough to show that the seed matters at all; without this a
    // generator that ignored its seed would pass.
    EXPECT_NE(a.front().position, other.front().position);
}

// The draws of a particle come in one order on every compiler and processor, so that a seed
// gives the same particles everywhere: its life, then its offset's y, then its x.
TEST(ParticleEmitterTest, DrawsTheOffsetInAFixedOrder) {
    ParticleConfig c = single();
    // The two ranges differ by a factor of 100, so exchanging the draws of x and y would give a
    // clearly different place.
    c.posVar = {10, 1000};
    for (std::uint64_t seed : {1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        ParticleEmitter e(c);
        Random rng(seed);
        e.update(1.0f, rng);
        ASSERT_EQ(e.particleCount(), 1u);
        // A second generator with the same seed replays the emitter's draws by hand. The life
        // takes a draw even though this configuration gives it no variance, so that draw has to be
        // skipped first.
        Random reference(seed);
        reference.next();  // the life
        // The draws are separate statements because C++ does not fix the order in which function
        // arguments are evaluated. Written inside the Vec2 call, they could be swapped by another
        // compiler.
        const float y = reference.symmetric();
        const float x = reference.symmetric();
        EXPECT_EQ(e.particles().front().position, Vec2(10 * x, 1000 * y));
    }
}

// ---------------------------------------------------------------------------------------------
// Motion and interpolation

TEST(ParticleEmitterTest, GravityModeFollowsConstantAcceleration) {
    ParticleConfig c = single();
    c.angle = 30;
    c.speed = 100;
    c.gravity = {10, -50};
    ParticleEmitter e(c);
    Random rng(1);
    e.update(1.0f, rng);  // emitted at the end of the step, at the origin
    ASSERT_EQ(e.particleCount(), 1u);
    EXPECT_EQ(e.particles()[0].position, Vec2(0, 0));

    run(e, rng, 2.0f, 0.04f);
    const Particle& p = e.particles()[0];
    const float t = p.age;
    EXPECT_NEAR(t, 2.0f, 1e-4f);
    const Vec2 v0(100 * std::cos(kPi / 6), 100 * std::sin(kPi / 6));
    // At t = 2 this is about (86.6 * 2 + 20, 50 * 2 - 100) = (193.2, 0). A plain Euler step of
    // 0.04 s would miss y by about 0.5 * 50 * 2 * 0.04 = 2 units, so the tolerance of 0.01 demands
    // integration that is exact for a constant acceleration.
    const Vec2 expected = v0 * t + c.gravity * (0.5f * t * t);
    EXPECT_NEAR(p.position.x, expected.x, 1e-2f);
    EXPECT_NEAR(p.position.y, expected.y, 1e-2f);
    EXPECT_NEAR(p.velocity.x, v0.x + c.gravity.x * t, 1e-3f);
    EXPECT_NEAR(p.velocity.y, v0.y + c.gravity.y * t, 1e-3f);
}

TEST(ParticleEmitterTest, RadialAndTangentialAccelerations) {
    // Moving along +x: radial acceleration speeds it away from the emitter, tangential
    // acceleration turns it counter-clockwise (towards +y).
    const auto endOf = [](float radial, float tangential) {
        ParticleConfig c = single();
        c.speed = 100;
        c.radialAccel = radial;
        c.tangentialAccel = tangential;
        ParticleEmitter e(c);
        Random rng(1);
        e.update(1.0f, rng);
        // After one second the radial case should be near 100 + 0.5 * 50 = 125. Its tolerance is
        // wide because the pull depends on the direction from the emitter, and the particle starts
        // exactly on it, where there is no direction.
        run(e, rng, 1.0f, 0.01f);
        return e.particles()[0].position;
    };
    const Vec2 plain = endOf(0, 0);
    EXPECT_NEAR(plain.x, 100, 1e-2f);
    EXPECT_NEAR(endOf(50, 0).x, 125, 1.0f);
    // Only the side and a minimum distance are checked, since the tangential direction turns as
    // the particle moves and the path has no simple closed form.
    EXPECT_GT(endOf(0, 50).y, 5.0f);
    EXPECT_LT(endOf(0, -50).y, -5.0f);
}

TEST(ParticleEmitterTest, RadiusModeOrbitsAndShrinks) {
    ParticleConfig c = single();
    c.mode = ParticleConfig::Mode::Radius;
    c.lifespan = 2;
    c.maxRadius = 80;
    c.minRadius = 40;
    c.rotatePerSecond = 90;
    ParticleEmitter e(c);
    Random rng(1);
    e.update(1.0f, rng);
    ASSERT_EQ(e.particleCount(), 1u);
    // In this mode the place comes from an angle and a radius, not from a velocity: at age 0 the
    // angle is 0 and the radius is the maximum, which gives (80, 0).
    EXPECT_NEAR(e.particles()[0].position.x, 80, 1e-3f);
    EXPECT_NEAR(e.particles()[0].position.y, 0, 1e-3f);
    // The radius runs linearly from the maximum to the minimum over the life, so halfway it is 80
    // + (40 - 80) * 0.5 = 60. With the turn of 90 degrees that is the point (0, 60).
    run(e, rng, 1.0f, 0.1f);  // half its life: radius 60, turned 90 degrees
    EXPECT_NEAR(e.particles()[0].position.x, 0, 1e-2f);
    EXPECT_NEAR(e.particles()[0].position.y, 60, 1e-2f);
}

TEST(ParticleEmitterTest, ColourSizeAndRotationInterpolateOverLife) {
    ParticleConfig c = single();
    c.lifespan = 4;
    c.startColor = {1, 0, 0.5f, 1};
    c.finishColor = {0, 1, 0.5f, 0};
    c.startSize = 10;
    c.finishSize = 30;
    c.rotationStart = 0;
    c.rotationEnd = 180;
    ParticleEmitter e(c);
    Random rng(1);
    e.update(1.0f, rng);
    // At 1 s of 4 each value is start + (finish - start) * 0.25: the size is 10 + 20 * 0.25 = 15
    // and the rotation 180 * 0.25 = 45. Blue starts and finishes alike and must not drift.
    run(e, rng, 1.0f, 0.1f);  // a quarter of the life
    const Particle& p = e.particles()[0];
    EXPECT_NEAR(p.color.r, 0.75f, 1e-4f);
    EXPECT_NEAR(p.color.g, 0.25f, 1e-4f);
    EXPECT_NEAR(p.color.b, 0.5f, 1e-4f);
    EXPECT_NEAR(p.color.a, 0.75f, 1e-4f);
    EXPECT_NEAR(p.size, 15, 1e-3f);
    EXPECT_NEAR(p.rotation, 45, 1e-3f);
}

TEST(ParticleEmitterTest, GameOverridesApplyToNewParticles) {
    // The water spray's overrides on a plain upward stream.
    ParticleConfig c = steady();
    c.angle = 90;
    c.speed = 200;
    c.startSize = 4;
    c.emissionRate = 200;
    ParticleEmitter e(c);
    // The setters are called before the first update, so each particle checked below was emitted
    // with the new values.
    e.setStartSize(10);
    e.setAngleVar(70);
    e.setSpeedVar(100);
    e.setGravity({-500, -500});
    e.setPosVar({20, 20});
    EXPECT_FLOAT_EQ(e.getStartSize(), 10);
    EXPECT_FLOAT_EQ(e.getAngleVar(), 70);
    EXPECT_FLOAT_EQ(e.getSpeedVar(), 100);
    EXPECT_EQ(e.getGravity(), Vec2(-500, -500));
    EXPECT_EQ(e.getPosVar(), Vec2(20, 20));

    Random rng(11);
    run(e, rng, 1.0f, 0.05f);
    // With about 200 particles the extremes come close to their limits, which makes the checks on
    // the spread below dependable. With only a few they could fail by chance for another seed.
    ASSERT_GT(e.particleCount(), 150u);
    float minAngle = 1e9f, maxAngle = -1e9f, minSpeed = 1e9f, maxSpeed = -1e9f;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    const Vec2 g(-500, -500);
    for (const Particle& p : e.particles()) {
        EXPECT_FLOAT_EQ(p.size, 10);
        // Undo the constant acceleration to recover the launch velocity and place.
        const Vec2 v0 = p.velocity - g * p.age;
        // This inverts position = start + v0 * age + g * age^2 / 2, so it is accurate only if the
        // emitter integrates the same way, as the constant acceleration test requires.
        const Vec2 start = p.position - v0 * p.age - g * (0.5f * p.age * p.age);
        minAngle = std::min(minAngle, degreesOf(v0));
        maxAngle = std::max(maxAngle, degreesOf(v0));
        minSpeed = std::min(minSpeed, v0.length());
        maxSpeed = std::max(maxSpeed, v0.length());
        minX = std::min(minX, start.x);
        maxX = std::max(maxX, start.x);
        minY = std::min(minY, start.y);
        maxY = std::max(maxY, start.y);
    }
    // The launch angle is 90 with a spread of 70 to either side, so 20 to 160; the speed is 200
    // with a spread of 100, so 100 to 300. The small margins allow for rounding in the
    // reconstruction.
    EXPECT_GE(minAngle, 20 - 0.1f);
    EXPECT_LE(maxAngle, 160 + 0.1f);
    // The limits alone would also hold if the spread were ignored, so each quantity must also fill
    // a good part of its range, here more than 100 of the 140 degrees possible.
    EXPECT_GT(maxAngle - minAngle, 100);
    EXPECT_GE(minSpeed, 100 - 0.1f);
    EXPECT_LE(maxSpeed, 300 + 0.1f);
    EXPECT_GT(maxSpeed - minSpeed, 150);
    EXPECT_GE(minX, -20.1f);
    EXPECT_LE(maxX, 20.1f);
    EXPECT_GT(maxX - minX, 30);
    EXPECT_GE(minY, -20.1f);
    EXPECT_LE(maxY, 20.1f);
    EXPECT_GT(maxY - minY, 30);
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// A canvas of 40 x 40 transparent pixels with one particle drawn at (20, 12) in canvas space.
Image drawSingle(const ParticleConfig& c, const Image* texture) {
    ParticleEmitter e(c);
    Random rng(1);
    // The particle is emitted at the end of this step, at age 0 and at the emitter's origin, so
    // the start values are drawn unchanged and the translation alone decides the place.
    e.update(1.0f, rng);
    Image target(40, 40);
    SoftwareRenderer renderer(target);
    if (texture != nullptr) {
        // The draw takes a plain pointer. The temporary shared pointer it comes from lives until
        // the end of the full expression, so the texture outlasts the call.
        e.draw(renderer, Affine::translation(20, 12),
               std::make_shared<Texture>("", std::make_shared<Image>(*texture)).get());
    } else {
        e.draw(renderer, Affine::translation(20, 12), nullptr);
    }
    return target;
}

// Pixel whose centre is at canvas point (x + 0.5, y + 0.5) (y up).
Color4B at(const Image& image, int x, int y) {
    // Image rows count from the top and canvas y from the bottom, so canvas row 0 is image row 39
    // on the 40-pixel target.
    return image.at(x, image.height() - 1 - y);
}

using Px = std::array<int, 4>;
// Plain ints in an array compare with == and are printed as numbers when a check fails.
Px px(Color4B c) {
    return {c.r, c.g, c.b, c.a};
}

}  // namespace

TEST(ParticleDrawTest, TintsItsSquareWithThePremultipliedColour) {
    ParticleConfig c = single();
    c.startColor = c.finishColor = {1, 0.5f, 0, 0.5f};
    // With blending disabled the source is written as it is, so the pixels show the tint itself
    // and not a mix with the transparent canvas.
    c.blend = BlendFunc::disable();
    Image white(4, 4);
    white.fill({255, 255, 255, 255});
    const Image out = drawSingle(c, &white);
    // An 8 x 8 square centred on (20, 12): pixels 16..23 by 8..15.
    int tinted = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 16 && x < 24 && y >= 8 && y < 16;
            const Px p = px(at(out, x, y));
            if (inside) {
                ++tinted;
                // The colour is multiplied by its alpha of 0.5 before it is stored: red 1 * 0.5 *
                // 255 = 127.5 becomes 128, green 0.25 * 255 = 63.75 becomes 64, and the alpha is
                // 128.
                EXPECT_EQ(p, (Px{128, 64, 0, 128})) << x << "," << y;
            } else {
                EXPECT_EQ(p, (Px{0, 0, 0, 0})) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(tinted, 64);
}

TEST(ParticleDrawTest, RotationTurnsClockwise) {
    ParticleConfig c = single();
    c.startSize = 16;
    c.rotationStart = c.rotationEnd = 90;
    c.blend = BlendFunc::disable();
    // Two plain halves show the direction of a turn, which a symmetric picture could not.
    Image halves(8, 8);  // left half red, right half blue
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            halves.set(x, y, x < 4 ? Color4B{255, 0, 0, 255} : Color4B{0, 0, 255, 255});
        }
    }
    const Image out = drawSingle(c, &halves);
    // Turned a quarter clockwise the left half ends on top.
    EXPECT_EQ(px(at(out, 20, 17)), (Px{255, 0, 0, 255}));
    // The 16-unit square spans y from 4 to 20 around its centre at 12, so row 17 lies in the upper
    // half, row 6 in the lower half and row 21 just outside.
    EXPECT_EQ(px(at(out, 20, 6)), (Px{0, 0, 255, 255}));
    EXPECT_EQ(px(at(out, 20, 21)), (Px{0, 0, 0, 0}));
}

// Within a frame's budget, particles stop being drawn once the ones drawn cover the budget's
// canvas pixels, across emitters; outside a frame every particle is drawn.
TEST(ParticleDrawTest, AFramesBudgetBoundsTheParticlesDrawn) {
    // Draws nothing; it counts the calls and adds up the area each transform gives its picture.
    // The absolute determinant is the factor by which a transform scales area, so flips and
    // rotations are counted correctly.
    struct Counting : Renderer {
        int width() const override { return 100; }
        int height() const override { return 100; }
        void clear(Color4B) override {}
        void drawPicture(const Texture&, const Affine& m, Color4F, BlendFunc) override {
            ++draws;
            // The dot is 32 pixels a side: its square's area on the canvas.
            area += 32.0 * 32.0 * std::fabs(static_cast<double>(m.a) * m.d - m.b * m.c);
        }
        int draws = 0;
        double area = 0;
    };
    ParticleConfig c = steady();
    c.maxParticles = 100;
    c.emissionRate = 1000;
    c.startSize = 10;  // 100 square units each
    ParticleEmitter e(c);
    Random rng(1);
    // 500 particles are due in this half second but only 100 fit, and with a lifespan of 5 s none
    // has died, so exactly 100 are there to draw.
    run(e, rng, 0.5f, 1 / 60.0f);
    ASSERT_EQ(e.particleCount(), 100u);
    Counting free;
    e.draw(free, Affine::identity(), nullptr);
    EXPECT_EQ(free.draws, 100);

    Counting framed;
    // 2500 canvas pixels at 100 for each particle allow 25 draws. The second draw belongs to the
    // same frame, so it finds the budget already used up, although its particles would need only
    // 25 pixels each.
    ParticleFrameBudget::begin(2500);
    e.draw(framed, Affine::identity(), nullptr);           // 25 of them fill it
    e.draw(framed, Affine::scaling(0.5f, 0.5f), nullptr);  // and nothing more fits
    ParticleFrameBudget::end();
    EXPECT_EQ(framed.draws, 25);
    EXPECT_NEAR(framed.area, 2500, 1);

    Counting halved;
    // Beginning a new frame restores the full budget. The area is measured on the canvas after the
    // transform, so at half scale a particle costs 5 * 5 = 25 pixels and 100 * 25 uses up the 2500
    // exactly; a budget that is just filled must still accept the last one.
    ParticleFrameBudget::begin(2500);
    e.draw(halved, Affine::scaling(0.5f, 0.5f), nullptr);  // 25 canvas pixels each
    ParticleFrameBudget::end();
    EXPECT_EQ(halved.draws, 100);
}

// What a frame's particles draw on a 1024 x 768 canvas, counted from the draws themselves.
struct FrameCount : Renderer {
    int width() const override { return 1024; }
    int height() const override { return 768; }
    void clear(Color4B) override {}
    void drawPicture(const Texture& t, const Affine& m, Color4F, BlendFunc) override {
        const double w = t.image()->width();
        const double h = t.image()->height();
        ++draws;
        pixels += w * h * std::fabs(static_cast<double>(m.a) * m.d - m.b * m.c);
        // The number of canvas rows a picture spans once transformed: y becomes b * x + d * y, so
        // the width contributes through b and the height through d. Unrotated, b is 0 and only the
        // scaled height counts.
        rows += std::fabs(static_cast<double>(m.b)) * w + std::fabs(static_cast<double>(m.d)) * h;
    }
    long draws = 0;
    double pixels = 0;
    double rows = 0;
};

// Six emitters of a description as hostile as the bounds let it be (huge particles, mid-sized
// ones, countless tiny ones) drawn in one frame: its particles cover at most half the canvas,
// span at most 20 canvas heights of rows and make at most 1024 draws, and the budget tells what
// it left out.
TEST(ParticleDrawTest, AFrameOfHostileEffectsStaysWithinItsBudget) {
    // Each size runs into a different limit first. Large particles exhaust the area: at 128 units,
    // 393216 / 16384 leaves room for 24. At 20 units the rows run out after 15360 / 20 = 768
    // draws, before the 983 that the area would allow. At 1 unit it is the 1024 draws.
    for (const std::string size : {"2000", "20", "1"}) {
        const auto c = parseParticleConfig(
            plist("<key>maxParticles</key><integer>100000</integer>"
                  "<key>emissionRate</key><real>1000000</real>"
                  "<key>particleLifespan</key><real>3600</real>"
                  "<key>angleVariance</key><real>180</real><key>speed</key><real>50</real>"
                  "<key>startParticleSize</key><real>" +
                  size + "</real><key>finishParticleSize</key><real>" + size + "</real>"));
        ASSERT_TRUE(c.has_value()) << size;
        // Six copies of one fresh emitter. They share the generator below, so each takes different
        // draws from it and they do not stay identical.
        std::vector<ParticleEmitter> emitters(6, ParticleEmitter(*c));
        Random rng(5);
        long living = 0;
        for (ParticleEmitter& e : emitters) {
            run(e, rng, 2.0f, 1 / 60.0f);
            living += static_cast<long>(e.particleCount());
        }
        FrameCount frame;
        // Given a canvas size instead of a pixel count, the budget derives its limits for area and
        // rows from it, so the size has to match the renderer that draws the frame.
        ParticleFrameBudget::begin(frame.width(), frame.height());
        for (std::size_t i = 0; i < emitters.size(); ++i) {
            const float x = 150.0f + 150.0f * static_cast<float>(i);
            emitters[i].draw(frame, Affine::translation(x, 384), nullptr);
        }
        ParticleFrameBudget::end();
        // The tally stays readable after the frame has ended and describes the frame just closed.
        const ParticleFrameBudget::Tally tally = ParticleFrameBudget::tally();

        // The extra 1 on this and the next bound allows for rounding while thousands of products
        // are summed.
        EXPECT_LE(frame.pixels, 0.5 * 1024 * 768 + 1) << size;
        EXPECT_LE(frame.rows, 20 * 768 + 1) << size;
        EXPECT_LE(frame.draws, 1024) << size;
        EXPECT_EQ(tally.drawn, frame.draws) << size;
        EXPECT_GT(tally.leftOut, 0) << size;
        // Every living particle must be accounted for, either as drawn or as left out; one that
        // was skipped silently would break this sum.
        EXPECT_EQ(tally.drawn + tally.leftOut, living) << size;
        // The budget's own bookkeeping is held against the renderer's independent count. The
        // tolerance grows with the total because rounding errors do too.
        EXPECT_NEAR(tally.pixels, frame.pixels, 1e-6 * frame.pixels + 1) << size;
        EXPECT_NEAR(tally.rows, frame.rows, 1e-6 * frame.rows + 1) << size;
    }
}

// The game's own effects, all six at their fullest in one frame and the spa's second completion
// burst with them, lose nothing to the budget.
TEST(ParticleDrawTest, TheGamesEffectsTogetherFitAFramesBudget) {
    std::vector<ParticleEmitter> emitters;
    long living = 0;
    Random rng(6);
    for (const char* name : {"longstar.plist", "cloth_stars.plist", "water1.plist", "steam.plist",
                             "yellowlight1.plist", "pinklight1.plist"}) {
        const auto c = loadParticleConfig(kAssets + name);
        ASSERT_TRUE(c.has_value()) << name;
        ParticleEmitter e(*c);
        // The moment it keeps the most particles.
        std::size_t most = 0;
        // A whole copy of the emitter is kept at each new peak, since the original goes on running
        // and loses particles afterwards. The first copy stands in until one has been emitted.
        ParticleEmitter fullest = e;
        for (int i = 0; i < 180; ++i) {
            e.update(1 / 60.0f, rng);
            // Only a strictly larger count replaces the copy, so among equal peaks the earliest is
            // kept.
            if (e.particleCount() > most) {
                most = e.particleCount();
                fullest = e;
            }
        }
        living += static_cast<long>(most);
        emitters.push_back(fullest);
    }
    // The completion burst was loaded first and is therefore at the front. Pushing back an element
    // of the same vector is allowed even if the storage has to grow.
    emitters.push_back(emitters.front());
    living += static_cast<long>(emitters.front().particleCount());
    FrameCount frame;
    ParticleFrameBudget::begin(frame.width(), frame.height());
    for (const ParticleEmitter& e : emitters) {
        e.draw(frame, Affine::translation(512, 384), nullptr);
    }
    ParticleFrameBudget::end();
    EXPECT_EQ(ParticleFrameBudget::tally().leftOut, 0);
    EXPECT_EQ(ParticleFrameBudget::tally().drawn, living);
    // The renderer's count is checked as well as the tally, so a particle counted as drawn but
    // never passed on would be noticed.
    EXPECT_EQ(frame.draws, living);
}

TEST(ParticleDrawTest, BuiltInDotIsSoftAndRound) {
    ParticleConfig c = single();
    c.startSize = 16;
    const Image out = drawSingle(c, nullptr);
    // Square 12..27 by 4..19 around (20, 12): bright in the middle, dark at the corners.
    const Color4B centre = at(out, 20, 12);
    // The pixel's centre is at (20.5, 12.5), slightly off the particle's centre, so nearly full
    // alpha is expected and not exactly 255.
    EXPECT_GT(centre.a, 220);
    EXPECT_EQ(centre.r, centre.a);  // premultiplied white
    const Color4B mid = at(out, 24, 12);
    // This pixel lies 4.5 units from the centre of a square that reaches 8 units out, a little
    // over halfway, and so must be partly faded.
    EXPECT_GT(mid.a, 60);
    EXPECT_LT(mid.a, centre.a);
    EXPECT_EQ(at(out, 12, 4).a, 0);
    EXPECT_EQ(at(out, 27, 19).a, 0);
    // The square ends at x = 28, so this is the first pixel beyond its right edge.
    EXPECT_EQ(at(out, 28, 12).a, 0);
    // Pixel centres 4.5 units either side of the particle see the same falloff.
    EXPECT_NEAR(at(out, 24, 12).a, at(out, 15, 12).a, 1);
    EXPECT_NEAR(at(out, 20, 16).a, at(out, 20, 7).a, 1);
}

// ---------------------------------------------------------------------------------------------
// The game's descriptions

TEST(ParticleAssetsTest, AllSixLoadAndEmit) {
    struct Asset {
        const char* name;
        bool forever;
    };
    for (const Asset a : {Asset{"longstar.plist", false}, Asset{"cloth_stars.plist", false},
                          Asset{"water1.plist", true}, Asset{"steam.plist", true},
                          Asset{"yellowlight1.plist", true}, Asset{"pinklight1.plist", true}}) {
        const auto c = loadParticleConfig(kAssets + a.name);
        ASSERT_TRUE(c.has_value()) << a.name;
        EXPECT_EQ(c->clamped, std::vector<std::string>{}) << a.name << ": taken as written";
        // A description may name no texture; if it names one, the file has to lie beside the
        // description, since the name is appended to that directory.
        EXPECT_TRUE(c->textureFileName.empty() ||
                    std::filesystem::is_regular_file(kAssets + c->textureFileName))
            << a.name;
        // A negative duration means emission without an end, which separates the continuous
        // effects from the bursts.
        EXPECT_EQ(c->duration < 0, a.forever) << a.name;
        ParticleEmitter e(*c);
        Random rng(1);
        run(e, rng, 0.5f, 1 / 60.0f);
        EXPECT_GT(e.particleCount(), 0u) << a.name;
        if (!a.forever) {
            // Ten more seconds are meant to outlast both the duration and the last lives of a
            // burst, after which the emitter has to be inactive and empty.
            run(e, rng, 10.0f, 1 / 30.0f);
            EXPECT_FALSE(e.isActive()) << a.name;
            EXPECT_EQ(e.particleCount(), 0u) << a.name;
        }
    }
}

TEST(ParticleAssetsTest, CompletionBurstFallsAcrossTheScreen) {
    // Placed as the game does it: flipped vertically, 150 units above a 1024 x 768 screen.
    const auto c = loadParticleConfig(kAssets + "longstar.plist");
    ASSERT_TRUE(c.has_value());
    // The scaling is applied first and then the translation, so a particle at y = 0 appears at 918
    // = 768 + 150, and one at y = 918 at the bottom edge. Growing y in the emitter means falling
    // on the screen.
    const Affine toScreen = Affine::translation(512, 918) * Affine::scaling(1, -1);
    ParticleEmitter e(*c);
    Random rng(2);
    float minX = 1e9f, maxX = -1e9f, lowest = 1e9f, highest = -1e9f;
    float lastAlive = 0;
    for (int i = 1; i <= 300; ++i) {
        e.update(1 / 60.0f, rng);
        for (const Particle& p : e.particles()) {
            const Vec2 s = toScreen.apply(p.position);
            minX = std::min(minX, s.x);
            maxX = std::max(maxX, s.x);
            lowest = std::min(lowest, s.y);
            highest = std::max(highest, s.y);
        }
        if (e.particleCount() > 0) {
            // Overwritten in each frame that still has a particle, so at the end it holds the time
            // of the last one seen alive, to within a frame.
            lastAlive = static_cast<float>(i) / 60.0f;
        }
    }
    // The burst is centred at x = 512, so reaching below 100 and above 924 means spreading more
    // than 412 units to either side. Particle centres are measured here, without their size.
    EXPECT_LT(minX, 100);
    EXPECT_GT(maxX, 924);
    EXPECT_LT(lowest, 0);      // streaks cross the whole height
    EXPECT_LT(highest, 1000);  // and never start far above it
    EXPECT_GE(lastAlive, 2.0f);
    EXPECT_LE(lastAlive, 3.5f);
}

TEST(ParticleAssetsTest, SparkleStaysAroundItsPoint) {
    const auto c = loadParticleConfig(kAssets + "cloth_stars.plist");
    ASSERT_TRUE(c.has_value());
    ParticleEmitter e(*c);
    Random rng(4);
    float farthest = 0;
    float lastAlive = 0;
    for (int i = 1; i <= 180; ++i) {
        e.update(1 / 60.0f, rng);
        for (const Particle& p : e.particles()) {
            // No transform is applied, so this is the distance from the emitter's own origin.
            farthest = std::max(farthest, p.position.length());
        }
        if (e.particleCount() > 0) {
            lastAlive = static_cast<float>(i) / 60.0f;
        }
    }
    // The lower bound shows that the sparkles do spread out, the upper one that they stay near
    // their point; together they would catch a speed or radius that was misread in either
    // direction.
    EXPECT_GT(farthest, 40);
    EXPECT_LT(farthest, 100);
    EXPECT_LE(lastAlive, 1.5f);
}
