// The GIFs glintforge-tool writes keep a movie's colours: a smooth gradient keeps its steps and
// dark greys stay grey, each frame with a palette of its own.
#include "support/SwfWriter.h"
#include "support/ToolRun.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>

using namespace gf::test;

namespace {

struct GifColour {
    int r, g, b;
};

// The colours of one decoded frame, row by row.
std::vector<GifColour> frameColours(const SavedImage& frame, const ColorMapObject& map)
{
    std::vector<GifColour> colours;
    const int count = frame.ImageDesc.Width * frame.ImageDesc.Height;
    for (int i = 0; i < count; ++i) {
        const GifColorType c = map.Colors[frame.RasterBits[i]];
        colours.push_back({c.Red, c.Green, c.Blue});
    }
    return colours;
}

} // namespace

TEST(SwfGif, ASmoothGradientKeepsItsStepsAndDarkGreysStayGrey)
{
    // 256 x 40 pixels: a gradient from dark blue to orange over the top 32 rows, a dark grey
    // bar under it.
    SwfWriter movie(QSize(256, 40), 12);
    SwfShape sky;
    sky.rectangle(QRect(0, 0, 5120, 640),
                  sky.linearGradient(QTransform(5120.0 / 32768, 0, 0, 640.0 / 32768, 2560, 320),
                                     {{0, QColor(10, 20, 90)}, {255, QColor(250, 160, 40)}}));
    SwfShape bar;
    bar.rectangle(QRect(0, 640, 5120, 160), bar.solidFill(QColor(0x22, 0x22, 0x22)));
    movie.defineShape(1, sky);
    movie.defineShape(2, bar);
    movie.place(1, 1);
    movie.place(2, 2);
    movie.showFrame();
    QTemporaryDir dir;
    const QString file = dir.filePath("sky.swf"), gifPath = dir.filePath("sky.gif");
    ASSERT_TRUE(WriteSwfFile(file, movie.finish('C')));
    const ToolRun run = tool({"swf", file, "--gif", gifPath});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    int error = 0;
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpenFileName(gifPath.toLocal8Bit().constData(), &error),
                                                              [](GifFileType* f) { int e = 0; DGifCloseFile(f, &e); });
    ASSERT_TRUE(gif);
    ASSERT_EQ(DGifSlurp(gif.get()), GIF_OK);
    ASSERT_GE(gif->ImageCount, 1);
    const SavedImage& first = gif->SavedImages[0];
    const ColorMapObject* map = first.ImageDesc.ColorMap ? first.ImageDesc.ColorMap : gif->SColorMap;
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(first.ImageDesc.Width, 256);
    const std::vector<GifColour> colours = frameColours(first, *map);
    std::set<int> distinct;
    for (const GifColour& c : colours)
        distinct.insert(c.r << 16 | c.g << 8 | c.b);
    EXPECT_GT(distinct.size(), 200u);

    // No band: along a row of the gradient no step is larger than a few levels.
    const int row = 16 * 256;
    for (int x = 1; x < 256; ++x) {
        const GifColour& a = colours[std::size_t(row + x - 1)];
        const GifColour& b = colours[std::size_t(row + x)];
        EXPECT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 12) << "x " << x;
    }
    const GifColour grey = colours[std::size_t(36 * 256 + 128)];
    EXPECT_NEAR(grey.r, 0x22, 4);
    EXPECT_NEAR(grey.g, 0x22, 4);
    EXPECT_NEAR(grey.b, 0x22, 4);
}
