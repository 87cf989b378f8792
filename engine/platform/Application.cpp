/*
 * Gives the game one reachable Application object, passes the frame interval on to the director,
 * and opens links through a replaceable function. openURL calls whatever opener is set; the
 * default checks the address with isOpenableUrl and then starts xdg-open in a separate process.
 */
#include "engine/platform/Application.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string_view>

#include "engine/runtime/Director.h"

namespace engine {

namespace {

Application*& instanceSlot() {
    static Application* slot = nullptr;
    return slot;
}

Application::UrlOpener& openerSlot() {
    // Desktop opening applies until setUrlOpener replaces it; an empty function there makes
    // openURL return false.
    static Application::UrlOpener opener = openUrlOnDesktop;
    return opener;
}

// Only text is lowered, so prefix must already be in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

Application::Application() {
    instanceSlot() = this;
}

Application::~Application() {
    // A newer Application may have taken the slot, and must not be cleared by the end of an older
    // one.
    if (instanceSlot() == this) {
        instanceSlot() = nullptr;
    }
}

Application* Application::instance() {
    return instanceSlot();
}

void Application::setAnimationInterval(double seconds) {
    // NaN, infinity, zero and negative values are ignored and the old interval stays.
    if (std::isfinite(seconds) && seconds > 0) {
        director().setAnimationInterval(seconds);
    }
}

double Application::animationInterval() const {
    return director().getAnimationInterval();
}

void Application::setUrlOpener(UrlOpener opener) {
    openerSlot() = std::move(opener);
}

bool Application::openURL(const std::string& url) {
    const UrlOpener& opener = openerSlot();
    return !url.empty() && opener && opener(url);
}

bool isOpenableUrl(const std::string& url) {
    // Read as unsigned, so bytes from 0x80 up pass while spaces and control characters do not.
    for (unsigned char c : url) {
        if (c <= ' ' || c == 0x7F) {
            return false;
        }
    }
    for (std::string_view scheme : {"http://", "https://", "mailto:"}) {
        if (startsWithNoCase(url, scheme)) {
            return url.size() > scheme.size();
        }
    }
    return false;
}

bool openUrlOnDesktop(const std::string& url) {
    if (!isOpenableUrl(url)) {
        return false;
    }
    // The grandchild runs xdg-open, so the game neither waits for it nor leaves a zombie; the
    // pipe reports whether the exec failed (it closes unwritten on success).
    int report[2];
    // O_CLOEXEC makes a successful exec close the write end, which the parent reads as end of
    // file.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    char program[] = "xdg-open";
    // execvp takes non-const char pointers, hence the writable copies.
    std::string argument = url;
    char* argv[] = {program, argument.data(), nullptr};

    pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (devnull >= 0) {
                ::dup2(devnull, STDIN_FILENO);
            }
            ::execvp(program, argv);
            // Saved at once, since write may change errno.
            int error = errno;
            ssize_t ignored = ::write(report[1], &error, sizeof error);
            (void)ignored;
            ::_exit(127);
        }
        if (grandchild < 0) {
            int error = errno;
            ssize_t ignored = ::write(report[1], &error, sizeof error);
            (void)ignored;
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    // The child exits right after its fork, so this wait is short; a signal may interrupt it, so
    // it is retried.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    do {
        // Blocks until the exec succeeds or fails. The parent has closed its own write end by now;
        // otherwise end of file would never come.
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // 0 bytes means xdg-open was started, not that it managed to open the address.
    return n == 0;
}

}  // namespace engine
