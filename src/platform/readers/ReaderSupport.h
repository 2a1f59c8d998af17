// Shared helpers of the image readers: a bounds-checked little/big-endian byte cursor and the
// one size-capped way to make the output image, so no reader allocates more than a picture
// of at most 16,384 pixels a side and 2^28 pixels in all (or the thread's PixelBudget).
#pragma once

#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <QByteArrayView>
#include <QImage>
#include <cstdint>
#include <string>

namespace gf::readers {

// Throws DecodeError("<format>: <what>").
[[noreturn]] inline void fail(const char* format, const std::string& what)
{
    throw DecodeError(std::string(format) + ": " + what);
}

// Throws unless width x height is a positive size within MaxSide a side and maxPixels in all.
inline void checkSize(const char* format, std::int64_t width, std::int64_t height,
                      std::int64_t maxPixels = PixelBudget::Current())
{
    if (width <= 0 || height <= 0)
        fail(format, "invalid image size " + std::to_string(width) + "x" + std::to_string(height));
    if (width > MaxSide || height > MaxSide || width * height > maxPixels)
        fail(format, "image too large (" + std::to_string(width) + "x" + std::to_string(height) + ")");
}

// Checks the size against the caps, then allocates a Format_RGB32 image filled with black.
inline QImage makeImage(const char* format, std::int64_t width, std::int64_t height)
{
    checkSize(format, width, height);
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (image.isNull())
        fail(format, "out of memory");
    image.fill(0xFF000000u);
    return image;
}

// A cursor over the bytes of a file; every read past the end throws "<format>: truncated data".
class ByteCursor {
public:
    ByteCursor(const char* format, QByteArrayView data) : format_(format), data_(data) {}

    std::size_t pos() const { return pos_; }
    std::size_t size() const { return static_cast<std::size_t>(data_.size()); }
    std::size_t remaining() const { return size() - pos_; }
    bool atEnd() const { return pos_ >= size(); }

    void seek(std::size_t offset)
    {
        if (offset > size())
            fail(format_, "offset beyond end of data");
        pos_ = offset;
    }
    void skip(std::size_t n) { need(n); pos_ += n; }

    std::uint8_t u8() { need(1); return byte(pos_++); }
    std::uint16_t u16le() { need(2); auto v = std::uint16_t(byte(pos_) | byte(pos_ + 1) << 8); pos_ += 2; return v; }
    std::uint16_t u16be() { need(2); auto v = std::uint16_t(byte(pos_) << 8 | byte(pos_ + 1)); pos_ += 2; return v; }
    std::uint32_t u32le() { need(4); std::uint32_t v = byte(pos_) | byte(pos_ + 1) << 8 | byte(pos_ + 2) << 16 | std::uint32_t(byte(pos_ + 3)) << 24; pos_ += 4; return v; }
    std::uint32_t u32be() { need(4); std::uint32_t v = std::uint32_t(byte(pos_)) << 24 | byte(pos_ + 1) << 16 | byte(pos_ + 2) << 8 | byte(pos_ + 3); pos_ += 4; return v; }
    std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
    std::int32_t i32be() { return static_cast<std::int32_t>(u32be()); }

    // A view of the next n bytes; advances past them.
    QByteArrayView bytes(std::size_t n)
    {
        need(n);
        QByteArrayView v = data_.sliced(static_cast<qsizetype>(pos_), static_cast<qsizetype>(n));
        pos_ += n;
        return v;
    }

    void need(std::size_t n) const
    {
        if (n > remaining())
            fail(format_, "truncated data");
    }

private:
    std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>(data_[static_cast<qsizetype>(i)]); }

    const char* format_;
    QByteArrayView data_;
    std::size_t pos_ = 0;
};

} // namespace gf::readers
