#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "engine/render/simd/RowKernels.h"

namespace testsupport {

// A fixture run once for each instruction set's row kernels (its parameter indexes
// availableRowKernels()); a set this processor lacks is skipped, and the set in use before is
// restored afterwards.
class EachKernelSet : public ::testing::TestWithParam<std::size_t> {
  protected:
    void SetUp() override {
        const auto sets = engine::availableRowKernels();
        if (GetParam() >= sets.size()) {
            GTEST_SKIP() << "this processor lacks instruction set " << GetParam();
        }
        previous_ = &engine::rowKernels();
        engine::useRowKernels(*sets[GetParam()]);
    }
    void TearDown() override {
        if (previous_ != nullptr) {
            engine::useRowKernels(*previous_);
        }
    }

  private:
    const engine::RowKernels* previous_ = nullptr;
};

}  // namespace testsupport
