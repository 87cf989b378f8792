// libFuzzer target: the key-value store's file text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "engine/platform/KeyValueStore.h"

using engine::KeyValueStore;

namespace {
// Decodes the input as store text, encodes the entries and decodes that, aborting if the two maps
// differ.
bool same(const std::map<std::string, KeyValueStore::Entry>& a,
          const std::map<std::string, KeyValueStore::Entry>& b) {
    // Sizes come first because the loop tests only a's end; with a shorter b, j would run past it.
    // Walking in step works since std::map iterates in key order.
    if (a.size() != b.size()) {
        return false;
    }
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        const auto& x = i->second;
        const auto& y = j->second;
        // The float is compared by its bytes: with == a NaN would differ from itself, and 0.0
        // would pass for -0.0.
        if (i->first != j->first || x.key != y.key || x.kind != y.kind ||
            x.boolValue != y.boolValue ||
            std::memcmp(&x.floatValue, &y.floatValue, sizeof x.floatValue) != 0) {
            return false;
        }
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, KeyValueStore::Entry> entries;
    if (!KeyValueStore::decode(text, entries)) {
        if (!entries.empty()) {
            std::abort();  // a damaged file reads as empty
        }
        return 0;
    }
    // What was read is written back and read again unchanged.
    std::map<std::string, KeyValueStore::Entry> again;
    // The maps are compared only once the second decode has succeeded.
    if (!KeyValueStore::decode(KeyValueStore::encode(entries), again) || !same(entries, again)) {
        std::abort();
    }
    return 0;
}
