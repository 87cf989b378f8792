#include "engine/render/simd/RowKernels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace engine;

// Every set this build knows is found by its name where the processor runs it, and refused with
// the reason where it does not; the available sets are among the known ones.
TEST(RowKernelsTest, SetsAreChosenByNameOrRefused) {
    const auto available = availableRowKernels();
    ASSERT_FALSE(available.empty());
    EXPECT_STREQ(available[0]->id, "baseline");
    for (const char* id : knownRowKernels()) {
        std::string error;
        const RowKernels* k = rowKernelsNamed(id, &error);
        bool runs = false;
        for (const RowKernels* a : available) {
            runs = runs || std::string(a->id) == id;
        }
        if (runs) {
            ASSERT_NE(k, nullptr) << id;
            EXPECT_STREQ(k->id, id);
            EXPECT_TRUE(error.empty());
        } else {
            EXPECT_EQ(k, nullptr) << id;
            EXPECT_NE(error.find("lacks"), std::string::npos) << error;
        }
    }
}

TEST(RowKernelsTest, UnknownNamesAreRefusedWithTheKnownOnes) {
    for (const char* id : {"", "neon", "AVX2", "avx512 "}) {
        std::string error;
        EXPECT_EQ(rowKernelsNamed(id, &error), nullptr) << '"' << id << '"';
        EXPECT_NE(error.find("known: baseline"), std::string::npos) << error;
    }
}

}  // namespace
