#include "engine/render/TextureCache.h"

#include <system_error>

#include "engine/core/Misses.h"
#include "engine/platform/Files.h"
#include "engine/platform/Services.h"
#include "engine/render/Png.h"

namespace engine {

namespace {

std::size_t bytesOf(const Image* image) {
    return image != nullptr ? image->stride() * static_cast<std::size_t>(image->height()) : 0;
}

std::size_t bytesOf(const TexturePtr& texture) {
    return texture != nullptr ? bytesOf(texture->image()) : 0;
}

TexturePtr textureOf(const std::string& name, std::optional<Image> image) {
    if (!image) {
        return nullptr;
    }
    return std::make_shared<Texture>(name, std::make_shared<Image>(std::move(*image)));
}

}  // namespace

TexturePtr loadTextureFile(const std::string& name) {
    const std::string path = files().fullPathFor(name);
    if (path.empty()) {
        return nullptr;
    }
    return textureOf(name, loadPng(path));
}

TextureCache::~TextureCache() {
    stopWorker();
}

TexturePtr TextureCache::get(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    if (auto it = textures_.find(name); it != textures_.end()) {
        return it->second;
    }
    TexturePtr texture;
    auto job = jobs_.find(name);
    // A decoding ahead stands for the file only while the name still finds that file.
    if (job != jobs_.end() && !loader_ && files().fullPathFor(name) == job->second->path) {
        texture = finish(name, job->second);
        jobs_.erase(job);
    } else {
        if (job != jobs_.end()) {
            jobs_.erase(job);
        }
        texture = loader_ ? loader_(name) : loadTextureFile(name);
    }
    if (!texture) {
        recordMissing(name);
    }
    // Misses are remembered too, so a missing picture is looked for once.
    textures_[name] = texture;
    return texture;
}

TexturePtr TextureCache::finish(const std::string& name, const JobPtr& job) {
    std::unique_lock lock(mutex_);
    if (!job->started) {
        // Still queued: decoded here rather than waited for behind others.
        job->started = true;
        lock.unlock();
        return textureOf(name, loadPng(job->path));
    }
    done_.wait(lock, [&] { return job->done; });
    return textureOf(name, std::move(job->image));
}

void TextureCache::add(const std::string& name, TexturePtr texture) {
    textures_[name] = std::move(texture);
    added_.insert(name);
}

void TextureCache::clear() {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
    }
    jobs_.clear();
    textures_.clear();
    added_.clear();
    wanted_.clear();
    letGo_.clear();
}

void TextureCache::setDecodeAhead(bool on) {
    decodeAhead_ = on;
    if (!on) {
        stopWorker();
    }
}

void TextureCache::prefetch(const std::vector<std::string>& names) {
    wanted_ = {names.begin(), names.end()};
    if (!decodeAhead_ || loader_) {
        return;
    }
    for (const std::string& name : names) {
        if (name.empty() || textures_.count(name) != 0 || jobs_.count(name) != 0) {
            continue;
        }
        // Found here, on the caller's thread; a missing file is left for get() to report.
        std::string path = files().fullPathFor(name);
        if (path.empty()) {
            continue;
        }
        startWorker();
        if (!worker_.joinable()) {
            return;
        }
        auto job = std::make_shared<Job>();
        job->name = name;
        job->path = std::move(path);
        jobs_.emplace(name, job);
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
        wake_.notify_one();
    }
}

void TextureCache::awaitPrefetch() {
    std::unique_lock lock(mutex_);
    for (const auto& [name, job] : jobs_) {
        done_.wait(lock,
                   [&job = job, this] { return job->done || stopping_ || !worker_.joinable(); });
    }
}

void TextureCache::trim() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        const auto& [name, texture] = *it;
        // A miss costs nothing to keep and is looked for once.
        if (texture != nullptr && texture.use_count() == 1 && !wanted_.contains(name) &&
            !added_.contains(name)) {
            letGo(std::move(it->second));
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    if (worker_.joinable()) {
        wake_.notify_one();  // to free what was handed to it
    }
    // Decodings nobody wants any more are dropped, done or not (one under way finishes into
    // nothing).
    std::erase_if(jobs_, [&](const auto& entry) { return !wanted_.contains(entry.first); });
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [&](const JobPtr& job) { return !wanted_.contains(job->name); });
}

void TextureCache::letGo(TexturePtr texture) {
    if (!worker_.joinable()) {
        letGo_.push_back(std::move(texture));
        return;
    }
    // The texture goes here (a backend lets go of its copy on this thread); the pixels, where
    // nothing else holds them, on the worker.
    std::shared_ptr<const Image> pixels = texture->sharedImage();
    texture.reset();
    if (pixels.use_count() == 1) {
        std::lock_guard lock(mutex_);
        freeingBytes_ += bytesOf(pixels.get());
        freeing_.push_back(std::move(pixels));
    }
}

void TextureCache::awaitFreed() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return freeingBytes_ == 0 || stopping_ || !worker_.joinable(); });
}

void TextureCache::freeLetGo(std::size_t most) {
    std::size_t freed = 0;
    while (!letGo_.empty() && freed < most) {
        freed += bytesOf(letGo_.back());
        letGo_.pop_back();
    }
}

std::size_t TextureCache::bytes() const {
    std::size_t total = 0;
    for (const auto& [name, texture] : textures_) {
        total += bytesOf(texture);
    }
    return total;
}

std::size_t TextureCache::bytesLetGo() {
    std::size_t total = 0;
    for (const TexturePtr& texture : letGo_) {
        total += bytesOf(texture);
    }
    std::lock_guard lock(mutex_);
    return total + freeingBytes_;
}

void TextureCache::startWorker() {
    if (worker_.joinable() || !decodeAhead_) {
        return;
    }
    stopping_ = false;
    try {
        worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        // No threads here: every picture is decoded when it is asked for.
        decodeAhead_ = false;
    }
}

void TextureCache::stopWorker() {
    if (!worker_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    worker_.join();
    jobs_.clear();
    freeing_.clear();
    freeingBytes_ = 0;
}

void TextureCache::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty() || !freeing_.empty(); });
        if (stopping_) {
            return;
        }
        if (!freeing_.empty()) {
            // Freed first: the pictures decoded next take the place of those.
            std::vector<std::shared_ptr<const Image>> batch;
            batch.swap(freeing_);
            lock.unlock();
            batch.clear();
            lock.lock();
            freeingBytes_ = 0;
            for (const auto& pixels : freeing_) {
                freeingBytes_ += bytesOf(pixels.get());
            }
            done_.notify_all();
            continue;
        }
        JobPtr job = std::move(queue_.front());
        queue_.pop_front();
        if (job->started) {
            continue;  // taken by the caller
        }
        job->started = true;
        lock.unlock();
        std::optional<Image> image = loadPng(job->path);
        lock.lock();
        job->image = std::move(image);
        job->done = true;
        done_.notify_all();
    }
}

TextureCache& textureCache() {
    return Services::instance().textureCache;
}

}  // namespace engine
