#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "engine/render/Texture.h"

namespace engine {

// Pictures by file name, loaded once through the resource roots.
class TextureCache {
  public:
    using Loader = std::function<TexturePtr(const std::string& name)>;

    // The texture of a picture file, or null when it is missing or unreadable (the name is then
    // listed among the misses, once).
    TexturePtr get(const std::string& name);
    bool contains(const std::string& name) const { return textures_.count(name) != 0; }
    void add(const std::string& name, TexturePtr texture) { textures_[name] = std::move(texture); }
    void clear() { textures_.clear(); }
    // Replaces the loader (tests give pictures without files).
    void setLoader(Loader loader) { loader_ = std::move(loader); }
    void resetLoader() { loader_ = nullptr; }

  private:
    std::unordered_map<std::string, TexturePtr> textures_;
    Loader loader_;
};

TextureCache& textureCache();

// Loads a picture file found through the resource roots; null when missing or unreadable.
TexturePtr loadTextureFile(const std::string& name);

}  // namespace engine
