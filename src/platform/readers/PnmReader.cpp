// Portable bitmap, graymap and pixmap reader: P1 to P6, '#' comments anywhere in the header
// (and between ASCII samples), maxval 1 to 65535 with two-byte big-endian samples above 255.
// Samples are scaled to 8 bits with rounding. Only the first image of a file is read.
#include "platform/readers/Readers.h"
#include "platform/readers/ReaderSupport.h"

#include <vector>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "PNM";

bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

class Parser {
public:
    explicit Parser(QByteArrayView data) : in_(Fmt, data), data_(data) {}

    ByteCursor& cursor() { return in_; }

    // Skips whitespace and comments; answers the next byte without taking it, or -1 at the end.
    int peekToken()
    {
        while (!in_.atEnd()) {
            const auto c = static_cast<std::uint8_t>(data_[static_cast<qsizetype>(in_.pos())]);
            if (isSpace(c)) {
                in_.skip(1);
            } else if (c == '#') {
                while (!in_.atEnd() && data_[static_cast<qsizetype>(in_.pos())] != '\n'
                       && data_[static_cast<qsizetype>(in_.pos())] != '\r')
                    in_.skip(1);
            } else {
                return c;
            }
        }
        return -1;
    }

    std::uint32_t number(std::uint32_t limit, const char* what)
    {
        const int first = peekToken();
        if (first < 0)
            fail(Fmt, "truncated data");
        if (first < '0' || first > '9')
            fail(Fmt, std::string("invalid ") + what);
        std::uint64_t v = 0;
        while (!in_.atEnd()) {
            const auto c = static_cast<std::uint8_t>(data_[static_cast<qsizetype>(in_.pos())]);
            if (c < '0' || c > '9')
                break;
            v = v * 10 + (c - '0');
            if (v > limit)
                fail(Fmt, std::string(what) + " out of range");
            in_.skip(1);
        }
        return static_cast<std::uint32_t>(v);
    }

private:
    ByteCursor in_;
    QByteArrayView data_;
};

} // namespace

QImage ReadPnm(QByteArrayView data)
{
    Parser p(data);
    ByteCursor& in = p.cursor();
    if (in.u8() != 'P')
        fail(Fmt, "not a PNM file");
    const int kind = in.u8() - '0';
    if (kind < 1 || kind > 6)
        fail(Fmt, "unsupported PNM type");
    const bool ascii = kind <= 3;
    const bool bitmap = kind == 1 || kind == 4;
    const int channels = (kind == 3 || kind == 6) ? 3 : 1;

    const std::uint32_t width = p.number(MaxSide, "width");
    const std::uint32_t height = p.number(MaxSide, "height");
    const std::uint32_t maxval = bitmap ? 1 : p.number(65535, "maxval");
    if (maxval == 0)
        fail(Fmt, "invalid maxval");
    if (!ascii) {
        // Exactly one whitespace byte separates the header from binary samples.
        if (!isSpace(in.u8()))
            fail(Fmt, "invalid header");
    }

    const std::size_t samples = std::size_t(width) * height * channels;
    const std::size_t sampleBytes = maxval > 255 ? 2 : 1;
    const std::size_t rowBytes = kind == 4 ? (std::size_t(width) + 7) / 8 : std::size_t(width) * channels * sampleBytes;
    // Refuse sizes the data cannot hold before allocating: binary data is exact, an ASCII
    // sample takes at least one byte.
    if (ascii ? samples > in.remaining() : rowBytes * height > in.remaining())
        fail(Fmt, "truncated data");
    QImage image = makeImage(Fmt, width, height);

    std::vector<std::uint8_t> scale(std::size_t(maxval) + 1);
    for (std::uint32_t v = 0; v <= maxval; ++v)
        scale[v] = static_cast<std::uint8_t>((std::uint64_t(v) * 255 + maxval / 2) / maxval);

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        if (kind == 1) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const int c = p.peekToken();
                if (c != '0' && c != '1')
                    fail(Fmt, c < 0 ? "truncated data" : "invalid sample");
                in.skip(1);   // P1 digits need no separator
                out[x] = c == '1' ? 0xFF000000u : 0xFFFFFFFFu;
            }
        } else if (ascii) {
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t v[3];
                for (int c = 0; c < channels; ++c)
                    v[c] = scale[p.number(maxval, "sample")];
                out[x] = channels == 3 ? qRgb(v[0], v[1], v[2]) : qRgb(v[0], v[0], v[0]);
            }
        } else {
            const std::uint8_t* src = bytes + in.pos();
            in.skip(rowBytes);
            if (kind == 4) {
                for (std::uint32_t x = 0; x < width; ++x)
                    out[x] = (src[x / 8] >> (7 - x % 8)) & 1 ? 0xFF000000u : 0xFFFFFFFFu;
            } else {
                auto sample = [&](std::size_t i) -> std::uint8_t {
                    const std::uint32_t v = sampleBytes == 2 ? (src[2 * i] << 8 | src[2 * i + 1]) : src[i];
                    if (v > maxval)
                        fail(Fmt, "sample out of range");
                    return scale[v];
                };
                for (std::uint32_t x = 0; x < width; ++x) {
                    if (channels == 3) {
                        out[x] = qRgb(sample(3 * x), sample(3 * x + 1), sample(3 * x + 2));
                    } else {
                        const std::uint8_t g = sample(x);
                        out[x] = qRgb(g, g, g);
                    }
                }
            }
        }
    }
    return image;
}

} // namespace gf::readers
