/*
 * Turns resource names into paths on disk and picks the directory for saved data. A lookup runs
 * through fullPathFor(), which tries the roots in order and then the fallback, and locate() adds
 * the writable directory as the last place. isFileExist() and readFile() both go through locate(),
 * so they agree on which file a name means. Lookups only compute the writable directory;
 * writablePath() is what creates it.
 */
#include "engine/platform/Files.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/platform/Services.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// The error_code overload makes an unreadable or absent path come out as false instead of
// throwing. Symbolic links are followed, so a link to a regular file counts.
bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

// Takes $HOME only when it is absolute, then the user database entry, and gives an empty string
// when neither has an absolute path.
std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid());
        pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
        return pw->pw_dir;
    }
    return {};
}

std::string defaultWritableDirectory() {
    // The XDG base directory rules ignore a relative $XDG_DATA_HOME.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return withSlash(xdg) + "velmora/";
    }
    std::string home = homeDirectory();
    if (!home.empty()) {
        return withSlash(home) + ".local/share/velmora/";
    }
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) {
        tmp = "/tmp";
    }
    // The user id in the name keeps users who share one temporary directory apart, e.g.
    // "/tmp/velmora-1000/".
    return withSlash(tmp.string()) + "velmora-" + std::to_string(getuid()) + "/";
}

}  // namespace

// Compares whole components, so "a/../b" is refused while "a..b" passes. For a trailing slash, as
// in "ui/", the last round compares an empty component at start == size(), which compare() allows,
// and then the loop ends.
bool Files::isSafeResourceName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) {
        return false;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (name.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

void Files::setResourceRoots(std::vector<std::string> roots) {
    roots_.clear();
    for (auto& root : roots) {
        addResourceRoot(std::move(root));
    }
}

void Files::addResourceRoot(std::string root) {
    // An empty root would turn "a.png" into "/a.png".
    if (!root.empty()) {
        roots_.push_back(std::move(root));
    }
}

std::string Files::fullPathFor(const std::string& name) const {
    if (!name.empty() && name.front() == '/') {
        return name.find('\0') == std::string::npos && isRegularFile(name) ? name : "";
    }
    if (!isSafeResourceName(name)) {
        return "";
    }
    // The first match wins, so a root added earlier hides a file of the same name in a later one.
    for (const auto& root : roots_) {
        std::string candidate = withSlash(root) + name;
        if (isRegularFile(candidate)) {
            return candidate;
        }
    }
    if (fallback_) {
        std::string found = fallback_(name);
        if (!found.empty() && isRegularFile(found)) {
            return found;
        }
    }
    return "";
}

std::string Files::locate(const std::string& name) const {
    std::string path = fullPathFor(name);
    if (path.empty() && isSafeResourceName(name)) {
        // Uses writableDirectory() and not writablePath(), so merely looking for a file creates no
        // directory.
        std::string candidate = writableDirectory() + name;
        if (isRegularFile(candidate)) {
            path = std::move(candidate);
        }
    }
    return path;
}

bool Files::isFileExist(const std::string& name) const {
    return !locate(name).empty();
}

std::optional<std::vector<std::uint8_t>> Files::readFile(const std::string& name) const {
    std::string path = locate(name);
    if (path.empty()) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::string Files::writableDirectory() const {
    return writableOverride_.empty() ? defaultWritableDirectory() : writableOverride_;
}

std::string Files::writablePath() const {
    std::string dir = writableDirectory();
    // createdWritable_ is set only once the directory is seen to exist, so a failed creation is
    // tried again on the next call. The path is returned either way.
    if (dir != createdWritable_) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (fs::is_directory(dir, ec)) {
            createdWritable_ = dir;
        }
    }
    return dir;
}

void Files::setWritablePath(std::string path) {
    if (path.empty()) {
        writableOverride_.clear();
        return;
    }
    std::error_code ec;
    // Fixes a relative path against the current directory now, so a later change of directory does
    // not move the saves. From "/game", "a/../save" becomes "/game/save/". If that fails, the path
    // is kept as given.
    fs::path absolute = fs::absolute(path, ec);
    writableOverride_ = withSlash(ec ? path : absolute.lexically_normal().string());
    writablePath();
}

Files& files() {
    return Services::instance().files;
}

}  // namespace engine
