#pragma once

#include "engine/actions/Action.h"
#include "engine/events/EventDispatcher.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/Scheduler.h"

namespace engine {

// The director with the managers its nodes register with. The director goes first at exit,
// so that the nodes it drops can still unregister from the others.
struct Runtime {
    ActionManager actions;
    Scheduler timers;
    EventDispatcher events;
    Director director;

    ~Runtime() { director.reset(); }
};

}  // namespace engine
