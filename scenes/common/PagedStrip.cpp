/*
 * Sets arrow opacity from the page number and rebuilds which thumbnails are visible after a page
 * change.
 */
#include "scenes/common/PagedStrip.h"

namespace pagedStrip {

void dimArrows(engine::Sprite* previous, engine::Sprite* next, int page, int firstPage,
               int lastPage) {
    // With a single page both tests match and both arrows dim.
    previous->setOpacity(page == firstPage ? kDimmedOpacity : 255);
    next->setOpacity(page == lastPage ? kDimmedOpacity : 255);
}

void showPage(std::span<engine::Sprite* const> items,
              const std::function<bool(std::size_t)>& onPage,
              const std::function<engine::ActionPtr()>& grow) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        engine::Sprite* item = items[i];
        item->stopAllActions();
        // Reset before growing, so a reshown item also starts from nothing.
        item->setScale(0);
        if (onPage(i)) {
            item->runAction(grow());
        }
    }
}

}  // namespace pagedStrip
