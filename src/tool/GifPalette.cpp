/*
 * Turns an image into a palette and one palette index per pixel. Pixels are first counted by
 * distinct RGB value into a list of entries. Boxes are ranges that together cover that list, so a
 * split only sorts and divides its own range. Each final box gives one palette colour and the
 * index its entries map to, which a second pass over the pixels looks up.
 */
#include "tool/GifPalette.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace gf::tool {
namespace {

struct Entry {
    std::uint32_t rgb;
    std::uint32_t count;
};

int channel(std::uint32_t rgb, int c) { return int(rgb >> (16 - 8 * c) & 0xFF); }

// A box of colours: a range of the entry list.
struct Box {
    std::size_t begin, end;
    int widest = 0;      // the channel with the largest spread
    int spread = 0;      // that spread, in levels
    std::uint64_t population = 0;
};

Box measure(const std::vector<Entry>& entries, std::size_t begin, std::size_t end)
{
    // An empty range leaves low above high, so no spread is found and it stays 0.
    std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
    Box box{begin, end};
    for (std::size_t i = begin; i < end; ++i) {
        for (int c = 0; c < 3; ++c) {
            low[std::size_t(c)] = std::min(low[std::size_t(c)], channel(entries[i].rgb, c));
            high[std::size_t(c)] = std::max(high[std::size_t(c)], channel(entries[i].rgb, c));
        }
        box.population += entries[i].count;
    }
    for (int c = 0; c < 3; ++c)
        if (high[std::size_t(c)] - low[std::size_t(c)] > box.spread) {
            box.spread = high[std::size_t(c)] - low[std::size_t(c)];
            box.widest = c;
        }
    return box;
}

} // namespace

IndexedFrame quantizeFrame(const QImage& image, int maxColours)
{
    IndexedFrame frame;
    std::unordered_map<std::uint32_t, std::uint32_t> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[px[x] & 0xFFFFFF];
    }
    std::vector<Entry> entries;
    entries.reserve(counts.size());
    for (const auto& [rgb, count] : counts)
        entries.push_back({rgb, count});

    // Median cut: split the box of the widest spread at its population's median, until there
    // are enough boxes or none can be split.
    std::vector<Box> boxes{measure(entries, 0, entries.size())};
    while (int(boxes.size()) < maxColours) {
        const auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.spread != b.spread ? a.spread < b.spread : a.population < b.population;
        });
        // Entries are distinct colours, so spread 0 means one entry at most. When the widest box
        // has it, every colour has its own box and the palette is exact.
        if (widest == boxes.end() || widest->spread == 0)
            break;
        // A copy, because the box is overwritten below and push_back may move the vector.
        const Box box = *widest;
        const int c = box.widest;
        std::sort(entries.begin() + std::ptrdiff_t(box.begin), entries.begin() + std::ptrdiff_t(box.end),
                  [c](const Entry& a, const Entry& b) { return channel(a.rgb, c) < channel(b.rgb, c); });
        std::uint64_t seen = 0;
        std::size_t cut = box.begin + 1;
        // Stopping before the last entry keeps both halves non-empty. Counts 5, 1, 2 cut after the
        // first entry (10 >= 8); counts 1, 1, 6 never reach half and cut before the last.
        for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
            seen += entries[i].count;
            cut = i + 1;
            if (seen * 2 >= box.population)
                break;
        }
        *widest = measure(entries, box.begin, cut);
        boxes.push_back(measure(entries, cut, box.end));
    }

    // Each box's colour is its entries' mean, weighted by their counts.
    std::unordered_map<std::uint32_t, std::uint8_t> index;
    index.reserve(entries.size());
    for (const Box& box : boxes) {
        std::array<std::uint64_t, 3> sum{};
        for (std::size_t i = box.begin; i < box.end; ++i) {
            for (int c = 0; c < 3; ++c)
                sum[std::size_t(c)] += std::uint64_t(channel(entries[i].rgb, c)) * entries[i].count;
            // The index is one byte, so maxColours must not exceed 256.
            index[entries[i].rgb] = std::uint8_t(frame.palette.size());
        }
        // An image without pixels still has one empty box; the 1 avoids dividing by zero and its
        // colour is black.
        const std::uint64_t n = std::max<std::uint64_t>(box.population, 1);
        // Adding n / 2 rounds to nearest: level 10 three times and 13 once give (43 + 2) / 4 = 11.
        frame.palette.push_back(qRgb(int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n), int((sum[2] + n / 2) / n)));
    }
    frame.indices.reserve(std::size_t(image.width()) * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            frame.indices.push_back(index[px[x] & 0xFFFFFF]);
    }
    return frame;
}

} // namespace gf::tool
