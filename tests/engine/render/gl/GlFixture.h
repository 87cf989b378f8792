#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "engine/render/Image.h"
#include "engine/render/Png.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/EglContext.h"
#include "engine/render/gl/GlBackend.h"

namespace velmora::gltest {

// A surfaceless OpenGL ES 2 context and the GL backend for each test. Skips only when the
// machine has no EGL display at all; a display that cannot give a context fails the test.
class GlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!engine::gl::EglContext::hasSurfacelessDisplay()) {
            GTEST_SKIP() << "no EGL surfaceless display on this machine (Mesa's libegl-mesa0 and "
                            "libgl1-mesa-dri give one): GL tests skipped";
        }
        std::string why;
        context_ = engine::gl::EglContext::createSurfaceless(&why);
        ASSERT_TRUE(context_) << "EGL display found but no GL ES 2 context: " << why;
        // Every GL error after a batch, an upload or a read back fails the test.
        engine::gl::GlBackend::setErrorHandler([](unsigned error, const char* after) {
            ADD_FAILURE() << "GL error 0x" << std::hex << error << " after " << after;
        });
        gl_ = std::make_unique<engine::gl::GlBackend>();
    }
    void TearDown() override {
        engine::setRenderBackend(nullptr);
        gl_.reset();
        context_.reset();
        engine::gl::GlBackend::setErrorHandler(nullptr);
    }

    // Drops the context and makes a new one, as a surface re-created on resume does.
    void loseContext() {
        gl_->flush();
        context_.reset();
        std::string why;
        context_ = engine::gl::EglContext::createSurfaceless(&why);
        ASSERT_TRUE(context_) << why;
        gl_->contextLost();
    }

    std::unique_ptr<engine::gl::EglContext> context_;
    std::unique_ptr<engine::gl::GlBackend> gl_;
};

// How far two pictures of one size are apart.
struct Difference {
    int largest = 0;     // largest difference of one channel
    long differing = 0;  // pixels with any channel apart
    long beyond = 0;     // pixels with a channel apart by more than the tolerance
    long pixels = 0;
    int firstX = -1;  // the first pixel beyond the tolerance (rows from the top)
    int firstY = -1;
    double share() const { return pixels > 0 ? static_cast<double>(differing) / pixels : 0; }
};

inline Difference compare(const engine::Image& a, const engine::Image& b, int tolerance) {
    Difference d;
    if (a.width() != b.width() || a.height() != b.height()) {
        d.largest = 255;
        return d;
    }
    d.pixels = static_cast<long>(a.width()) * a.height();
    const std::uint8_t* p = a.data();
    const std::uint8_t* q = b.data();
    for (long i = 0; i < d.pixels; ++i, p += 4, q += 4) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            worst = std::max(worst, std::abs(p[c] - q[c]));
        }
        d.largest = std::max(d.largest, worst);
        d.differing += worst > 0 ? 1 : 0;
        if (worst > tolerance && d.beyond++ == 0) {
            d.firstX = static_cast<int>(i % a.width());
            d.firstY = static_cast<int>(i / a.width());
        }
    }
    return d;
}

inline std::filesystem::path outputDir() {
    const char* tmp = std::getenv("VELMORA_TEST_TMP");
    std::filesystem::path dir = tmp != nullptr ? tmp : std::filesystem::temp_directory_path();
    dir /= "gl-differences";
    std::filesystem::create_directories(dir);
    return dir;
}

// Keeps both pictures and a map of where they differ (white: apart beyond the tolerance,
// grey: within it) as test output; returns the folder.
inline std::string keepPictures(const std::string& name, const engine::Image& software,
                                const engine::Image& gl, int tolerance) {
    const std::filesystem::path dir = outputDir();
    engine::savePng((dir / (name + "-software.png")).string(), software);
    engine::savePng((dir / (name + "-gl.png")).string(), gl);
    engine::Image map(software.width(), software.height());
    for (int y = 0; y < map.height() && y < gl.height(); ++y) {
        for (int x = 0; x < map.width() && x < gl.width(); ++x) {
            const engine::Color4B s = software.at(x, y);
            const engine::Color4B g = gl.at(x, y);
            const int worst = std::max({std::abs(s.r - g.r), std::abs(s.g - g.g),
                                        std::abs(s.b - g.b), std::abs(s.a - g.a)});
            const std::uint8_t v = worst > tolerance ? 255 : worst > 0 ? 96 : 0;
            map.set(x, y, {v, v, v, 255});
        }
    }
    engine::savePng((dir / (name + "-difference.png")).string(), map);
    return dir.string();
}

// Fails the test unless every channel is within `tolerance` but for a share of at most
// `mostBeyond` of the pixels; keeps the pictures whenever any pixel is beyond. Returns the
// difference.
inline Difference expectClose(const std::string& name, const engine::Image& software,
                              const engine::Image& gl, int tolerance, double mostBeyond = 0) {
    const Difference d = compare(software, gl, tolerance);
    const double beyond = d.pixels > 0 ? static_cast<double>(d.beyond) / d.pixels : 1.0;
    if (d.pixels > 0 && d.beyond == 0) {
        return d;
    }
    if (d.pixels > 0 && beyond <= mostBeyond) {
        // Allowed, and kept all the same for a look.
        std::cout << "[ kept     ] " << name << ": " << d.beyond << " pixels beyond " << tolerance
                  << ", pictures in " << keepPictures(name, software, gl, tolerance) << "\n";
        return d;
    }
    const auto px = [](engine::Color4B c) {
        return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
               std::to_string(c.a);
    };
    const std::string first = d.beyond > 0 ? ", the first at (" + std::to_string(d.firstX) + ", " +
                                                 std::to_string(d.firstY) + "): software " +
                                                 px(software.at(d.firstX, d.firstY)) + ", gl " +
                                                 px(gl.at(d.firstX, d.firstY))
                                           : "";
    ADD_FAILURE() << name << ": largest difference " << d.largest << ", " << d.beyond
                  << " pixels beyond " << tolerance << first << "; pictures in "
                  << keepPictures(name, software, gl, tolerance);
    return d;
}

}  // namespace velmora::gltest
