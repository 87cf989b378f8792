#pragma once

#include <memory>

#include "engine/scene/Node.h"

namespace engine {

// A full-screen node of the design size: placed by its lower-left corner, scaled and rotated
// about its centre.
class Layer : public Node {
  public:
    Layer();
    static std::unique_ptr<Layer> create() { return std::make_unique<Layer>(); }
    const char* typeName() const override { return "Layer"; }
    // The game's screen class, for tools ("" for a plain layer).
    virtual const char* className() const { return ""; }
};

// The root of what the director shows.
class Scene : public Node {
  public:
    Scene();
    static std::unique_ptr<Scene> create() { return std::make_unique<Scene>(); }
    const char* typeName() const override { return "Scene"; }
};

}  // namespace engine
