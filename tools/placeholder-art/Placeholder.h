#pragma once

// Placeholder pictures: a flat shape in the family's colour with the picture's name on it.
// Header-only so that the tests can run it in-process.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/render/Canvas.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/Png.h"
#include "tools/placeholder-art/Manifest.h"

namespace art {

// Names of the pictures the generator wrote last time, one a line, kept in the output folder
// so that a picture dropped from the manifest is removed on the next run.
inline constexpr std::string_view kRecordFile = ".placeholder-art";

inline constexpr int kMinTextSide = 24;   // smaller pictures carry no name
inline constexpr float kMinFontSize = 6;  // a name that needs a smaller font is left off
inline constexpr float kMaxFontSize = 72;
inline constexpr double kBorder = 2;  // border width in pixels

struct Rgb {
    double r = 0, g = 0, b = 0;  // 0..1
};

// FNV-1a: a stable hash of a name, the same on every run and platform.
inline std::uint32_t nameHash(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Hue in degrees; every family but "shared" its own, 22.5 degrees apart.
inline double familyHue(std::string_view family) {
    constexpr std::array<std::pair<std::string_view, double>, 16> kHues = {{
        {"mehndi", 0},
        {"rings", 22.5},
        {"haldi", 45},
        {"gajra", 67.5},
        {"doli", 90},
        {"car", 112.5},
        {"wedding", 135},
        {"spa", 157.5},
        {"calls", 180},
        {"makeup", 202.5},
        {"menu", 225},
        {"loading", 247.5},
        {"dressup", 270},
        {"bangles", 292.5},
        {"card", 315},
        {"ornaments", 337.5},
    }};
    for (const auto& [name, hue] : kHues) {
        if (name == family) {
            return hue;
        }
    }
    return 210;  // shared: a near grey, see familySaturation
}

inline double familySaturation(std::string_view family) {
    return family == "shared" ? 0.08 : 0.55;
}

inline Rgb hsl(double hueDegrees, double s, double l) {
    const double c = (1 - std::abs(2 * l - 1)) * s;
    const double h = std::fmod(hueDegrees, 360.0) / 60.0;
    const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
    Rgb rgb;
    if (h < 1) {
        rgb = {c, x, 0};
    } else if (h < 2) {
        rgb = {x, c, 0};
    } else if (h < 3) {
        rgb = {0, c, x};
    } else if (h < 4) {
        rgb = {0, x, c};
    } else if (h < 5) {
        rgb = {x, 0, c};
    } else {
        rgb = {c, 0, x};
    }
    const double m = l - c / 2;
    return {rgb.r + m, rgb.g + m, rgb.b + m};
}

inline double luminance(const Rgb& c) {
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

struct Palette {
    Rgb fill;
    Rgb border;
    Rgb text;
    Rgb textOutline;
};

// The family picks the hue; the name picks the lightness, so neighbouring pictures of one screen
// are told apart at a glance.
inline Palette paletteFor(const Picture& p) {
    const double hue = familyHue(p.family);
    const double sat = familySaturation(p.family);
    const double lightness = 0.42 + 0.30 * static_cast<double>(nameHash(p.name) % 1000) / 999.0;
    Palette pal;
    pal.fill = hsl(hue, sat, lightness);
    pal.border = hsl(hue, sat, std::max(0.08, lightness - 0.25));
    const bool darkText = luminance(pal.fill) > 0.45;
    pal.text = darkText ? hsl(hue, sat, 0.10) : hsl(hue, sat, 0.97);
    pal.textOutline = darkText ? hsl(hue, sat, 0.97) : hsl(hue, sat, 0.10);
    return pal;
}

namespace detail {

inline std::uint8_t byte(double v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
}

inline engine::Color4B straight(const Rgb& c) {
    return {byte(c.r), byte(c.g), byte(c.b), 255};
}

// Signed distance from pixel centre (x, y) to the shape's outline; negative inside.
inline double roundedBoxDistance(double x, double y, double w, double h, double radius) {
    const double qx = std::abs(x - w / 2) - (w / 2 - radius);
    const double qy = std::abs(y - h / 2) - (h / 2 - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

inline double ellipseDistance(double x, double y, double w, double h) {
    const double a = w / 2;
    const double b = h / 2;
    const double dx = x - a;
    const double dy = y - b;
    const double f = std::hypot(dx / a, dy / b);
    if (f < 1e-9) {
        return -std::min(a, b);
    }
    const double grad = std::hypot(dx / (a * a), dy / (b * b)) / f;
    return (f - 1) / grad;
}

struct Box {
    int x = 0, y = 0, w = 0, h = 0;  // canvas space: y up, origin at the lower-left
};

inline engine::TextStyle nameStyle(const Palette& pal, bool outline) {
    engine::TextStyle style;
    style.fontName = "arial";
    style.color = straight(pal.text);
    style.outline = outline;
    style.outlineSize = outline ? 1.5f : 0.0f;
    style.outlineColor = straight(pal.textOutline);
    style.hAlign = engine::TextHAlign::Center;
    style.vAlign = engine::TextVAlign::Center;
    return style;
}

// Renders `text` in a box of w x h at the largest size up to kMaxFontSize that fits, starting
// from `estimate` (text extents grow linearly with the size, so one measurement predicts it).
// The image is empty when the size would drop below kMinFontSize.
inline engine::RenderedText renderFitted(const std::string& text, int w, int h, float estimate,
                                         const Palette& pal, bool outline) {
    if (w <= 0 || h <= 0 || estimate < kMinFontSize) {
        return {};
    }
    engine::TextStyle style = nameStyle(pal, outline);
    style.fontSize = std::min(kMaxFontSize, estimate);
    style.dimensions = {static_cast<float>(w), static_cast<float>(h)};
    style.shrinkToFit = true;
    engine::RenderedText r = engine::renderText(text, style);
    if (r.usedFontSize < kMinFontSize) {
        r.image = {};
    }
    return r;
}

// Draws the name into `box`; a tall box turns it a quarter, to read upwards, when that gives a
// clearly larger font.
inline void drawName(engine::Image& picture, const std::string& text, const Box& box,
                     const Palette& pal, bool outline) {
    engine::RenderedText upright;
    engine::RenderedText turned;
    {
        // The font machinery is process-wide and not thread-safe.
        static std::mutex fontMutex;
        const std::lock_guard<std::mutex> lock(fontMutex);
        constexpr float kProbeSize = 32;
        engine::TextStyle probe = nameStyle(pal, outline);
        probe.fontSize = kProbeSize;
        const engine::Image natural = engine::renderText(text, probe).image;
        if (natural.empty()) {
            return;  // no usable font
        }
        const auto estimate = [&](int w, int h) {
            const float scale = std::min(static_cast<float>(w) / natural.width(),
                                         static_cast<float>(h) / natural.height());
            return std::floor(kProbeSize * scale);
        };
        upright = renderFitted(text, box.w, box.h, estimate(box.w, box.h), pal, outline);
        if (box.h > box.w) {
            turned = renderFitted(text, box.h, box.w, estimate(box.h, box.w), pal, outline);
        }
    }
    const bool useTurned =
        !turned.image.empty() &&
        (upright.image.empty() || turned.usedFontSize >= 1.25f * upright.usedFontSize);

    engine::Canvas canvas(picture);
    constexpr engine::Color4F kWhite{1, 1, 1, 1};
    const engine::BlendFunc over = engine::BlendFunc::alphaPremultiplied();
    // The text image has the box's size with the text centred in it. Offsets are whole pixels,
    // so no resampling blurs the glyphs.
    if (useTurned) {
        // Source (x, y) -> (box right - y, box bottom + x).
        const engine::Affine turn{
            0, 1, -1, 0, static_cast<float>(box.x + box.w), static_cast<float>(box.y)};
        canvas.drawImage(turned.image, turn, kWhite, over);
    } else if (!upright.image.empty()) {
        canvas.drawImage(
            upright.image,
            engine::Affine::translation(static_cast<float>(box.x), static_cast<float>(box.y)),
            kWhite, over);
    }
}

}  // namespace detail

// The placeholder for one picture, premultiplied, at the manifest's size.
//  - opaque: a rectangle filling the picture, every pixel opaque;
//  - plain: a rounded rectangle with transparent corners;
//  - overlay: a semi-transparent ellipse on a transparent ground.
// Each with a darker 2-px border and the name (without ".png") centred on it.
inline engine::Image drawPlaceholder(const Picture& p) {
    engine::Image image(p.width, p.height);
    const Palette pal = paletteFor(p);
    const double w = p.width;
    const double h = p.height;
    const double radius =
        p.kind == Kind::Plain ? std::clamp(std::min(w, h) * 0.12, 4.0, 24.0) : 0.0;
    const double fillAlpha = p.kind == Kind::Overlay ? 0.45 : 1.0;
    const double borderAlpha = p.kind == Kind::Overlay ? 0.85 : 1.0;

    const double cornerRadius = std::min(radius, std::min(w, h) / 2);
    // Pixels this deep inside the shape are plain fill: no border, no edge coverage.
    const double deep = -kBorder - 0.5;
    const engine::Color4B fillPixel{detail::byte(pal.fill.r * fillAlpha),
                                    detail::byte(pal.fill.g * fillAlpha),
                                    detail::byte(pal.fill.b * fillAlpha), detail::byte(fillAlpha)};
    // An ellipse point with (f - 1) * min(a, b) < deep lies deeper than `deep` (the gradient
    // of f is at most 1 / min(a, b)), so its square test needs no square root.
    const double ellipseDeep = 1 + deep / (std::min(w, h) / 2);
    const double ellipseDeep2 = ellipseDeep > 0 ? ellipseDeep * ellipseDeep : -1;

    for (int j = 0; j < p.height; ++j) {
        // Canvas space: y up, so row j (from the top) has its centre at h - j - 0.5.
        const double y = h - j - 0.5;
        for (int i = 0; i < p.width; ++i) {
            const double x = i + 0.5;
            double d = 0;
            if (p.kind == Kind::Overlay) {
                const double u = (x - w / 2) / (w / 2);
                const double v = (y - h / 2) / (h / 2);
                if (u * u + v * v < ellipseDeep2) {
                    image.set(i, j, fillPixel);
                    continue;
                }
                d = detail::ellipseDistance(x, y, w, h);
            } else {
                const double r = p.kind == Kind::Plain ? cornerRadius : 0.0;
                const double qx = std::abs(x - w / 2) - (w / 2 - r);
                const double qy = std::abs(y - h / 2) - (h / 2 - r);
                d = (qx <= 0 && qy <= 0) ? std::max(qx, qy) - r
                                         : detail::roundedBoxDistance(x, y, w, h, r);
            }
            if (d <= deep) {
                image.set(i, j, fillPixel);
                continue;
            }
            const double coverage = p.kind == Kind::Opaque ? 1.0 : std::clamp(0.5 - d, 0.0, 1.0);
            if (coverage <= 0) {
                continue;
            }
            const double inner = std::clamp(-d - kBorder + 0.5, 0.0, 1.0);  // 0 border, 1 fill
            const Rgb c{pal.border.r + (pal.fill.r - pal.border.r) * inner,
                        pal.border.g + (pal.fill.g - pal.border.g) * inner,
                        pal.border.b + (pal.fill.b - pal.border.b) * inner};
            const double a = coverage * (borderAlpha + (fillAlpha - borderAlpha) * inner);
            image.set(i, j,
                      {detail::byte(c.r * a), detail::byte(c.g * a), detail::byte(c.b * a),
                       detail::byte(a)});
        }
    }

    if (std::min(p.width, p.height) < kMinTextSide) {
        return image;
    }
    const std::string text = p.name.substr(0, p.name.size() - 4);
    detail::Box box;
    if (p.kind == Kind::Overlay) {
        // Inside the ellipse; tall ones place the name in one of three bands, chosen by the
        // name, so that overlays stacked on one spot do not print over each other.
        const int bw = static_cast<int>(w / std::sqrt(2.0)) - 8;
        int bh = static_cast<int>(h / std::sqrt(2.0)) - 8;
        int by = (p.height - bh) / 2;
        if (bh >= 150) {
            const int band = static_cast<int>(nameHash(p.name) % 3);
            bh /= 3;
            by += band * bh;
        }
        box = {(p.width - bw) / 2, by, bw, bh};
    } else {
        const int margin = std::max(4, static_cast<int>(std::lround(std::min(w, h) * 0.06)));
        const int inset = margin + static_cast<int>(radius / 3);
        box = {inset, margin, p.width - 2 * inset, p.height - 2 * margin};
    }
    detail::drawName(image, text, box, pal, p.kind == Kind::Overlay);
    return image;
}

struct WriteReport {
    int written = 0;    // new or changed files
    int unchanged = 0;  // files whose bytes were already right
    int removed = 0;    // pictures written last time and no longer in the manifest
    std::vector<std::string> errors;

    bool ok() const { return errors.empty(); }
};

namespace detail {

inline bool readBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes through a temporary file and a rename, so a reader never sees half a picture.
inline bool writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

inline bool writeIfChanged(const std::filesystem::path& path,
                           const std::vector<std::uint8_t>& bytes, bool& changed) {
    std::vector<std::uint8_t> old;
    changed = !readBytes(path, old) || old != bytes;
    return !changed || writeBytes(path, bytes);
}

}  // namespace detail

// Writes every picture as a PNG into `outDir` (created if missing), touching only files whose
// bytes change, and removes the pictures a previous run wrote that are no longer listed. Files
// it did not write are left alone.
inline WriteReport writePictures(const std::vector<Picture>& pictures,
                                 const std::filesystem::path& outDir) {
    namespace fs = std::filesystem;
    WriteReport report;
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec || !fs::is_directory(outDir)) {
        report.errors.push_back("cannot create folder " + outDir.string() + ": " + ec.message());
        return report;
    }

    // Drawing and encoding dominate; pictures are independent, so workers take them in turn.
    // Each result lands in its own slot, so the report does not depend on the scheduling.
    enum class Outcome { Written, Unchanged, Failed };
    std::vector<Outcome> outcomes(pictures.size(), Outcome::Failed);
    std::atomic<std::size_t> next{0};
    std::vector<std::size_t> order(pictures.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return pictures[a].width * pictures[a].height > pictures[b].width * pictures[b].height;
    });
    const auto work = [&] {
        for (std::size_t n = next++; n < order.size(); n = next++) {
            const std::size_t i = order[n];
            const Picture& p = pictures[i];
            const std::vector<std::uint8_t> bytes = engine::encodePng(drawPlaceholder(p));
            bool changed = false;
            if (!bytes.empty() && detail::writeIfChanged(outDir / p.name, bytes, changed)) {
                outcomes[i] = changed ? Outcome::Written : Outcome::Unchanged;
            }
        }
    };
    const std::size_t threads = std::min<std::size_t>(
        {pictures.size(), 8, std::max(1u, std::thread::hardware_concurrency())});
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    for (std::thread& t : pool) {
        t.join();
    }

    std::set<std::string> names;
    std::string record;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        names.insert(pictures[i].name);
        record += pictures[i].name;
        record += '\n';
        switch (outcomes[i]) {
            case Outcome::Written:
                ++report.written;
                break;
            case Outcome::Unchanged:
                ++report.unchanged;
                break;
            case Outcome::Failed:
                report.errors.push_back("cannot write " + (outDir / pictures[i].name).string());
                break;
        }
    }

    const fs::path recordPath = outDir / kRecordFile;
    std::vector<std::uint8_t> previous;
    if (detail::readBytes(recordPath, previous)) {
        std::istringstream lines(std::string(previous.begin(), previous.end()));
        for (std::string name; std::getline(lines, name);) {
            // Only plain picture names: the record must not be able to point outside the folder.
            if (!isValidPictureName(name) || names.count(name) != 0) {
                continue;
            }
            if (fs::remove(outDir / name, ec)) {
                ++report.removed;
            }
        }
    }
    bool changed = false;
    if (!detail::writeIfChanged(recordPath, std::vector<std::uint8_t>(record.begin(), record.end()),
                                changed)) {
        report.errors.push_back("cannot write " + recordPath.string());
    }
    return report;
}

}  // namespace art
