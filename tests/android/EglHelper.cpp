// Test-only native methods of VelmoraLibCheck: a GL ES 2 context on a pbuffer of the window's
// size for the Java program's GL thread, the frame it shows against the software renderer's,
// and a probe that records the touches reaching the running scene. Linked against
// libvelmora.so, so it sees the same game the Java program drives.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <jni.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/events/EventDispatcher.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#ifndef VELMORA_JNI_CHECK
// Static JNI lookup finds a native method by a symbol built from package, class and method name.
// The build can define another prefix when the Java class lives elsewhere.
#define VELMORA_JNI_CHECK Java_org_velmora_game_VelmoraLibCheck
#endif
// The second macro level makes VELMORA_JNI_CHECK expand before ## pastes it; pasting in one step
// would glue the macro's own name. With the default prefix, CHECK_ENTRY(hasDisplay) becomes
// Java_org_velmora_game_VelmoraLibCheck_hasDisplay.
#define VELMORA_JOIN(a, b) a##_##b
#define VELMORA_NAME(a, b) VELMORA_JOIN(a, b)
#define CHECK_ENTRY(method) VELMORA_NAME(VELMORA_JNI_CHECK, method)

namespace {

// What one makeContext call builds. Its address travels to Java as a jlong and must come back to
// destroyContext, which frees it.
struct Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

// Set by a successful makeContext to its calling thread; record compares against it to mark each
// touch.
std::thread::id glThread;
// Nothing empties this log, so a caller that reads it twice gets the earlier lines again.
std::ostringstream touchLog;

// Client extensions are asked for with EGL_NO_DISPLAY because there is no display yet; null means
// that query is not supported. The surfaceless platform needs no window system. Calling this again
// is fine: EGL returns the same display, and initializing it a second time changes nothing.
EGLDisplay display() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (client == nullptr || std::strstr(client, "EGL_MESA_platform_surfaceless") == nullptr) {
        return EGL_NO_DISPLAY;
    }
    EGLDisplay dpy =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (dpy == EGL_NO_DISPLAY || eglInitialize(dpy, &major, &minor) == EGL_FALSE) {
        return EGL_NO_DISPLAY;
    }
    return dpy;
}

// ThrowNew only leaves the exception pending and native code runs on, so a caller must return
// right after this. eglGetError reports the most recent EGL call on this thread.
void fail(JNIEnv* env, const std::string& what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    env->ThrowNew(env->FindClass("java/lang/IllegalStateException"),
                  (what + " failed (EGL error " + code + ")").c_str());
}

const char* phaseName(engine::EventDispatcher::TouchPhase phase) {
    switch (phase) {
        case engine::EventDispatcher::TouchPhase::Began:
            return "down";
        case engine::EventDispatcher::TouchPhase::Moved:
            return "move";
        case engine::EventDispatcher::TouchPhase::Ended:
            return "up";
        default:
            return "cancel";
    }
}

// Runs on whichever thread delivers the touch. A finger down at the middle of a portrait design
// area reads "down 0 384 512 gl". Before a context is made, glThread matches no running thread, so
// the last word is "other".
void record(engine::EventDispatcher::TouchPhase phase, engine::Touch* touch) {
    touchLog << phaseName(phase) << ' ' << touch->getId() << ' ' << touch->getLocation().x << ' '
             << touch->getLocation().y << ' '
             << (std::this_thread::get_id() == glThread ? "gl" : "other") << '\n';
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL CHECK_ENTRY(hasDisplay)(JNIEnv*, jclass) {
    return display() != EGL_NO_DISPLAY ? JNI_TRUE : JNI_FALSE;
}

// Call this on the thread that will draw, because the context becomes current there. Returns 0
// with a Java exception pending when it fails.
JNIEXPORT jlong JNICALL CHECK_ENTRY(makeContext)(JNIEnv* env, jclass, jint width, jint height) {
    auto* c = new Context;
    c->display = display();
    const EGLint attributes[] = {EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when no config matches, leaving count at 0, so the count needs
    // its own check.
    if (c->display == EGL_NO_DISPLAY ||
        eglChooseConfig(c->display, attributes, &config, 1, &count) == EGL_FALSE || count < 1) {
        delete c;
        fail(env, "eglChooseConfig");
        return 0;
    }
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    c->surface = eglCreatePbufferSurface(c->display, config, size);
    // eglCreateContext makes a context for the API bound on this thread, so the binding comes
    // first.
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    c->context = eglCreateContext(c->display, config, EGL_NO_CONTEXT, version);
    // The short circuit keeps eglMakeCurrent from being called with a surface or context that was
    // not created.
    if (c->surface == EGL_NO_SURFACE || c->context == EGL_NO_CONTEXT ||
        eglMakeCurrent(c->display, c->surface, c->surface, c->context) == EGL_FALSE) {
        fail(env, "a pbuffer context");
        return 0;
    }
    glThread = std::this_thread::get_id();
    return reinterpret_cast<jlong>(c);
}

JNIEXPORT void JNICALL CHECK_ENTRY(destroyContext)(JNIEnv*, jclass, jlong handle) {
    auto* c = reinterpret_cast<Context*>(handle);
    // EGL puts off destroying a context or surface that is still current, so both are released
    // first. That release affects the calling thread only, so this belongs on the thread that
    // called makeContext. The display itself stays initialized.
    eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(c->display, c->context);
    eglDestroySurface(c->display, c->surface);
    eglReleaseThread();
    delete c;
}

// {largest channel difference, pixels beyond `tolerance`, pixels} between the frame the
// surface shows and the software renderer's frame of the same state.
JNIEXPORT jintArray JNICALL CHECK_ENTRY(compareWithSoftware)(JNIEnv* env, jclass, jint tolerance) {
    // Needs the GL context current on this thread, since the pixels are read straight from it.
    const engine::Size frame = engine::director().getView().getFrameSize();
    const int w = static_cast<int>(frame.width);
    const int h = static_cast<int>(frame.height);
    std::vector<std::uint8_t> gl(static_cast<std::size_t>(w) * h * 4);
    // Rows are packed without padding; the w * 4 stride used below counts on that.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, gl.data());

    engine::RenderBackend& current = engine::renderBackend();
    // The surface was read before this switch. The old backend has to be put back after the
    // software pass, or later frames would no longer reach the GL surface.
    engine::setRenderBackend(nullptr);
    engine::Image software(w, h);
    engine::renderBackend().drawToImage(
        software, [](engine::Renderer& r) { engine::director().drawFrame(r); });
    engine::setRenderBackend(&current);

    int largest = 0;
    int beyond = 0;
    for (int y = 0; y < h; ++y) {
        // GL's rows run from the bottom.
        const std::uint8_t* g = gl.data() + static_cast<std::size_t>(h - 1 - y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const engine::Color4B s = software.at(x, y);
            // The bytes are subtracted as int, so 10 against 250 gives 240 instead of wrapping
            // around.
            const int worst =
                std::max({std::abs(s.r - g[4 * x]), std::abs(s.g - g[4 * x + 1]),
                          std::abs(s.b - g[4 * x + 2]), std::abs(s.a - g[4 * x + 3])});
            largest = std::max(largest, worst);
            // A pixel counts once however many channels differ, and only above the tolerance: at
            // 2, differences of 1, 2, 0 and 0 pass, while a single 3 counts.
            beyond += worst > tolerance ? 1 : 0;
        }
    }
    const jint out[] = {largest, beyond, w * h};
    jintArray result = env->NewIntArray(3);
    env->SetIntArrayRegion(result, 0, 3, out);
    return result;
}

// A node in front of everything on the running scene that hears every touch (and keeps it
// from no one).
JNIEXPORT void JNICALL CHECK_ENTRY(startTouchProbe)(JNIEnv*, jclass) {
    engine::Scene* scene = engine::director().getRunningScene();
    if (scene == nullptr) {
        return;
    }
    // The probe is a child of the scene running now, so a scene that runs later has none until
    // this is called again.
    engine::Node* probe = scene->addChild(engine::Node::create(), 1 << 20);
    auto listener = engine::TouchListener::create();
    using Phase = engine::EventDispatcher::TouchPhase;
    listener->onTouchBegan = [](engine::Touch* t, engine::Event*) {
        record(Phase::Began, t);
        return true;
    };
    listener->onTouchMoved = [](engine::Touch* t, engine::Event*) { record(Phase::Moved, t); };
    listener->onTouchEnded = [](engine::Touch* t, engine::Event*) { record(Phase::Ended, t); };
    listener->onTouchCancelled = [](engine::Touch* t, engine::Event*) {
        record(Phase::Cancelled, t);
    };
    engine::eventDispatcher().addListener(listener, probe);
}

// One line per touch event the probe heard: phase, id, x, y in design units, and "gl" when
// it arrived on the thread that made the context.
JNIEXPORT jstring JNICALL CHECK_ENTRY(touchLog)(JNIEnv* env, jclass) {
    // NewStringUTF copies the text, so the temporary string may end with this statement.
    return env->NewStringUTF(touchLog.str().c_str());
}

}  // extern "C"
