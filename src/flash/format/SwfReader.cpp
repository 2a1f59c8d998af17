// ReadSwf: unpacks the container, reads the header, then walks the tags once. Definition
// tags fill the character dictionary; control tags (place, remove, actions, labels) are kept
// per frame of the root timeline or of the sprite being defined; ShowFrame closes a frame.
#include "flash/format/SwfReader.h"

#include "flash/format/SwfParse.h"

#include <algorithm>
#include <lzma.h>

namespace gf::swf {
namespace {

// Turns the bytes of a movie file into a Movie. unpack checks the signature and yields the plain
// data after the first 8 bytes; ReadSwf reads the rest of the header from it and lets forEachTag
// hand over each tag with a cursor on its own body. readControlTag sees a tag first, and what it
// declines is tried as a definition or another movie-wide tag. The frame being filled lives
// outside its timeline until ShowFrame moves it in. One ReadContext serves the root and its
// sprites, so byte charges add up over the whole movie, and tables or stream formats must come
// before the tags that need them.
constexpr std::uint64_t LzmaMemoryLimit = 64u << 20;

QByteArray unpackLzma(QByteArrayView file, std::uint32_t size)
{
    // ZWS: compressed length (4 bytes), LZMA properties (5), then the raw stream. liblzma
    // reads it as an .lzma file once the properties and the known size are put before it.
    Cursor cursor(Fmt, file);
    cursor.seek(8);
    // The compressed length is read only to step over it; the stream is taken to run to the end of
    // the file.
    cursor.u32le();
    QByteArray input = cursor.bytes(5).toByteArray();
    // The size goes in as 8 bytes, lowest first: 300 becomes 2C 01 and six zeros. With the 5
    // property bytes this makes the 13-byte .lzma header.
    for (int i = 0; i < 8; ++i)
        input += char((std::uint64_t(size) >> (8 * i)) & 0xFF);
    input += cursor.bytes(cursor.remaining());

    lzma_stream z = LZMA_STREAM_INIT;
    // The limit does not fail here: a dictionary that needs more shows up as LZMA_MEMLIMIT_ERROR
    // from lzma_code.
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
        // The buffer goes to 65536 bytes, then 131072, doubling while it fills up, but never past
        // size.
        out.resize(std::min<qsizetype>(qsizetype(size), std::max<qsizetype>(done * 2, 1 << 16)));
        // resize may move the buffer, so the output pointer is set anew on each round.
        z.next_out = reinterpret_cast<std::uint8_t*>(out.data()) + done;
        z.avail_out = std::size_t(out.size() - done);
        status = lzma_code(&z, LZMA_FINISH);
        // Cut back to what was written, so that the next round continues right after it.
        out.resize(out.size() - qsizetype(z.avail_out));
        if (status == LZMA_BUF_ERROR)
            break;
    }
    // Released before the checks below, because fail throws and would leave the decoder's memory
    // behind.
    lzma_end(&z);
    if (status == LZMA_MEMLIMIT_ERROR)
        fail("LZMA dictionary too large");
    // The amount of output decides between success and failure; the status only picks the message.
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
    // Besides rejecting nonsense, this keeps the subtraction of 8 below from wrapping around.
    if (header.fileLength < 8 + 5)
        fail("file length in the header too small");
    if (header.fileLength > MaxMovieBytes)
        fail("movie too large (" + std::to_string(header.fileLength) + " bytes)");
    // The length counts the 8 leading bytes, which are never compressed: 1000 in the header means
    // 992 bytes to unpack.
    const std::uint32_t size = header.fileLength - 8;
    if (header.compression == 'F') {
        // A longer file is accepted and its surplus ignored, as the slice takes only size bytes.
        if (std::size_t(file.size()) < header.fileLength)
            fail("the file is shorter than its header says");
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

// The fields have no markers of their own: the flags tell which are present, and they must be read
// in exactly this order or all later ones are misread.
PlaceCommand readPlace(SwfTag tag, Cursor& cursor, ReadContext& context)
{
    context.charge(sizeof(DisplayCommand));
    PlaceCommand place;
    if (tag == SwfTag::PlaceObject) {
        place.character = cursor.u16le();
        place.depth = cursor.u16le();
        place.matrix = readMatrix(cursor);
        // PlaceObject has no flags, so bytes left in the body are the only sign of a colour
        // transform, here without alpha.
        place.colour = optionalColour(cursor, !cursor.atEnd(), false);
        return place;
    }
    const int flags = cursor.u8();
    const int flags2 = tag == SwfTag::PlaceObject3 ? cursor.u8() : 0;
    place.depth = cursor.u16le();
    place.move = flags & 0x01;
    // The name is not kept, but it must be read to bring the cursor to the next field.
    if (flags2 & 0x08 || (flags2 & 0x10 && flags & 0x02))
        readString(cursor, context.version); // class name
    if (flags & 0x02)
        place.character = cursor.u16le();
    if (flags & 0x04)
        place.matrix = readMatrix(cursor);
    place.colour = optionalColour(cursor, flags & 0x08, true);
    if (flags & 0x10)
        place.ratio = cursor.u16le();
    if (flags & 0x20) {
        place.name = readString(cursor, context.version);
        // A QString holds two bytes per character, so a name of 10 characters is charged as 20
        // bytes.
        context.charge(2 * place.name->size());
    }
    if (flags & 0x40)
        place.clipDepth = cursor.u16le();
    if (flags2 & 0x01)
        place.filters = readFilterList(cursor, context);
    if (flags2 & 0x02) {
        const int mode = cursor.u8();
        // Codes outside 1 to 14 become Normal, so both 0 and 15 do.
        place.blend = mode >= int(BlendMode::Normal) && mode <= int(BlendMode::HardLight) ? BlendMode(mode) : BlendMode::Normal;
    }
    if (flags2 & 0x04)
        place.cacheAsBitmap = cursor.u8() != 0;
    if (flags2 & 0x20)
        place.visible = cursor.u8() != 0;
    if (flags2 & 0x40)
        place.opaqueBackground = readRgba(cursor).rgba();
    // The clip events stay unread, which does no harm to the next tag because the cursor covers
    // this body only.
    if (flags & 0x80)
        context.skipped.insert("clip events");
    return place;
}

const char* skippedFeature(SwfTag tag)
{
    using enum SwfTag;
    switch (tag) {
    case DefineButton: case DefineButton2: case DefineButtonSound: return "buttons";
    case DoABCDefine: case DoABC: return "ActionScript 3";
    case DefineVideoStream: case VideoFrame: return "video";
    case DefineEditText: return "dynamic text";
    case StartSound2: return "sounds started by class name";
    case DefineFont4: return "DefineFont4 text";
    case ImportAssets: case ImportAssets2: return "imported assets";
    default: return nullptr;
    }
}

// Reads the control tags every timeline has; answers false for any other tag.
bool readControlTag(SwfTag tag, Cursor& body, Timeline& timeline, Frame& frame, ReadContext& context)
{
    using enum SwfTag;
    switch (tag) {
    case ShowFrame:
        // A ShowFrame tag is two bytes: a movie could hold 64 million of them.
        if (timeline.frames.size() >= std::size_t(MaxFrames))
            fail("more than " + std::to_string(MaxFrames) + " frames");
        context.charge(sizeof(Frame));
        timeline.frames.push_back(std::move(frame));
        // The moved-from frame is replaced so that the next one starts empty.
        frame = Frame{};
        return true;
    case PlaceObject: case PlaceObject2: case PlaceObject3:
        frame.commands.push_back(readPlace(tag, body, context));
        return true;
    case RemoveObject:
        // The character id is dropped; the depth alone says what to remove.
        body.u16le();
        context.charge(sizeof(DisplayCommand));
        frame.commands.push_back(RemoveCommand{body.u16le()});
        return true;
    case RemoveObject2:
        context.charge(sizeof(DisplayCommand));
        frame.commands.push_back(RemoveCommand{body.u16le()});
        return true;
    case DoAction: {
        const std::size_t start = body.pos();
        context.charge(std::int64_t(body.remaining()));
        frame.scripts.push_back(std::make_shared<const QByteArray>(body.bytes(body.remaining()).toByteArray()));
        // The body is read twice: first copied whole as the script, then from its start again for
        // the summary of frame control.
        body.seek(start);
        auto actions = readActions(body, context);
        frame.actions.insert(frame.actions.end(), actions.begin(), actions.end());
        return true;
    }
    case DoInitAction: {
        const std::uint16_t sprite = body.u16le();
        context.charge(std::int64_t(sizeof(InitScript)) + std::int64_t(body.remaining()));
        frame.initScripts.push_back({sprite, std::make_shared<const QByteArray>(body.bytes(body.remaining()).toByteArray())});
        return true;
    }
    case FrameLabel: {
        QString label = readString(body, context.version);
        context.charge(std::int64_t(sizeof(timeline.labels[0])) + 2 * label.size());
        // The number of closed frames is the 0-based index of the one being filled: after two
        // ShowFrame tags a label gets 2.
        timeline.labels.push_back({std::move(label), int(timeline.frames.size())});
        return true;
    }
    case StartSound:
        context.charge(sizeof(SoundStart));
        frame.sounds.push_back(readSoundStart(body, context));
        return true;
    case SoundStreamHead: case SoundStreamHead2:
        timeline.stream = readStreamHead(body);
        return true;
    case SoundStreamBlock:
        // Without a preceding stream head the coding is unknown, so the block is passed over but
        // still counts as handled.
        if (timeline.stream) {
            context.charge(std::int64_t(body.remaining()));
            frame.streamBlock += streamBlockData(body, *timeline.stream);
        }
        return true;
    default:
        // Noted as skipped, yet still answered with false, since the caller has tags of its own to
        // try.
        if (const char* feature = skippedFeature(tag))
            context.skipped.insert(feature);
        return false;
    }
}

// Calls handle(tag, body) for each tag up to End or the end of the data.
template <typename Handler>
void forEachTag(Cursor& cursor, Handler handle)
{
    while (!cursor.atEnd()) {
        const std::uint16_t head = cursor.u16le();
        // The upper 10 bits are the code and the lower 6 the length: 0x0243 is tag 9 with 3 bytes.
        // A length of 0x3F means that the real one follows in 32 bits.
        const int code = head >> 6;
        std::size_t length = head & 0x3F;
        if (length == 0x3F)
            length = cursor.u32le();
        if (length > cursor.remaining())
            fail("tag " + std::to_string(code) + " runs past the end of the movie");
        // Taking the whole body moves the outer cursor to the next tag, however much of it the
        // handler reads.
        Cursor body(Fmt, cursor.bytes(length));
        const auto tag = SwfTag(code);
        if (tag == SwfTag::End)
            return;
        handle(tag, body);
    }
}

Sprite readSprite(Cursor& body, ReadContext& context)
{
    Sprite sprite;
    const int declared = body.u16le();
    Frame frame;
    // The answer is ignored, so definitions inside a sprite are passed over. An End tag here stops
    // only the sprite's own walk.
    forEachTag(body, [&](SwfTag tag, Cursor& tagBody) { readControlTag(tag, tagBody, sprite.timeline, frame, context); });
    // Declared 10 with 7 stored gives 10; declared 3 with 5 stored gives 5.
    sprite.timeline.frameCount = std::max<int>(declared, int(sprite.timeline.frames.size()));
    if (sprite.timeline.stream)
        context.skipped.insert("stream sounds of sprites");
    return sprite;
}

std::optional<Character> readDefinition(SwfTag tag, Cursor& body, ReadContext& context)
{
    using enum SwfTag;
    // Charged before parsing, so that many tiny definitions count towards the limit too.
    context.charge(sizeof(Character) + 64); // and its place in the dictionary
    switch (tag) {
    case DefineShape: return readShape(body, 1, context);
    case DefineShape2: return readShape(body, 2, context);
    case DefineShape3: return readShape(body, 3, context);
    case DefineShape4: return readShape(body, 4, context);
    case DefineMorphShape: return readMorphShape(body, 1, context);
    case DefineMorphShape2: return readMorphShape(body, 2, context);
    case DefineBits: case DefineBitsLossless: case DefineBitsJPEG2: case DefineBitsJPEG3:
    case DefineBitsLossless2: case DefineBitsJPEG4: return readBitmap(tag, body, context);
    case DefineFont: return readFont(body, 1, context);
    case DefineFont2: return readFont(body, 2, context);
    case DefineFont3: return readFont(body, 3, context);
    case DefineText: return readText(body, 1, context);
    case DefineText2: return readText(body, 2, context);
    case DefineSprite: return readSprite(body, context);
    default: return std::nullopt;
    }
}

// Must list the same tags as the switch in readDefinition: one missing here never gets there, and
// one listed only here is read as an id and then dropped.
bool isDefinition(SwfTag tag)
{
    using enum SwfTag;
    static constexpr SwfTag definitions[] = {DefineShape, DefineShape2, DefineShape3, DefineShape4,
        DefineMorphShape, DefineMorphShape2, DefineBits, DefineBitsLossless, DefineBitsJPEG2,
        DefineBitsJPEG3, DefineBitsLossless2, DefineBitsJPEG4, DefineFont, DefineFont2, DefineFont3,
        DefineText, DefineText2, DefineSprite};
    return std::find(std::begin(definitions), std::end(definitions), tag) != std::end(definitions);
}

} // namespace

Movie ReadSwf(QByteArrayView file)
{
    Movie movie;
    // Also fills in the header's compression, version and length. The data must outlive the cursor
    // that reads it.
    const QByteArray data = unpack(file, movie.header);
    Cursor cursor(Fmt, data);
    movie.header.frameRect = readRect(cursor);
    // The rate is 8.8 fixed point: 3200 / 256 gives 12.5 frames a second.
    movie.header.frameRate = cursor.u16le() / 256.0;
    movie.header.frameCount = cursor.u16le();

    ReadContext context;
    // Set before the walk, because strings are read according to the version.
    context.version = movie.header.version;
    Frame frame;
    forEachTag(cursor, [&](SwfTag tag, Cursor& body) {
        if (readControlTag(tag, body, movie.root, frame, context))
            return;
        if (tag == SwfTag::SetBackgroundColor) {
            const QColor colour = readRgb(body);
            if (!movie.background)
                movie.background = colour.rgb();
        } else if (tag == SwfTag::DefineSound) {
            const std::uint16_t id = body.u16le();
            context.charge(std::int64_t(sizeof(EventSound)) + 64 + std::int64_t(body.remaining()));
            // A later sound with the same id replaces the earlier one, unlike characters, where
            // emplace keeps the first.
            movie.sounds.insert_or_assign(id, readDefineSound(body));
        } else if (tag == SwfTag::DefineScalingGrid) {
            const std::uint16_t id = body.u16le();
            context.charge(64);
            movie.scalingGrids.insert_or_assign(id, readRect(body));
        } else if (tag == SwfTag::JPEGTables) {
            // Kept for the DefineBits tags that follow; a later table replaces this one.
            context.jpegTables = body.bytes(body.remaining()).toByteArray();
        } else if (isDefinition(tag)) {
            const std::uint16_t id = body.u16le();
            if (auto character = readDefinition(tag, body, context))
                movie.characters.emplace(id, std::move(*character));
        }
    });
    movie.root.frameCount = std::max<int>(movie.header.frameCount, int(movie.root.frames.size()));
    movie.skipped = QStringList(context.skipped.begin(), context.skipped.end());
    // The set has no fixed order; sorting gives the same list on each reading.
    movie.skipped.sort();
    return movie;
}

} // namespace gf::swf
