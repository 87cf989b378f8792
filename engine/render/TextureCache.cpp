#include "engine/render/TextureCache.h"

#include "engine/core/Misses.h"
#include "engine/platform/Files.h"
#include "engine/render/Png.h"

namespace engine {

TexturePtr loadTextureFile(const std::string& name) {
    const std::string path = files().fullPathFor(name);
    if (path.empty()) {
        return nullptr;
    }
    auto image = loadPng(path);
    if (!image) {
        return nullptr;
    }
    return std::make_shared<Texture>(name, std::make_shared<Image>(std::move(*image)));
}

TexturePtr TextureCache::get(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    if (auto it = textures_.find(name); it != textures_.end()) {
        return it->second;
    }
    TexturePtr texture = loader_ ? loader_(name) : loadTextureFile(name);
    if (!texture) {
        recordMissing(name);
    }
    // Misses are remembered too, so a missing picture is looked for once.
    textures_[name] = texture;
    return texture;
}

TextureCache& textureCache() {
    static TextureCache cache;
    return cache;
}

}  // namespace engine
