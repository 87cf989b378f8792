#include "engine/render/SampleCache.h"

#include <algorithm>
#include <cstring>

namespace engine::raster {

SampleCache::SampleCache() {
    PixelBuffer::setLender([](std::size_t bytes) { return sampleCache().lend(bytes); });
}

SampleCache::~SampleCache() {
    PixelBuffer::setLender(nullptr);
}

PixelBuffer SampleCache::lend(std::size_t bytes) {
    auto spare = spareFor(bytes);
    if (spare == spare_.end()) {
        // The largest, grown: only the pages it lacks are new.
        spare = std::max_element(spare_.begin(), spare_.end(), [](const auto& a, const auto& b) {
            return a.capacity() < b.capacity();
        });
        if (spare == spare_.end()) {
            return {};
        }
    }
    PixelBuffer buffer = std::move(*spare);
    spare_.erase(spare);
    spareBytes_ -= buffer.capacity();
    buffer.resize(0);
    buffer.reserve(bytes);
    if (buffer.capacity() - bytes >= kLeastSpare) {
        toSpare(buffer.splitOff(bytes));
    }
    return buffer;
}

const SampledDraw* SampleCache::find(const SampleKey& key) {
    auto it = kept_.find(key);
    if (it == kept_.end()) {
        return nullptr;
    }
    it->second.lastUse = ++clock_;
    it->second.lastFrame = frame_;
    return &it->second;
}

bool SampleCache::shouldRecord(const SampleKey& key) {
    if (unworthy_.contains(key)) {
        return false;
    }
    // Seen in one of the last frames before this one: a draw drawn twice within one frame (in
    // two of the rectangles redrawn, or into the backdrop and the frame) is not yet drawn again
    // unchanged, nor one that moves back over the places it moved through a while ago.
    if (auto it = seen_.find(key); it != seen_.end()) {
        if (framed_ && it->second == frame_) {
            return false;
        }
        if (framed_ && it->second + kRecentFrames < frame_) {
            it->second = frame_;
            return false;
        }
        seen_.erase(it);
        return true;
    }
    if (seen_.size() >= kMaxSeen) {
        seen_.clear();
    }
    seen_.emplace(key, frame_);
    return false;
}

bool SampleCache::admit(const SampleKey& key, std::size_t pixels, SampledDraw& record) {
    const std::size_t bytes = pixels * 4;
    if (pixels > allowance_ - recorded_ || !makeRoom(bytes)) {
        seen_.emplace(key, frame_);
        return false;
    }
    recorded_ += pixels;
    auto spare = spareFor(bytes);
    if (spare == spare_.end() && !spare_.empty()) {
        // The largest, grown: only the pages it lacks are new.
        spare = std::max_element(spare_.begin(), spare_.end(), [](const auto& a, const auto& b) {
            return a.capacity() < b.capacity();
        });
    }
    if (spare != spare_.end()) {
        spareBytes_ -= spare->capacity();
        record.values = std::move(*spare);
        spare_.erase(spare);
        record.values.resize(0);
        record.values.reserve(bytes);
    }
    return true;
}

bool SampleCache::makeRoom(std::size_t bytes) {
    const auto fits = [&] {
        return spareFor(bytes) != spare_.end() || bytes_ + spareBytes_ + bytes <= kBudget;
    };
    if (fits()) {
        return true;
    }
    // The draws not used recently, least recently used first; nothing goes unless enough can.
    std::vector<std::pair<std::uint64_t, const SampleKey*>> old;
    std::size_t oldBytes = 0;
    for (const auto& [key, draw] : kept_) {
        if (!recent(draw)) {
            old.emplace_back(draw.lastUse, &key);
            oldBytes += draw.bytes();
        }
    }
    if (bytes_ - oldBytes + bytes > kBudget) {
        return false;
    }
    std::sort(old.begin(), old.end());
    for (const auto& [lastUse, key] : old) {
        auto it = kept_.find(*key);
        bytes_ -= it->second.bytes();
        PixelBuffer buffer = std::move(it->second.values);
        kept_.erase(it);
        toSpare(std::move(buffer));
        if (fits()) {
            return true;
        }
    }
    // Spare buffers too small for it make room for fresh memory, the smallest first.
    while (!fits()) {
        auto smallest = std::min_element(
            spare_.begin(), spare_.end(),
            [](const auto& x, const auto& y) { return x.capacity() < y.capacity(); });
        spareBytes_ -= smallest->capacity();
        spare_.erase(smallest);
    }
    return true;
}

std::vector<PixelBuffer>::iterator SampleCache::spareFor(std::size_t bytes) {
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
        if (it->capacity() >= bytes &&
            (best == spare_.end() || it->capacity() < best->capacity())) {
            best = it;
        }
    }
    return best;
}

void SampleCache::toSpare(PixelBuffer&& buffer) {
    const std::size_t capacity = buffer.capacity();
    if (!buffer.paged() || capacity < kLeastSpare || bytes_ + spareBytes_ + capacity > kBudget) {
        return;  // freed
    }
    if (spare_.size() >= kMostSpare) {
        auto smallest = spare_.begin();
        for (auto it = spare_.begin(); it != spare_.end(); ++it) {
            if (it->capacity() < smallest->capacity()) {
                smallest = it;
            }
        }
        if (smallest->capacity() >= capacity) {
            return;
        }
        spareBytes_ -= smallest->capacity();
        spare_.erase(smallest);
    }
    spareBytes_ += capacity;
    spare_.push_back(std::move(buffer));
}

void SampleCache::startFrame(std::size_t pixels) {
    const bool recordedNothing = framed_ && recorded_ == 0;
    allowance_ = pixels;
    recorded_ = 0;
    ++frame_;
    framed_ = true;
    if (recordedNothing && enabled && pixels <= kBudget / 4) {
        warm(pixels * 4);
    }
}

void SampleCache::warm(std::size_t bytes) {
    if (!PixelBuffer::growsInPlace()) {
        return;  // growing would copy what the buffer holds, or take memory of the heap
    }
    auto largest = std::max_element(spare_.begin(), spare_.end(), [](const auto& a, const auto& b) {
        return a.capacity() < b.capacity();
    });
    const std::size_t had = largest == spare_.end() ? 0 : largest->capacity();
    if (had >= bytes) {
        return;
    }
    const std::size_t step = std::min(kWarmStep, bytes - had);
    if (bytes_ + spareBytes_ + step > kBudget || (largest == spare_.end() && step < kLeastSpare)) {
        return;
    }
    PixelBuffer buffer;
    if (largest != spare_.end()) {
        buffer = std::move(*largest);
        spare_.erase(largest);
        spareBytes_ -= had;
    }
    buffer.resize(0);
    buffer.reserve(had + step);
    if (!buffer.paged()) {
        return;  // no pages of its own here (freed)
    }
    // Written now, so that the pages are there when a recording takes them.
    std::memset(buffer.data() + had, 0, buffer.capacity() - had);
    toSpare(std::move(buffer));
}

void SampleCache::keep(const SampleKey& key, SampledDraw&& draw) {
    if (!draw.worthKeeping || draw.bytes() > kBudget / 4) {
        if (unworthy_.size() >= kMaxSeen) {
            unworthy_.clear();
        }
        unworthy_.insert(key);
        toSpare(std::move(draw.values));
        return;
    }
    // The pages past the end are kept spare; a heap block is copied only for a real gain.
    if (draw.values.paged()) {
        if (draw.values.capacity() - draw.values.size() >= kLeastSpare) {
            toSpare(draw.values.splitOff());
        }
    } else if (draw.values.capacity() - draw.values.size() > draw.values.size() / 4) {
        draw.values.shrinkToFit();
    }
    draw.lastUse = ++clock_;
    draw.lastFrame = frame_;
    bytes_ += draw.bytes();
    if (auto old = kept_.find(key); old != kept_.end()) {
        bytes_ -= old->second.bytes();
        kept_.erase(old);
    }
    kept_.emplace(key, std::move(draw));
    while (bytes_ + spareBytes_ > kBudget && !spare_.empty()) {
        spareBytes_ -= spare_.back().capacity();
        spare_.pop_back();
    }
    if (bytes_ > kBudget) {
        // Least recently used first.
        std::vector<std::pair<std::uint64_t, const SampleKey*>> order;
        for (const auto& [k, d] : kept_) {
            order.emplace_back(d.lastUse, &k);
        }
        std::sort(order.begin(), order.end());
        for (std::size_t i = 0; bytes_ > kBudget && i < order.size(); ++i) {
            auto it = kept_.find(*order[i].second);
            bytes_ -= it->second.bytes();
            kept_.erase(it);
        }
    }
}

void SampleCache::clear() {
    kept_.clear();
    dying_.clear();
    spare_.clear();
    seen_.clear();
    unworthy_.clear();
    bytes_ = 0;
    spareBytes_ = 0;
}

void SampleCache::forget() {
    // The buffers stay, spare, within the budget: the next screen's samples take their pages
    // (fresh pages cost a fault each as they are first written).
    bytes_ = 0;
    std::vector<PixelBuffer> buffers;
    buffers.reserve(kept_.size());
    for (auto& [key, draw] : kept_) {
        buffers.push_back(std::move(draw.values));
    }
    kept_.clear();
    // The largest first.
    std::sort(buffers.begin(), buffers.end(), [](const PixelBuffer& a, const PixelBuffer& b) {
        return a.capacity() > b.capacity();
    });
    for (PixelBuffer& buffer : buffers) {
        const std::size_t capacity = buffer.capacity();
        if (buffer.paged() && capacity >= kLeastSpare && spare_.size() < kMostSpare &&
            spareBytes_ + capacity <= kBudget) {
            spareBytes_ += capacity;
            spare_.push_back(std::move(buffer));
        } else if (buffer.paged()) {
            dying_.push_back(std::move(buffer));
        }
    }
    seen_.clear();
    unworthy_.clear();
}

void SampleCache::release(std::size_t most) {
    std::size_t freed = 0;
    while (!dying_.empty() && freed < most) {
        freed += dying_.back().capacity();
        dying_.pop_back();
    }
}

SampleCache& sampleCache() {
    static thread_local SampleCache c;
    return c;
}

}  // namespace engine::raster
