#include "tool/EffectGif.h"

#include "platform/Errors.h"

#include <algorithm>
#include <vector>

namespace gf::tool {
namespace {

constexpr int LevelsR = 6, LevelsG = 7, LevelsB = 6;

GifByteType cubeIndex(QRgb c)
{
    const int r = qRed(c) * LevelsR / 256;
    const int g = qGreen(c) * LevelsG / 256;
    const int b = qBlue(c) * LevelsB / 256;
    return static_cast<GifByteType>((r * LevelsG + g) * LevelsB + b);
}

} // namespace

EffectGif::EffectGif(const QString& path, QSize size) : Path(path), Size(size)
{
    int error = 0;
    File = EGifOpenFileName(path.toLocal8Bit().constData(), false, &error);
    if (!File)
        throw gf::Error("cannot write " + path.toStdString() + ": " + GifErrorString(error));
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    if (!map)
        fail("colour map", E_GIF_ERR_NOT_ENOUGH_MEM);
    for (int i = 0; i < 256; ++i) {
        const int r = i / (LevelsG * LevelsB), g = (i / LevelsB) % LevelsG, b = i % LevelsB;
        const bool used = i < LevelsR * LevelsG * LevelsB;
        map->Colors[i] = GifColorType{static_cast<GifByteType>(used ? r * 255 / (LevelsR - 1) : 0),
                                      static_cast<GifByteType>(used ? g * 255 / (LevelsG - 1) : 0),
                                      static_cast<GifByteType>(used ? b * 255 / (LevelsB - 1) : 0)};
    }
    EGifSetGifVersion(File, true);
    const int status = EGifPutScreenDesc(File, size.width(), size.height(), 8, 0, map);
    GifFreeMapObject(map);
    if (status != GIF_OK)
        fail("screen descriptor", File->Error);
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(File, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(File, sizeof app, app) != GIF_OK ||
        EGifPutExtensionBlock(File, sizeof loop, loop) != GIF_OK || EGifPutExtensionTrailer(File) != GIF_OK)
        fail("loop block", File->Error);
}

EffectGif::~EffectGif()
{
    if (File) {
        int error = 0;
        EGifCloseFile(File, &error);
    }
}

void EffectGif::fail(const char* what, int code)
{
    if (File) {
        int error = 0;
        EGifCloseFile(File, &error);
        File = nullptr;
    }
    throw gf::Error("cannot write " + Path.toStdString() + " (" + what + "): " + GifErrorString(code));
}

void EffectGif::addFrame(const QImage& image, QRect rect, int delayMs)
{
    rect = rect.intersected(QRect(QPoint(0, 0), Size)).intersected(image.rect());
    if (rect.isEmpty())
        rect = QRect(0, 0, 1, 1); // an unchanged tick still takes its time
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = std::max(1, (delayMs + 5) / 10);
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(File, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) != GIF_OK)
        fail("frame timing", File->Error);
    if (EGifPutImageDesc(File, rect.x(), rect.y(), rect.width(), rect.height(), false, nullptr) != GIF_OK)
        fail("frame", File->Error);
    std::vector<GifByteType> line(static_cast<size_t>(rect.width()));
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + rect.x();
        std::transform(px, px + rect.width(), line.begin(), cubeIndex);
        if (EGifPutLine(File, line.data(), rect.width()) != GIF_OK)
            fail("frame", File->Error);
    }
}

void EffectGif::close()
{
    int error = 0;
    GifFileType* f = File;
    File = nullptr;
    if (f && EGifCloseFile(f, &error) != GIF_OK)
        throw gf::Error("cannot write " + Path.toStdString() + ": " + GifErrorString(error));
}

} // namespace gf::tool
