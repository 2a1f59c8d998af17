/*
 * Writes an animated GIF through giflib, holding changes back until they last long enough for a
 * frame. The constructor writes the headers, addFrame gathers changed areas and their time, and
 * flush turns that time into a delay and passes the pixels to writeFrame. close() must come last,
 * as it writes the pending remainder and reports errors.
 */
#include "tool/EffectGif.h"

#include "platform/Errors.h"
#include "tool/GifPalette.h"

#include <algorithm>
#include <vector>

namespace gf::tool {

EffectGif::EffectGif(const QString& path, QSize size) : Path(path), Size(size)
{
    int error = 0;
    File = EGifOpenFileName(path.toLocal8Bit().constData(), false, &error);
    if (!File)
        throw gf::Error("cannot write " + path.toStdString() + ": " + GifErrorString(error));
    // No global palette: every frame brings its own.
    EGifSetGifVersion(File, true);
    if (EGifPutScreenDesc(File, size.width(), size.height(), 8, 0, nullptr) != GIF_OK)
        fail("screen descriptor", File->Error);
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(File, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(File, sizeof app, app) != GIF_OK ||
        EGifPutExtensionBlock(File, sizeof loop, loop) != GIF_OK || EGifPutExtensionTrailer(File) != GIF_OK)
        fail("loop block", File->Error);
}

// If close() was not called, the pending frame is dropped and closing errors are ignored, since a
// destructor must not throw.
EffectGif::~EffectGif()
{
    if (File) {
        int error = 0;
        EGifCloseFile(File, &error);
    }
}

// Closes the file here because the destructor does not run when the constructor throws. code is
// passed by value, so File->Error is read before File is freed.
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
    // Joined ticks share one bounding box, copied from the newest image, so image must hold the
    // whole picture so far, not just rect.
    PendingRect = PendingRect.united(rect);
    if (PendingRect.isEmpty())
        PendingRect = QRect(0, 0, 1, 1); // an unchanged stretch still takes its time
    // Only the area still to write is kept: the caller goes on drawing into its image.
    Pending = image.copy(PendingRect).convertToFormat(QImage::Format_RGB32);
    PendingMs += std::max(delayMs, 0);
    if (PendingMs >= ShortestDelay * 10)
        flush();
}

void EffectGif::flush()
{
    if (Pending.isNull())
        return;
    // Hundredths so that the frames written so far end where the ticks asked.
    WrittenMs += PendingMs;
    // Rounds the running total, not each tick: three frames of 33 ms get 3, 4 and 3 hundredths.
    // Time added by the minimum is taken off later frames.
    const int delayCs = std::max(ShortestDelay, (WrittenMs - ShownMs + 5) / 10);
    ShownMs += delayCs * 10;
    writeFrame(Pending, PendingRect, delayCs);
    Pending = QImage();
    PendingRect = QRect();
    PendingMs = 0;
}

void EffectGif::writeFrame(const QImage& area, QRect rect, int delayCs)
{
    GraphicsControlBlock gcb{};
    // A frame may cover only part of the picture, so the earlier frames must stay visible around
    // it.
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = delayCs;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(File, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) != GIF_OK)
        fail("frame timing", File->Error);

    const IndexedFrame indexed = quantizeFrame(area);
    GifColorType colours[256] = {};
    for (std::size_t i = 0; i < indexed.palette.size(); ++i)
        colours[i] = GifColorType{GifByteType(qRed(indexed.palette[i])), GifByteType(qGreen(indexed.palette[i])),
                                  GifByteType(qBlue(indexed.palette[i]))};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map)
        fail("palette", E_GIF_ERR_NOT_ENOUGH_MEM);
    const int status = EGifPutImageDesc(File, rect.x(), rect.y(), rect.width(), rect.height(), false, map);
    // giflib keeps its own copy of the map, so it is freed before the status check, which may
    // throw.
    GifFreeMapObject(map);
    if (status != GIF_OK)
        fail("frame", File->Error);
    for (int y = 0; y < rect.height(); ++y)
        if (EGifPutLine(File, const_cast<GifByteType*>(indexed.indices.data()) + std::size_t(y) * std::size_t(rect.width()),
                        rect.width()) != GIF_OK)
            fail("frame", File->Error);
}

void EffectGif::close()
{
    if (File)
        flush();
    int error = 0;
    GifFileType* f = File;
    // Cleared before closing, so the destructor cannot close it again if this throws, and a second
    // close() does nothing.
    File = nullptr;
    if (f && EGifCloseFile(f, &error) != GIF_OK)
        throw gf::Error("cannot write " + Path.toStdString() + ": " + GifErrorString(error));
}

} // namespace gf::tool
