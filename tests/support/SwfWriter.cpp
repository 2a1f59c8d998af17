/*
 * Builds SWF movies in memory for tests, from single bit fields up to complete files. SwfShape and
 * SwfAsm collect records and encode them only when asked, because field widths and branch
 * distances depend on everything gathered; SwfTags appends finished tags at once, so the order of
 * calls is the order in the movie. SwfWriter adds definitions to that same stream, and finish puts
 * the header in front and compresses the rest. The free functions combine these pieces into sample
 * movies, from a snow scene to files that are small on disk and huge once expanded. A character
 * has to be defined before a tag places it, and showFrame closes the frame that the tags before it
 * describe.
 */
#include "support/SwfWriter.h"

#include "flash/format/SwfReader.h"
#include "readers/ByteWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <lzma.h>
#include <zlib.h>

namespace gf::test {

using gf::swf::SwfTag;

namespace {

QByteArray compressZlib(const QByteArray& data)
{
    // compressBound gives the worst-case size, so the call has room even for data that does not
    // shrink. compress2 then overwrites size with the real length, to which the buffer is cut.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 9);
    out.resize(qsizetype(size));
    return out;
}

// ZWS wants the LZMA properties and the raw stream: an .lzma file without its size field.
QByteArray compressLzma(const QByteArray& data)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&z, &options) != LZMA_OK)
        return {};
    // The encoder gets one buffer and is never given more, so it is half as large again as the
    // input, plus 4096 bytes that keep the header and tiny inputs within bounds.
    QByteArray out(data.size() + data.size() / 2 + 4096, '\0');
    z.next_in = reinterpret_cast<const std::uint8_t*>(data.constData());
    z.avail_in = std::size_t(data.size());
    z.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    z.avail_out = std::size_t(out.size());
    // LZMA_OK means there is more to do. All input is already available, so the loop normally ends
    // with LZMA_STREAM_END.
    while (lzma_code(&z, LZMA_FINISH) == LZMA_OK) {
    }
    out.resize(out.size() - qsizetype(z.avail_out));
    lzma_end(&z);
    // An .lzma file begins with 5 property bytes and an 8-byte size. Bytes 0 to 4 are kept, 5 to
    // 12 dropped, and the stream from byte 13 on follows directly.
    return out.left(5) + out.mid(13);
}

void writeRect(SwfBitWriter& bits, const QRect& r)
{
    // The far edges come from width and height because QRect::right() is left + width - 1.
    // QRect(0, 0, 200, 200) gives 0, 200, 0, 200; all four share the width of the largest, here 9
    // signed bits, so the record takes 5 + 36 bits, padded to 6 bytes.
    const int values[] = {r.left(), r.left() + r.width(), r.top(), r.top() + r.height()};
    int n = 1;
    for (int v : values)
        n = std::max(n, SwfBitWriter::signedBits(v));
    bits.ub(std::uint32_t(n), 5);
    for (int v : values)
        bits.sb(v, n);
    bits.align();
}

QByteArray rect(const QRect& r)
{
    SwfBitWriter bits;
    writeRect(bits, r);
    return bits.take();
}

QByteArray matrix(const QTransform& m)
{
    // Scale and rotation are optional, each behind a presence bit, while the translation has no
    // such bit and shows its absence by a width of 0. The identity is therefore seven zero bits,
    // padded to a single zero byte.
    SwfBitWriter bits;
    const auto fixed = [](double v) { return std::int32_t(std::lround(v * 65536)); };
    const bool scale = m.m11() != 1 || m.m22() != 1;
    bits.ub(scale, 1);
    if (scale) {
        const int n = std::max(SwfBitWriter::signedBits(fixed(m.m11())), SwfBitWriter::signedBits(fixed(m.m22())));
        bits.ub(std::uint32_t(n), 5);
        bits.sb(fixed(m.m11()), n);
        bits.sb(fixed(m.m22()), n);
    }
    const bool rotate = m.m12() != 0 || m.m21() != 0;
    bits.ub(rotate, 1);
    if (rotate) {
        // Scale and rotation each have a width of their own, so a large value in one does not
        // widen the other. m12 goes before m21, the order of the two skew fields in the format.
        const int n = std::max(SwfBitWriter::signedBits(fixed(m.m12())), SwfBitWriter::signedBits(fixed(m.m21())));
        bits.ub(std::uint32_t(n), 5);
        bits.sb(fixed(m.m12()), n);
        bits.sb(fixed(m.m21()), n);
    }
    const int dx = int(std::lround(m.dx())), dy = int(std::lround(m.dy()));
    // signedBits returns at least 1, so a zero translation is singled out to get an empty field;
    // ub then writes nothing for dx and dy.
    const int n = (dx == 0 && dy == 0) ? 0 : std::max(SwfBitWriter::signedBits(dx), SwfBitWriter::signedBits(dy));
    bits.ub(std::uint32_t(n), 5);
    bits.sb(dx, n);
    bits.sb(dy, n);
    bits.align();
    return bits.take();
}

QByteArray colorTransform(const SwfColorTransform& cx)
{
    SwfBitWriter bits;
    int mult[4], n = 1;
    for (int i = 0; i < 4; ++i) {
        // Multipliers are 8.8 fixed point, so 1.0 becomes 256 and needs 10 signed bits. All eight
        // values share one width, which is stored in 4 bits and so cannot exceed 15.
        mult[i] = int(std::lround(cx.mult[i] * 256));
        n = std::max({n, SwfBitWriter::signedBits(mult[i]), SwfBitWriter::signedBits(cx.add[i])});
    }
    // The add flag comes before the multiply flag, yet the multiply values are written first. Both
    // groups are written even when they change nothing, which keeps the record simple at the cost
    // of a few bytes.
    bits.ub(1, 1); // has add
    bits.ub(1, 1); // has mult
    bits.ub(std::uint32_t(n), 4);
    for (int v : mult)
        bits.sb(v, n);
    for (int v : cx.add)
        bits.sb(v, n);
    bits.align();
    return bits.take();
}

QByteArray colour(const QColor& c, bool alpha)
{
    ByteWriter w;
    w.u8(c.red()).u8(c.green()).u8(c.blue());
    if (alpha)
        w.u8(c.alpha());
    return w.data();
}

QByteArray cString(const QString& text)
{
    // The terminator is appended explicitly, since the hidden zero that QByteArray keeps after its
    // data is not counted in size() and would not reach the file.
    return text.toUtf8() + '\0';
}

QByteArray jpegBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    // JPEG has no alpha channel, so the image is made opaque here. defineBitsJpeg stores the alpha
    // beside the JPEG when it is wanted.
    writer.write(image.convertToFormat(QImage::Format_RGB32));
    return bytes;
}

} // namespace

// ---------------------------------------------------------------------------------------

void SwfBitWriter::ub(std::uint32_t value, int bits)
{
    // Bits go in from the most significant down, and a byte is stored once eight have gathered. A
    // width of 0 writes nothing, which matrix relies on for an empty translation.
    for (int i = bits - 1; i >= 0; --i) {
        current_ = std::uint8_t(current_ << 1 | ((value >> i) & 1));
        if (++used_ == 8) {
            bytes_.append(char(current_));
            current_ = 0;
            used_ = 0;
        }
    }
}

void SwfBitWriter::align()
{
    // Pads with zero bits up to the next byte. On a byte boundary nothing is added, so calling it
    // twice, as writeRect followed by take does, is harmless.
    if (used_ > 0)
        ub(0, 8 - used_);
}

QByteArray SwfBitWriter::take()
{
    align();
    // After align no partial byte is left, and the exchange empties the buffer, so the same writer
    // can start a new record.
    return std::exchange(bytes_, {});
}

int SwfBitWriter::signedBits(std::int64_t value)
{
    // Finds the smallest n with -2^(n-1) <= value < 2^(n-1). 0 and -1 need 1 bit, 1 needs 2, 200
    // needs 9 and -256 also needs 9. Working in 64 bits keeps the shifts in range for any 32-bit
    // value.
    int n = 1;
    while (value < -(std::int64_t(1) << (n - 1)) || value >= (std::int64_t(1) << (n - 1)))
        ++n;
    return n;
}

int SwfBitWriter::unsignedBits(std::uint32_t value)
{
    int n = 0;
    // The test for 32 comes first because shifting a 32-bit value by 32 is undefined. 0 gives 0, 3
    // gives 2 and 4 gives 3.
    while (n < 32 && (value >> n) != 0)
        ++n;
    return n;
}

// ---------------------------------------------------------------------------------------

int SwfShape::solidFill(QColor c)
{
    // Style numbers start at 1, so the size after the push is the number of the new style. 0 is
    // left to mean no fill, and lineStyle follows the same rule for no line.
    fillStyles_.push_back({0x00, c, {}, {}, 0, std::nullopt, 0});
    return int(fillStyles_.size());
}

int SwfShape::linearGradient(const QTransform& m, const std::vector<std::pair<int, QColor>>& stops, int spread,
                             int interpolation)
{
    // Spread takes bits 6 and 7 and interpolation bits 4 and 5. The low four bits stay clear for
    // the number of stops, which fillBytes merges in, so a gradient can have at most 15 stops.
    fillStyles_.push_back({0x10, {}, m, stops, spread << 6 | interpolation << 4, std::nullopt, 0});
    return int(fillStyles_.size());
}

int SwfShape::radialGradient(const QTransform& m, const std::vector<std::pair<int, QColor>>& stops,
                             std::optional<double> focal)
{
    // Type 0x13 is the radial gradient with a focal point. The type and the extra field that
    // fillBytes writes after the stops both depend on focal, so they cannot disagree.
    fillStyles_.push_back({focal ? 0x13 : 0x12, {}, m, stops, 0, focal, 0});
    return int(fillStyles_.size());
}

int SwfShape::bitmapFill(int bitmap, const QTransform& m, bool repeat, bool smooth)
{
    // Of the four bitmap types, the low bit stands for clipped instead of repeated, and the next
    // bit for hard instead of smoothed pixels.
    const int type = repeat ? (smooth ? 0x40 : 0x42) : (smooth ? 0x41 : 0x43);
    fillStyles_.push_back({type, {}, m, {}, 0, std::nullopt, bitmap});
    return int(fillStyles_.size());
}

int SwfShape::lineStyle(int width, QColor c, int cap, int join)
{
    return lineStyle(width, c, cap, join, LineFlags{});
}

int SwfShape::lineStyle(int width, QColor c, int cap, int join, LineFlags flags)
{
    lineStyles_.push_back({width, c, cap, join, flags});
    return int(lineStyles_.size());
}

SwfShape& SwfShape::style(int fill0, int fill1, int line)
{
    // Only numbers are stored here, and they stay in force for the edges that follow until the
    // next style record. Their bit width is settled in records(), when the number of styles is
    // known.
    records_.push_back({Record::Style, 0, 0, 0, 0, fill0, fill1, line});
    return *this;
}

SwfShape& SwfShape::moveTo(int x, int y)
{
    // A move is stored as an absolute position in the shape, unlike lines and curves, which store
    // steps from the pen. The pen position in x_ and y_ exists to compute those steps.
    records_.push_back({Record::Move, x, y});
    x_ = x;
    y_ = y;
    // A point is added as a 1 by 1 rectangle because a union ignores a null one. The bounds thus
    // reach one unit past the last point: points at 0 and 200 give a width of 201.
    bounds_ |= QRect(x, y, 1, 1);
    return *this;
}

SwfShape& SwfShape::lineTo(int x, int y)
{
    records_.push_back({Record::Line, x - x_, y - y_});
    x_ = x;
    y_ = y;
    bounds_ |= QRect(x, y, 1, 1);
    return *this;
}

SwfShape& SwfShape::curveTo(int cx, int cy, int x, int y)
{
    // Both steps are relative: pen to control point, then control point to end. From (100, 0),
    // curveTo(200, 0, 200, 100) stores 100, 0, 0, 100.
    records_.push_back({Record::Curve, cx - x_, cy - y_, x - cx, y - cy});
    x_ = x;
    y_ = y;
    // A quadratic curve stays inside the triangle of its start, control and end points, so
    // including the control point may make the bounds too large but never too small.
    bounds_ |= QRect(cx, cy, 1, 1) | QRect(x, y, 1, 1);
    return *this;
}

SwfShape& SwfShape::rectangle(const QRect& r, int fill, int line)
{
    const int right = r.left() + r.width(), bottom = r.top() + r.height();
    // The outline runs clockwise with y pointing down, so the inside lies to the right of each
    // edge. That side belongs to fill1, which is why fill0 is 0. The last lineTo returns to the
    // start explicitly, so that the outline is stroked on all four sides.
    style(0, fill, line).moveTo(r.left(), r.top());
    return lineTo(right, r.top()).lineTo(right, bottom).lineTo(r.left(), bottom).lineTo(r.left(), r.top());
}

SwfShape& SwfShape::circle(QPoint centre, int radius, int fill, int line)
{
    const auto at = [&](double angle, double r) {
        return QPoint(centre.x() + int(std::lround(r * std::cos(angle))), centre.y() + int(std::lround(r * std::sin(angle))));
    };
    style(0, fill, line).moveTo(centre.x() + radius, centre.y());
    // Each of the eight arcs covers 45 degrees, and its control point is where the tangents at
    // both ends meet, at radius / cos(22.5 degrees). For a radius of 80 that is about 86.6.
    const double control = radius / std::cos(M_PI / 8);
    for (int i = 0; i < 8; ++i) {
        const QPoint c = at((2 * i + 1) * M_PI / 8, control);
        // Arcs end at multiples of 45 degrees and have their control points halfway between. The
        // eighth ends at 360 degrees, which rounds to the starting point and closes the circle
        // exactly.
        const QPoint end = at((i + 1) * M_PI / 4, radius);
        curveTo(c.x(), c.y(), end.x(), end.y());
    }
    return *this;
}

QRect SwfShape::bounds() const { return bounds_; }

QByteArray SwfShape::fillBytes(std::size_t index, int version) const
{
    const Fill& f = fillStyles_[index];
    ByteWriter w;
    w.u8(f.type);
    // Colours carry alpha only from shape version 3 on. Writing four bytes for an older version
    // would shift everything after them.
    if (f.type == 0x00) {
        w.bytes(colour(f.colour, version >= 3));
    } else if (f.type >= 0x40) {
        w.u16le(f.bitmap).bytes(matrix(f.matrix));
    } else {
        w.bytes(matrix(f.matrix)).u8(f.spreadInterp | int(f.stops.size()));
        for (const auto& [ratio, c] : f.stops)
            w.u8(ratio).bytes(colour(c, version >= 3));
        // The focal point is signed 8.8 fixed point: 0.4 becomes 102 and -0.5 becomes 0xFF80. The
        // mask keeps the low 16 bits of a negative value.
        if (f.focal)
            w.u16le(int(std::lround(*f.focal * 256)) & 0xFFFF);
    }
    return w.data();
}

QByteArray SwfShape::records() const
{
    // An index runs from 0 to the number of styles, so the width is that of the count itself: 3
    // fills need 2 bits, 4 need 3. At least one bit is used even without styles, so that the index
    // 0 of a style record still has a field to go in.
    const int fillBits = std::max(1, SwfBitWriter::unsignedBits(std::uint32_t(fillStyles_.size())));
    const int lineBits = std::max(1, SwfBitWriter::unsignedBits(std::uint32_t(lineStyles_.size())));
    SwfBitWriter bits;
    bits.ub(std::uint32_t(fillBits), 4);
    bits.ub(std::uint32_t(lineBits), 4);
    for (const Record& r : records_) {
        switch (r.kind) {
        case Record::Style:
            bits.ub(0, 1);
            // The flags name the line first, but the values follow as fill0, fill1, line. All
            // three are written each time, so a 0 switches off the earlier choice instead of
            // leaving it in force.
            bits.ub(0b01110, 5); // line, fill1, fill0 follow
            bits.ub(std::uint32_t(r.fill0), fillBits);
            bits.ub(std::uint32_t(r.fill1), fillBits);
            bits.ub(std::uint32_t(r.line), lineBits);
            break;
        case Record::Move: {
            // The width has its own 5-bit field without the offset of 2 that edges use, so a move
            // to (0, 0) takes 1 bit for each coordinate.
            const int n = std::max(SwfBitWriter::signedBits(r.a), SwfBitWriter::signedBits(r.b));
            bits.ub(0, 1);
            bits.ub(0b00001, 5);
            bits.ub(std::uint32_t(n), 5);
            bits.sb(r.a, n);
            bits.sb(r.b, n);
            break;
        }
        case Record::Line: {
            // The format stores the width less 2 in four bits, so n runs from 2 to 17 and a single
            // step from -65536 to 65535.
            const int n = std::max({2, SwfBitWriter::signedBits(r.a), SwfBitWriter::signedBits(r.b)});
            bits.ub(1, 1); // edge
            bits.ub(1, 1); // straight
            bits.ub(std::uint32_t(n - 2), 4);
            // Every line is written in the general form with both steps, even a horizontal or
            // vertical one, for which the format also has a shorter form.
            bits.ub(1, 1); // general line
            bits.sb(r.a, n);
            bits.sb(r.b, n);
            break;
        }
        case Record::Curve: {
            // The four steps share one width, set by the largest. The limits of 2 and 17 bits hold
            // as they do for lines.
            const int n = std::max({2, SwfBitWriter::signedBits(r.a), SwfBitWriter::signedBits(r.b),
                                    SwfBitWriter::signedBits(r.c), SwfBitWriter::signedBits(r.d)});
            bits.ub(1, 1);
            bits.ub(0, 1); // curved
            bits.ub(std::uint32_t(n - 2), 4);
            bits.sb(r.a, n);
            bits.sb(r.b, n);
            bits.sb(r.c, n);
            bits.sb(r.d, n);
            break;
        }
        }
    }
    // A record that is not an edge and changes nothing marks the end: the type bit and all five
    // flags are 0.
    bits.ub(0, 6); // end of shape
    return bits.take();
}

QByteArray SwfShape::withStyles(int version) const
{
    ByteWriter w;
    // The count is a single byte, and 255 is the marker for a longer count, so this form serves up
    // to 254 styles. The styles precede the edges, whose index widths depend on them.
    w.u8(int(fillStyles_.size()));
    for (std::size_t i = 0; i < fillStyles_.size(); ++i)
        w.bytes(fillBytes(i, version));
    w.u8(int(lineStyles_.size()));
    for (const Line& line : lineStyles_) {
        w.u16le(line.width);
        // Version 4 lines carry a 16-bit field for caps, joins and scaling between width and
        // colour. Its bits run from the top, so the start cap comes first and the end cap last.
        if (version >= 4) {
            SwfBitWriter bits;
            bits.ub(std::uint32_t(line.cap), 2);
            bits.ub(std::uint32_t(line.join), 2);
            bits.ub(0, 1); // no fill
            bits.ub(line.flags.noHScale, 1);
            bits.ub(line.flags.noVScale, 1);
            // Pixel hinting, five reserved bits and the no-close bit, all off.
            bits.ub(0, 1 + 5 + 1);
            // A negative endCap stands for the same cap at both ends.
            bits.ub(std::uint32_t(line.flags.endCap < 0 ? line.cap : line.flags.endCap), 2);
            w.bytes(bits.take());
            // Only a mitre join, number 2, is followed by a limit. 3 * 256 is 3.0 in 8.8 fixed
            // point.
            if (line.join == 2)
                w.u16le(3 * 256);
        }
        w.bytes(colour(line.colour, version >= 3));
    }
    w.bytes(records());
    return w.data();
}

// ---------------------------------------------------------------------------------------

namespace swfaction {

// Action codes below 0x80 are a lone byte. Those from 0x80 on are followed by a 16-bit payload
// length and the payload, as in the functions below.
QByteArray stop() { return QByteArray(1, char(0x07)); }
QByteArray play() { return QByteArray(1, char(0x06)); }
QByteArray nextFrame() { return QByteArray(1, char(0x04)); }
QByteArray previousFrame() { return QByteArray(1, char(0x05)); }

QByteArray gotoFrame(int frame)
{
    ByteWriter w;
    // This action counts frames from 0, while gotoFrame2 takes a number that counts from 1.
    w.u8(0x81).u16le(2).u16le(frame);
    return w.data();
}

QByteArray gotoLabel(const QString& label)
{
    const QByteArray text = cString(label);
    ByteWriter w;
    w.u8(0x8C).u16le(int(text.size())).bytes(text);
    return w.data();
}

QByteArray gotoFrame2(int oneBasedFrame, bool play)
{
    ByteWriter w;
    // The frame goes onto the stack first, as type 7 and four bytes, hence the length of 5. The
    // action in the next line takes it from there, and its own payload holds only the play flag.
    w.u8(0x96).u16le(5).u8(7).u32le(std::uint32_t(oneBasedFrame)); // push int
    w.u8(0x9F).u16le(1).u8(play ? 1 : 0);
    return w.data();
}

QByteArray unsupported()
{
    // Both strings form one payload, address then target, and the length includes their two
    // terminators.
    const QByteArray url = cString("http://example.org/") + cString("_blank");
    ByteWriter w;
    w.u8(0x83).u16le(int(url.size())).bytes(url);
    return w.data();
}

} // namespace swfaction

// ---------------------------------------------------------------------------------------

SwfAsm& SwfAsm::op(int code)
{
    // Each entry is one unit for bytes(): its code, the label it jumps to and the label it
    // carries. A code given here must be below 0x80, because no length follows it.
    entries_.push_back({QByteArray(1, char(code)), {}, {}});
    return *this;
}

SwfAsm& SwfAsm::record(int code, const QByteArray& payload)
{
    ByteWriter w;
    w.u8(code).u16le(int(payload.size())).bytes(payload);
    entries_.push_back({w.data(), {}, {}});
    return *this;
}

SwfAsm& SwfAsm::push(std::initializer_list<Item> items)
{
    // All items go into one push record and reach the stack in the order listed, so the last one
    // ends on top. Callers therefore list the arguments of a call last first, followed by their
    // number.
    ByteWriter w;
    for (const Item& item : items) {
        switch (item.kind) {
        case Item::String: w.u8(0).bytes(cString(item.text)); break;
        case Item::Double: {
            std::uint64_t bits;
            std::memcpy(&bits, &item.number, sizeof bits);
            // A double is stored with its high word first, each word little-endian. 1.0, or
            // 0x3FF0000000000000, is written as 00 00 F0 3F 00 00 00 00.
            w.u8(6).u32le(std::uint32_t(bits >> 32)).u32le(std::uint32_t(bits));
            break;
        }
        // The number is held as a double; going through int32_t keeps negative values defined, so
        // -10 becomes 0xFFFFFFF6.
        case Item::Int: w.u8(7).u32le(std::uint32_t(std::int32_t(item.number))); break;
        case Item::Bool: w.u8(5).u8(item.number != 0); break;
        case Item::Null: w.u8(2); break;
        case Item::Undef: w.u8(3); break;
        case Item::Register: w.u8(4).u8(int(item.number)); break;
        case Item::Constant:
            // Indexes into the constant pool take one byte up to 255 and two bytes above. 300 is
            // written as type 9 and then 2C 01.
            if (item.number < 256)
                w.u8(8).u8(int(item.number));
            else
                w.u8(9).u16le(int(item.number));
            break;
        }
    }
    return record(0x96, w.data());
}

SwfAsm& SwfAsm::constantPool(const QStringList& strings)
{
    ByteWriter w;
    // The strings have no stored numbers; their position, counted from 0, is the index that a
    // Constant item refers to.
    w.u16le(int(strings.size()));
    for (const QString& text : strings)
        w.bytes(cString(text));
    return record(0x88, w.data());
}

SwfAsm& SwfAsm::storeRegister(int reg)
{
    return record(0x87, QByteArray(1, char(reg)));
}

SwfAsm& SwfAsm::label(const QString& name)
{
    // A label is an entry without bytes, so it gets an offset of its own and adds nothing to the
    // code.
    entries_.push_back({{}, {}, name});
    return *this;
}

SwfAsm& SwfAsm::jump(const QString& label)
{
    // The two zero bytes hold the place of the distance, which bytes() fills in once all offsets
    // are known. record has to run first, because it appends the entry that is then given its
    // target.
    record(0x99, QByteArray(2, '\0'));
    entries_.back().jumpTo = label;
    return *this;
}

SwfAsm& SwfAsm::branchIf(const QString& label)
{
    // The branch is taken when the value on top of the stack is true. Callers that want to leave a
    // loop or skip a block put a Not in front.
    record(0x9D, QByteArray(2, '\0'));
    entries_.back().jumpTo = label;
    return *this;
}

SwfAsm& SwfAsm::defineFunction(const QString& name, const QStringList& params, const SwfAsm& body)
{
    // The body is assembled here with its own labels, so its branches cannot reach outside it, and
    // the same label names may be used again around it.
    const QByteArray code = body.bytes();
    ByteWriter w;
    w.bytes(cString(name)).u16le(int(params.size()));
    for (const QString& p : params)
        w.bytes(cString(p));
    w.u16le(int(code.size()));
    // The record's length covers only the function header, whose last field is the size of the
    // code. The code follows as an entry of its own, so that later offsets count it without the
    // header claiming it.
    record(0x9B, w.data());
    entries_.push_back({code, {}, {}});
    return *this;
}

SwfAsm& SwfAsm::defineFunction2(const QString& name, int registers, int flags,
                                const std::vector<std::pair<int, QString>>& params, const SwfAsm& body)
{
    const QByteArray code = body.bytes();
    ByteWriter w;
    // This form adds a register count and flags, and puts a register number before each parameter
    // name. Register 0 leaves the parameter an ordinary named variable.
    w.bytes(cString(name)).u16le(int(params.size())).u8(registers).u16le(flags);
    for (const auto& [reg, p] : params)
        w.u8(reg).bytes(cString(p));
    w.u16le(int(code.size()));
    record(0x8E, w.data());
    entries_.push_back({code, {}, {}});
    return *this;
}

SwfAsm& SwfAsm::with(const SwfAsm& body)
{
    const QByteArray code = body.bytes();
    ByteWriter w;
    // As for functions, the record holds just the size and the body follows outside it.
    w.u16le(int(code.size()));
    record(0x94, w.data());
    entries_.push_back({code, {}, {}});
    return *this;
}

SwfAsm& SwfAsm::tryBlock(const SwfAsm& body, std::optional<SwfAsm> handler, std::optional<SwfAsm> cleanup,
                         const QString& catchName, int catchRegister)
{
    const QByteArray tryCode = body.bytes();
    const QByteArray catchCode = handler ? handler->bytes() : QByteArray();
    const QByteArray finallyCode = cleanup ? cleanup->bytes() : QByteArray();
    // The try body jumps over the catch body when it ends normally.
    QByteArray tryWithJump = tryCode;
    if (handler) {
        ByteWriter j;
        // A jump over the handler is the size of the handler code. Without it, a body that ends
        // normally would run on into the catch code.
        j.u8(0x99).u16le(2).u16le(int(catchCode.size()));
        tryWithJump += j.data();
    }
    ByteWriter w;
    w.u8((handler ? 1 : 0) | (cleanup ? 2 : 0) | (catchRegister >= 0 ? 4 : 0));
    // The try size includes the 5-byte jump: a body of 10 bytes and a handler of 6 give a jump of
    // 6 and a try size of 15. Leaving out the jump would make the reader start the handler too
    // early.
    w.u16le(int(tryWithJump.size())).u16le(int(catchCode.size())).u16le(int(finallyCode.size()));
    // Flag 4 tells the reader whether a register byte or a terminated name comes next. One of the
    // two is written even when there is no handler, since the field is part of the fixed header.
    if (catchRegister >= 0)
        w.u8(catchRegister);
    else
        w.bytes(cString(catchName));
    record(0x8F, w.data());
    entries_.push_back({tryWithJump + catchCode + finallyCode, {}, {}});
    return *this;
}

SwfAsm& SwfAsm::gotoFrame(int frame)
{
    ByteWriter w;
    w.u16le(frame);
    return record(0x81, w.data());
}

SwfAsm& SwfAsm::gotoLabel(const QString& label) { return record(0x8C, cString(label)); }
SwfAsm& SwfAsm::gotoFrame2(bool play) { return record(0x9F, QByteArray(1, char(play ? 1 : 0))); }
SwfAsm& SwfAsm::getUrl(const QString& url, const QString& target) { return record(0x83, cString(url) + cString(target)); }
SwfAsm& SwfAsm::setTarget(const QString& target) { return record(0x8B, cString(target)); }

QByteArray SwfAsm::bytes() const
{
    std::map<QString, int> labels;
    std::vector<int> offsets;
    int at = 0;
    // The first pass only measures. A jump may lead forward to a label that comes later, so all
    // offsets must be known before any distance is written.
    for (const Entry& e : entries_) {
        offsets.push_back(at);
        if (!e.labelHere.isEmpty())
            labels[e.labelHere] = at;
        at += int(e.bytes.size());
    }
    QByteArray out;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        QByteArray b = entries_[i].bytes;
        if (!entries_[i].jumpTo.isEmpty()) {
            const auto it = labels.find(entries_[i].jumpTo);
            // Distances count from the end of the branch, which is 5 bytes long: code, length and
            // the distance itself. A jump straight after its label at 0 gives 0 - (0 + 5) = -5,
            // stored as FB FF. An unknown label gives 0, which simply goes on with the next
            // action.
            const int offset = it == labels.end() ? 0 : it->second - (offsets[i] + 5);
            b[3] = char(offset & 0xFF);
            b[4] = char((offset >> 8) & 0xFF);
        }
        out += b;
    }
    return out;
}

// ---------------------------------------------------------------------------------------

void SwfTags::tag(SwfTag tag, const QByteArray& body)
{
    const int code = int(tag);
    ByteWriter w;
    // A body of up to 62 bytes has its length in the low six bits of the header: code 9 with 3
    // bytes gives 0x0243. The value 63 announces a 32-bit length, so a body of exactly 63 bytes
    // already needs the long form.
    if (body.size() < 0x3F) {
        w.u16le(code << 6 | int(body.size()));
    } else {
        w.u16le(code << 6 | 0x3F).u32le(std::uint32_t(body.size()));
    }
    bytes_ += w.data() + body;
}

void SwfTags::showFrame(int count)
{
    // Written at once: hostile movies hold millions.
    ByteWriter w;
    // An empty tag is just its header, so this is the short form that tag() would write, repeated.
    // frames_ must grow with it, because it supplies the frame count of the enclosing sprite or
    // movie.
    w.u16le(int(SwfTag::ShowFrame) << 6);
    bytes_ += w.data().repeated(count);
    frames_ += count;
}

void SwfTags::place(int depth, int character, const QTransform& m, std::optional<SwfColorTransform> cx,
                    std::optional<int> ratio, int clipDepth, const QString& name)
{
    // Character and matrix are written in any case. The optional parts have to follow in the order
    // of the code below, since a reader works out where each begins from the flags alone.
    const int flags = 0x02 | 0x04 | (cx ? 0x08 : 0) | (ratio ? 0x10 : 0) | (name.isEmpty() ? 0 : 0x20) |
                      (clipDepth ? 0x40 : 0);
    ByteWriter w;
    w.u8(flags).u16le(depth).u16le(character).bytes(matrix(m));
    if (cx)
        w.bytes(colorTransform(*cx));
    if (ratio)
        w.u16le(*ratio);
    if (!name.isEmpty())
        w.bytes(cString(name));
    if (clipDepth)
        w.u16le(clipDepth);
    tag(SwfTag::PlaceObject2, w.data());
}

void SwfTags::placeWithEffects(int depth, int character, const QTransform& m, const QByteArray& filterList,
                               int blendMode, bool cacheAsBitmap, std::optional<QRgb> opaqueBackground)
{
    // A second flags byte tells which effects follow the matrix: filters, blend mode, cache flag,
    // background, in that order. A blend mode of 0 and an empty list are left out altogether.
    const int flags2 = (filterList.isEmpty() ? 0 : 0x01) | (blendMode ? 0x02 : 0) | (cacheAsBitmap ? 0x04 : 0) |
                       (opaqueBackground ? 0x40 : 0);
    ByteWriter w;
    w.u8(0x02 | 0x04).u8(flags2).u16le(depth).u16le(character).bytes(matrix(m));
    if (!filterList.isEmpty())
        w.bytes(filterList);
    if (blendMode)
        w.u8(blendMode);
    if (cacheAsBitmap)
        w.u8(1);
    // The bytes go out as red, green, blue, alpha, although a QRgb holds its alpha in the highest
    // byte.
    if (opaqueBackground)
        w.u8s({qRed(*opaqueBackground), qGreen(*opaqueBackground), qBlue(*opaqueBackground), qAlpha(*opaqueBackground)});
    tag(SwfTag::PlaceObject3, w.data());
}

void SwfTags::move(int depth, std::optional<QTransform> m, std::optional<SwfColorTransform> cx, std::optional<int> ratio)
{
    // Flag 0x01 without 0x02 changes the object already at this depth instead of placing a new
    // one. Parts not passed have no flag and keep their present value.
    const int flags = 0x01 | (m ? 0x04 : 0) | (cx ? 0x08 : 0) | (ratio ? 0x10 : 0);
    ByteWriter w;
    w.u8(flags).u16le(depth);
    if (m)
        w.bytes(matrix(*m));
    if (cx)
        w.bytes(colorTransform(*cx));
    if (ratio)
        w.u16le(*ratio);
    tag(SwfTag::PlaceObject2, w.data());
}

void SwfTags::remove(int depth)
{
    ByteWriter w;
    w.u16le(depth);
    tag(SwfTag::RemoveObject2, w.data());
}

// A zero byte ends an action list. SwfAsm::bytes() does not add it, so each place that stores a
// script in a tag does.
void SwfTags::doAction(const QByteArray& actions) { tag(SwfTag::DoAction, actions + '\0'); }

void SwfTags::doInitAction(int sprite, const SwfAsm& actions)
{
    ByteWriter w;
    w.u16le(sprite).bytes(actions.bytes() + '\0');
    tag(SwfTag::DoInitAction, w.data());
}

void SwfTags::frameLabel(const QString& label) { tag(SwfTag::FrameLabel, cString(label)); }

void SwfTags::startSound(int sound, bool stop, bool noMultiple, int loops, int in, int out)
{
    ByteWriter w;
    w.u16le(std::uint16_t(sound));
    // The start point, end point and loop count follow in the order of the low three flags. A
    // negative point means absent, so 0 remains a usable position, whereas a loop count of 0 is
    // left out.
    w.u8(std::uint8_t((stop ? 0x20 : 0) | (noMultiple ? 0x10 : 0) | (loops > 0 ? 0x04 : 0) | (out >= 0 ? 0x02 : 0) |
                      (in >= 0 ? 0x01 : 0)));
    if (in >= 0)
        w.u32le(std::uint32_t(in));
    if (out >= 0)
        w.u32le(std::uint32_t(out));
    if (loops > 0)
        w.u16le(std::uint16_t(loops));
    tag(SwfTag::StartSound, w.data());
}

void SwfTags::soundStreamHead(std::uint8_t format)
{
    ByteWriter w;
    // The low four bits of format hold rate, sample size and channels, the upper four the codec.
    // The first byte describes playback, which has no codec, so its upper half is cleared.
    w.u8(format & 0x0F).u8(format).u16le(0);
    // Codec 2 is MP3, which has an extra field in the stream head, in stream blocks and in
    // defineSound. For other codecs these bytes would be taken for sound or for the next field.
    if (format >> 4 == 2)
        w.u16le(0); // latency seek
    tag(SwfTag::SoundStreamHead2, w.data());
}

void SwfTags::soundStreamBlock(std::uint8_t format, const QByteArray& coded, int samples)
{
    ByteWriter w;
    // Each MP3 block starts with its number of samples and a seek offset, ahead of the coded
    // frames.
    if (format >> 4 == 2)
        w.u16le(std::uint16_t(samples)).u16le(0);
    tag(SwfTag::SoundStreamBlock, w.data() + coded);
}

// ---------------------------------------------------------------------------------------

SwfWriter::SwfWriter(QSize stagePixels, double frameRate, int version)
    : stage_(stagePixels), rate_(frameRate), version_(version)
{
}

void SwfWriter::defineSound(int id, std::uint8_t format, std::uint32_t samples, const QByteArray& coded)
{
    ByteWriter w;
    w.u16le(std::uint16_t(id)).u8(format).u32le(samples);
    if (format >> 4 == 2)
        w.u16le(0); // seek samples
    tag(SwfTag::DefineSound, w.data() + coded);
}

std::shared_ptr<const swf::Movie> ReadMovie(const SwfWriter& writer)
{
    // Sends the movie through the real file form and reader, so a test gets what ReadSwf makes of
    // it and not the writer's own state.
    return std::make_shared<const swf::Movie>(swf::ReadSwf(writer.finish()));
}

// --- Scripts on the stage: clip events, buttons, exported symbols ---

void PlaceWithEvents(SwfTags& tags, int depth, int character, const QString& name,
                     const std::vector<SwfClipAction>& actions, const QTransform& m)
{
    ByteWriter w;
    // Flag 0x80 announces clip actions, which come last in the tag, after the name.
    w.u8(0x02 | 0x04 | (name.isEmpty() ? 0 : 0x20) | 0x80).u16le(depth).u16le(character).bytes(matrix(m));
    if (!name.isEmpty())
        w.bytes(cString(name));
    // The header needs the union of all handled events before the first handler, so the list is
    // walked twice.
    std::uint32_t all = 0;
    for (const SwfClipAction& a : actions)
        all |= a.events;
    // A reserved 16-bit zero comes first. The 32-bit event flags belong to version 6 and later, as
    // older movies use 16 bits here, so the movie must be at least version 6.
    w.u16le(0).u32le(all);
    for (const SwfClipAction& a : actions) {
        const QByteArray code = a.actions.bytes() + '\0';
        // A key press handler has a key code before its actions, and its stored size counts that
        // byte. The size also includes the zero that ends the actions.
        const bool key = a.events & 0x20000;
        w.u32le(a.events).u32le(std::uint32_t(code.size() + (key ? 1 : 0)));
        if (key)
            w.u8(a.key);
        w.bytes(code);
    }
    // Event flags of zero mark the end of the handlers.
    w.u32le(0);
    tags.tag(swf::SwfTag::PlaceObject2, w.data());
}

void ExportAsset(SwfTags& tags, int character, const QString& name)
{
    ByteWriter w;
    w.u16le(1).u16le(character).bytes(cString(name));
    tags.tag(swf::SwfTag::ExportAssets, w.data());
}

void DefineButton2(SwfTags& tags, int id, const std::vector<SwfButtonRecord>& records,
                   const std::vector<SwfButtonAction>& actions, bool trackAsMenu)
{
    ByteWriter body;
    // The low four bits of states say in which button states the character shows: up 1, over 2,
    // down 4, and 8 for the area that reacts to the mouse. A zero byte ends the list.
    for (const SwfButtonRecord& r : records)
        body.u8(r.states & 0x0F).u16le(r.character).u16le(r.depth).bytes(matrix(r.matrix)).bytes(colorTransform({}));
    body.u8(0);
    const QByteArray recordBytes = body.data();
    ByteWriter w;
    // The offset to the actions counts from the offset field itself, so it is the size of the
    // records plus 2. Without actions it is 0.
    w.u16le(id).u8(trackAsMenu ? 1 : 0).u16le(actions.empty() ? 0 : std::uint16_t(recordBytes.size() + 2)).bytes(recordBytes);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const QByteArray code = actions[i].actions.bytes() + '\0';
        const bool last = i + 1 == actions.size();
        // Each action gives the distance to the next one: 2 bytes for this field, 2 for the
        // conditions, then the code. The last has 0. The key code shares the conditions field, in
        // its upper seven bits.
        w.u16le(last ? 0 : std::uint16_t(code.size() + 4)).u16le(std::uint16_t(actions[i].conditions | actions[i].keyPress << 9)).bytes(code);
    }
    tags.tag(swf::SwfTag::DefineButton2, w.data());
}

namespace {

// Script pieces of the snow movie, as the compiler writes them.
enum SnowOp { Not = 0x12, Pop = 0x17, GetVariable = 0x1C, SetVariable = 0x1D, Multiply = 0x0C, NewObject = 0x40,
              Add2 = 0x47, Less2 = 0x48, GetMember = 0x4E, SetMember = 0x4F, Increment = 0x50, CallMethod = 0x52,
              Greater = 0x67, DefineLocal = 0x3C, CallFunction = 0x3D, Return = 0x3E, InitArray = 0x42,
              NewMethod = 0x53 };

// Pushes Math.random() * scale.
SwfAsm& random(SwfAsm& a, double scale)
{
    // CallMethod takes the method name, the object and the argument count from the top down, so
    // the 0 lies deepest. The helper leaves one value on the stack, which lets callers use it in
    // the middle of an expression.
    return a.push({0, "Math"}).op(GetVariable).push({"random"}).op(CallMethod).push({scale}).op(Multiply);
}

} // namespace

QByteArray SnowMovie()
{
    constexpr int Width = 640, Height = 480, Flakes = 60;
    // The clouds use flash.display.BitmapData, which scripts have from version 8 on.
    SwfWriter movie(QSize(Width, Height), 24, 8);
    movie.setBackground(QColor(0x0B, 0x13, 0x2B));

    SwfShape ground;
    // Shapes are measured in twentieths of a pixel: the ground runs from 420 to 480 pixels down
    // and across the full width.
    ground.rectangle(QRect(0, 8400, Width * 20, 1200), ground.solidFill(QColor(0xE8, 0xEE, 0xF8)));
    movie.defineShape(1, ground);
    SwfShape flake;
    flake.circle(QPoint(0, 0), 80, flake.solidFill(Qt::white));
    movie.defineShape(2, flake);
    // Scripts can name, copy and move a clip but not a bare shape, so the flake and the moon are
    // each wrapped in a sprite of one frame.
    SwfTags flakeClip;
    flakeClip.place(1, 2);
    flakeClip.showFrame();
    movie.defineSprite(3, flakeClip);
    SwfShape moon;
    moon.circle(QPoint(0, 0), 900, moon.solidFill(QColor(0xF4, 0xF1, 0xDE)));
    movie.defineShape(4, moon);
    SwfTags moonClip;
    moonClip.place(1, 4);
    moonClip.showFrame();
    movie.defineSprite(5, moonClip);
    const auto button = [](QColor colour) {
        SwfShape face;
        face.rectangle(QRect(0, 0, 2400, 800), face.solidFill(colour), face.lineStyle(40, Qt::white));
        return face;
    };
    movie.defineShape(6, button(QColor(0x2A, 0x9D, 0x8F)));   // up
    movie.defineShape(7, button(QColor(0xE9, 0xC4, 0x6A)));   // over
    movie.defineShape(8, button(QColor(0xE7, 0x6F, 0x51)));   // down
    // Clicked: new Color(_root.moon).setRGB(Math.random() * 0xFFFFFF).
    SwfAsm recolour;
    // The argument of setRGB and its count go down first, and the Color object is then built on
    // top of them. The constructor takes its own argument and count and leaves the object for the
    // method call.
    random(recolour, 0xFFFFFF).push({1});
    recolour.push({"_root"}).op(GetVariable).push({"moon"}).op(GetMember).push({1, "Color"}).op(NewObject);
    recolour.push({"setRGB"}).op(CallMethod).op(Pop);
    // The fourth record uses the up shape again as the area that reacts to the mouse. Condition
    // 0x08 is the release of the button while the pointer is still over it.
    DefineButton2(movie, 9, {{1, 6, 1, {}}, {2, 7, 1, {}}, {4, 8, 1, {}}, {8, 6, 1, {}}},
                  {{0x08, 0, recolour}});

    // A sky clip for the drifting clouds, and a clock.
    SwfTags emptyClip;
    emptyClip.showFrame();
    movie.defineSprite(10, emptyClip);
    defineDeviceTextField(movie, 11, 12, QRect(470, 8, 160, 30), "_sans", 22, Qt::white, "clock");

    // Depth decides the stacking: the sky lies lowest and the ground covers the moon. The names
    // are what the scripts below look up.
    movie.place(1, 10, {}, std::nullopt, std::nullopt, 0, "skyClip");
    movie.place(2, 5, QTransform::fromTranslate(10400, 2200), std::nullopt, std::nullopt, 0, "moon");
    movie.place(3, 1);
    movie.place(4, 9, QTransform::fromTranslate(400, 400), std::nullopt, std::nullopt, 0, "button");
    // This flake is only the model for the copies; it starts outside the stage and the script
    // hides it.
    movie.place(5, 3, QTransform::fromTranslate(-400, -400), std::nullopt, std::nullopt, 0, "flake");
    movie.place(6, 12, {}, std::nullopt, std::nullopt, 0, "clockField");

    // function fall() { this._y += this.speed; if (this._y > 490) { this._y = -10; this._x = Math.random() * 640; } }
    SwfAsm fall;
    // The first this and _y are the target of the SetMember at the end of the next line. The
    // second pair is used up in reading the old value.
    fall.push({"this"}).op(GetVariable).push({"_y"}).push({"this"}).op(GetVariable).push({"_y"}).op(GetMember);
    fall.push({"this"}).op(GetVariable).push({"speed"}).op(GetMember).op(Add2).op(SetMember);
    // The test is inverted because the branch skips the reset. The flake goes back to the top only
    // once it is more than 10 pixels below the stage, out of sight.
    fall.push({"this"}).op(GetVariable).push({"_y"}).op(GetMember).push({Height + 10}).op(Greater).op(Not).branchIf("done");
    fall.push({"this"}).op(GetVariable).push({"_y", -10}).op(SetMember);
    fall.push({"this"}).op(GetVariable).push({"_x"});
    random(fall, Width).op(SetMember);
    fall.label("done");

    SwfAsm code;
    code.defineFunction("fall", {}, fall);
    code.push({"flake"}).op(GetVariable).push({"_visible", false}).op(SetMember);
    // With 60 flakes, i runs from 0 to 59, and the inverted test leaves the loop at 60.
    code.set("i", 0).label("top").get("i").push({Flakes}).op(Less2).op(Not).branchIf("end");
    // c = flake.duplicateMovieClip("f" + i, i + 1);
    code.push({"c"}).get("i").push({1}).op(Add2).push({"f"}).get("i").op(Add2).push({2});
    // The stack holds the variable name c, the depth i + 1, the name "f" + i and the count 2. The
    // call uses all but the first and leaves the new clip, which SetVariable stores in c. For i =
    // 0 this is f0 at depth 1.
    code.get("flake").push({"duplicateMovieClip"}).op(CallMethod).op(SetVariable);
    code.get("c").push({"_x"});
    random(code, Width).op(SetMember);
    code.get("c").push({"_y"});
    random(code, Height).op(SetMember);
    code.get("c").push({"speed"});
    // Speeds run from 1 to just under 4 pixels a frame, so no flake stands still.
    random(code, 3).push({1}).op(Add2).op(SetMember);
    code.push({"s"});
    // One random scale from 40 to just under 160 percent is kept in s and used for both axes,
    // which keeps the flakes round.
    random(code, 120).push({40}).op(Add2).op(SetVariable);
    code.get("c").push({"_xscale"}).get("s").op(SetMember);
    code.get("c").push({"_yscale"}).get("s").op(SetMember);
    code.get("c").push({"_visible", true}).op(SetMember);
    // All copies share the one function; it finds its own flake through this.
    code.get("c").push({"onEnterFrame"}).get("fall").op(SetMember);
    code.push({"i"}).get("i").op(Increment).op(SetVariable).jump("top").label("end");

    // Clouds: sky = new flash.display.BitmapData(160, 120, false, 0), shown four times as large
    // in skyClip; each frame perlinNoise draws them again a little further on (its offsets).
    code.push({"sky", 0, false, 120, 160, 4}).get("flash").push({"display"}).op(GetMember).push({"BitmapData"});
    // The name sky has waited below the constructor arguments since the start of the push, ready
    // for SetVariable.
    code.op(NewMethod).op(SetVariable);
    // Read from the end, this is attachBitmap(sky, 0, "auto", true). The Pop drops the result,
    // which nobody uses.
    code.push({true, "auto", 0}).get("sky").push({4}).get("skyClip").push({"attachBitmap"}).op(CallMethod).op(Pop);
    // 400 percent turns the 160 by 120 bitmap into the 640 by 480 of the stage, at a sixteenth of
    // the pixels to compute.
    for (const char* scale : {"_xscale", "_yscale"})
        code.get("skyClip").push({scale, 400}).op(SetMember);
    code.push({"at", 0, 0, 2}).get("flash").push({"geom"}).op(GetMember).push({"Point"}).op(NewMethod).op(SetVariable);
    // Both elements of the array are the same Point, one for each of the two octaves. Moving at.x
    // therefore shifts both together, without touching the array again.
    code.push({"drift"}).get("at").get("at").push({2}).op(InitArray).op(SetVariable);
    // function clouds() { at.x += 0.5; sky.perlinNoise(80, 40, 2, 7, false, true, 4, false, drift); }
    SwfAsm clouds;
    clouds.get("at").push({"x"}).get("at").push({"x"}).op(GetMember).push({0.5}).op(Add2).op(SetMember);
    clouds.get("drift").push({false, 4, true, false, 7, 2, 40, 80, 9}).get("sky").push({"perlinNoise"}).op(CallMethod).op(Pop);
    code.defineFunction("clouds", {}, clouds);
    // The function is also called once directly, so that the sky is drawn before the first
    // enterFrame event.
    code.get("skyClip").push({"onEnterFrame"}).get("clouds").op(SetMember);
    code.push({0, "clouds"}).op(CallFunction).op(Pop);

    // The clock: function two(n) { return n < 10 ? "0" + n : "" + n; }, and
    // function tick() { var d = new Date(); clock = two(d.getHours()) + ":" + ...; } each second.
    SwfAsm two;
    // Add2 joins as soon as one side is a string, so both branches return text: 7 gives "07" and
    // 12 gives "12".
    two.get("n").push({10}).op(Less2).op(Not).branchIf("big").push({"0"}).get("n").op(Add2).op(Return);
    two.label("big").push({""}).get("n").op(Add2).op(Return);
    code.defineFunction("two", {"n"}, two);
    SwfAsm tick;
    // The name clock goes down before the text is built and stays under it until the SetVariable
    // after the loop.
    tick.push({"d", 0, "Date"}).op(NewObject).op(DefineLocal).push({"clock"});
    const char* parts[] = {"getHours", "getMinutes", "getSeconds"};
    for (int k = 0; k < 3; ++k) {
        // Calls the getter on d, then passes its result to two as the single argument.
        tick.push({0}).get("d").push({parts[k]}).op(CallMethod).push({1, "two"}).op(CallFunction);
        // Each later part is joined to the text so far, and a colon follows all but the last. The
        // stack thus never holds more than the text and one new part above the name.
        if (k > 0)
            tick.op(Add2);
        if (k < 2)
            tick.push({":"}).op(Add2);
    }
    tick.op(SetVariable);
    code.defineFunction("tick", {}, tick);
    code.push({0, "tick"}).op(CallFunction).op(Pop);
    // setInterval(tick, 1000), with its arguments last first. The direct call above fills the
    // field at once, where the interval alone would leave it empty for a second.
    code.push({1000}).get("tick").push({2, "setInterval"}).op(CallFunction).op(Pop);
    code.op(0x07);   // stop(): the snow moves on its own
    movie.doAction(code);
    movie.showFrame();
    return movie.finish('C');
}

QByteArray SilentMp3Frames(int count)
{
    // Header FF FB 90 C4: MPEG-1 layer III, no CRC, 128 kbit/s, 44.1 kHz, mono. All-zero side
    // information and main data decode to silence. 144 * 128000 / 44100 = 417 bytes a frame.
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0xC4);
    return frame.repeated(count);
}

QByteArray PcmTone(int ms)
{
    ByteWriter w;
    // One channel at 44.1 kHz: 10 ms give 441 samples, or 882 bytes. The peak of 8000 stays well
    // inside the 16-bit range.
    const int samples = 44100 * ms / 1000;
    for (int i = 0; i < samples; ++i)
        w.u16le(std::uint16_t(std::int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * i / 44100.0)))));
    return w.data();
}

void SwfWriter::setBackground(QColor c) { tag(SwfTag::SetBackgroundColor, colour(c, false)); }

void SwfWriter::defineShape(int id, const SwfShape& shape, int version)
{
    // Indexed directly by version, from 1 to 4. End only fills the unused place 0.
    static const SwfTag codes[] = {SwfTag::End, SwfTag::DefineShape, SwfTag::DefineShape2, SwfTag::DefineShape3, SwfTag::DefineShape4};
    ByteWriter w;
    w.u16le(id).bytes(rect(shape.bounds()));
    // Version 4 has a second rectangle for the edges without their lines; the same bounds serve
    // for both. Bit 0x04 selects the non-zero winding rule.
    if (version >= 4)
        w.bytes(rect(shape.bounds())).u8(shape.nonZeroFill ? 0x04 : 0);
    w.bytes(shape.withStyles(version));
    tag(codes[version], w.data());
}

void SwfWriter::defineMorphShape(int id, const SwfShape& start, const SwfShape& end, const std::vector<QColor>& endColours)
{
    ByteWriter styles;
    // Each style holds a start and an end value. Fills are written as solid, whatever their type
    // in start, and endColours needs one entry for each of them: at() throws if it is shorter.
    // Line widths and colours stay the same at both ends.
    styles.u8(int(start.fillStyles_.size()));
    for (std::size_t i = 0; i < start.fillStyles_.size(); ++i)
        styles.u8(0x00).bytes(colour(start.fillStyles_[i].colour, true)).bytes(colour(endColours.at(i), true));
    styles.u8(int(start.lineStyles_.size()));
    for (const auto& line : start.lineStyles_)
        styles.u16le(line.width).u16le(line.width).bytes(colour(line.colour, true)).bytes(colour(line.colour, true));
    const QByteArray startEdges = start.bare();
    ByteWriter w;
    w.u16le(id).bytes(rect(start.bounds())).bytes(rect(end.bounds()));
    // The offset leads from just behind itself to the end shape's edges, so it is the size of the
    // styles plus the start edges. Both are built first for that reason.
    w.u32le(std::uint32_t(styles.size() + startEdges.size())).bytes(styles.data()).bytes(startEdges).bytes(end.bare());
    tag(SwfTag::DefineMorphShape, w.data());
}

void SwfWriter::defineScalingGrid(int sprite, const QRect& centre)
{
    ByteWriter w;
    w.u16le(sprite).bytes(rect(centre));
    tag(SwfTag::DefineScalingGrid, w.data());
}

void SwfWriter::defineSprite(int id, const SwfTags& timeline)
{
    ByteWriter w;
    // The zero after the tags is an End tag, which closes the sprite's own tag list. Without it
    // the reader would not see where the timeline stops.
    w.u16le(id).u16le(timeline.frames()).bytes(timeline.bytes()).u16le(0);
    tag(SwfTag::DefineSprite, w.data());
}

void SwfWriter::defineBitsLossless(int id, const QImage& image, bool withAlpha)
{
    // The format with alpha stores colours already multiplied by their alpha, which this
    // conversion provides.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ByteWriter pixels;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        // Bytes are written one at a time as alpha, red, green, blue, so the order does not depend
        // on how the machine stores a QRgb. Without alpha the first byte is only filler.
        for (int x = 0; x < argb.width(); ++x)
            pixels.u8(withAlpha ? qAlpha(line[x]) : 0xFF).u8(qRed(line[x])).u8(qGreen(line[x])).u8(qBlue(line[x]));
    }
    ByteWriter w;
    // Format 5 is 32 bits a pixel, so rows need no padding.
    w.u16le(id).u8(5).u16le(argb.width()).u16le(argb.height()).bytes(compressZlib(pixels.data()));
    tag(withAlpha ? SwfTag::DefineBitsLossless2 : SwfTag::DefineBitsLossless, w.data());
}

void SwfWriter::defineBitsJpeg(int id, const QImage& image, bool withAlpha)
{
    const QByteArray jpeg = jpegBytes(image);
    ByteWriter w;
    w.u16le(id);
    if (!withAlpha) {
        w.bytes(jpeg);
        tag(SwfTag::DefineBitsJPEG2, w.data());
        return;
    }
    QByteArray alpha;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // The alpha plane is one byte a pixel, row by row, without padding.
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            alpha.append(char(qAlpha(argb.pixel(x, y))));
    // The JPEG size comes first because it is the only sign of where the compressed alpha begins.
    w.u32le(std::uint32_t(jpeg.size())).bytes(jpeg).bytes(compressZlib(alpha));
    tag(SwfTag::DefineBitsJPEG3, w.data());
}

void SwfWriter::defineBitsWithTables(int id, const QImage& image)
{
    // Split one JPEG stream before its first frame header: the tables part ends with EOI,
    // the image part starts with SOI, as the old two-tag form stores them.
    const QByteArray jpeg = jpegBytes(image);
    // FF C0 marks a baseline frame header, so the split relies on the JPEG writer producing
    // baseline files.
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    tag(SwfTag::JPEGTables, jpeg.left(sof) + "\xFF\xD9");
    ByteWriter w;
    w.u16le(id).bytes("\xFF\xD8").bytes(jpeg.mid(sof));
    tag(SwfTag::DefineBits, w.data());
}

void SwfWriter::defineFont(int id, const std::vector<SwfShape>& glyphs)
{
    // The outlines are encoded before anything is written, because the offset table in front of
    // them needs their sizes.
    std::vector<QByteArray> shapes;
    for (const SwfShape& glyph : glyphs)
        shapes.push_back(glyph.bare());
    ByteWriter w;
    w.u16le(id).u8(0x08).u8(0).u8(4).bytes("Test").u16le(int(glyphs.size())); // wide offsets
    // Offsets count from the start of the offset table, which has 4 bytes for each glyph and 4 for
    // the code table offset. With two glyphs the first outline is at 12.
    std::uint32_t offset = std::uint32_t(glyphs.size() * 4 + 4);
    for (const QByteArray& shape : shapes) {
        w.u32le(offset);
        offset += std::uint32_t(shape.size());
    }
    w.u32le(offset); // code table offset
    for (const QByteArray& shape : shapes)
        w.bytes(shape);
    // Codes are single bytes here, since the flag for wide codes is not set. The first glyph is A,
    // the second B and so on.
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        w.u8(int('A' + i)); // code table
    tag(SwfTag::DefineFont2, w.data());
}

void SwfWriter::defineFontOfOneOutline(int id, const SwfShape& glyph, int count)
{
    ByteWriter w;
    w.u16le(id).u8(0x08).u8(0).u8(4).bytes("Test").u16le(count); // wide offsets
    // With 65,535 glyphs this is 262,144. Each entry then points to the same outline, so another
    // glyph costs 5 bytes in the file, 4 for its offset and 1 for its code, however long the
    // outline is.
    const std::uint32_t outline = std::uint32_t(count) * 4 + 4;
    for (int i = 0; i < count; ++i)
        w.u32le(outline);
    const QByteArray shape = glyph.bare();
    w.u32le(outline + std::uint32_t(shape.size())); // code table offset
    w.bytes(shape);
    // Codes repeat after 255, as they have only one byte.
    for (int i = 0; i < count; ++i)
        w.u8(i & 0xFF); // code table
    tag(SwfTag::DefineFont2, w.data());
}

void SwfWriter::defineText(int id, int font, int height, QColor c, QPoint origin,
                           const std::vector<std::pair<int, int>>& glyphAdvances, const QRect& bounds)
{
    // The tag states both widths once, ahead of its records, so they must suit the widest glyph
    // index and advance of the whole text.
    int glyphBits = 1, advanceBits = 1;
    for (const auto& [glyph, advance] : glyphAdvances) {
        glyphBits = std::max(glyphBits, SwfBitWriter::unsignedBits(std::uint32_t(glyph)));
        advanceBits = std::max(advanceBits, SwfBitWriter::signedBits(advance));
    }
    ByteWriter w;
    w.u16le(id).bytes(rect(bounds)).bytes(matrix({})).u8(glyphBits).u8(advanceBits);
    // One record that sets everything: font, colour, both offsets and height. The glyph count is
    // one byte, which limits the text to 255 glyphs.
    w.u8(0x80 | 0x08 | 0x04 | 0x02 | 0x01).u16le(font).bytes(colour(c, true));
    // x comes before y here, although y has the higher flag. The masks keep negative offsets as
    // 16-bit patterns.
    w.u16le(origin.x() & 0xFFFF).u16le(origin.y() & 0xFFFF).u16le(height).u8(int(glyphAdvances.size()));
    SwfBitWriter bits;
    for (const auto& [glyph, advance] : glyphAdvances) {
        bits.ub(std::uint32_t(glyph), glyphBits);
        bits.sb(advance, advanceBits);
    }
    // take pads the glyph bits to a whole byte, so that the zero ending the records starts on a
    // boundary.
    w.bytes(bits.take()).u8(0);
    tag(SwfTag::DefineText2, w.data());
}

QByteArray SwfWriter::finish(char compression) const
{
    SwfBitWriter bits;
    // The stage is given in pixels and stored in twentieths: 550 by 400 becomes 11000 by 8000.
    writeRect(bits, QRect(0, 0, stage_.width() * 20, stage_.height() * 20));
    ByteWriter body;
    // The rate is 8.8 fixed point, so 24 is 0x1800. declaredFrames, when set, replaces the counted
    // frames, which lets a test state a number that differs from the tags.
    body.bytes(bits.take()).u16le(int(std::lround(rate_ * 256))).u16le(declaredFrames.value_or(frames_));
    body.bytes(bytes_).u16le(0); // End
    // The length is that of the file before compression, including the 8 bytes of signature,
    // version and length. Those 8 stay uncompressed in each form.
    const std::uint32_t length = std::uint32_t(body.size() + 8);
    ByteWriter file;
    file.u8(compression).bytes("WS").u8(version_).u32le(length);
    if (compression == 'C') {
        file.bytes(compressZlib(body.data()));
    } else if (compression == 'Z') {
        const QByteArray packed = compressLzma(body.data());
        // The stored size leaves out the 5 property bytes that precede the stream.
        file.u32le(std::uint32_t(packed.size() - 5)).bytes(packed);
    } else {
        file.bytes(body.data());
    }
    return file.data();
}

std::vector<HostileMovie> HostileMovies()
{
    std::vector<HostileMovie> movies;
    SwfShape square;
    square.rectangle(QRect(0, 0, 200, 200), square.solidFill(Qt::red));

    {
        // 65,535 glyph offsets to one outline of 4,000 edges, and a text that uses ten of them.
        SwfShape glyph;
        glyph.style(0, glyph.solidFill(Qt::black), 0).moveTo(0, 0);
        // A zigzag between x 0 and 1000 that climbs one unit every four steps. With the closing
        // line after the loop it makes 4,000 edges.
        for (int i = 1; i < 4000; ++i)
            glyph.lineTo(i % 2 ? 1000 : 0, -i / 4);
        glyph.lineTo(0, 0);
        SwfWriter movie(QSize(200, 100), 12);
        movie.defineFontOfOneOutline(1, glyph, 65535);
        std::vector<std::pair<int, int>> text;
        for (int i = 0; i < 10; ++i)
            text.push_back({i, 600});
        movie.defineText(2, 1, 400, Qt::black, QPoint(100, 1000), text, QRect(0, 0, 4000, 2000));
        movie.place(1, 2);
        movie.showFrame();
        movies.push_back({"glyph-offsets-to-one-outline", movie.finish('C'), {}});
    }
    {
        // A sprite of 65,535 placements, placed 2,000 times.
        SwfWriter movie(QSize(100, 100), 12);
        movie.defineShape(1, square);
        SwfTags inner;
        // Depth is a 16-bit field, so this fills each one from 1 up. Placed 2,000 times below, the
        // sprite stands for over 131 million objects.
        for (int depth = 1; depth <= 65535; ++depth)
            inner.place(depth, 1);
        inner.showFrame();
        movie.defineSprite(2, inner);
        for (int depth = 1; depth <= 2000; ++depth)
            movie.place(depth, 2);
        movie.showFrame();
        movies.push_back({"sprite-of-65535-placements-placed-2000-times", movie.finish('C'),
                          "display objects on one timeline"});
    }
    {
        // A sprite of 100 placements, placed 2,000 times: each timeline is small, all are not.
        SwfWriter movie(QSize(100, 100), 12);
        movie.defineShape(1, square);
        SwfTags inner;
        // 100 in each of 2,000 copies gives 200,000 objects, though no single timeline holds more
        // than 2,000.
        for (int depth = 1; depth <= 100; ++depth)
            inner.place(depth, 1);
        inner.showFrame();
        movie.defineSprite(2, inner);
        for (int depth = 1; depth <= 2000; ++depth)
            movie.place(depth, 2);
        movie.showFrame();
        movies.push_back({"sprite-of-100-placements-placed-2000-times", movie.finish('C'), "display objects in all"});
    }
    {
        // 64 million ShowFrame tags: 128 MB once unpacked, just inside the size limit.
        SwfWriter movie(QSize(100, 100), 12);
        movie.showFrame(64'000'000);
        movies.push_back({"64-million-frames", movie.finish('C'), "more than 65535 frames"});
    }
    {
        // One shape of 384 style layers of 65,535 solid fills each.
        ByteWriter styles;
        // The byte 0xFF announces that a 16-bit count follows.
        styles.u8(0xFF).u16le(65535);
        // Each fill is a type byte and three colour bytes. With its two counts a layer is 262,144
        // bytes, and 384 of them are about 100 million, nearly all repetition that compresses
        // away.
        for (int i = 0; i < 65535; ++i)
            styles.u8(0x00).u8(0x20).u8(0x40).u8(0x80);
        styles.u8(0); // no line styles
        ByteWriter body;
        body.u16le(1).bytes(rect(QRect(0, 0, 200, 200))).bytes(styles.data());
        body.u8(0x00); // no style index bits
        // The loop starts at 1 because the first layer is already in the body. In 0x40 the second
        // bit from the top asks for new styles; the last two bits are padding, since the styles
        // begin on a byte boundary.
        for (int layer = 1; layer < 384; ++layer)
            body.u8(0x40).bytes(styles.data()).u8(0x00); // NewStyles, then the bits again
        body.u8(0x00); // end of the records
        SwfWriter movie(QSize(100, 100), 12);
        movie.tag(SwfTag::DefineShape2, body.data());
        movie.place(1, 1);
        movie.showFrame();
        movies.push_back({"384-style-layers-of-65535-fills", movie.finish('C'), "fill and line styles in one shape"});
    }
    {
        // A text whose glyph fields are 0 bits wide: 2 bytes a run of 255 glyphs.
        ByteWriter body;
        body.u16le(1).bytes(rect(QRect(0, 0, 200, 200))).bytes(matrix({})).u8(0).u8(0);
        // A run has no font, colour or offset, only its count. 200,000 bytes thus describe 25.5
        // million glyphs.
        for (int run = 0; run < 100000; ++run)
            body.u8(0x80).u8(255);
        body.u8(0);
        SwfWriter movie(QSize(100, 100), 12);
        movie.tag(SwfTag::DefineText2, body.data());
        movie.place(1, 1);
        movie.showFrame();
        movies.push_back({"text-of-25-million-zero-bit-glyphs", movie.finish('C'), "the movie expands to more than"});
    }
    return movies;
}

namespace {

// 24 frames at 12 a second of a red square, each frame's script from script(frame).
QByteArray scriptedSquare(const std::function<SwfAsm(int frame)>& script)
{
    SwfShape square;
    square.rectangle(QRect(0, 0, 1000, 1000), square.solidFill(Qt::red));
    SwfWriter movie(QSize(100, 100), 12);
    movie.defineShape(1, square);
    movie.place(1, 1);
    // The script goes in before showFrame, so it belongs to the frame being closed. Frames with an
    // empty script get no action tag at all.
    for (int frame = 0; frame < 24; ++frame) {
        const SwfAsm actions = script(frame);
        if (!actions.bytes().isEmpty())
            movie.doAction(actions);
        movie.showFrame();
    }
    return movie.finish('C');
}

// Pushes new Date().getTime().
SwfAsm& pushWallClock(SwfAsm& a)
{
    // The first 0 is the argument count for getTime and stays at the bottom while the second one
    // is used by the Date constructor.
    return a.push({0, 0, "Date"}).op(0x40).push({"getTime"}).op(0x52); // NewObject, CallMethod
}

} // namespace

QByteArray LoopingScriptMovie()
{
    return scriptedSquare([](int frame) {
        SwfAsm a;
        if (frame == 0)
            a.trace("playing");
        // The jump leads to itself, with a distance of -5, so the script never ends. It sits in
        // the second frame so that the first plays normally.
        if (frame == 1)
            a.trace("looping").label("again").jump("again");
        return a;
    });
}

QByteArray BusyScriptMovie(int busyMs)
{
    return scriptedSquare([busyMs](int) {
        SwfAsm a;
        // The name end goes down before the clock value and waits there for SetVariable.
        a.trace("busy").push({"end"});
        pushWallClock(a).push({busyMs}).op(0x47).op(0x1D); // end = now + busyMs (Add2, SetVariable)
        a.label("spin");
        // Less2 compares the lower value with the upper one, so the time must be pushed before
        // end. Each frame sets end anew and thus keeps the script busy for about busyMs.
        pushWallClock(a).get("end").op(0x48).branchIf("spin"); // while (now < end) (Less2)
        return a;
    });
}

bool WriteSwfFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure, as does a file that cannot be opened.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray DemoMovie()
{
    SwfWriter movie(QSize(550, 400), 24);
    movie.setBackground(QColor(0x10, 0x20, 0x40));

    SwfShape sky;
    // A gradient spans 32768 units around its centre. This matrix turns its x axis downwards and
    // shrinks it to 8000, so ratio 0 lies at the top edge and 255 at the bottom.
    const int skyFill = sky.linearGradient(QTransform(0, 8000.0 / 32768, -8000.0 / 32768, 0, 5500, 4000),
                                           {{0, QColor(0x20, 0x40, 0x90)}, {255, QColor(0xF0, 0xA0, 0x60)}}, 0, 1);
    sky.rectangle(QRect(0, 0, 11000, 8000), skyFill);
    movie.defineShape(1, sky);

    SwfShape disc;
    // The gradient's radius is 16384 units, scaled here to the disc's 1500. The focal point moves
    // the bright centre 0.4 of the radius to the right.
    const int discFill = disc.radialGradient(QTransform::fromScale(1500.0 / 16384, 1500.0 / 16384),
                                             {{0, QColor(0xFF, 0xF0, 0xA0)}, {255, QColor(0xE0, 0x60, 0x20)}}, 0.4);
    disc.circle(QPoint(0, 0), 1500, discFill, disc.lineStyle(60, QColor(0x60, 0x20, 0x10)));
    movie.defineShape(2, disc);

    SwfShape star;
    const int starFill = star.solidFill(QColor(0xFF, 0xFF, 0xFF, 0xD0));
    star.style(0, starFill, 0).moveTo(0, -600);
    // Ten points, 36 degrees apart, alternate between the inner radius 240 and the outer 600. The
    // tenth falls on the starting point and closes the star.
    for (int i = 1; i <= 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double radius = i % 2 ? 240 : 600;
        star.lineTo(int(std::lround(radius * std::cos(angle))), int(std::lround(radius * std::sin(angle))));
    }
    movie.defineShape(3, star);
    SwfTags spin;
    spin.place(1, 3);
    spin.showFrame();
    for (int i = 1; i < 24; ++i) {
        // Each matrix replaces the one before, so the angle is the full i * 15 and not a step.
        // Frame 23 stands at 345 degrees, and the return to the first frame completes the turn.
        spin.move(1, QTransform().rotate(i * 15));
        spin.showFrame();
    }
    movie.defineSprite(4, spin);

    // A soft two-note chime as the sun rises: 22 kHz 16-bit mono PCM.
    ByteWriter chime;
    constexpr int Rate = 22050;
    for (int i = 0; i < Rate; ++i) {
        const double t = double(i) / Rate;
        double v = 0.5 * std::sin(2 * M_PI * 659.25 * t) * std::exp(-4 * t);
        // The second note starts a quarter of a second in, and its own time counts from there, so
        // it begins at a phase of zero and full strength.
        if (t >= 0.25)
            v += 0.5 * std::sin(2 * M_PI * 880 * (t - 0.25)) * std::exp(-4 * (t - 0.25));
        // The factor t * 200 raises the volume from 0 to 1 over the first 5 ms, which avoids a
        // click. Both notes together stay within 1.0, so no sample exceeds 7000.
        chime.u16le(std::uint16_t(std::int16_t(std::lround(v * 7000 * std::min(1.0, t * 200)))));
    }
    // 0x3A means uncompressed little-endian samples at 22 kHz, 16 bits, mono. Rate also serves as
    // the number of samples, because the sound lasts one second.
    movie.defineSound(5, 0x3A, Rate, chime.data());

    movie.place(1, 1);
    movie.place(2, 2, QTransform::fromTranslate(-1500, 5000));
    movie.place(3, 4, QTransform::fromTranslate(9000, 1500));
    movie.startSound(5);
    movie.showFrame();
    for (int frame = 1; frame < 180; ++frame) {
        const double t = frame / 179.0;
        // As t goes to 1, the disc moves from x -1500 to 12500, past both sides of the 11000 wide
        // stage. The sine lifts it from 5000 to about 2000 halfway and lowers it again.
        movie.move(2, QTransform::fromTranslate(-1500 + 14000 * t, 5000 - 3000 * std::sin(M_PI * t)));
        // Stopping in the last frame keeps the movie from starting over.
        if (frame == 179)
            movie.doAction(swfaction::stop());
        movie.showFrame();
    }
    return movie.finish('C');
}

// --- Text fields: DefineEditText, fonts with their layout, device-font fields ---

void defineEditText(SwfWriter& movie, int id, const SwfEditText& e)
{
    ByteWriter w;
    w.u16le(id).bytes(rect(e.bounds));
    // Two flag bytes announce the optional fields, which then follow in fixed order. A flag and
    // the test that writes its field must use the same condition, or the reader takes one field
    // for another.
    w.u8((e.text ? 0x80 : 0) | (e.wordWrap ? 0x40 : 0) | (e.multiline ? 0x20 : 0) | (e.password ? 0x10 : 0) |
         (e.readOnly ? 0x08 : 0) | (e.colour ? 0x04 : 0) | (e.maxLength ? 0x02 : 0) | (e.font ? 0x01 : 0));
    w.u8((!e.fontClass.isEmpty() ? 0x80 : 0) | (e.autoSize ? 0x40 : 0) | (e.align ? 0x20 : 0) | (e.noSelect ? 0x10 : 0) |
         (e.border ? 0x08 : 0) | (e.html ? 0x02 : 0) | (e.useOutlines ? 0x01 : 0));
    if (e.font)
        w.u16le(*e.font);
    if (!e.fontClass.isEmpty())
        w.bytes(e.fontClass.toUtf8()).u8(0);
    // The height belongs to either way of naming a font, so it is written once for both and left
    // out when neither is given.
    if (e.font || !e.fontClass.isEmpty())
        w.u16le(e.height);
    if (e.colour)
        w.u8(e.colour->red()).u8(e.colour->green()).u8(e.colour->blue()).u8(e.colour->alpha());
    if (e.maxLength)
        w.u16le(*e.maxLength);
    // One flag covers alignment, margins, indent and leading together. Margins without an
    // alignment are therefore not stored.
    if (e.align)
        w.u8(*e.align).u16le(e.leftMargin).u16le(e.rightMargin).u16le(e.indent).u16le(e.leading);
    // The variable name has no flag, so an unbound field still writes its terminator.
    w.bytes(e.variable.toUtf8()).u8(0);
    if (e.text)
        w.bytes(e.text->toUtf8()).u8(0);
    movie.tag(SwfTag::DefineEditText, w.data());
}

void defineFontWithLayout(SwfWriter& movie, int id, const SwfFontLayout& font)
{
    std::vector<QByteArray> shapes;
    for (const SwfFontGlyph& glyph : font.glyphs)
        shapes.push_back(glyph.outline.bare());
    const QByteArray name = font.name.toUtf8();
    ByteWriter w;
    // Layout, wide offsets, wide codes, italic, bold.
    w.u16le(id).u8(0x80 | 0x08 | 0x04 | (font.italic ? 0x02 : 0) | (font.bold ? 0x01 : 0)).u8(0);
    w.u8(int(name.size())).bytes(name).u16le(int(font.glyphs.size()));
    // Offsets count from the start of their own table, as in defineFont. The wide form allows
    // outlines beyond 64 KB in total.
    std::uint32_t offset = std::uint32_t(font.glyphs.size() * 4 + 4);
    for (const QByteArray& shape : shapes) {
        w.u32le(offset);
        offset += std::uint32_t(shape.size());
    }
    w.u32le(offset); // code table offset
    for (const QByteArray& shape : shapes)
        w.bytes(shape);
    for (const SwfFontGlyph& glyph : font.glyphs)
        w.u16le(glyph.code.unicode());
    // The layout is stored as separate arrays: all advances, then all bounds, then the kerning
    // pairs. This is why the glyphs are walked several times, in the same order as their outlines
    // and codes.
    w.u16le(font.ascent).u16le(font.descent).u16le(font.leading);
    for (const SwfFontGlyph& glyph : font.glyphs)
        w.u16le(glyph.advance);
    for (const SwfFontGlyph& glyph : font.glyphs)
        w.bytes(rect(glyph.outline.bounds()));
    w.u16le(int(font.kerning.size()));
    // The two characters of a pair take 16 bits each because the font was declared with wide
    // codes.
    for (const auto& [a, b, adjust] : font.kerning)
        w.u16le(a.unicode()).u16le(b.unicode()).u16le(adjust);
    movie.tag(font.version == 3 ? SwfTag::DefineFont3 : SwfTag::DefineFont2, w.data());
}

void defineDeviceTextField(SwfWriter& movie, int fontId, int fieldId, const QRect& pixels, const QString& fontName,
                           int sizePx, QColor colour, const QString& variable, const QString& text)
{
    const QByteArray name = fontName.toUtf8();
    ByteWriter font;
    // A font with a name and no glyphs leaves the drawing to the system's fonts. The final 2 is
    // the code table offset: with no glyphs before it, the offset table is just this 2-byte field.
    font.u16le(fontId).u8(0).u8(0).u8(int(name.size())).bytes(name).u16le(0).u16le(2);
    movie.tag(SwfTag::DefineFont2, font.data());
    SwfEditText edit;
    // The caller works in pixels and the record in twentieths, so position, size and font height
    // are all multiplied by 20.
    edit.bounds = QRect(pixels.topLeft() * 20, pixels.size() * 20);
    edit.font = fontId;
    edit.height = sizePx * 20;
    edit.colour = colour;
    edit.noSelect = true;
    edit.variable = variable;
    // An empty text leaves the flag for initial text unset, and the field starts with what its
    // variable supplies.
    if (!text.isEmpty())
        edit.text = text;
    defineEditText(movie, fieldId, edit);
}

} // namespace gf::test
