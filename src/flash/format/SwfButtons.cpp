// The tags that give a movie's scripts something to act on: clip actions of PlaceObject2/3
// (onClipEvent handlers), DefineButton and DefineButton2 with their records and condition
// actions, DefineButtonCxform and DefineButtonSound, and ExportAssets (linkage names).
#include "flash/format/SwfParse.h"

namespace gf::swf {
namespace {

// A button holds at most this many records and actions; more is a damaged or hostile movie.
constexpr std::size_t MaxButtonRecords = 4096;
constexpr std::size_t MaxButtonActions = 4096;

// The mask is 32 bits wide from version 6 and 16 before. Both the summary mask and each entry's
// own mask go through here, since a wrong width would shift everything read after it.
std::uint32_t readEventFlags(Cursor& cursor, int version)
{
    if (version >= 6)
        return cursor.u32le();
    return cursor.u16le();
}

std::shared_ptr<const QByteArray> codeOf(Cursor& cursor, std::size_t length, ReadContext& context)
{
    // Charged before the copy is made. The flat 64 makes even empty code cost something, so a long
    // run of empty actions still uses up the budget.
    context.charge(std::int64_t(length) + 64);
    return std::make_shared<const QByteArray>(cursor.bytes(length).toByteArray());
}

// BUTTONRECORDs up to their end flag; DefineButton2's carry a colour transform (and, from
// SWF 8, filters and a blend mode, which are read past).
std::vector<ButtonRecord> readButtonRecords(Cursor& cursor, bool second, ReadContext& context)
{
    std::vector<ButtonRecord> records;
    while (true) {
        // A zero flags byte ends the list, so a record always has at least one bit set. The low
        // four bits are the states; 0x10 and 0x20 announce filters and a blend mode.
        const int flags = cursor.u8();
        if (flags == 0)
            break;
        if (records.size() >= MaxButtonRecords)
            fail("a button with more than " + std::to_string(MaxButtonRecords) + " records");
        context.charge(sizeof(ButtonRecord));
        ButtonRecord record;
        record.states = std::uint8_t(flags & 0x0F);
        record.character = cursor.u16le();
        record.depth = cursor.u16le();
        record.matrix = readMatrix(cursor);
        if (second) {
            record.colour = readColorTransform(cursor, true);
            if (flags & 0x10) {
                // FILTERLIST: the renderer draws no button filters; their sizes are fixed by kind.
                static constexpr int FilterBytes[] = {23, 9, 15, 27, 0, 0, 80, 0};
                // Filters carry no length of their own, so each one must be stepped over exactly
                // or the next record is read from the wrong place. The zero entries of the table
                // belong to kinds 4, 5 and 7, whose sizes are worked out below.
                const int count = cursor.u8();
                for (int i = 0; i < count; ++i) {
                    const int kind = cursor.u8();
                    if (kind > 7)
                        fail("unknown button filter");
                    if (kind == 4 || kind == 7) {   // gradient glow and bevel: stops first
                        const int stops = cursor.u8();
                        // Each stop takes 4 bytes of colour and 1 of ratio, and 19 fixed bytes
                        // follow: two stops skip 29.
                        cursor.skip(std::size_t(stops) * 5 + 19);
                    } else if (kind == 5) {          // convolution: a matrix of its size
                        const int columns = cursor.u8(), rows = cursor.u8();
                        // Two floats, one float per cell, then a colour and a flags byte: a 3 by 3
                        // matrix skips 8 + 36 + 5 = 49 bytes.
                        cursor.skip(8 + std::size_t(columns) * std::size_t(rows) * 4 + 5);
                    } else {
                        cursor.skip(std::size_t(FilterBytes[kind]));
                    }
                }
                context.skipped.insert("filters and blend modes");
            }
            if (flags & 0x20) {
                cursor.u8();
                context.skipped.insert("filters and blend modes");
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace

std::vector<ClipAction> readClipActions(Cursor& cursor, ReadContext& context)
{
    std::vector<ClipAction> actions;
    cursor.u16le();                              // reserved
    readEventFlags(cursor, context.version);     // all events, repeated below one by one
    // The list ends at a zero mask or at the end of the tag, whichever comes first.
    while (!cursor.atEnd()) {
        const std::uint32_t events = readEventFlags(cursor, context.version);
        if (events == 0)
            break;
        std::size_t length = cursor.u32le();
        if (length > cursor.remaining())
            fail("clip actions run past their tag");
        ClipAction action;
        action.events = events;
        // The key byte is counted in the stored length, so a length of 10 leaves 9 bytes of code.
        // Without the decrement the code would swallow the first byte of the next entry.
        if (events & ClipEvent::KeyPress && length > 0) {
            action.key = std::uint8_t(cursor.u8());
            --length;
        }
        action.code = codeOf(cursor, length, context);
        actions.push_back(std::move(action));
        if (actions.size() > MaxButtonActions)
            fail("too many clip actions");
    }
    return actions;
}

// Version 1 is a record list followed by a single block of code filling the rest of the tag.
// Version 2 has a menu flag, an offset to its actions, the records, and then a chain of actions,
// each with its own conditions.
Button readButton(Cursor& cursor, int buttonVersion, ReadContext& context)
{
    Button button;
    if (buttonVersion == 1) {
        button.records = readButtonRecords(cursor, false, context);
        // One action list, run on release inside the button.
        ButtonAction action;
        action.conditions = ButtonCondition::OverDownToOverUp;
        action.code = codeOf(cursor, cursor.remaining(), context);
        button.actions.push_back(std::move(action));
        return button;
    }
    button.trackAsMenu = cursor.u8() & 0x01;
    const std::size_t actionOffset = cursor.u16le();
    const std::size_t recordsStart = cursor.pos();
    button.records = readButtonRecords(cursor, true, context);
    if (actionOffset == 0)
        return button;
    // The offset counts from its own two-byte field, which ends where the records start. With
    // records at 5 and an offset of 20, the actions begin at 5 - 2 + 20 = 23.
    const std::size_t actionsAt = recordsStart - 2 + actionOffset;
    // Actions may not begin inside the records already read; the unsigned subtraction in the skip
    // below would wrap around if they did.
    if (actionsAt < cursor.pos() || actionsAt > cursor.pos() + cursor.remaining())
        fail("button actions outside their tag");
    cursor.skip(actionsAt - cursor.pos());
    while (!cursor.atEnd()) {
        const std::size_t size = cursor.u16le();
        const std::uint16_t conditions = cursor.u16le();
        ButtonAction action;
        // The low nine bits are conditions and the top seven a key code: 0x1A01 gives condition 1
        // and key 13.
        action.conditions = conditions & 0x1FF;
        action.keyPress = std::uint8_t((conditions >> 9) & 0x7F);
        // The stored size includes the four bytes of size and conditions just read, so 10 means 6
        // bytes of code. Size 0 marks the last action, which takes the rest of the tag; 1 to 3
        // give an empty body.
        const std::size_t body = size == 0 ? cursor.remaining() : size >= 4 ? size - 4 : 0;
        if (body > cursor.remaining())
            fail("button actions run past their tag");
        action.code = codeOf(cursor, body, context);
        button.actions.push_back(std::move(action));
        if (button.actions.size() > MaxButtonActions)
            fail("a button with too many actions");
        if (size == 0)
            break;
    }
    return button;
}

// One transform without alpha replaces the colour of every record the button holds at this point,
// so the records must have been read before.
void readButtonCxform(Cursor& cursor, Button& button)
{
    const ColorTransform colour = readColorTransform(cursor, false);
    for (ButtonRecord& record : button.records)
        record.colour = colour;
}

void readButtonSound(Cursor& cursor, Button& button, ReadContext& context)
{
    // Slots are filled in order. An id of 0 clears its slot, and a tag that ends early leaves the
    // remaining slots as they were.
    for (auto& sound : button.sounds) {
        if (cursor.atEnd())
            break;
        const std::uint16_t id = cursor.u16le();
        if (id == 0) {
            sound.reset();
            continue;
        }
        // A SOUNDINFO follows the id, as StartSound stores it after its own.
        QByteArray info;
        // The id goes back in front, low byte first, so that readSoundStart sees the same layout
        // as in a StartSound tag.
        info.append(char(id & 0xFF)).append(char(id >> 8));
        const std::size_t start = cursor.pos();
        const int flags = cursor.u8();
        std::size_t length = 1 + (flags & 0x01 ? 4 : 0) + (flags & 0x02 ? 4 : 0) + (flags & 0x04 ? 2 : 0);
        // The envelope's point count lies behind the optional fields, so it is read ahead to learn
        // the full length. Flags 0x0C with 3 points give 1 + 2, then 1 + 24 more: 28 bytes.
        if (flags & 0x08) {
            cursor.seek(start + length);
            length += 1 + std::size_t(cursor.u8()) * 8;
        }
        cursor.seek(start);
        info += cursor.bytes(length).toByteArray();
        Cursor record(Fmt, info);
        sound = readSoundStart(record, context);
    }
}

void readExports(Cursor& cursor, Movie& movie, ReadContext& context)
{
    const int count = cursor.u16le();
    for (int i = 0; i < count; ++i) {
        const std::uint16_t id = cursor.u16le();
        QString name = readString(cursor, context.version);
        context.charge(64 + 2 * name.size());
        // A name exported again takes the later id.
        movie.exports.insert_or_assign(std::move(name), id);
    }
}

// Looks for the exact name first, then scans for one that differs only in case; 0 means not found.
std::uint16_t Movie::exported(const QString& name) const
{
    if (const auto it = exports.find(name); it != exports.end())
        return it->second;
    for (const auto& [linkage, id] : exports)
        if (linkage.compare(name, Qt::CaseInsensitive) == 0)
            return id;
    return 0;
}

// Reverse lookup by scanning: when several names share an id, the first one met is returned, and
// an unknown id gives a null string.
QString Movie::exportName(std::uint16_t id) const
{
    for (const auto& [linkage, character] : exports)
        if (character == id)
            return linkage;
    return {};
}

} // namespace gf::swf
