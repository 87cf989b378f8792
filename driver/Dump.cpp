// The driver's JSON dump of the game's state.
#include <functional>

#include "app/Globals.h"
#include "driver/GameDriver.h"
#include "driver/Json.h"
#include "engine/core/Misses.h"
#include "engine/events/EventDispatcher.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

// Each entry but the last writes its own comma, so AppActivityClassName has to stay at the end;
// the object is then valid even when carriedChoices() is empty. Int widens the globals to one type
// so that one loop can write them.
void writeGlobals(JsonWriter& j) {
    struct Int {
        const char* name;
        long long value;
    };
    j.raw("{");
    j.key("isPhone").boolean(isPhone).raw(",");
    j.key("phoneScale").number(phoneScale).raw(",");
    j.key("phonePosChange").number(phonePosChange).raw(",");
    const Int ints[] = {
        {"Music", Music},
        {"SFX", SFX},
        {"whichLevel", whichLevel},
        {"keyBackPopupAction", keyBackPopupAction},
    };
    for (const Int& i : ints) {
        j.key(i.name).integer(i.value).raw(",");
    }
    for (const NamedChoice& c : carriedChoices()) {
        j.key(c.name).integer(*c.value).raw(",");
    }
    j.key("AppActivityClassName").string(AppActivityClassName);
    j.raw("}");
}

// Writes a node and then, by recursion, its children, those of hidden nodes included. `class`,
// `picture` and `text` appear only where they apply, so a reader must expect their absence; the
// other keys are written for each node.
void writeNode(JsonWriter& j, const Node& n, const Affine& parentToWorld) {
    const Affine toWorld = parentToWorld * n.nodeToParentTransform();
    j.raw("{");
    j.key("type").string(n.typeName()).raw(",");
    if (auto* layer = dynamic_cast<const Layer*>(&n);
        layer != nullptr && *layer->className() != '\0') {
        j.key("class").string(layer->className()).raw(",");
    }
    if (auto* s = dynamic_cast<const Sprite*>(&n); s != nullptr && !s->getPicture().empty()) {
        j.key("picture").string(s->getPicture()).raw(",");
    }
    if (auto* l = dynamic_cast<const Label*>(&n)) {
        j.key("text").string(l->getString()).raw(",");
    }
    j.key("pos").pair(n.getPositionX(), n.getPositionY()).raw(",");
    j.key("anchor").pair(n.getAnchorPoint().x, n.getAnchorPoint().y).raw(",");
    j.key("size").pair(n.getContentSize().width, n.getContentSize().height).raw(",");
    j.key("scale").pair(n.getScaleX(), n.getScaleY()).raw(",");
    j.key("rotation").pair(n.getRotationX(), n.getRotationY()).raw(",");
    j.key("opacity").integer(n.getOpacity()).raw(",");
    j.key("visible").boolean(n.isVisible()).raw(",");
    j.key("z").integer(n.getLocalZOrder()).raw(",");
    j.key("tag").integer(n.getTag()).raw(",");
    const Color3B c = n.getColor();
    j.key("color").raw("[").integer(c.r).raw(",").integer(c.g).raw(",").integer(c.b).raw("],");
    // Only a Sprite is asked for its flip; other nodes write [false,false], which keeps the key in
    // every node.
    bool fx = false, fy = false;
    if (auto* s = dynamic_cast<const Sprite*>(&n)) {
        fx = s->isFlippedX();
        fy = s->isFlippedY();
    }
    j.key("flip").raw("[").boolean(fx).raw(",").boolean(fy).raw("],");
    j.key("actions").integer(static_cast<std::int64_t>(n.getNumberOfRunningActions())).raw(",");
    // The bounding box is in the parent's coordinates, so it goes through parentToWorld; toWorld
    // would apply the node's own transform twice. Under a parent that only shifts by (100,50), a
    // box at (10,20) is written at (110,70).
    const Rect box = parentToWorld.applyRect(n.getBoundingBox());
    j.key("box").raw("[").number(box.origin.x).raw(",").number(box.origin.y).raw(",");
    j.number(box.size.width).raw(",").number(box.size.height).raw("],");
    j.key("children").raw("[");
    bool first = true;
    for (const auto& child : n.getChildren()) {
        if (!first) {
            j.raw(",");
        }
        first = false;
        writeNode(j, *child, toWorld);
    }
    j.raw("]}");
}

}  // namespace

// Builds one object, section by section, from the director, the dispatcher, the store, the
// recorded host and audio calls and the scene tree. Commas are written by hand, so a section added
// or moved must keep one between neighbours and none after `nodes`.
std::string GameDriver::dump() const {
    JsonWriter j;
    const View& view = director().getView();
    j.raw("{");
    j.key("time").number(director().getTime()).raw(",");
    j.key("scene").string(screenName()).raw(",");
    j.key("window").pair(view.getFrameSize().width, view.getFrameSize().height).raw(",");
    j.key("design")
        .pair(view.getDesignResolution().width, view.getDesignResolution().height)
        .raw(",");
    j.key("globals");
    writeGlobals(j);
    j.raw(",");
    j.key("touchEnabled").boolean(eventDispatcher().isEnabled()).raw(",");
    j.key("touchListeners").raw("[");
    // The lists below put the comma before each element but the first, so an empty one still
    // closes properly. They share `first`, which must be true again before each loop, or the list
    // would open with a comma.
    bool first = true;
    for (TouchListener* l : eventDispatcher().touchListenersFor(director().getRunningScene())) {
        j.raw(first ? "" : ",").raw("{").key("enabled").boolean(l->isEnabled()).raw("}");
        first = false;
    }
    j.raw("],");
    j.key("store").raw("{");
    first = true;
    for (const auto& e : store().entries()) {
        j.raw(first ? "" : ",").key(e.key);
        // Whatever is not Bool is written from floatValue, so a further kind of entry would need
        // its own branch here.
        if (e.kind == KeyValueStore::Kind::Bool) {
            j.boolean(e.boolValue);
        } else {
            j.number(e.floatValue);
        }
        first = false;
    }
    j.raw("},");
    j.key("host").raw("[");
    first = true;
    for (const auto& call : host_->calls()) {
        j.raw(first ? "{" : ",{");
        j.key("class").string(call.classPath).raw(",");
        j.key("method").string(call.method).raw(",");
        j.key("signature").string(call.signature).raw(",");
        j.key("arg");
        // null marks a call without an argument, which keeps it apart from one whose argument is
        // an empty string.
        if (call.arg) {
            j.string(*call.arg);
        } else {
            j.raw("null");
        }
        j.raw(",").key("time").number(call.time).raw("}");
        first = false;
    }
    j.raw("],");
    j.key("audio").raw("[");
    first = true;
    for (const auto& call : audio_->calls()) {
        j.raw(first ? "{" : ",{");
        j.key("op").string(call.op);
        // Only `op` and `time` are in every audio entry; the has-flags decide the rest, so a
        // written 0 or false is a recorded value and not a default.
        if (call.hasFile) {
            j.raw(",").key("file").string(call.file);
        }
        if (call.hasLoop) {
            j.raw(",").key("loop").boolean(call.loop);
        }
        if (call.hasId) {
            j.raw(",").key("id").integer(call.id);
        }
        if (call.hasValue) {
            j.raw(",").key("value").number(call.value);
        }
        j.raw(",").key("time").number(call.time).raw("}");
        first = false;
    }
    j.raw("],");
    j.key("missing").raw("[");
    first = true;
    for (const auto& name : missingResources()) {
        j.raw(first ? "" : ",").string(name);
        first = false;
    }
    j.raw("],");
    j.key("nodes");
    // The walk starts from the identity, the scene being the root. With no running scene the key
    // stays and holds null.
    if (Scene* scene = director().getRunningScene()) {
        writeNode(j, *scene, Affine::identity());
    } else {
        j.raw("null");
    }
    j.raw("}");
    return std::move(j.str());
}
