/*
 * Binds the shared spa treatment to the bride's pictures and coordinates; the constructor only
 * hands this data and the frame settings to SpaScene, which runs the steps.
 */
#include "scenes/spa/SpaView.h"

using namespace engine;

namespace {

// Eyes are picked by list index, so reordering entries breaks the blink; the final z is separate,
// as index 4 ends at 7, below the open eyes at index 3 with 8.
constexpr SpaPicture kLayers[] = {
    {"SV_Character1.png", {372, 594}, 0},
    {"SV_Character3.png", {372, 593}, 0},
    {"SV_Character2.png", {363, 358}, 0},
    {"SV_Character4.png", {373, 603}, 8},  // open eyes
    {"SV_Character5.png", {368.4f, 752.18f}, 7},
    {"SV_Character6.png", {375, 598}, 8},  // closed eyes
};

// SpaScene keeps a reference to this object, and its layers span only points at kLayers, so both
// need static storage to outlive the scene. A drop list shorter than 30 would still compile,
// leaving the remaining homes value-initialised.
const SpaFace kBride{
    kLayers,
    {"SV_dust.png", {372, 571.89f}},
    {"SV_blackDot.png", {370, 508}},
    {{{"SV_eyeDarkPart_1.png", {292.8f, 562.88f}}, {"SV_eyeDarkPart_2.png", {446.4f, 562.88f}}}},
    {"SV_FaceMask1.png", "SV_FaceMask2.png", "SV_FaceMask3.png"},
    {373, 560},
    {{{264, 684.13f}, {301, 706.06f}, {332, 666.59f}, {371, 718.12f}, {366, 650.14f},
      {418, 714.83f}, {471, 690.71f}, {420, 678.65f}, {383, 598.61f}, {349, 571.2f},
      {385, 529.54f}, {360, 508.71f}, {251, 524.06f}, {313, 527.35f}, {271, 486.78f},
      {300, 479.11f}, {290, 440.74f}, {324, 441.83f}, {331, 407.85f}, {365, 418.81f},
      {385, 393.59f}, {427, 446.22f}, {413, 538.31f}, {461, 535.02f}, {502, 538.31f},
      {436, 495.55f}, {475, 481.3f},  {442, 441.83f}, {486, 479.11f}, {409, 509.81f}}},
};

}  // namespace

SpaView::SpaView()
    : SpaScene(kBride, FrameSettings{2.0f, TouchSwitch::Dispatcher, /*nextStartsHidden=*/false}) {}

std::unique_ptr<Scene> SpaView::createScene() {
    return makeScene<SpaView>();
}
