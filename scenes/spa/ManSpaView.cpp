/*
 * Holds the pictures and positions for one face and passes them to SpaScene, which runs the whole
 * treatment. The class adds no behaviour, only this data and its frame settings.
 */
#include "scenes/spa/ManSpaView.h"

using namespace engine;

namespace {

// The order matters beyond drawing: SpaScene fetches the open and closed eyes by their index in
// this table, and copies the layers up to the open eyes for brushing.
constexpr SpaPicture kLayers[] = {
    {"BoySpa_Character1.png", {379.2f, 565.13f}, 0},
    {"BoySpa_Character3.png", {379.2f, 565.13f}, 0},
    {"BoySpa_Character2.png", {384, 87}, 0},
    {"BoySpa_Character6.png", {376, 612}, 0},  // open eyes
    {"BoySpa_Character4.png", {381, 581}, 8},
    {"BoySpa_Character5.png", {379, 714.69f}, 7},  // closed eyes
    {"BoySpa_Eb.png", {381.6f, 566.26f}, 8},
};

// The long list at the end gives the drop homes. They are the contact points that the tools must
// reach, so they decide how much of the face has to be covered.
const SpaFace kGroom{
    kLayers,
    {"BoySpa_dust.png", {379.2f, 517.81f}},
    {"BoySpa_blackDot.png", {379.2f, 455.84f}},
    {{{"BoySpa_eyeDarkPart_1.png", {291.6f, 540.35f}},
      {"BoySpa_eyeDarkPart_2.png", {468, 540.35f}}}},
    {"BoySpa_FaceMask1.png", "BoySpa_FaceMask2.png", "BoySpa_FaceMask3.png"},
    {379, 520},
    {{{296, 675.36f}, {353, 643.56f},    {359, 688.51f}, {404, 638.08f}, {441, 702.77f},
      {495, 653.43f}, {379, 593.13f},    {360, 543.79f}, {394, 522.96f}, {357, 473.63f},
      {417, 446.22f}, {249, 491.17f},    {316, 488.98f}, {267, 457.18f}, {312, 444.03f},
      {279, 415.52f}, {319, 384.82f},    {324, 346.45f}, {360, 357.41f}, {377, 324.52f},
      {419, 369.47f}, {421.2f, 340.91f}, {420, 536.12f}, {477, 507.61f}, {506, 473.63f},
      {445, 445.12f}, {496, 418.81f},    {456, 379.34f}, {476, 490.07f}, {418, 462.66f}}},
};

}  // namespace

ManSpaView::ManSpaView()
    : SpaScene(kGroom, FrameSettings{2.0f, TouchSwitch::Dispatcher, /*nextStartsHidden=*/true}) {}

std::unique_ptr<Scene> ManSpaView::createScene() {
    return makeScene<ManSpaView>();
}
