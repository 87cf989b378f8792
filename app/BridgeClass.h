#pragma once

// Requests to the host activity. Each call looks the host method up by name and signature
// and skips it silently when the lookup fails.
class BridgeClass {
  public:
    static void showBannerAd();
    static void hideBannerAd();
    static void showFullScreenAd();
    static void requestFullScreenAd();
    // Saves a picture of the running scene as "imageNameToSave.png" in the writable directory,
    // then asks the host to share it by that bare file name.
    static void shareImage();
    static void shareImage(const char* fileName);
    static void saveToGallery(const char* fileName);
    static void moreApps();
    static void rateUs();
    static void exitGamePopup();
    static void exitGameAdPopup();
    // Opens the privacy page (a build setting) with the platform's URL opener.
    static void privacyPolicy();
    static void requestTrakingPermission();
    // Asks the host's connectivity class; false when the method cannot be found.
    static bool isConnectedToInternet();

    static constexpr const char* kShareFileName = "imageNameToSave.png";
};

// The host's back key: ends the main loop and the process (keyBackPopupAction -1).
void callBackOnKeyBack();
// How the process ends after the host's back key; front ends that cannot exit replace it.
void setProcessTerminator(void (*terminate)(int status));
