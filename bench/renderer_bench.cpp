// A frame of the game drawn by each renderer: the title screen and the wedding screen at a
// 1920 × 1080 window, by the software rasteriser into an image and by OpenGL ES 2 into a
// framebuffer object (waiting for GL to finish, so the time is the whole frame's). Here GL
// is Mesa's llvmpipe, itself a CPU rasteriser: a floor for what a phone's GPU does.
//
// `allocs_per_frame` counts heap allocations while frames are drawn, once the first frame
// has uploaded the pictures.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "driver/GameDriver.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/EglContext.h"
#include "engine/render/gl/GlBackend.h"
#include "engine/runtime/Director.h"

// Heap allocations so far in this program (AllocationCount.cpp).
long allocationCount();

using namespace engine;

namespace {

enum class Screen { Title, Wedding };

std::unique_ptr<GameDriver> boot(Screen screen) {
    DriverOptions options;
    options.window = {1920, 1080};
    auto driver = std::make_unique<GameDriver>(options);
    driver->wait(4.5);  // the title screen, its entrance over
    if (screen == Screen::Wedding) {
        driver->openLevel(19);
        driver->wait(2.0);
    }
    return driver;
}

void report(benchmark::State& state, long allocationsBefore) {
    state.counters["allocs_per_frame"] = benchmark::Counter(
        static_cast<double>(allocationCount() - allocationsBefore) /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())));
}

void BM_SoftwareFrame(benchmark::State& state, Screen screen) {
    const auto driver = boot(screen);
    Image frame(1920, 1080);
    SoftwareRenderer renderer(frame);
    director().drawFrame(renderer);
    const long before = allocationCount();
    for (auto _ : state) {
        director().drawFrame(renderer);
        benchmark::DoNotOptimize(frame.data());
    }
    report(state, before);
}

void BM_GlFrame(benchmark::State& state, Screen screen) {
    std::string why;
    const auto context = gl::EglContext::createSurfaceless(&why);
    if (!context) {
        state.SkipWithError(("no GL context: " + why).c_str());
        return;
    }
    state.SetLabel(context->rendererName());
    gl::GlBackend gl;
    setRenderBackend(&gl);
    {
        const auto driver = boot(screen);
        // A window-sized framebuffer object stands for the window.
        GLuint texture = 0;
        GLuint framebuffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1920, 1080, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        gl::GlRenderer renderer(gl, framebuffer, 1920, 1080);
        director().drawFrame(renderer);
        gl.flush();
        glFinish();
        const auto stats = gl.stats();
        const long before = allocationCount();
        for (auto _ : state) {
            director().drawFrame(renderer);
            gl.flush();
            glFinish();
        }
        report(state, before);
        const auto frames =
            static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
        state.counters["draw_calls"] =
            static_cast<double>(gl.stats().drawCalls - stats.drawCalls) / frames;
        state.counters["uploads_per_frame"] =
            static_cast<double>(gl.stats().uploads - stats.uploads) / frames;
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    setRenderBackend(nullptr);
}

}  // namespace

// Wall time, and the CPU time of the whole process (llvmpipe draws on threads of its own).
BENCHMARK_CAPTURE(BM_SoftwareFrame, title, Screen::Title)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_GlFrame, title, Screen::Title)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_SoftwareFrame, wedding, Screen::Wedding)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_GlFrame, wedding, Screen::Wedding)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
