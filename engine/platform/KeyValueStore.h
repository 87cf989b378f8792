#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Bool and float values by key, kept in one file. Changes live in memory until flush(), which
// replaces the whole file atomically, so a crash at any moment leaves the old or the new file
// whole. A file that is missing, empty, truncated or otherwise
// damaged loads as an empty store; the next flush writes a whole new one.
//
// File format: a header line "velmora-store 1 <body bytes> <CRC-32 of the body, 8 hex>", then
// one line per entry, sorted by key: "b <key> true|false" or "f <key> <float>". Keys are
// percent-encoded (every byte outside '!'..'~', and '%' itself, as %HH); floats are written
// in the shortest form that reads back to the same value.
class KeyValueStore {
  public:
    static constexpr const char* kFileName = "velmora.store";

    enum class Kind { Bool, Float };
    struct Entry {
        std::string key;
        Kind kind = Kind::Bool;
        bool boolValue = false;
        float floatValue = 0.0f;
    };

    explicit KeyValueStore(std::string filePath);

    // A key that is missing, or holds a value of the other kind, gives the default.
    bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    void setBoolForKey(const std::string& key, bool value);
    float getFloatForKey(const std::string& key, float defaultValue = 0.0f) const;
    void setFloatForKey(const std::string& key, float value);

    // Writes the whole store beside the file, syncs it, renames it over the file and syncs
    // the directory. False on any failure; the previous file is then left as it was, unless
    // only the final directory sync failed. The entries stay in memory either way.
    bool flush();
    // Why the last flush failed, as one line naming the file ("" after one that succeeded).
    const std::string& lastError() const { return lastError_; }
    // Told of every failed flush, with lastError().
    void setFailureObserver(std::function<void(const std::string&)> observer) {
        failureObserver_ = std::move(observer);
    }

    // All entries, sorted by key.
    std::vector<Entry> entries() const;
    const std::string& path() const { return path_; }
    // The file a flush writes before renaming it over the store file; one left by a flush
    // that was cut short is removed when a store opens the file.
    std::string temporaryPath() const { return path_ + ".tmp"; }

    // Whether the file read at construction was damaged (and so was read as empty).
    bool loadedDamagedFile() const { return damaged_; }

    // The store file's text for the entries, and the entries of such a text (false when it
    // is damaged).
    static std::string encode(const std::map<std::string, Entry>& entries);
    static bool decode(const std::string& text, std::map<std::string, Entry>& entries);

  private:
    std::string path_;
    std::map<std::string, Entry> entries_;
    bool damaged_ = false;
    std::string lastError_;
    std::function<void(const std::string&)> failureObserver_;
};

// The process-wide store. Until setStore is called it opens files().writablePath() +
// KeyValueStore::kFileName on first use; setStore(nullptr) goes back to that.
KeyValueStore& store();
void setStore(std::unique_ptr<KeyValueStore> store);

}  // namespace engine
