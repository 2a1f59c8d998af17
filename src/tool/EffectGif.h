// A small animated-GIF writer over giflib for the effect and swf commands: the first frame
// whole, then only the rectangle that changed, each frame with a palette of its own
// (GifPalette.h), so gradients keep their steps and dark greys stay grey. Browsers show a
// frame of less than 2 hundredths of a second for 10 of them, so ticks are gathered into
// frames of at least 2 hundredths, and the GIF plays at the ticks' own speed.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <gif_lib.h>

namespace gf::tool {

class EffectGif {
public:
    // Opens the file and writes the screen descriptor and a loop-forever block. Throws gf::Error.
    EffectGif(const QString& path, QSize size);
    ~EffectGif();
    EffectGif(const EffectGif&) = delete;
    EffectGif& operator=(const EffectGif&) = delete;

    // Adds the part `rect` of image as a frame shown for delayMs milliseconds. A frame shorter
    // than the shortest a browser honours is joined with the next; close() writes what is left.
    void addFrame(const QImage& image, QRect rect, int delayMs);
    // Writes the trailer and closes the file. Throws gf::Error.
    void close();

    // The shortest frame a browser shows at its own delay, in hundredths of a second.
    static constexpr int ShortestDelay = 2;

private:
    // area holds the pixels of rect.
    void writeFrame(const QImage& area, QRect rect, int delayCs);
    void flush();
    void fail(const char* what, int code);
    GifFileType* File = nullptr;
    QString Path;
    QSize Size;
    // Ticks not written yet: the area they changed (Pending holds its pixels), their time.
    QImage Pending;
    QRect PendingRect;
    int PendingMs = 0;
    int WrittenMs = 0, ShownMs = 0; // time asked for and time written, so rounding never drifts
};

} // namespace gf::tool
