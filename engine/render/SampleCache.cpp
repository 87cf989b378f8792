#include "engine/render/SampleCache.h"

namespace engine::raster {

const SampledDraw* SampleCache::find(const SampleKey& key) {
    auto it = kept_.find(key);
    if (it == kept_.end()) {
        return nullptr;
    }
    it->second.lastUse = ++clock_;
    return &it->second;
}

bool SampleCache::shouldRecord(const SampleKey& key) {
    if (unworthy_.contains(key)) {
        return false;
    }
    if (seen_.erase(key) > 0) {
        return true;
    }
    if (seen_.size() >= kMaxSeen) {
        seen_.clear();
    }
    seen_.insert(key);
    return false;
}

void SampleCache::keep(const SampleKey& key, SampledDraw&& draw) {
    if (!draw.worthKeeping || draw.bytes() > kBudget / 4) {
        if (unworthy_.size() >= kMaxSeen) {
            unworthy_.clear();
        }
        unworthy_.insert(key);
        return;
    }
    if (draw.values.capacity() - draw.values.size() > draw.values.size() / 4) {
        draw.values.shrink_to_fit();
    }
    draw.lastUse = ++clock_;
    bytes_ += draw.bytes();
    kept_.insert_or_assign(key, std::move(draw));
    while (bytes_ > kBudget) {
        auto oldest = kept_.begin();
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) {
                oldest = it;
            }
        }
        bytes_ -= oldest->second.bytes();
        kept_.erase(oldest);
    }
}

void SampleCache::clear() {
    kept_.clear();
    dying_.clear();
    seen_.clear();
    unworthy_.clear();
    bytes_ = 0;
}

void SampleCache::forget() {
    for (auto& [key, draw] : kept_) {
        dying_.push_back(std::move(draw.values));
    }
    kept_.clear();
    seen_.clear();
    unworthy_.clear();
    bytes_ = 0;
}

void SampleCache::release(std::size_t most) {
    std::size_t freed = 0;
    while (!dying_.empty() && freed < most) {
        freed += dying_.back().size();
        dying_.pop_back();
    }
}

SampleCache& sampleCache() {
    static thread_local SampleCache c;
    return c;
}

}  // namespace engine::raster
