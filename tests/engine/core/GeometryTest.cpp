/*
 * Checks rectangle hit tests, affine composition and inversion, and the seeded random generator
 * against values worked out by hand. The random checks pair hard bounds on every draw with loose
 * bounds on averages, and fixed seeds give each run the same draws.
 */
#include <gtest/gtest.h>

#include "engine/core/Geometry.h"
#include "engine/core/Random.h"

using namespace engine;

TEST(Rect, ContainsItsEdgesButAnEmptyRectContainsNothing) {
    const Rect r(10, 20, 30, 40);
    EXPECT_TRUE(r.containsPoint({10, 20}));
    // The far corner is 10 + 30 = 40 and 20 + 40 = 60, and it still counts as inside.
    EXPECT_TRUE(r.containsPoint({40, 60}));
    EXPECT_FALSE(r.containsPoint({40.01f, 60}));
    EXPECT_FALSE(r.containsPoint({9.99f, 30}));

    // Zero width makes the rectangle empty, so even its own origin lies outside.
    const Rect flat(10, 20, 0, 40);
    EXPECT_FALSE(flat.containsPoint({10, 20}));
    EXPECT_FALSE(flat.intersectsRect(r));
    EXPECT_FALSE(r.intersectsRect(flat));
    EXPECT_FALSE(Rect().containsPoint({0, 0}));
}

TEST(Rect, IntersectionIncludesTouchingEdges) {
    const Rect a(0, 0, 10, 10);
    EXPECT_TRUE(a.intersectsRect(Rect(10, 10, 5, 5)));
    EXPECT_TRUE(a.intersectsRect(Rect(2, 2, 1, 1)));
    EXPECT_FALSE(a.intersectsRect(Rect(10.5f, 0, 5, 5)));
}

TEST(Affine, ComposesAndInverts) {
    // The right factor applies first: (1, 1) scales to (2, 4), then moves to (7, 1). The other
    // order would give (12, -8).
    const Affine t = Affine::translation(5, -3) * Affine::scaling(2, 4);
    const Vec2 p = t.apply({1, 1});
    EXPECT_FLOAT_EQ(p.x, 7);
    EXPECT_FLOAT_EQ(p.y, 1);
    const Vec2 back = t.inverse().apply(p);
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 1, 1e-5);
    const Rect box = t.applyRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(box, Rect(5, -3, 2, 4));
}

TEST(Random, SameSeedSameSequenceAndUniformInRange) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const auto x = a.next();
        EXPECT_EQ(x, b.next());
        differs |= x != c.next();
    }
    EXPECT_TRUE(differs);
    Random r(7);
    double sum = 0, scaledSum = 0;
    for (int i = 0; i < 10000; ++i) {
        const float w = r.uniform(1, 5);
        ASSERT_GE(w, 1.0f);
        ASSERT_LE(w, 5.0f);
        scaledSum += w;
        const float u = r.uniform();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        sum += u;
        const int k = r.range(1, 4);
        ASSERT_GE(k, 1);
        ASSERT_LE(k, 4);
    }
    // The spread of a 10000-draw mean is about 0.003 here and 0.012 for the range 1 to 5, so both
    // tolerances leave ample room.
    EXPECT_NEAR(sum / 10000, 0.5, 0.02);
    EXPECT_NEAR(scaledSum / 10000, 3.0, 0.08);
    EXPECT_EQ(r.uniform(2, 2), 2.0f);
}
