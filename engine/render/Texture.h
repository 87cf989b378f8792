#pragma once

#include <memory>
#include <string>

#include "engine/core/Geometry.h"
#include "engine/render/Image.h"

namespace engine {

// A picture that sprites show. Its content size in design units equals its pixel size.
// The image may be shared with a canvas that draws into it (render targets).
class Texture {
  public:
    Texture(std::string name, std::shared_ptr<Image> image)
        : name_(std::move(name)), image_(std::move(image)) {}
    // A texture of a given size without pixels (for layout-only use).
    Texture(std::string name, Size size) : name_(std::move(name)), size_(size) {}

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
    std::string name_;
    std::shared_ptr<Image> image_;
    Size size_;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace engine
