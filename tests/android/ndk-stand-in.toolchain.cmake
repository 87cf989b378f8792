# Stands in for the NDK's toolchain file in the configuration check: it sets what that file
# sets for the project (ANDROID, ANDROID_ABI) and keeps the machine's own compiler, so that
# configuring works where no NDK is installed. Nothing is built with it.
set(ANDROID TRUE)
set(ANDROID_ABI x86_64)
set(ANDROID_PLATFORM android-24)
