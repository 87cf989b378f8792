#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"

namespace engine {

class Action;
class Renderer;

// A node of the scene graph. A node owns its children; the game keeps plain pointers.
//
// Transform: the anchor point (a fraction of the content size) sits at `position` in the
// parent's space; scale and rotation turn about the anchor. Rotation is in degrees, positive
// clockwise; rotationX turns the node's x axis and rotationY its y axis (equal values are a
// plain rotation, different values a shear). With `ignoresAnchorForPosition` (scenes and
// layers) `position` names the lower-left corner while scale and rotation still turn about
// the anchor.
class Node {
  public:
    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    static std::unique_ptr<Node> create() { return std::make_unique<Node>(); }

    // Kind of node as tools report it ("Node", "Sprite", ...).
    virtual const char* typeName() const { return "Node"; }

    // --- tree ---------------------------------------------------------------------------
    template <class T>
    T* addChild(std::unique_ptr<T> child, int localZOrder = 0) {
        T* raw = child.get();
        attachChild(std::unique_ptr<Node>(std::move(child)), localZOrder);
        return raw;
    }
    template <class T>
    T* addChild(std::unique_ptr<T> child, int localZOrder, int tag) {
        T* raw = addChild(std::move(child), localZOrder);
        raw->setTag(tag);
        return raw;
    }

    Node* getParent() const { return parent_; }
    // Children in drawing order (z, then insertion order).
    const std::vector<std::unique_ptr<Node>>& getChildren() const;
    std::size_t getChildrenCount() const { return children_.size(); }
    Node* getChildByTag(int tag) const;

    // Detaches the node from its parent. The node is destroyed at the end of the current frame
    // step (never inside the callback that asked), and receives no events or time until then.
    void removeFromParent();
    void removeAllChildren();
    void removeChild(Node* child);

    void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder_; }
    std::uint64_t getOrderOfArrival() const { return orderOfArrival_; }

    // --- display properties ------------------------------------------------------------
    void setPosition(Vec2 p) {
        position_ = p;
        transformDirty();
    }
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    Vec2 getPosition() const { return position_; }
    void setPositionX(float x) { setPosition(x, position_.y); }
    void setPositionY(float y) { setPosition(position_.x, y); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }

    void setAnchorPoint(Vec2 a) {
        anchor_ = a;
        transformDirty();
    }
    Vec2 getAnchorPoint() const { return anchor_; }

    virtual void setContentSize(Size s) {
        contentSize_ = s;
        transformDirty();
    }
    Size getContentSize() const { return contentSize_; }

    void setScale(float s) { setScale(s, s); }
    void setScale(float sx, float sy) {
        scaleX_ = sx;
        scaleY_ = sy;
        transformDirty();
    }
    void setScaleX(float s) { setScale(s, scaleY_); }
    void setScaleY(float s) { setScale(scaleX_, s); }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // The horizontal scale (the game reads one value where both axes agree).
    float getScale() const { return scaleX_; }

    void setRotation(float degrees) { setRotation(degrees, degrees); }
    void setRotation(float x, float y) {
        rotationX_ = x;
        rotationY_ = y;
        transformDirty();
    }
    void setRotationX(float d) { setRotation(d, rotationY_); }
    void setRotationY(float d) { setRotation(rotationX_, d); }
    float getRotation() const { return rotationX_; }
    float getRotationX() const { return rotationX_; }
    float getRotationY() const { return rotationY_; }

    void setIgnoresAnchorForPosition(bool v) {
        ignoresAnchorForPosition_ = v;
        transformDirty();
    }
    bool ignoresAnchorForPosition() const { return ignoresAnchorForPosition_; }

    void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }

    // Colour and opacity belong to this node only; children keep their own.
    void setColor(Color3B c) { color_ = c; }
    Color3B getColor() const { return color_; }
    void setOpacity(int o) {
        opacity_ = static_cast<std::uint8_t>(o < 0 ? 0 : (o > 255 ? 255 : o));
    }
    int getOpacity() const { return opacity_; }

    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& getName() const { return name_; }

    // --- geometry ----------------------------------------------------------------------
    Affine nodeToParentTransform() const;
    Affine nodeToWorldTransform() const;
    Affine worldToNodeTransform() const { return nodeToWorldTransform().inverse(); }
    // Axis-aligned box of the content rectangle in the parent's space.
    Rect getBoundingBox() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;
    // Relative to the anchor point instead of the lower-left corner.
    Vec2 convertToNodeSpaceAR(Vec2 worldPoint) const;
    Vec2 convertToWorldSpaceAR(Vec2 nodePoint) const;

    // --- actions -----------------------------------------------------------------------
    Action* runAction(std::unique_ptr<Action> action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    // Actions started and not yet finished or stopped.
    std::size_t getNumberOfRunningActions() const;

    // --- lifetime in a running scene ---------------------------------------------------
    // True while the node belongs to a scene on stage; only running nodes get time.
    bool isRunning() const { return running_; }
    virtual void onEnter();
    virtual void onExit();

    // --- drawing -----------------------------------------------------------------------
    // Draws the subtree; `parentToCanvas` maps the parent's space to the renderer's pixels.
    virtual void visit(Renderer& renderer, const Affine& parentToCanvas);
    // Draws this node's own content; `nodeToCanvas` maps its space to the renderer's pixels.
    virtual void draw(Renderer& renderer, const Affine& nodeToCanvas);

  private:
    friend class ActionManager;
    friend class Scheduler;
    friend class EventDispatcher;

    void attachChild(std::unique_ptr<Node> child, int localZOrder);
    std::unique_ptr<Node> detachChild(Node* child);
    void sortChildren() const;
    void transformDirty() { transformValid_ = false; }

    Node* parent_ = nullptr;
    mutable std::vector<std::unique_ptr<Node>> children_;
    mutable bool childrenSorted_ = true;

    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    float rotationX_ = 0.0f;
    float rotationY_ = 0.0f;
    bool ignoresAnchorForPosition_ = false;
    bool visible_ = true;
    bool running_ = false;
    Color3B color_;
    std::uint8_t opacity_ = 255;
    int localZOrder_ = 0;
    int tag_ = -1;
    std::uint64_t orderOfArrival_ = 0;
    std::string name_;

    mutable Affine transform_;
    mutable bool transformValid_ = false;

    // Owned actions; stepped by the ActionManager while the node runs.
    std::vector<std::unique_ptr<Action>> actions_;
    bool registeredForActions_ = false;
    // Where the node sits in the action manager's list while registered.
    std::size_t actionSlot_ = 0;
    // Live timers and listeners bound to the node, so that destroying a node that has none
    // costs nothing however many others have them.
    unsigned scheduledEntries_ = 0;
    unsigned listenerCount_ = 0;
};

}  // namespace engine
