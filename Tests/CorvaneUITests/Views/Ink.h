#pragma once

#include <QImage>
#include <QRect>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

// What a view drew, read from its pixels: where its ink lies against its ground, for tests that
// measure the lines, sizes and colours a view really shows.
namespace corvane::ui::testing {

// How far a pixel's grey stands from the ground's.
inline int contrast(QRgb pixel, QRgb ground) {
    return std::abs(qGray(pixel) - qGray(ground));
}

// A run of rows holding ink, `bottom` included, with the strongest contrast found in it.
struct InkBand {
    int top = 0;
    int bottom = 0;
    int strongest = 0;
    int height() const { return bottom - top + 1; }
};

// The runs of rows of `area` holding a pixel at least `threshold` from the ground, top down.
inline std::vector<InkBand> inkBands(const QImage &image, const QRect &area, QRgb ground,
                                     int threshold = 40) {
    std::vector<InkBand> bands;
    bool inBand = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int strongest = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, contrast(image.pixel(x, y), ground));
        if (strongest >= threshold) {
            if (!inBand)
                bands.push_back({y, y, 0});
            bands.back().bottom = y;
            bands.back().strongest = std::max(bands.back().strongest, strongest);
        }
        inBand = strongest >= threshold;
    }
    return bands;
}

// The first and last columns of `area` holding ink; none when it holds none.
inline std::optional<std::pair<int, int>> inkColumns(const QImage &image, const QRect &area,
                                                     QRgb ground, int threshold = 40) {
    std::optional<std::pair<int, int>> found;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (contrast(image.pixel(x, y), ground) >= threshold) {
                found = std::pair(found ? found->first : x, x);
                break;
            }
    return found;
}

} // namespace corvane::ui::testing
