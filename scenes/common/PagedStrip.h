#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "engine/actions/Actions.h"
#include "engine/scene/Sprite.h"

// The opacity of a control that takes no taps: an arrow at the end of its strip, a tool that
// has had its turn.
inline constexpr int kDimmedOpacity = 150;

// A strip of thumbnails shown a page at a time between a previous and a next arrow.
namespace pagedStrip {

// Whether a control takes taps: it is not dimmed.
inline bool isLive(const engine::Sprite* control) {
    return control->getOpacity() == 255;
}

// Dims the arrow that would lead past the first or the last page, and lights the other.
void dimArrows(engine::Sprite* previous, engine::Sprite* next, int page, int firstPage,
               int lastPage);

// Hides every item, stopping what still runs on it (a growth or a tap pulse from an earlier
// page would bring it back), and grows each item that `onPage` picks by its index with a
// fresh action of `grow`.
void showPage(std::span<engine::Sprite* const> items,
              const std::function<bool(std::size_t)>& onPage,
              const std::function<engine::ActionPtr()>& grow);

}  // namespace pagedStrip
