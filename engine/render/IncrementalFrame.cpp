#include "engine/render/IncrementalFrame.h"

#include "engine/render/ShearSampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace engine {

namespace {

// Past these many changed draws they are redrawn within one rectangle around them all, past that
// many rectangles the closest are merged, and past that share of the frame it is redrawn whole:
// many small rectangles cost more than one large one.
constexpr std::size_t kMostDraws = 64;
constexpr std::size_t kMostRects = 8;
constexpr double kMostShare = 0.5;
// How far ahead a draw that differs is looked for in the other frame.
constexpr std::size_t kLookAhead = 4;
// The backdrop ends where this share of the changed area has been reached.
constexpr double kBulkShare = 0.1;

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
        record_.overlayStart_ = 0;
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
    void beginOverlay() override {
        if (!overlay_) {
            overlay_ = true;
            record_.overlayStart_ = record_.draws_.size();
        }
    }
    bool inOverlay() const { return overlay_; }

  private:
    FrameRecord& record_;
    bool overlay_ = false;
};

void FrameRecord::record(int width, int height, const std::function<void(Renderer&)>& draw) {
    width_ = width;
    height_ = height;
    hasClear_ = false;
    clear_ = {};
    draws_.clear();
    overlayStart_ = 0;
    Recorder recorder(*this);
    draw(recorder);
    if (!recorder.inOverlay()) {
        overlayStart_ = draws_.size();
    }
}

namespace {

// Where the clear and the first `aCount` draws of `before` and the first `bCount` of `after`
// differ, and which draw of `after` starts the bulk of that: the first at which the area of the
// changes so far reaches kBulkShare of them all (bCount when nothing differs).
struct Comparison {
    std::vector<PixelRect> rects;
    std::size_t bulkStart = 0;
    std::size_t firstChange = 0;         // of `after`: the draws below it are those of `before`
    std::vector<const Image*> changed;   // the pictures of the draws of `after` that differ, sorted
    std::vector<std::size_t> changedAt;  // the draws of `after` that differ, rising
};

Comparison compare(const FrameRecord& before, std::size_t aCount, const FrameRecord& after,
                   std::size_t bCount) {
    const int W = after.width();
    const int H = after.height();
    if (before.width() != W || before.height() != H || before.hasClear() != after.hasClear() ||
        !(before.clearColor() == after.clearColor())) {
        return {{{0, 0, W, H}}, 0, 0, {}, {}};
    }
    const FrameRecord::Draw* a = before.draws().data();
    const FrameRecord::Draw* b = after.draws().data();
    std::size_t head = 0;
    while (head < aCount && head < bCount && sameDraw(a[head], b[head])) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < aCount - head && tail < bCount - head &&
           sameDraw(a[aCount - 1 - tail], b[bCount - 1 - tail])) {
        ++tail;
    }
    if (aCount - head - tail + bCount - head - tail == 0) {
        return {{}, bCount, bCount, {}, {}};
    }
    // The draws between are paired in order: a draw drawn again as it was changes nothing, one
    // drawn in the same place with other pixels changes only where they changed, and every other
    // draw, of either frame, changes its box. A draw that differs is passed over when one of the
    // next few of the other frame is the same as it, so that a draw put in or taken out does not
    // pair all that follow it with draws they are not.
    std::vector<PixelRect> rects;
    std::vector<std::pair<std::size_t, long>> areas;  // at which draw of `after`, how much
    std::vector<const Image*> changed;
    const auto add = [&](const PixelRect& r, std::size_t at) {
        rects.push_back(r);
        areas.emplace_back(at, r.area());
    };
    std::vector<std::size_t> changedAt;
    const auto addAfter = [&](std::size_t at) {
        add(b[at].box, at);
        changed.push_back(b[at].image);
        changedAt.push_back(at);
    };
    const std::size_t aEnd = aCount - tail;
    const std::size_t bEnd = bCount - tail;
    std::size_t i = head;
    std::size_t j = head;
    while (i < aEnd && j < bEnd) {
        if (sameDraw(a[i], b[j])) {
            ++i;
            ++j;
            continue;
        }
        std::size_t skipA = 0;
        std::size_t skipB = 0;
        for (std::size_t k = 1; k <= kLookAhead && skipA + skipB == 0; ++k) {
            if (i + k < aEnd && sameDraw(a[i + k], b[j])) {
                skipA = k;
            } else if (j + k < bEnd && sameDraw(a[i], b[j + k])) {
                skipB = k;
            }
        }
        if (skipA + skipB > 0) {
            for (; skipA > 0; --skipA) {
                add(a[i++].box, j);
            }
            for (; skipB > 0; --skipB) {
                addAfter(j++);
            }
            continue;
        }
        if (samePlace(a[i], b[j])) {
            // Drawn in the same place with other pixels (a render target painted on).
            add(changedPart(a[i], b[j], W, H), j);
            changed.push_back(b[j].image);
            changedAt.push_back(j);
        } else {
            add(a[i].box, j);
            addAfter(j);
        }
        ++i;
        ++j;
    }
    for (; i < aEnd; ++i) {
        add(a[i].box, j);
    }
    for (; j < bEnd; ++j) {
        addAfter(j);
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    long total = 0;
    for (const auto& [at, area] : areas) {
        total += area;
    }
    std::size_t bulkStart = bCount;
    long sofar = 0;
    for (const auto& [at, area] : areas) {
        sofar += area;
        if (static_cast<double>(sofar) >= kBulkShare * static_cast<double>(total)) {
            bulkStart = at;
            break;
        }
    }
    if (rects.size() > kMostDraws) {
        // Many small draws (particles): one rectangle around them all.
        PixelRect around = rects.front();
        for (const PixelRect& r : rects) {
            around = r.empty() ? around : unite(around, r);
        }
        rects = {around};
    }
    return {merged(std::move(rects), W, H), bulkStart, head, std::move(changed),
            std::move(changedAt)};
}

PixelRect intersection(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Where the bulk of the changes lies above draws that changed too, those stay in the backdrop
// and its tiles under them are drawn again every frame. The backdrop then ends below the first
// change instead when that draws again no more of the draws between that did not change (where
// they meet the rectangles redrawn) than the boxes of those that did.
std::size_t bulkStartOf(const Comparison& c, const FrameRecord& after,
                        const std::vector<PixelRect>& rects) {
    if (c.firstChange >= c.bulkStart || c.bulkStart > after.draws().size()) {
        return c.bulkStart;
    }
    long again = 0;
    long staled = 0;
    for (std::size_t k = c.firstChange; k < c.bulkStart; ++k) {
        const PixelRect& box = after.draws()[k].box;
        if (std::binary_search(c.changedAt.begin(), c.changedAt.end(), k)) {
            staled += box.area();
            continue;
        }
        for (const PixelRect& r : rects) {
            const PixelRect both = intersection(box, r);
            again += both.empty() ? 0 : both.area();
        }
    }
    return again <= staled ? c.firstChange : c.bulkStart;
}

// Of the first of draws [from, to) that meets `rect`, the span of each row of the rectangle that
// it sets whatever lies under it, or null where that is not known.
const std::vector<raster::Sheared::Span>* coverOfFirst(const FrameRecord& frame, std::size_t from,
                                                       std::size_t to, const PixelRect& rect) {
    static thread_local std::vector<raster::Sheared::Span> spans;
    for (std::size_t k = from; k < to; ++k) {
        const FrameRecord::Draw& d = frame.draws()[k];
        if (overlap(d.box, rect)) {
            return raster::sheared().opaqueCover(*d.image, d.transform, d.modulate, d.blend,
                                                 frame.width(), frame.height(), rect, spans)
                       ? &spans
                       : nullptr;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<PixelRect> FrameRecord::difference(const FrameRecord& before,
                                               const FrameRecord& after) {
    return compare(before, before.draws_.size(), after, after.draws_.size()).rects;
}

const std::vector<PixelRect>& IncrementalFrame::update(
    int width, int height, const std::function<void(Renderer&)>& draw,
    const std::function<void(const PixelRect&)>& drawn) {
    rasterised_ = 0;
    FrameRecord now;
    now.record(width, height, draw);
    if (image_.width() != width || image_.height() != height) {
        image_ = Image(width, height);
        last_ = FrameRecord();
    }
    const std::size_t count = now.draws().size();
    std::size_t under = 0;  // draws to take from the backdrop
    const std::size_t overlay = now.overlayStart();
    if (last_.width() == 0) {
        redrawn_ = {{0, 0, width, height}};
        // Drawn whole either way: below an overlay, into the backdrop.
        backdropDraws_ = overlay < count ? overlay : 0;
        lastChanged_.clear();
        staleAll(width, height);
        if (now.hasClear()) {
            under = backdropDraws_;
        }
    } else {
        Comparison c = compare(last_, last_.draws().size(), now, count);
        redrawn_ = std::move(c.rects);
        std::vector<const Image*> changedBefore = std::exchange(lastChanged_, std::move(c.changed));
        if (redrawn_.empty()) {
            last_ = std::move(now);
            return redrawn_;
        }
        const bool whole = redrawn_.size() == 1 && redrawn_[0] == PixelRect{0, 0, width, height};
        if (!whole) {
            c.bulkStart = bulkStartOf(c, now, redrawn_);
        }
        // The backdrop ends below the bulk of the changes: at once when they reach below it,
        // after a few frames above it when they stay there.
        std::size_t draws = std::min(backdropDraws_, count);
        if (c.bulkStart < draws) {
            draws = c.bulkStart;
            framesAbove_ = 0;
        } else if (c.bulkStart > draws) {
            lowestAbove_ = framesAbove_ == 0 ? c.bulkStart : std::min(lowestAbove_, c.bulkStart);
            if (++framesAbove_ >= kFramesToRaise) {
                draws = lowestAbove_;
                framesAbove_ = 0;
            }
        } else {
            framesAbove_ = 0;
        }
        if (whole) {
            // All of the frame is drawn again: the backdrop can reach as high as it likes for the
            // same work. It reaches up to the first picture that changed in the last frame too,
            // as what moved then is likely to move on, so that what lies below is drawn once.
            std::size_t k = draws;
            while (k < count && !std::binary_search(changedBefore.begin(), changedBefore.end(),
                                                    now.draws()[k].image)) {
                ++k;
            }
            if (k < count) {
                draws = k;
                framesAbove_ = 0;
            }
        }
        if (overlay < count) {
            // The overlay changes from frame to frame: the backdrop holds all below it when
            // nothing else changed, and when all of the frame is drawn again anyway.
            if (whole || c.firstChange >= overlay) {
                draws = overlay;
                framesAbove_ = 0;
            } else {
                draws = std::min(draws, overlay);
            }
        }
        // Where the backdrop's pixels no longer are those of its draws.
        stale(compare(last_, std::min(backdropDraws_, last_.draws().size()), now, draws).rects);
        backdropDraws_ = draws;
        if (now.hasClear()) {
            under = draws;
        }
    }
    Canvas canvas(image_);
    // Each rectangle is drawn within itself alone: told of once drawn, it holds the frame's
    // pixels but where a later rectangle that meets it draws them again, told of in turn.
    const auto done = [&](const PixelRect& rect) {
        if (drawn) {
            drawn(rect);
        }
    };
    if (under > 0) {
        if (backdrop_.width() != width || backdrop_.height() != height) {
            backdrop_ = Image(width, height);
            staleAll(width, height);
        }
        Canvas back(backdrop_);
        for (const PixelRect& rect : redrawn_) {
            refreshBackdrop(back, now, rect);
            // Not under the pixels that the first draw above sets whatever lies under them.
            const std::vector<raster::Sheared::Span>* cover = coverOfFirst(now, under, count, rect);
            for (int y = rect.y0; y < rect.y1; ++y) {
                const auto copy = [&](int x0, int x1) {
                    if (x0 < x1) {
                        std::memcpy(
                            image_.rowToDraw(y) + static_cast<std::size_t>(x0) * 4,
                            std::as_const(backdrop_).row(y) + static_cast<std::size_t>(x0) * 4,
                            static_cast<std::size_t>(x1 - x0) * 4);
                    }
                };
                const raster::Sheared::Span c =
                    cover != nullptr ? (*cover)[static_cast<std::size_t>(y - rect.y0)]
                                     : raster::Sheared::Span{rect.x0, rect.x0};
                const int b = std::clamp(c.begin, rect.x0, rect.x1);
                const int e = c.end > c.begin ? std::clamp(c.end, b, rect.x1) : b;
                copy(rect.x0, b);
                copy(e, rect.x1);
            }
            image_.markChanged(rect);
            canvas.setClip(rect);
            drawOverlapping(canvas, now, under, count, rect);
            done(rect);
        }
    } else {
        for (const PixelRect& rect : redrawn_) {
            canvas.setClip(rect);
            if (now.hasClear()) {
                canvas.clear(now.clearColor());
            }
            drawOverlapping(canvas, now, 0, count, rect);
            done(rect);
        }
    }
    canvas.clearClip();
    last_ = std::move(now);
    return redrawn_;
}

void IncrementalFrame::drawOverlapping(Canvas& canvas, const FrameRecord& frame, std::size_t from,
                                       std::size_t to, const PixelRect& rect) {
    for (std::size_t k = from; k < to; ++k) {
        const FrameRecord::Draw& d = frame.draws()[k];
        if (overlap(d.box, rect)) {
            ++rasterised_;
            canvas.drawImage(*d.image, d.transform, d.modulate, d.blend);
        }
    }
}

void IncrementalFrame::staleAll(int width, int height) {
    tilesX_ = (width + kTile - 1) / kTile;
    tilesY_ = (height + kTile - 1) / kTile;
    staleTiles_.assign(static_cast<std::size_t>(tilesX_) * static_cast<std::size_t>(tilesY_), 1);
}

// The tiles that `rect` touches, as a rectangle of tile indexes.
PixelRect IncrementalFrame::tilesOf(const PixelRect& rect) const {
    return {rect.x0 / kTile, rect.y0 / kTile, std::min(tilesX_, (rect.x1 + kTile - 1) / kTile),
            std::min(tilesY_, (rect.y1 + kTile - 1) / kTile)};
}

void IncrementalFrame::stale(const std::vector<PixelRect>& rects) {
    for (const PixelRect& rect : rects) {
        if (rect.empty()) {
            continue;
        }
        const PixelRect t = tilesOf(rect);
        for (int ty = t.y0; ty < t.y1; ++ty) {
            for (int tx = t.x0; tx < t.x1; ++tx) {
                staleTiles_[static_cast<std::size_t>(ty * tilesX_ + tx)] = 1;
            }
        }
    }
}

void IncrementalFrame::refreshBackdrop(Canvas& back, const FrameRecord& frame,
                                       const PixelRect& rect) {
    // Redrawn over whole tiles, so that each tile is either stale or up to date: in each row of
    // tiles, the span from the first stale tile to the last, one rectangle for rows alike.
    const PixelRect t = tilesOf(rect);
    PixelRect pending{};  // in tiles
    const auto flush = [&] {
        if (pending.empty()) {
            return;
        }
        const PixelRect area{pending.x0 * kTile, pending.y0 * kTile,
                             std::min(frame.width(), pending.x1 * kTile),
                             std::min(frame.height(), pending.y1 * kTile)};
        back.setClip(area);
        back.clear(frame.clearColor());
        drawOverlapping(back, frame, 0, backdropDraws_, area);
        back.clearClip();
        pending = {};
    };
    for (int ty = t.y0; ty < t.y1; ++ty) {
        int x0 = t.x1;
        int x1 = t.x0;
        for (int tx = t.x0; tx < t.x1; ++tx) {
            std::uint8_t& tile = staleTiles_[static_cast<std::size_t>(ty * tilesX_ + tx)];
            if (tile != 0) {
                x0 = std::min(x0, tx);
                x1 = tx + 1;
                tile = 0;
            }
        }
        if (x0 < x1 && pending.x0 == x0 && pending.x1 == x1 && pending.y1 == ty) {
            pending.y1 = ty + 1;
            continue;
        }
        flush();
        if (x0 < x1) {
            pending = {x0, ty, x1, ty + 1};
        }
    }
    flush();
}

}  // namespace engine
