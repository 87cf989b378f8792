#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/render/Texture.h"

namespace engine {

// Pictures by file name, loaded through the resource roots and kept while a node shows them,
// while they are wanted soon (prefetch), or when they were added by hand.
//
// Pictures wanted soon are decoded ahead on a worker thread, so that a screen built later finds
// them ready; the calling thread only waits for one it asks for before its decoding is done.
// What the game sees (textures, their ids and the misses) is created on the calling thread in
// the order it asks, as without the worker.
class TextureCache {
  public:
    using Loader = std::function<TexturePtr(const std::string& name)>;

    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture of a picture file, or null when it is missing or unreadable (the name is then
    // listed among the misses, once).
    TexturePtr get(const std::string& name);
    bool contains(const std::string& name) const { return textures_.count(name) != 0; }
    // Kept until clear(), whether shown or not.
    void add(const std::string& name, TexturePtr texture);
    // Forgets every picture, the wanted list and the decodings in progress.
    void clear();
    // Replaces the loader (tests give pictures without files); no picture is decoded ahead
    // while one is set.
    void setLoader(Loader loader) { loader_ = std::move(loader); }
    void resetLoader() { loader_ = nullptr; }

    // The pictures wanted soon, replacing the previous list: those not loaded yet are decoded
    // ahead, and trim() keeps all of them.
    void prefetch(const std::vector<std::string>& names);
    // Waits until the pictures being decoded ahead are done: a screen built next finds them
    // ready. In real time the loading screen stands long enough that this waits for nothing.
    void awaitPrefetch();
    // Lets go of every picture that no node holds, unless it is wanted or was added. A picture
    // let go is loaded again when asked for. Its texture goes at once; its pixels are freed by
    // the worker thread, before it decodes more, or, without one, by freeLetGo.
    void trim();
    // Frees the pixels of pictures let go and not handed to the worker, about `most` bytes of
    // them (each picture whole), so that no one step frees a whole screen's.
    void freeLetGo(std::size_t most);
    // Decoded bytes of the pictures held; of those let go whose pixels are not freed yet.
    std::size_t bytes() const;
    std::size_t bytesLetGo();
    // Waits until the worker has freed the pixels handed to it.
    void awaitFreed();
    // Off by default where no thread can be started; tests turn it off to decode in the caller.
    void setDecodeAhead(bool on);

  private:
    struct Job {
        std::string name;
        std::string path;
        bool started = false;
        bool done = false;
        std::optional<Image> image;
    };
    using JobPtr = std::shared_ptr<Job>;

    void startWorker();
    void stopWorker();
    void work();
    TexturePtr finish(const std::string& name, const JobPtr& job);
    void letGo(TexturePtr texture);

    std::unordered_map<std::string, TexturePtr> textures_;
    std::unordered_set<std::string> added_;
    std::unordered_set<std::string> wanted_;
    std::vector<TexturePtr> letGo_;  // without a worker
    Loader loader_;

    bool decodeAhead_ = true;
    std::unordered_map<std::string, JobPtr> jobs_;  // by name, on the calling thread only
    std::mutex mutex_;  // guards queue_, freeing_, freeingBytes_, stopping_ and each Job
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<JobPtr> queue_;
    std::vector<std::shared_ptr<const Image>> freeing_;  // for the worker to free
    std::size_t freeingBytes_ = 0;                       // of freeing_ and those being freed
    bool stopping_ = false;
    std::thread worker_;
};

TextureCache& textureCache();

// Loads a picture file found through the resource roots; null when missing or unreadable.
TexturePtr loadTextureFile(const std::string& name);

}  // namespace engine
