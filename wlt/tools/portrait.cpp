/*
 * Draws a flat-colour portrait into an RGB buffer by painting shapes over a filled background. A
 * shape is a yes-or-no test on a point in pixel coordinates and can be clipped by wrapping it in
 * another. The canvas samples the shape inside each pixel and blends the colour in by coverage.
 * Later shapes cover earlier ones, so the order of the paint calls is part of the picture.
 */
#include "portrait.h"

#include <WltRS.h>

#include <cmath>
#include <functional>

namespace wlt {
namespace {

constexpr int kW = WLT_PHOTO_WIDTH;
constexpr int kH = WLT_PHOTO_HEIGHT;
constexpr int kSamples = 4;  // per axis, for smooth edges that compress well

using Shape = std::function<bool(double x, double y)>;

Shape Ellipse(double cx, double cy, double rx, double ry) {
    return [=](double x, double y) {
        const double dx = (x - cx) / rx;
        const double dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
}

Shape Rect(double x0, double y0, double x1, double y1) {
    return [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

// y grows downwards, so this keeps the part of s from y0 on. The line y0 itself belongs to this
// half, while Above leaves its y1 out, so two halves cut at the same height don't overlap.
Shape Below(Shape s, double y0) {
    return [=](double x, double y) { return y >= y0 && s(x, y); };
}

Shape Above(Shape s, double y1) {
    return [=](double x, double y) { return y < y1 && s(x, y); };
}

class Canvas {
  public:
    Canvas() : px_(static_cast<std::size_t>(kW) * kH * 3) {}

    void Fill(const Rgb& c) {
        for (std::size_t i = 0; i < px_.size(); i += 3) {
            px_[i] = c[0];
            px_[i + 1] = c[1];
            px_[i + 2] = c[2];
        }
    }

    // Paints c over the pixels the shape covers, weighted by the covered fraction.
    void Paint(const Shape& shape, const Rgb& c) {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                int hits = 0;
                for (int sy = 0; sy < kSamples; ++sy) {
                    for (int sx = 0; sx < kSamples; ++sx) {
                        // Samples sit at the centres of a 4 x 4 grid; for x = 10 they lie at
                        // 10.125, 10.375, 10.625 and 10.875.
                        if (shape(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples))
                            ++hits;
                    }
                }
                if (hits == 0)
                    continue;
                // With 8 of 16 hits a is 0.5, and a channel of 222 painted with 36 becomes 129.
                const double a = static_cast<double>(hits) / (kSamples * kSamples);
                std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * kW + x) * 3];
                for (int i = 0; i < 3; ++i) {
                    p[i] = static_cast<std::uint8_t>(std::lround(p[i] * (1 - a) + c[i] * a));
                }
            }
        }
    }

    // Gives the buffer away, so it must be the last call on a canvas.
    std::vector<std::uint8_t> Take() { return std::move(px_); }

  private:
    std::vector<std::uint8_t> px_;
};

}  // namespace

std::vector<std::uint8_t> DrawPortrait() {
    constexpr Rgb kShade{214, 168, 140};
    constexpr Rgb kShirt{244, 244, 240};
    constexpr Rgb kEyeWhite{250, 250, 246};
    constexpr Rgb kIris{52, 36, 30};
    constexpr Rgb kLips{182, 92, 88};

    Canvas c;
    c.Fill(kPortraitBackground);

    // Shoulders in a jacket, a white shirt collar, the neck.
    c.Paint(Below(Ellipse(51, 136, 58, 38), 98), kPortraitJacket);
    // This ellipse begins at y = 82; the cut at 98 stops the shirt from rising above the jacket,
    // whose top is 136 - 38 = 98.
    c.Paint(Below(Ellipse(51, 104, 14, 22), 98), kShirt);
    c.Paint(Rect(41, 76, 61, 104), kShade);
    c.Paint(Below(Ellipse(51, 100, 10, 10), 96), kShade);

    // Hair behind the head, ears, face.
    c.Paint(Ellipse(51, 46, 29, 30), kPortraitHair);
    c.Paint(Ellipse(24, 58, 4.5, 8), kShade);
    c.Paint(Ellipse(78, 58, 4.5, 8), kShade);
    // Spans x 26 to 76, covering the inner edge of both ears and leaving a rim of the wider hair
    // visible.
    c.Paint(Ellipse(51, 58, 25, 31), kPortraitSkin);
    // Fringe over the forehead.
    c.Paint(Above(Ellipse(51, 40, 27, 20), 40), kPortraitHair);
    c.Paint(Above(Ellipse(38, 40, 13, 8), 44), kPortraitHair);

    // Brows, eyes, nose, mouth.
    c.Paint(Above(Ellipse(40, 51, 7, 3), 51), kPortraitHair);
    c.Paint(Above(Ellipse(62, 51, 7, 3), 51), kPortraitHair);
    c.Paint(Ellipse(40, 56, 5.5, 2.6), kEyeWhite);
    c.Paint(Ellipse(62, 56, 5.5, 2.6), kEyeWhite);
    c.Paint(Ellipse(40, 56, 2.4, 2.4), kIris);
    c.Paint(Ellipse(62, 56, 2.4, 2.4), kIris);
    c.Paint(Ellipse(51, 68, 3.5, 2), kShade);
    c.Paint(Ellipse(51, 77, 7, 2.6), kLips);

    return c.Take();
}

}  // namespace wlt
