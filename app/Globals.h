#pragma once

#include <cstdint>
#include <span>

// Session state shared by the screens. Plain variables, not persisted.
extern bool isPhone;
extern float phoneScale;
extern float phonePosChange;
extern int Music;
extern unsigned SFX;
extern int whichLevel;
extern int keyBackPopupAction;

// The smallest positive normal float: the volume of a silent game.
inline constexpr float kSilentVolume = 1.17549435e-38f;

// Choices carried from one activity to the next; 0 means nothing chosen.
extern std::int32_t WhichMehndi;
extern std::int32_t WhichDressTouch;
extern std::int32_t WhichHairTouch;
extern std::int32_t WhichEyeBallTouch;
extern std::int32_t WhichEyeShadowTouch;
extern std::int32_t WhichEyeLashTouch;
extern std::int32_t WhichBlushTouch;
extern std::int32_t WhichLipstickTouch;
extern std::int32_t WhichFullBindi;
extern std::int32_t WhichBindi;
extern std::int32_t WhichNoseRingTouch;
extern std::int32_t WhichEaringTouch;
extern std::int32_t WhichNecklaceTouch;

// JNI class path of the host activity (a build setting) and of its connectivity class.
extern const char* const AppActivityClassName;
extern const char* const ConnectivityClassName;

// The carried choices by name, in the order above.
struct NamedChoice {
    const char* name;
    std::int32_t* value;
};
std::span<const NamedChoice> carriedChoices();

// Puts every global back to its value at process start.
void resetGlobals();
// Sets the thirteen carried choices to 0.
void resetChoiceGlobals();
