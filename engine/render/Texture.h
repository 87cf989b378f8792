#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Geometry.h"
#include "engine/render/Image.h"

namespace engine {

// A picture that sprites show. Its content size in design units equals its pixel size.
// The image may be shared with a canvas that draws into it (render targets).
//
// A renderer that keeps pictures on its side (a GPU texture) knows a texture by its id, never
// reused in a process, and uploads it again when its revision has moved on.
class Texture {
  public:
    Texture(std::string name, std::shared_ptr<Image> image)
        : name_(std::move(name)), image_(std::move(image)) {}
    // A texture of a given size without pixels (for layout-only use).
    Texture(std::string name, Size size) : name_(std::move(name)), size_(size) {}
    ~Texture() {
        if (releaseListener_ != nullptr) {
            releaseListener_(id_);
        }
    }
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    std::uint64_t id() const { return id_; }
    // Moves on whenever the pixels change.
    std::uint64_t revision() const { return revision_; }
    void pixelsChanged() { ++revision_; }

    // Called with the id of every texture destroyed from now on (null: nobody).
    static void setReleaseListener(void (*listener)(std::uint64_t id)) {
        releaseListener_ = listener;
    }

    const std::string& name() const { return name_; }
    Size size() const {
        return image_
                   ? Size(static_cast<float>(image_->width()), static_cast<float>(image_->height()))
                   : size_;
    }
    const Image* image() const { return image_.get(); }
    Image* mutableImage() { return image_.get(); }
    const std::shared_ptr<Image>& sharedImage() const { return image_; }

  private:
    static std::uint64_t nextId() {
        static std::uint64_t counter = 0;
        return ++counter;
    }
    static inline void (*releaseListener_)(std::uint64_t) = nullptr;

    std::string name_;
    std::shared_ptr<Image> image_;
    Size size_;
    std::uint64_t id_ = nextId();
    std::uint64_t revision_ = 0;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace engine
