/*
 * Gives layers and scenes the window size, read once at construction, so the design resolution
 * must be set before.
 */
#include "engine/scene/Scene.h"

#include "engine/runtime/Director.h"

namespace engine {

namespace {
void makeFullScreen(Node& node) {
    node.setIgnoresAnchorForPosition(true);
    node.setAnchorPoint({0.5f, 0.5f});
    node.setContentSize(director().getWinSize());
}
}  // namespace

Layer::Layer() {
    makeFullScreen(*this);
}

Scene::Scene() {
    makeFullScreen(*this);
}

}  // namespace engine
