// DefineEditText: a text field's bounds, flags, font, colour, length limit, paragraph layout,
// the variable it is bound to and its initial text (HTML when the field is an HTML one). A
// field cut short is left out, and the movie plays on without it.
#include "flash/format/SwfParse.h"

#include "platform/Errors.h"

namespace gf::swf {
namespace {

EditText readFields(Cursor& cursor, ReadContext& context)
{
    EditText edit;
    edit.bounds = readRect(cursor);
    const int flags = cursor.u8();
    const int flags2 = cursor.u8();
    const bool hasText = flags & 0x80;
    edit.wordWrap = flags & 0x40;
    edit.multiline = flags & 0x20;
    edit.password = flags & 0x10;
    edit.readOnly = flags & 0x08;
    const bool hasColour = flags & 0x04;
    const bool hasMaxLength = flags & 0x02;
    const bool hasFont = flags & 0x01;
    const bool hasFontClass = flags2 & 0x80;
    edit.autoSize = flags2 & 0x40;
    const bool hasLayout = flags2 & 0x20;
    edit.noSelect = flags2 & 0x10;
    edit.border = flags2 & 0x08;
    edit.wasStatic = flags2 & 0x04;
    edit.html = flags2 & 0x02;
    edit.useOutlines = flags2 & 0x01;
    if (hasFont)
        edit.font = cursor.u16le();
    if (hasFontClass)
        edit.fontClass = readString(cursor, context.version);
    if (hasFont || hasFontClass)
        edit.height = cursor.u16le();
    if (hasColour)
        edit.colour = readRgba(cursor);
    if (hasMaxLength)
        edit.maxLength = cursor.u16le();
    if (hasLayout) {
        edit.align = std::min<int>(cursor.u8(), 3);
        edit.leftMargin = cursor.u16le();
        edit.rightMargin = cursor.u16le();
        edit.indent = readI16(cursor);
        edit.leading = readI16(cursor);
    }
    edit.variable = readString(cursor, context.version);
    if (hasText)
        edit.initialText = readString(cursor, context.version);
    context.charge(2 * (edit.variable.size() + (edit.initialText ? edit.initialText->size() : 0) + edit.fontClass.size()));
    return edit;
}

} // namespace

std::optional<EditText> readEditText(Cursor& cursor, ReadContext& context)
{
    try {
        return readFields(cursor, context);
    } catch (const DecodeError&) {
        if (context.parsedBytes > MaxParsedBytes)
            throw;
        context.skipped.insert("damaged text fields");
        return std::nullopt;
    }
}

} // namespace gf::swf
