// ReadSwf: unpacks the container, reads the header, then walks the tags once. Definition
// tags fill the character dictionary; control tags (place, remove, actions, labels) are kept
// per frame of the root timeline or of the sprite being defined; ShowFrame closes a frame.
#include "platform/media/swf/SwfReader.h"

#include "platform/media/swf/SwfParse.h"

#include <algorithm>
#include <lzma.h>

namespace gf::swf {
namespace {

// Caps the decoder's memory at 64 MiB. The dictionary size comes from the file's own properties,
// so without a cap a file could ask for far more; past it lzma_code answers LZMA_MEMLIMIT_ERROR.
constexpr std::uint64_t LzmaMemoryLimit = 64u << 20;

QByteArray unpackLzma(QByteArrayView file, std::uint32_t size)
{
    // ZWS: compressed length (4 bytes), LZMA properties (5), then the raw stream. liblzma
    // reads it as an .lzma file once the properties and the known size are put before it.
    Cursor cursor(Fmt, file);
    cursor.seek(8);
    cursor.u32le();
    QByteArray input = cursor.bytes(5).toByteArray();
    // The .lzma header wants the unpacked size as eight little-endian bytes between the properties
    // and the stream. A size of 0x00012345 is written as 45 23 01 00 00 00 00 00.
    for (int i = 0; i < 8; ++i)
        input += char((std::uint64_t(size) >> (8 * i)) & 0xFF);
    input += cursor.bytes(cursor.remaining());

    lzma_stream z = LZMA_STREAM_INIT;
    const lzma_ret started = lzma_alone_decoder(&z, LzmaMemoryLimit);
    if (started != LZMA_OK)
        fail("LZMA decoder cannot start");
    z.next_in = reinterpret_cast<const std::uint8_t*>(input.constData());
    z.avail_in = std::size_t(input.size());
    // Grown as data comes, so a false size claim costs nothing.
    QByteArray out;
    lzma_ret status = LZMA_OK;
    while (status == LZMA_OK && std::size_t(out.size()) < size) {
        const qsizetype done = out.size();
        // The first round offers 64 KiB and later ones double what is there, never beyond size.
        // For 200000 bytes the buffer goes 65536, 131072, 200000.
        out.resize(std::min<qsizetype>(qsizetype(size), std::max<qsizetype>(done * 2, 1 << 16)));
        z.next_out = reinterpret_cast<std::uint8_t*>(out.data()) + done;
        z.avail_out = std::size_t(out.size() - done);
        status = lzma_code(&z, LZMA_FINISH);
        // Cuts off what the decoder left unwritten, so out.size() is again the count of real
        // bytes. Both the loop condition and the next round's write position depend on that.
        out.resize(out.size() - qsizetype(z.avail_out));
        if (status == LZMA_BUF_ERROR)
            break;
    }
    // Called before any of the failures below, because fail leaves the function and the decoder's
    // memory would otherwise stay allocated.
    lzma_end(&z);
    if (status == LZMA_MEMLIMIT_ERROR)
        fail("LZMA dictionary too large");
    // Judged by the bytes produced rather than by the status, since the loop also stops with
    // LZMA_OK or LZMA_STREAM_END once size bytes are out.
    if (std::size_t(out.size()) < size)
        fail(status == LZMA_DATA_ERROR || status == LZMA_FORMAT_ERROR ? "damaged LZMA data"
                                                                      : "the file is shorter than its header says");
    return out;
}

// The uncompressed movie after its 8-byte signature, version and length.
QByteArray unpack(QByteArrayView file, MovieHeader& header)
{
    if (file.size() < 8)
        fail("not a movie (too short)");
    const QByteArrayView signature = file.first(3);
    if (signature != "FWS" && signature != "CWS" && signature != "ZWS")
        fail("not a movie (signature is not FWS, CWS or ZWS)");
    Cursor cursor(Fmt, file);
    cursor.skip(3);
    header.compression = signature[0];
    header.version = cursor.u8();
    header.fileLength = cursor.u32le();
    // The stored length counts the 8 bytes of signature, version and length, so this check also
    // keeps the subtraction below from wrapping. The smallest accepted value, 13, leaves a body of
    // 5 bytes, of which frame rate and frame count take 4.
    if (header.fileLength < 8 + 5)
        fail("file length in the header too small");
    if (header.fileLength > MaxMovieBytes)
        fail("movie too large (" + std::to_string(header.fileLength) + " bytes)");
    const std::uint32_t size = header.fileLength - 8;
    if (header.compression == 'F') {
        if (std::size_t(file.size()) < header.fileLength)
            fail("the file is shorter than its header says");
        // Bytes after the declared length are dropped, not treated as an error.
        return file.sliced(8, size).toByteArray();
    }
    if (header.compression == 'C')
        return inflateExactly(file.sliced(8), size, "movie");
    return unpackLzma(file, size);
}

std::optional<ColorTransform> optionalColour(Cursor& cursor, bool present, bool withAlpha)
{
    return present ? std::optional(readColorTransform(cursor, withAlpha)) : std::nullopt;
}

// Fields are read in the order they are stored, each only if its flag is set, so the order of
// these tests must not change. Tag 4 has no flags: its colour transform is present when bytes
// remain after the matrix. Tag 70 is tag 26 with a second flag byte.
PlaceCommand readPlace(int code, Cursor& cursor, ReadContext& context)
{
    PlaceCommand place;
    if (code == 4) {
        place.character = cursor.u16le();
        place.depth = cursor.u16le();
        place.matrix = readMatrix(cursor);
        place.colour = optionalColour(cursor, !cursor.atEnd(), false);
        return place;
    }
    const int flags = cursor.u8();
    const int flags2 = code == 70 ? cursor.u8() : 0;
    place.depth = cursor.u16le();
    place.move = flags & 0x01;
    // The name is not kept, but it has to be read because the character id and all later fields
    // follow it.
    if (flags2 & 0x08 || (flags2 & 0x10 && flags & 0x02))
        readString(cursor, context.version); // class name
    if (flags & 0x02)
        place.character = cursor.u16le();
    if (flags & 0x04)
        place.matrix = readMatrix(cursor);
    place.colour = optionalColour(cursor, flags & 0x08, true);
    if (flags & 0x10)
        place.ratio = cursor.u16le();
    if (flags & 0x20)
        place.name = readString(cursor, context.version);
    if (flags & 0x40)
        place.clipDepth = cursor.u16le();
    // Clip events, filters and blend modes are stored after the fields read here, so they can stay
    // unread: the cursor covers this tag's body alone, and forEachTag has already moved past it.
    if (flags & 0x80)
        context.skipped.insert("clip events");
    if (flags2 & 0x03)
        context.skipped.insert("filters and blend modes");
    return place;
}

// Names the feature lost with a tag for the movie's list of skipped things; a null answer means
// the tag goes unreported. Definition tags also pass through here, from readControlTag's default
// case, and must keep answering null.
const char* skippedFeature(int code)
{
    switch (code) {
    case 7: case 34: return "buttons";
    case 72: case 82: return "ActionScript 3";
    case 59: return "ActionScript beyond frame control";
    case 60: case 61: return "video";
    case 37: return "dynamic text";
    case 17: return "buttons";
    case 89: return "sounds started by class name";
    case 91: return "DefineFont4 text";
    case 57: case 71: return "imported assets";
    default: return nullptr;
    }
}

// Reads the control tags every timeline has; answers false for any other tag.
bool readControlTag(int code, Cursor& body, Timeline& timeline, Frame& frame, ReadContext& context)
{
    switch (code) {
    case 1:
        // ShowFrame closes the frame that collected everything since the previous one. Commands
        // after the last ShowFrame therefore never reach the timeline.
        timeline.frames.push_back(std::move(frame));
        frame = Frame{};
        return true;
    case 4: case 26: case 70:
        frame.commands.push_back(readPlace(code, body, context));
        return true;
    case 5:
        // Tag 5 stores the character id before the depth. Only the depth identifies what to
        // remove, so the id is read and dropped; tag 28 has the depth alone.
        body.u16le();
        frame.commands.push_back(RemoveCommand{body.u16le()});
        return true;
    case 28:
        frame.commands.push_back(RemoveCommand{body.u16le()});
        return true;
    case 12: {
        auto actions = readActions(body, context);
        frame.actions.insert(frame.actions.end(), actions.begin(), actions.end());
        return true;
    }
    case 43:
        // The frame being collected is not in the list yet, so the current size is its zero-based
        // index: a label read after two ShowFrames gets 2.
        timeline.labels.push_back({readString(body, context.version), int(timeline.frames.size())});
        return true;
    case 15:
        frame.sounds.push_back(readSoundStart(body, context));
        return true;
    case 18: case 45:
        timeline.stream = readStreamHead(body);
        return true;
    case 19:
        // Blocks can be split up only with the format from the stream head, so those arriving
        // before a head are ignored.
        if (timeline.stream)
            frame.streamBlock += streamBlockData(body, *timeline.stream);
        return true;
    default:
        if (const char* feature = skippedFeature(code))
            context.skipped.insert(feature);
        return false;
    }
}

// Calls handle(code, body) for each tag up to End or the end of the data.
template <typename Handler>
void forEachTag(Cursor& cursor, Handler handle)
{
    while (!cursor.atEnd()) {
        const std::uint16_t head = cursor.u16le();
        // The upper 10 bits are the code and the lower 6 the length; 63 means that a 32-bit length
        // follows. 0x0040 is code 1 with no body, and 0x00BF is code 2 with a long length.
        const int code = head >> 6;
        std::size_t length = head & 0x3F;
        if (length == 0x3F)
            length = cursor.u32le();
        if (length > cursor.remaining())
            fail("tag " + std::to_string(code) + " runs past the end of the movie");
        // The body gets its own cursor and the outer one moves past it at once, so a handler may
        // stop early without upsetting the next tag.
        Cursor body(Fmt, cursor.bytes(length));
        if (code == 0)
            return;
        handle(code, body);
    }
}

Sprite readSprite(Cursor& body, ReadContext& context)
{
    Sprite sprite;
    const int declared = body.u16le();
    Frame frame;
    // Only control tags count inside a sprite. The answer of readControlTag is ignored, so a
    // definition nested here is passed over and sprites cannot recurse.
    forEachTag(body, [&](int code, Cursor& tag) { readControlTag(code, tag, sprite.timeline, frame, context); });
    // The larger of the declared and the found count is kept, so frameCount may exceed
    // frames.size() and must not be used alone as a bound for indexing frames.
    sprite.timeline.frameCount = std::max<int>(declared, int(sprite.timeline.frames.size()));
    if (sprite.timeline.stream)
        context.skipped.insert("stream sounds of sprites");
    return sprite;
}

std::optional<Character> readDefinition(int code, Cursor& body, ReadContext& context)
{
    switch (code) {
    case 2: return readShape(body, 1);
    case 22: return readShape(body, 2);
    case 32: return readShape(body, 3);
    case 83: return readShape(body, 4);
    case 46: return readMorphShape(body, 1);
    case 84: return readMorphShape(body, 2);
    case 6: case 20: case 21: case 35: case 36: case 90: return readBitmap(code, body, context);
    case 10: return readFont(body, 1);
    case 48: return readFont(body, 2);
    case 75: return readFont(body, 3);
    case 11: return readText(body, 1);
    case 33: return readText(body, 2);
    case 39: return readSprite(body, context);
    default: return std::nullopt;
    }
}

// Lets ReadSwf take the leading id only from tags that have one. The list must match the cases of
// readDefinition: a code missing here is never read, and one missing there is silently dropped.
bool isDefinition(int code)
{
    static constexpr int codes[] = {2, 22, 32, 83, 46, 84, 6, 20, 21, 35, 36, 90, 10, 48, 75, 11, 33, 39};
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

} // namespace

Movie ReadSwf(QByteArrayView file)
{
    Movie movie;
    const QByteArray data = unpack(file, movie.header);
    Cursor cursor(Fmt, data);
    movie.header.frameRect = readRect(cursor);
    // The rate is 8.8 fixed point: 0x1800 is 6144, and 6144 / 256 gives 24 frames per second.
    movie.header.frameRate = cursor.u16le() / 256.0;
    movie.header.frameCount = cursor.u16le();

    ReadContext context;
    context.version = movie.header.version;
    Frame frame;
    forEachTag(cursor, [&](int code, Cursor& body) {
        if (readControlTag(code, body, movie.root, frame, context))
            return;
        if (code == 9) {
            const QColor colour = readRgb(body);
            // The first background colour wins, and later ones are read but ignored.
            if (!movie.background)
                movie.background = colour.rgb();
        } else if (code == 14) {
            const std::uint16_t id = body.u16le();
            // A repeated sound id replaces the earlier sound, whereas emplace below keeps the
            // first character defined under an id.
            movie.sounds.insert_or_assign(id, readDefineSound(body));
        } else if (code == 8) {
            // Kept in the context because tag 6 bitmaps store their image without these shared
            // JPEG tables; the tables have to come earlier in the file.
            context.jpegTables = body.bytes(body.remaining()).toByteArray();
        } else if (isDefinition(code)) {
            const std::uint16_t id = body.u16le();
            if (auto character = readDefinition(code, body, context))
                movie.characters.emplace(id, std::move(*character));
        }
    });
    movie.root.frameCount = std::max<int>(movie.header.frameCount, int(movie.root.frames.size()));
    movie.skipped = QStringList(context.skipped.begin(), context.skipped.end());
    movie.skipped.sort();
    return movie;
}

} // namespace gf::swf
