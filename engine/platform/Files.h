#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Where the game's files are: read-only resource roots searched in order, and one writable
// directory for what the game saves.
//
// Resource names are relative paths ("ui/button.png"). A name that is empty, absolute, holds a
// ".." component or a NUL byte is never resolved under a root, so a name cannot reach outside
// the roots. The one exception is an absolute path that names an existing regular file: it is
// taken as is (front ends pass such paths for files they were handed directly).
class Files {
  public:
    void setResourceRoots(std::vector<std::string> roots);
    void addResourceRoot(std::string root);
    const std::vector<std::string>& resourceRoots() const { return roots_; }
    // Where a safe name that no root holds is looked for last (a phone's packaged assets):
    // the path of a regular file with its content, or "". Empty: nowhere. Set once by the
    // platform before the game starts; resetting the services leaves it.
    void setFallback(std::function<std::string(const std::string&)> fallback) {
        fallback_ = std::move(fallback);
    }

    // The path of the first root that holds `name` as a regular file, or `name` itself when it
    // is an absolute path to an existing regular file; "" when not found. Records no miss.
    std::string fullPathFor(const std::string& name) const;

    // Whether `name` is a file: a resource under the roots, an absolute path, or a name
    // relative to the writable directory (looked up after the roots).
    bool isFileExist(const std::string& name) const;

    // The bytes of the file that isFileExist(name) finds; nullopt when there is none or it
    // cannot be read.
    std::optional<std::vector<std::uint8_t>> readFile(const std::string& name) const;

    // The writable directory, ending with '/', created on first use. Default: the per-user
    // data directory, $XDG_DATA_HOME/velmora/ or else $HOME/.local/share/velmora/.
    std::string writablePath() const;
    // Overrides the writable directory (made absolute, created if missing); "" restores the
    // default.
    void setWritablePath(std::string path);

    // Whether `name` may be resolved under a root (see the class comment).
    static bool isSafeResourceName(const std::string& name);

  private:
    std::string locate(const std::string& name) const;
    std::string writableDirectory() const;

    std::vector<std::string> roots_;
    std::function<std::string(const std::string&)> fallback_;
    std::string writableOverride_;
    mutable std::string createdWritable_;  // the writable directory last made sure to exist
};

// The process-wide instance, set up by the front end at boot.
Files& files();

}  // namespace engine
