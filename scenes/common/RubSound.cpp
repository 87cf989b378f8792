/*
 * Starts a sound and its delay together, unless the timer node is still running an action.
 */
#include "scenes/common/RubSound.h"

#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"

void playRubSound(engine::Node* timer, const char* sound, double interval) {
    if (timer->getNumberOfRunningActions() != 0) {
        return;
    }
    timer->runAction(engine::Delay::create(interval));
    playSFX(sound);
}
