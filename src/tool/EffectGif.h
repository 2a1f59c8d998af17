// A small animated-GIF writer over giflib for the effect command: a fixed 6 x 7 x 6 colour
// cube, the first frame whole, then only the rectangle each tick changed.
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

    // Adds the part `rect` of image as a frame shown for delayMs milliseconds.
    void addFrame(const QImage& image, QRect rect, int delayMs);
    // Writes the trailer and closes the file. Throws gf::Error.
    void close();

private:
    void fail(const char* what, int code);
    GifFileType* File = nullptr;
    QString Path;
    QSize Size;
};

} // namespace gf::tool
