/*
 * Turns gradient stops into a table of premultiplied colours by sampling evenly spaced positions
 * and mixing the two stops around each. Mixing works on unpremultiplied colours, either directly
 * in sRGB or through linear light and back; premultiplying comes last.
 */
#include "flash/render/SwfRamp.h"

#include <algorithm>
#include <cmath>

namespace gf::swf {
namespace {

double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toSrgb(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

QColor mixLinear(const QColor& a, const QColor& b, double t)
{
    auto mix = [t](double x, double y) { return toSrgb(toLinear(x) + (toLinear(y) - toLinear(x)) * t); };
    // Alpha has no transfer curve, so it is mixed as it is.
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor mixSrgb(const QColor& a, const QColor& b, double t)
{
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

} // namespace

QColor rampColour(const std::vector<GradientStop>& stops, const std::vector<QColor>& colours, bool linear, double t)
{
    // Stops at 0.2 and 0.6 with t = 0.3 give k = 1 and a fraction of 0.25; up to 0.2 the first
    // colour holds, past 0.6 the last.
    std::size_t k = 0;
    while (k < stops.size() && stops[k].ratio < t)
        ++k;
    if (k == 0)
        return colours.front();
    if (k == stops.size())
        return colours.back();
    const double from = stops[k - 1].ratio, to = stops[k].ratio;
    const double f = to > from ? std::clamp((t - from) / (to - from), 0.0, 1.0) : 1.0;
    return linear ? mixLinear(colours[k - 1], colours[k], f) : mixSrgb(colours[k - 1], colours[k], f);
}

std::vector<QRgb> premultipliedRamp(const std::vector<GradientStop>& stops, bool linear)
{
    std::vector<QRgb> ramp(RampEntries, 0);
    // Without stops the ramp stays transparent, and rampColour, which needs at least one colour,
    // is not called.
    if (stops.empty())
        return ramp;
    std::vector<QColor> colours;
    for (const GradientStop& stop : stops)
        colours.push_back(stop.colour);
    for (int i = 0; i < RampEntries; ++i)
        ramp[std::size_t(i)] = qPremultiply(rampColour(stops, colours, linear, double(i) / (RampEntries - 1)).rgba());
    return ramp;
}

} // namespace gf::swf
