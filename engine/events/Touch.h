#pragma once

#include "engine/core/Geometry.h"

namespace engine {

// One finger. Locations "in view" are window pixels with y down; the others are design units
// of the world (the running scene's space) with y up.
class Touch {
  public:
    int getId() const { return id_; }
    Vec2 getLocationInView() const { return view_; }
    Vec2 getPreviousLocationInView() const { return previousView_; }
    Vec2 getStartLocationInView() const { return startView_; }
    Vec2 getLocation() const { return world_; }
    Vec2 getPreviousLocation() const { return previousWorld_; }
    Vec2 getStartLocation() const { return startWorld_; }
    Vec2 getDelta() const { return world_ - previousWorld_; }

  private:
    friend class EventDispatcher;
    int id_ = 0;
    Vec2 view_, previousView_, startView_;
    Vec2 world_, previousWorld_, startWorld_;
};

// Passed to listeners with every event.
class Event {
  public:
    enum class Type { Touch, Keyboard };
    explicit Event(Type type) : type_(type) {}
    Type getType() const { return type_; }
    // A listener may stop the event from reaching listeners behind it.
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

  private:
    Type type_;
    bool stopped_ = false;
};

enum class KeyCode : int {
    None = 0,
    Back = 6,
    Escape = Back,
    Menu = 82,
    Enter = 35,
    Space = 59,
};

}  // namespace engine
