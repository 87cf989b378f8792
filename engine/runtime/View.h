#pragma once

#include "engine/core/Geometry.h"

namespace engine {

// The window and its design area. Exact fit: the design area is stretched over the whole
// window, each axis on its own.
class View {
  public:
    void setFrameSize(Size pixels) { frame_ = pixels; }
    Size getFrameSize() const { return frame_; }
    void setDesignResolution(Size design) { design_ = design; }
    Size getDesignResolution() const { return design_; }
    // 1024 x 768 for a landscape window (wider than high), else 768 x 1024.
    static Size designSizeFor(Size frame) {
        return frame.width > frame.height ? Size(1024, 768) : Size(768, 1024);
    }
    bool isLandscape() const { return frame_.width > frame_.height; }

    float getScaleX() const { return design_.width > 0 ? frame_.width / design_.width : 1.0f; }
    float getScaleY() const { return design_.height > 0 ? frame_.height / design_.height : 1.0f; }

    // Window pixels (y down) to design units (y up), and back.
    Vec2 viewToDesign(Vec2 pixel) const {
        return {pixel.x / getScaleX(), (frame_.height - pixel.y) / getScaleY()};
    }
    Vec2 designToView(Vec2 point) const {
        return {point.x * getScaleX(), frame_.height - point.y * getScaleY()};
    }
    // Design space to canvas pixels (y up, as the canvas draws).
    Affine designToCanvas() const { return Affine::scaling(getScaleX(), getScaleY()); }

  private:
    Size frame_{1024, 768};
    Size design_{1024, 768};
};

}  // namespace engine
