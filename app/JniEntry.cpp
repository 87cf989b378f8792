// Native methods the Java host calls.
#include <jni.h>

#include "app/BridgeClass.h"

#ifndef VELMORA_JNI_KEY_BACK
#define VELMORA_JNI_KEY_BACK Java_org_velmora_game_AppActivity_callBackOnKeyBack
#endif

extern "C" JNIEXPORT void JNICALL VELMORA_JNI_KEY_BACK(JNIEnv*, jclass) {
    callBackOnKeyBack();
}
