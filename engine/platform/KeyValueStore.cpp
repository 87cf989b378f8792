/*
 * Keeps typed values in a map and moves them to and from a checksummed text file. The constructor
 * loads the file through readWhole and decode; getters and setters then touch only the map, and
 * flush sends it through encode to a temporary file that is renamed over the real one. encode and
 * decode must stay mirror images, as must escapeKey and unescapeKey, or saved files no longer
 * load. store() opens the shared instance on demand in the slot held by Services, which setStore
 * replaces.
 */
#include "engine/platform/KeyValueStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "engine/platform/Files.h"
#include "engine/platform/Services.h"

namespace engine {

namespace {

// The trailing space is part of the match, so a header starting "velmora-store 10" is refused.
constexpr std::string_view kMagic = "velmora-store 1 ";

// Table-driven CRC-32, lowest bit first; the table is built once, on the first call. Empty data
// gives 0, as the start value and the final inversion cancel out.
std::uint32_t crc32(std::string_view data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc = table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

constexpr char kHex[] = "0123456789abcdef";

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A space separates fields and a newline ends an entry, so neither may stand raw in a key: "a b%"
// becomes "a%20b%25".
std::string escapeKey(const std::string& key) {
    std::string out;
    out.reserve(key.size());
    for (unsigned char c : key) {
        if (c > ' ' && c < 0x7F && c != '%') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// Strict inverse of escapeKey: a raw byte that should have been encoded is refused. On false, key
// may hold a partial result.
bool unescapeKey(std::string_view text, std::string& key) {
    key.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: for "%4" the size is 2 and i + 2 is 2, so it
            // fails before reading past the end.
            if (i + 2 >= text.size()) {
                return false;
            }
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) {
                return false;
            }
            key += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x7F) {
            key += c;
        } else {
            return false;
        }
    }
    return true;
}

// In "b sound true" keyEnd is 7, the key is bytes 2 to 6 and the value starts at 8. On false the
// entry may be half filled, so decode drops it.
bool parseLine(std::string_view line, KeyValueStore::Entry& entry) {
    if (line.size() < 4 || line[1] != ' ') {
        return false;
    }
    std::size_t keyEnd = line.find(' ', 2);
    if (keyEnd == std::string_view::npos || !unescapeKey(line.substr(2, keyEnd - 2), entry.key)) {
        return false;
    }
    std::string_view value = line.substr(keyEnd + 1);
    if (line[0] == 'b') {
        entry.kind = KeyValueStore::Kind::Bool;
        if (value == "true") {
            entry.boolValue = true;
        } else if (value == "false") {
            entry.boolValue = false;
        } else {
            return false;
        }
        return true;
    }
    if (line[0] == 'f') {
        entry.kind = KeyValueStore::Kind::Float;
        const char* end = value.data() + value.size();
        auto [ptr, ec] = std::from_chars(value.data(), end, entry.floatValue);
        // The number must fill the rest of the line: "1.5x" stops at the x and fails, as does a
        // value outside float's range.
        return ec == std::errc() && ptr == end;
    }
    return false;
}

std::string readWhole(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    if (!in) {
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A write may take only part of the data, so the loop resumes at done, and one interrupted by a
// signal is repeated. On false, errno holds the cause for flush to report.
bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A rename is a change to the directory, so it is sure to outlast a power loss only once the
// directory itself is synced.
bool syncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Some file systems cannot sync a directory; that is no failure of ours.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

}  // namespace

// One entry, sound = true, gives the 13-byte body "b sound true\n" and so a length of 13 in the
// header; an empty map gives length 0 and CRC 00000000.
std::string KeyValueStore::encode(const std::map<std::string, Entry>& entries) {
    std::string body;
    for (const auto& [key, entry] : entries) {
        if (entry.kind == Kind::Bool) {
            body += "b " + escapeKey(key) + (entry.boolValue ? " true\n" : " false\n");
        } else {
            std::array<char, 32> buf{};
            auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), entry.floatValue);
            body += "f " + escapeKey(key) + ' ' + std::string(buf.data(), ptr) + '\n';
        }
    }
    std::uint32_t crc = crc32(body);
    std::string header(kMagic);
    header += std::to_string(body.size());
    header += ' ';
    // Highest digit first with leading zeros kept, since decode insists on exactly eight digits.
    for (int shift = 28; shift >= 0; shift -= 4) {
        header += kHex[(crc >> shift) & 0xFu];
    }
    header += '\n';
    return header + body;
}

bool KeyValueStore::decode(const std::string& text, std::map<std::string, Entry>& entries) {
    entries.clear();
    std::string_view all(text);
    std::size_t newline = all.find('\n');
    // The magic holds no newline, so once it matches, the newline lies at or beyond its end and
    // the subtraction below cannot wrap.
    if (newline == std::string_view::npos || all.substr(0, kMagic.size()) != kMagic) {
        return false;
    }
    std::string_view header = all.substr(kMagic.size(), newline - kMagic.size());
    std::string_view body = all.substr(newline + 1);

    std::size_t length = 0;
    const char* end = header.data() + header.size();
    auto [ptr, ec] = std::from_chars(header.data(), end, length);
    if (ec != std::errc() || ptr == end || *ptr != ' ' || end - (ptr + 1) != 8) {
        return false;
    }
    std::uint32_t crc = 0;
    for (const char* p = ptr + 1; p != end; ++p) {
        int v = hexValue(*p);
        if (v < 0) {
            return false;
        }
        crc = crc << 4 | static_cast<std::uint32_t>(v);
    }
    if (length != body.size() || crc != crc32(body)) {
        return false;
    }

    while (!body.empty()) {
        std::size_t lineEnd = body.find('\n');
        if (lineEnd == std::string_view::npos) {
            entries.clear();
            return false;
        }
        Entry entry;
        if (!parseLine(body.substr(0, lineEnd), entry)) {
            entries.clear();
            return false;
        }
        // Copied out first, because the entry moves into the map with its own key field intact. If
        // a key repeats, the last line wins.
        std::string key = entry.key;
        entries[std::move(key)] = std::move(entry);
        body.remove_prefix(lineEnd + 1);
    }
    return true;
}

KeyValueStore::KeyValueStore(std::string filePath) : path_(std::move(filePath)) {
    // A flush cut short (the process killed before its rename) leaves its temporary file;
    // the store file itself is then still the old one.
    if (!path_.empty()) {
        ::unlink(temporaryPath().c_str());
    }
    bool exists = false;
    std::string text = readWhole(path_, exists);
    // A missing file is a normal first start and leaves damaged_ false; an existing one that
    // decode refuses, even an empty one, sets it.
    if (exists && !decode(text, entries_)) {
        damaged_ = true;
        entries_.clear();
    }
}

bool KeyValueStore::getBoolForKey(const std::string& key, bool defaultValue) const {
    auto it = entries_.find(key);
    return it != entries_.end() && it->second.kind == Kind::Bool ? it->second.boolValue
                                                                 : defaultValue;
}

// Replaces the whole entry, so a key that held a float becomes a bool and its float is gone.
void KeyValueStore::setBoolForKey(const std::string& key, bool value) {
    entries_[key] = Entry{key, Kind::Bool, value, 0.0f};
}

float KeyValueStore::getFloatForKey(const std::string& key, float defaultValue) const {
    auto it = entries_.find(key);
    return it != entries_.end() && it->second.kind == Kind::Float ? it->second.floatValue
                                                                  : defaultValue;
}

void KeyValueStore::setFloatForKey(const std::string& key, float value) {
    entries_[key] = Entry{key, Kind::Float, false, value};
}

std::vector<KeyValueStore::Entry> KeyValueStore::entries() const {
    std::vector<Entry> list;
    list.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) {
        list.push_back(entry);
    }
    return list;
}

bool KeyValueStore::flush() {
    const auto fail = [this](const std::string& step, int error) {
        lastError_ = "the settings were not saved to " + path_ + ": " + step;
        if (error != 0) {
            lastError_ += ": " + std::string(std::strerror(error));
        }
        if (failureObserver_) {
            failureObserver_(lastError_);
        }
        return false;
    };
    if (path_.empty()) {
        return fail("no file", 0);
    }
    std::filesystem::path dir = std::filesystem::path(path_).parent_path();
    if (dir.empty()) {
        dir = std::filesystem::path(".");
    }
    const std::string temp = temporaryPath();
    const std::string text = encode(entries_);

    // Leftover contents are truncated; O_NOFOLLOW makes the open fail if the temporary name is a
    // symbolic link, rather than write to the link's target.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return fail("cannot create " + temp, errno);
    }
    // step stays empty while all goes well. The first failure fills it and saves errno at once,
    // because the close and unlink below may change it.
    int error = 0;
    std::string step;
    if (!writeAll(fd, text)) {
        error = errno;
        step = "cannot write " + temp;
    } else if (::fsync(fd) != 0) {
        error = errno;
        step = "cannot sync " + temp;
    }
    if (::close(fd) != 0 && step.empty()) {
        error = errno;
        step = "cannot close " + temp;
    }
    // Must come after the fsync: renamed earlier, the store's name could point at incomplete
    // contents after a power loss.
    if (step.empty() && ::rename(temp.c_str(), path_.c_str()) != 0) {
        error = errno;
        step = "cannot rename " + temp + " over it";
    }
    if (!step.empty()) {
        ::unlink(temp.c_str());
        return fail(step, error);
    }
    if (!syncDirectory(dir.string())) {
        return fail("the file was replaced but its folder could not be synced", errno);
    }
    lastError_.clear();
    return true;
}

// The writable path is read only when the slot is empty, so changing it later does not move a
// store already open. The returned reference dies when setStore or Services::reset drops the
// store.
KeyValueStore& store() {
    auto& slot = Services::instance().store;
    if (!slot) {
        slot = std::make_unique<KeyValueStore>(files().writablePath() + KeyValueStore::kFileName);
    }
    return *slot;
}

// The old store is destroyed without a flush, so its unsaved changes are lost.
void setStore(std::unique_ptr<KeyValueStore> store) {
    Services::instance().store = std::move(store);
}

}  // namespace engine
