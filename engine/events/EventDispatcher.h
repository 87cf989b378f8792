#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/events/Touch.h"

namespace engine {

class Node;

class EventListener {
  public:
    virtual ~EventListener() = default;
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    Node* getNode() const { return node_; }

  private:
    friend class EventDispatcher;
    bool enabled_ = true;
    bool registered_ = false;
    bool alive_ = true;
    Node* node_ = nullptr;
};

// One touch at a time: `onTouchBegan` claims the touch by returning true; moved, ended and
// cancelled then go only to the listeners that claimed it.
class TouchListener : public EventListener {
  public:
    static std::shared_ptr<TouchListener> create() { return std::make_shared<TouchListener>(); }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    // A claimed touch is kept from listeners behind this one.
    void setSwallowTouches(bool swallow) { swallow_ = swallow; }
    bool isSwallowTouches() const { return swallow_; }

  private:
    friend class EventDispatcher;
    bool swallow_ = false;
    std::vector<int> claimed_;
};

class KeyListener : public EventListener {
  public:
    static std::shared_ptr<KeyListener> create() { return std::make_shared<KeyListener>(); }
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
};

// Routes touches and keys to listeners bound to nodes. Priority follows the scene graph:
// the node drawn last (front-most) hears first. Only nodes of the running scene hear anything.
class EventDispatcher {
  public:
    // Binds the listener to `node`; it goes away when the node is destroyed.
    void addListener(const std::shared_ptr<EventListener>& listener, Node* node);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForNode(Node* node);

    // The dispatcher-wide switch.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    // Events from the front end. Points are window pixels (y down); `world` is the same point
    // in design units (y up), converted by the view.
    enum class TouchPhase { Began, Moved, Ended, Cancelled };
    void dispatchTouch(TouchPhase phase, int id, Vec2 view, Vec2 world);
    void dispatchKey(KeyCode code, bool pressed);

    // Listeners bound to nodes of the subtree of `root`, in priority order (front-most first).
    std::vector<EventListener*> listenersFor(Node* root) const;
    std::vector<TouchListener*> touchListenersFor(Node* root) const;

    // Blocks events while the director switches scenes (not the game's switch).
    void setBlocked(bool blocked) { blocked_ = blocked; }
    bool isBlocked() const { return blocked_; }

    // The scene whose nodes hear events (set by the director).
    void setRoot(Node* root) { root_ = root; }

    void clear();

  private:
    void compact();

    std::vector<std::shared_ptr<EventListener>> listeners_;
    std::vector<std::unique_ptr<Touch>> touches_;
    Node* root_ = nullptr;
    bool enabled_ = true;
    bool blocked_ = false;
    int dispatching_ = 0;
    bool hasDead_ = false;
};

EventDispatcher& eventDispatcher();

}  // namespace engine
