// Filter records as PlaceObject3 stores them, for test movies: each function gives one
// filter, filterList joins them into the list SwfTags::placeWithEffects writes.
#pragma once

#include <QByteArray>
#include <QColor>
#include <vector>

namespace gf::test::filters {

struct Shadow {
    QColor colour = Qt::black;
    double blurX = 0, blurY = 0;
    double angleDegrees = 45, distance = 4;
    double strength = 1;
    bool inner = false, knockout = false, hideObject = false, onTop = false;
    int passes = 1;
};

QByteArray blur(double blurX, double blurY, int passes = 1);
QByteArray dropShadow(const Shadow& shadow);
QByteArray glow(const Shadow& glow);   // angle and distance are not stored
QByteArray bevel(QColor highlight, QColor shadow, const Shadow& shape);
// Gradient glow (gradient bevel: bevel true) of colours at ratios 0..255.
QByteArray gradient(bool bevel, const std::vector<std::pair<int, QColor>>& stops, const Shadow& shape);
QByteArray colourMatrix(const std::vector<float>& matrix);  // 20 entries
QByteArray convolution(int columns, int rows, const std::vector<float>& kernel, float divisor = 1, float bias = 0,
                       bool clamp = true, bool preserveAlpha = true, QColor outside = Qt::transparent);

QByteArray filterList(const std::vector<QByteArray>& filters);

} // namespace gf::test::filters
