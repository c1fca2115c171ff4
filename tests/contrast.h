#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>

// How well what the player sees stands out from what it stands on, measured
// on pictures of the screen as the contrast rules for text measure it.
namespace contrast {

// The least ratio for text, and for graphics that must be seen to be used,
// such as the stake field's arrows.
constexpr double ForText = 4.5;
constexpr double ForGraphics = 3;

// Relative luminance: 0 for black, 1 for white, each channel linearised first.
inline double luminance(QRgb pixel)
{
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> table{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            table[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return table;
    }();
    return 0.2126 * linear[qRed(pixel)] + 0.7152 * linear[qGreen(pixel)] + 0.0722 * linear[qBlue(pixel)];
}

inline double luminance(const QColor &colour)
{
    return luminance(colour.rgb());
}

inline double ratio(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

inline QColor commonest(const QImage &shot, const QRect &box)
{
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[shot.pixel(x, y)];
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return QColor(best);
}

// The strongest contrast any pixel in the box makes with the box's own
// background, its commonest colour. The shot is in Format_RGB32.
inline double strongest(const QImage &shot, const QRect &box)
{
    const double ground = luminance(commonest(shot, box));
    double best = 1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x)
            best = std::max(best, ratio(luminance(line[x]), ground));
    }
    return best;
}

} // namespace contrast
