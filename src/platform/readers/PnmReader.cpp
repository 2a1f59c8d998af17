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

// The header (magic, width, height, maxval), read and checked; binary samples follow it
// after exactly one whitespace byte.
struct PnmHeader {
    int kind = 0;              // the digit of P1 to P6
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t maxval = 0;

    bool ascii() const { return kind <= 3; }
    int channels() const { return (kind == 3 || kind == 6) ? 3 : 1; }
    std::size_t sampleBytes() const { return maxval > 255 ? 2 : 1; }
    std::size_t rowBytes() const
    {
        return kind == 4 ? (std::size_t(width) + 7) / 8 : std::size_t(width) * channels() * sampleBytes();
    }

    static PnmHeader read(Parser& p)
    {
        ByteCursor& in = p.cursor();
        PnmHeader h;
        if (in.u8() != 'P')
            fail(Fmt, "not a PNM file");
        h.kind = in.u8() - '0';
        if (h.kind < 1 || h.kind > 6)
            fail(Fmt, "unsupported PNM type");
        const bool bitmap = h.kind == 1 || h.kind == 4;
        h.width = p.number(MaxSide, "width");
        h.height = p.number(MaxSide, "height");
        h.maxval = bitmap ? 1 : p.number(65535, "maxval");
        if (h.maxval == 0)
            fail(Fmt, "invalid maxval");
        // Exactly one whitespace byte separates the header from binary samples.
        if (!h.ascii() && !isSpace(in.u8()))
            fail(Fmt, "invalid header");
        return h;
    }
};

constexpr QRgb Black = 0xFF000000u, White = 0xFFFFFFFFu;

// One row of P1 to P3: P1 digits need no separator, other samples are decimal numbers.
void readAsciiRow(Parser& p, const PnmHeader& h, const std::vector<std::uint8_t>& scale, QRgb* out)
{
    for (std::uint32_t x = 0; x < h.width; ++x) {
        if (h.kind == 1) {
            const int c = p.peekToken();
            if (c != '0' && c != '1')
                fail(Fmt, c < 0 ? "truncated data" : "invalid sample");
            p.cursor().skip(1);
            out[x] = c == '1' ? Black : White;
            continue;
        }
        std::uint8_t v[3];
        for (int c = 0; c < h.channels(); ++c)
            v[c] = scale[p.number(h.maxval, "sample")];
        out[x] = h.channels() == 3 ? qRgb(v[0], v[1], v[2]) : qRgb(v[0], v[0], v[0]);
    }
}

// One row of P4 to P6: packed bits, or one- or two-byte (big-endian) samples.
void readBinaryRow(const std::uint8_t* src, const PnmHeader& h, const std::vector<std::uint8_t>& scale, QRgb* out)
{
    if (h.kind == 4) {
        for (std::uint32_t x = 0; x < h.width; ++x)
            out[x] = (src[x / 8] >> (7 - x % 8)) & 1 ? Black : White;
        return;
    }
    auto sample = [&](std::size_t i) -> std::uint8_t {
        const std::uint32_t v = h.sampleBytes() == 2 ? (src[2 * i] << 8 | src[2 * i + 1]) : src[i];
        if (v > h.maxval)
            fail(Fmt, "sample out of range");
        return scale[v];
    };
    for (std::uint32_t x = 0; x < h.width; ++x) {
        if (h.channels() == 3) {
            out[x] = qRgb(sample(3 * x), sample(3 * x + 1), sample(3 * x + 2));
        } else {
            const std::uint8_t g = sample(x);
            out[x] = qRgb(g, g, g);
        }
    }
}

} // namespace

QImage ReadPnm(QByteArrayView data)
{
    Parser p(data);
    ByteCursor& in = p.cursor();
    const PnmHeader h = PnmHeader::read(p);
    const std::size_t samples = std::size_t(h.width) * h.height * h.channels();
    // Refuse sizes the data cannot hold before allocating: binary data is exact, an ASCII
    // sample takes at least one byte.
    if (h.ascii() ? samples > in.remaining() : h.rowBytes() * h.height > in.remaining())
        fail(Fmt, "truncated data");
    QImage image = makeImage(Fmt, h.width, h.height);

    std::vector<std::uint8_t> scale(std::size_t(h.maxval) + 1);
    for (std::uint32_t v = 0; v <= h.maxval; ++v)
        scale[v] = static_cast<std::uint8_t>((std::uint64_t(v) * 255 + h.maxval / 2) / h.maxval);

    for (std::uint32_t y = 0; y < h.height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        if (h.ascii())
            readAsciiRow(p, h, scale, out);
        else
            readBinaryRow(reinterpret_cast<const std::uint8_t*>(in.bytes(h.rowBytes()).data()), h, scale, out);
    }
    return image;
}

} // namespace gf::readers
