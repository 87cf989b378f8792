/*
 * Defines the session variables that the screens share, with their starting values, and the host
 * class paths. The carried choices are also reachable through a table of names and pointers, which
 * the reset code walks instead of naming each variable again.
 */
#include "app/Globals.h"

#ifndef VELMORA_APP_ACTIVITY_CLASS
// Used when the build sets no class; JNI class paths separate packages with slashes, not dots.
#define VELMORA_APP_ACTIVITY_CLASS "org/velmora/game/AppActivity"
#endif
#ifndef VELMORA_CONNECTIVITY_CLASS
#define VELMORA_CONNECTIVITY_CLASS "org/velmora/game/Connectivity"
#endif

bool isPhone = false;
float phoneScale = 1.0f;
float phonePosChange = 0.0f;
int Music = 1;
// Id of the effect playSFX started last, kept so that its next call can stop it.
unsigned SFX = 0;
int whichLevel = 1;
int keyBackPopupAction = -1;

std::int32_t WhichMehndi = 0;
std::int32_t WhichDressTouch = 0;
std::int32_t WhichHairTouch = 0;
std::int32_t WhichEyeBallTouch = 0;
std::int32_t WhichEyeShadowTouch = 0;
std::int32_t WhichEyeLashTouch = 0;
std::int32_t WhichBlushTouch = 0;
std::int32_t WhichLipstickTouch = 0;
std::int32_t WhichFullBindi = 0;
std::int32_t WhichBindi = 0;
std::int32_t WhichNoseRingTouch = 0;
std::int32_t WhichEaringTouch = 0;
std::int32_t WhichNecklaceTouch = 0;

const char* const AppActivityClassName = VELMORA_APP_ACTIVITY_CLASS;
const char* const ConnectivityClassName = VELMORA_CONNECTIVITY_CLASS;

std::span<const NamedChoice> carriedChoices() {
    // Static, because the returned span points into this array after the function ends. The
    // entries hold addresses, so writing through them changes the globals themselves.
    static const NamedChoice choices[] = {
        {"WhichMehndi", &WhichMehndi},
        {"WhichDressTouch", &WhichDressTouch},
        {"WhichHairTouch", &WhichHairTouch},
        {"WhichEyeBallTouch", &WhichEyeBallTouch},
        {"WhichEyeShadowTouch", &WhichEyeShadowTouch},
        {"WhichEyeLashTouch", &WhichEyeLashTouch},
        {"WhichBlushTouch", &WhichBlushTouch},
        {"WhichLipstickTouch", &WhichLipstickTouch},
        {"WhichFullBindi", &WhichFullBindi},
        {"WhichBindi", &WhichBindi},
        {"WhichNoseRingTouch", &WhichNoseRingTouch},
        {"WhichEaringTouch", &WhichEaringTouch},
        {"WhichNecklaceTouch", &WhichNecklaceTouch},
    };
    return choices;
}

void resetChoiceGlobals() {
    for (const NamedChoice& c : carriedChoices()) {
        *c.value = 0;
    }
}

// Repeats the initial values given above, so a changed default must be changed in both places.
void resetGlobals() {
    isPhone = false;
    phoneScale = 1.0f;
    phonePosChange = 0.0f;
    Music = 1;
    SFX = 0;
    whichLevel = 1;
    keyBackPopupAction = -1;
    resetChoiceGlobals();
}
