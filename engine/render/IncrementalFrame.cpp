#include "engine/render/IncrementalFrame.h"

#include <algorithm>
#include <array>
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

// A rectangle is redrawn around the pixels a picture covers when that leaves out at least this
// many pixel draws.
constexpr long kLeastSaving = 4096;

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The largest rectangle of texels with alpha 255 (rows from the top): the largest rectangle under
// the histogram of opaque runs, row after row.
PixelRect opaqueTexels(const Image& image) {
    const int w = image.width();
    std::vector<int> run(static_cast<std::size_t>(w) + 1, 0);  // run[w] stays 0
    std::vector<int> open;
    PixelRect best;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* row = image.row(y);
        for (int x = 0; x < w; ++x) {
            run[x] = row[4 * static_cast<std::size_t>(x) + 3] == 255 ? run[x] + 1 : 0;
        }
        open.clear();
        for (int x = 0; x <= w; ++x) {
            while (!open.empty() && run[open.back()] >= run[x]) {
                const int tall = run[open.back()];
                open.pop_back();
                const int left = open.empty() ? 0 : open.back() + 1;
                const PixelRect r{left, y + 1 - tall, x, y + 1};
                if (r.area() > best.area()) {
                    best = r;
                }
            }
            open.push_back(x);
        }
    }
    return best;
}

// Whether the draw gives the source's own value wherever the source is opaque, whatever the
// destination was.
bool replacesWhereOpaque(const FrameRecord::Draw& d) {
    return (d.blend == BlendFunc::alphaPremultiplied() || d.blend == BlendFunc::disable()) &&
           d.modulate.a == 1.0f;
}

// The pixels of a W x H frame that `d` sets to opaque values: a rectangle of pixels whose centres
// map into `opaque` (texels, rows from the top) at least one texel in from its edges, so that all
// four bilinear taps are opaque texels. Empty when there is no such rectangle worth having.
PixelRect coveredPixels(const FrameRecord::Draw& d, const PixelRect& opaque, int W, int H) {
    const double h = d.image->height();
    // The opaque part in the picture's own space (y up), one texel in.
    const double sx0 = opaque.x0 + 1.0, sx1 = opaque.x1 - 1.0;
    const double sy0 = h - opaque.y1 + 1.0, sy1 = h - opaque.y0 - 1.0;
    if (sx0 >= sx1 || sy0 >= sy1) {
        return {};
    }
    const double a = d.transform.a, b = d.transform.b, c = d.transform.c, e = d.transform.d;
    const double tx = d.transform.tx, ty = d.transform.ty;
    const double det = a * e - b * c;
    if (!std::isfinite(det) || std::abs(det) < 1e-9) {
        return {};
    }
    // Within the mapped parallelogram: between its second and third corners on each axis (all
    // of it when it is a rectangle), checked corner by corner.
    std::array<double, 4> xs{}, ys{};
    int k = 0;
    for (const auto& [px, py] :
         {std::pair{sx0, sy0}, std::pair{sx1, sy0}, std::pair{sx0, sy1}, std::pair{sx1, sy1}}) {
        xs[k] = a * px + c * py + tx;
        ys[k] = b * px + e * py + ty;
        ++k;
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    const double x0 = xs[1], x1 = xs[2], y0 = ys[1], y1 = ys[2];
    constexpr double kSlack = 1e-3;  // texels: far less than the texel kept in from the edges
    for (const auto& [X, Y] :
         {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}}) {
        const double px = (e * (X - tx) - c * (Y - ty)) / det;
        const double py = (a * (Y - ty) - b * (X - tx)) / det;
        if (!(px >= sx0 - kSlack && px <= sx1 + kSlack && py >= sy0 - kSlack &&
              py <= sy1 + kSlack)) {
            return {};
        }
    }
    // Column i has its centre at i + 0.5, row j at H - j - 0.5.
    const auto clampTo = [](double v, int hi) {
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi)));
    };
    return {clampTo(std::ceil(x0 - 0.5), W), clampTo(std::ceil(H - 0.5 - y1), H),
            clampTo(std::floor(x1 - 0.5) + 1, W), clampTo(std::floor(H - 0.5 - y0) + 1, H)};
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
    const std::vector<PixelRect> cover = coverOf(now);
    for (const PixelRect& rect : redrawn_) {
        redraw(now, cover, rect);
    }
    last_ = std::move(now);
    return redrawn_;
}

std::vector<PixelRect> IncrementalFrame::coverOf(const FrameRecord& frame) {
    std::unordered_map<const Image*, Opaque> seen;
    std::vector<PixelRect> cover(frame.draws().size());
    for (std::size_t i = 0; i < cover.size(); ++i) {
        const FrameRecord::Draw& d = frame.draws()[i];
        if (!replacesWhereOpaque(d)) {
            continue;
        }
        auto it = seen.find(d.image);
        if (it == seen.end()) {
            Opaque o;
            if (auto kept = opaque_.find(d.image); kept != opaque_.end()) {
                o = kept->second;
            }
            if (o.content != d.content) {
                o = {d.content, false, {}};
            } else if (!o.known && !redrawn_.empty()) {
                o.known = true;
                o.texels = opaqueTexels(*d.image);
            }
            it = seen.emplace(d.image, o).first;
        }
        if (it->second.known && it->second.content == d.content) {
            cover[i] = coveredPixels(d, it->second.texels, frame.width(), frame.height());
        }
    }
    opaque_ = std::move(seen);
    return cover;
}

void IncrementalFrame::redraw(const FrameRecord& frame, const std::vector<PixelRect>& cover,
                              const PixelRect& rect) {
    const auto& draws = frame.draws();
    // The picture whose opaque pixels leave out the most pixel draws here.
    long best = 0;
    std::size_t by = 0;
    PixelRect inner;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const PixelRect in = intersect(cover[i], rect);
        if (in.empty()) {
            continue;
        }
        long hidden = frame.hasClear() ? 1 : 0;
        for (std::size_t j = 0; j < i; ++j) {
            hidden += overlap(draws[j].box, in) ? 1 : 0;
        }
        if (hidden * in.area() > best) {
            best = hidden * in.area();
            by = i;
            inner = in;
        }
    }
    if (best < kLeastSaving) {
        by = 0;
        inner = {};
    }
    Canvas canvas(image_);
    const auto drawIn = [&](const PixelRect& clip, std::size_t from, std::size_t to, bool clear) {
        canvas.setClip(clip);
        if (clear) {
            canvas.clear(frame.clearColor());
        }
        for (std::size_t i = from; i < to; ++i) {
            if (overlap(draws[i].box, clip)) {
                canvas.drawImage(*draws[i].image, draws[i].transform, draws[i].modulate,
                                 draws[i].blend);
            }
        }
    };
    if (!inner.empty()) {
        // What is under the cover, around it only; then the cover and what is over it, whole
        // (each drawn once, as a picture that moves every frame is best drawn).
        const PixelRect& r = rect;
        for (const PixelRect& around :
             {PixelRect{r.x0, r.y0, r.x1, inner.y0}, PixelRect{r.x0, inner.y1, r.x1, r.y1},
              PixelRect{r.x0, inner.y0, inner.x0, inner.y1},
              PixelRect{inner.x1, inner.y0, r.x1, inner.y1}}) {
            if (!around.empty()) {
                drawIn(around, 0, by, frame.hasClear());
            }
        }
        drawIn(rect, by, draws.size(), false);
    } else {
        drawIn(rect, 0, draws.size(), frame.hasClear());
    }
    canvas.clearClip();
}

}  // namespace engine
