#pragma once

#include "engine/core/Geometry.h"

namespace engine {

// One finger. Locations "in view" are window pixels with y down; the others are design units
// of the world (the running scene's space) with y up.
class Touch {
  public:
    int getId() const { return id_; }
    Vec2 getPreviousLocationInView() const { return previousView_; }
    Vec2 getLocation() const { return world_; }
    Vec2 getPreviousLocation() const { return previousWorld_; }

  private:
    friend class EventDispatcher;
    int id_ = 0;
    Vec2 view_, previousView_;
    Vec2 world_, previousWorld_;
};

// Passed to listeners with every event.
class Event {
  public:
    // A listener may stop the event from reaching listeners behind it.
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

  private:
    bool stopped_ = false;
};

enum class KeyCode : int {
    Back = 6,
};

}  // namespace engine
