#pragma once

#include <vector>

#include "engine/render/Image.h"

namespace engine::raster {

// Of a picture row, the texels [seenBegin, seenEnd) outside which all are 0 and its longest run
// of opaque texels [opaqueBegin, opaqueEnd).
struct RowRuns {
    int seenBegin, seenEnd;
    int opaqueBegin, opaqueEnd;
};

// The runs of each row of `image`, kept while its pixels stay as they are (for the last pictures
// drawn). Found from a picture's second draw with the same pixels on, so that a picture that
// changes every frame (a render target) is not scanned every frame: null until then.
const std::vector<RowRuns>* rowRuns(const Image& image);
// Forgets every picture's runs (this thread's).
void forgetRowRuns();

}  // namespace engine::raster
