#include "engine/render/IncrementalFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Past these many changed draws they are redrawn within one rectangle around them all, past that
// many rectangles the closest are merged, and past that share of the frame it is redrawn whole:
// many small rectangles cost more than one large one.
constexpr std::size_t kMostDraws = 64;
constexpr std::size_t kMostRects = 8;
constexpr double kMostShare = 0.5;

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool overlap(const PixelRect& a, const PixelRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The pixels that the part [x0, x1) x [y0, y1) (y up) of a picture mapped by `m` can change in
// a frame of W x H (rows from the top), with a pixel of margin for the sampling's reach.
PixelRect boxOf(double x0, double y0, double x1, double y1, const Affine& m, int W, int H) {
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (const auto& [px, py] :
         {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}}) {
        const double x = static_cast<double>(m.a) * px + static_cast<double>(m.c) * py + m.tx;
        const double y = static_cast<double>(m.b) * px + static_cast<double>(m.d) * py + m.ty;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const auto clampTo = [](double v, int hi) {
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi)));
    };
    return {clampTo(std::floor(minX) - 1, W), clampTo(std::floor(H - maxY) - 1, H),
            clampTo(std::ceil(maxX) + 1, W), clampTo(std::ceil(H - minY) + 1, H)};
}

bool sameFloats(const void* a, const void* b, std::size_t bytes) {
    return std::memcmp(a, b, bytes) == 0;
}

// The same picture drawn the same way, its pixels aside.
bool samePlace(const FrameRecord::Draw& a, const FrameRecord::Draw& b) {
    return a.image == b.image && a.blend == b.blend &&
           sameFloats(&a.transform, &b.transform, sizeof a.transform) &&
           sameFloats(&a.modulate, &b.modulate, sizeof a.modulate);
}

bool sameDraw(const FrameRecord::Draw& a, const FrameRecord::Draw& b) {
    return samePlace(a, b) && a.content == b.content;
}

// Where a picture drawn in the same place changed, when it knows what of it changed since the
// last frame: that part of it, mapped into the frame. Its whole box otherwise.
PixelRect changedPart(const FrameRecord::Draw& before, const FrameRecord::Draw& after, int W,
                      int H) {
    const std::optional<PixelRect> part = after.image->changedSince(before.content);
    if (!part) {
        return after.box;
    }
    if (part->empty()) {
        return {};
    }
    // Image rows count from the top; the picture's own space is y up.
    const double h = after.image->height();
    return boxOf(part->x0, h - part->y1, part->x1, h - part->y0, after.transform, W, H);
}

// Merges rectangles that overlap, then the pair whose union grows least, down to kMostRects;
// the whole frame when they cover much of it.
std::vector<PixelRect> merged(std::vector<PixelRect> rects, int W, int H) {
    std::erase_if(rects, [](const PixelRect& r) { return r.empty(); });
    const std::vector<PixelRect> whole{{0, 0, W, H}};
    for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 0; i < rects.size() && !again; ++i) {
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                if (overlap(rects[i], rects[j])) {
                    rects[i] = unite(rects[i], rects[j]);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    again = true;
                    break;
                }
            }
        }
        if (!again && rects.size() > kMostRects) {
            std::size_t bi = 0, bj = 1;
            long best = -1;
            for (std::size_t i = 0; i < rects.size(); ++i) {
                for (std::size_t j = i + 1; j < rects.size(); ++j) {
                    const long growth =
                        unite(rects[i], rects[j]).area() - rects[i].area() - rects[j].area();
                    if (best < 0 || growth < best) {
                        best = growth;
                        bi = i;
                        bj = j;
                    }
                }
            }
            rects[bi] = unite(rects[bi], rects[bj]);
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
            again = true;
        }
    }
    long area = 0;
    for (const PixelRect& r : rects) {
        area += r.area();
    }
    if (static_cast<double>(area) > kMostShare * static_cast<double>(W) * H) {
        return whole;
    }
    return rects;
}

}  // namespace

class FrameRecord::Recorder final : public Renderer {
  public:
    explicit Recorder(FrameRecord& record) : record_(record) {}

    int width() const override { return record_.width_; }
    int height() const override { return record_.height_; }
    void clear(Color4B color) override {
        // A clear drops what was drawn before it.
        record_.draws_.clear();
        record_.hasClear_ = true;
        record_.clear_ = color;
    }
    void drawPicture(const Texture& picture, const Affine& sourceToCanvas, Color4F modulate,
                     BlendFunc blend) override {
        const Image* image = picture.image();
        if (image == nullptr || image->empty()) {
            return;
        }
        const PixelRect box = boxOf(0, 0, image->width(), image->height(), sourceToCanvas,
                                    record_.width_, record_.height_);
        if (box.empty()) {
            return;
        }
        record_.draws_.push_back({image, image->contentId(), sourceToCanvas, modulate, blend, box});
    }

  private:
    FrameRecord& record_;
};

void FrameRecord::record(int width, int height, const std::function<void(Renderer&)>& draw) {
    width_ = width;
    height_ = height;
    hasClear_ = false;
    clear_ = {};
    draws_.clear();
    Recorder recorder(*this);
    draw(recorder);
}

std::vector<PixelRect> FrameRecord::difference(const FrameRecord& before,
                                               const FrameRecord& after) {
    const std::vector<PixelRect> whole{{0, 0, after.width_, after.height_}};
    if (before.width_ != after.width_ || before.height_ != after.height_ ||
        before.hasClear_ != after.hasClear_ || !(before.clear_ == after.clear_)) {
        return whole;
    }
    const auto& a = before.draws_;
    const auto& b = after.draws_;
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && sameDraw(a[head], b[head])) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           sameDraw(a[a.size() - 1 - tail], b[b.size() - 1 - tail])) {
        ++tail;
    }
    const std::size_t changed = (a.size() - head - tail) + (b.size() - head - tail);
    if (changed == 0) {
        return {};
    }
    std::vector<PixelRect> rects;
    const std::size_t middle = a.size() - head - tail;
    for (std::size_t k = 0; k < middle; ++k) {
        const FrameRecord::Draw& was = a[head + k];
        const std::size_t i = head + k;
        if (middle == b.size() - head - tail && samePlace(was, b[i])) {
            // Drawn in the same place with other pixels (a render target painted on).
            rects.push_back(changedPart(was, b[i], after.width_, after.height_));
            continue;
        }
        rects.push_back(was.box);
        if (i < b.size() - tail) {
            rects.push_back(b[i].box);
        }
    }
    for (std::size_t i = head + middle; i < b.size() - tail; ++i) {
        rects.push_back(b[i].box);
    }
    if (rects.size() > kMostDraws) {
        // Many small draws (particles): one rectangle around them all.
        PixelRect around = rects.front();
        for (const PixelRect& r : rects) {
            around = r.empty() ? around : unite(around, r);
        }
        rects = {around};
    }
    return merged(std::move(rects), after.width_, after.height_);
}

const std::vector<PixelRect>& IncrementalFrame::update(int width, int height,
                                                       const std::function<void(Renderer&)>& draw) {
    FrameRecord now;
    now.record(width, height, draw);
    if (image_.width() != width || image_.height() != height) {
        image_ = Image(width, height);
        last_ = FrameRecord();
    }
    redrawn_ = last_.width() == 0 ? std::vector<PixelRect>{{0, 0, width, height}}
                                  : FrameRecord::difference(last_, now);
    if (!redrawn_.empty()) {
        Canvas canvas(image_);
        for (const PixelRect& rect : redrawn_) {
            canvas.setClip(rect);
            if (now.hasClear()) {
                canvas.clear(now.clearColor());
            }
            for (const FrameRecord::Draw& d : now.draws()) {
                if (overlap(d.box, rect)) {
                    canvas.drawImage(*d.image, d.transform, d.modulate, d.blend);
                }
            }
        }
        canvas.clearClip();
    }
    last_ = std::move(now);
    return redrawn_;
}

}  // namespace engine
