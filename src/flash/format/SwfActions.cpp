// A summary of a DoAction's frame control (play, stop, next and previous frame, go to a frame
// or a label, gotoFrame2 when the frame is a constant pushed just before it), for describing a
// movie. The player runs the whole list with the ActionScript engine (flash/avm1). Reading
// runs straight through; function bodies are stepped over, and at the first branch the rest
// is left alone, since its path cannot be known here. A damaged list ends the summary.
#include "flash/format/SwfParse.h"

#include <cstring>

namespace gf::swf {
namespace {

using Constant = std::variant<std::monostate, double, QString>;

// The last value an ActionPush left on the stack, if it was a plain constant.
Constant readPush(Cursor& cursor, int version, const std::vector<QString>& pool)
{
    Constant top;
    while (!cursor.atEnd()) {
        const int type = cursor.u8();
        switch (type) {
        case 0: top = readString(cursor, version); break;
        case 1: {
            const std::uint32_t bits = cursor.u32le();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            top = double(f);
            break;
        }
        case 2: case 3: top = {}; break;
        case 4: case 5: cursor.u8(); top = {}; break;
        case 6: {
            // Stored as two 32-bit halves, high half first.
            const std::uint64_t high = cursor.u32le(), low = cursor.u32le();
            const std::uint64_t bits = high << 32 | low;
            double d;
            std::memcpy(&d, &bits, sizeof d);
            top = d;
            break;
        }
        case 7: top = double(cursor.i32le()); break;
        case 8: case 9: {
            const std::size_t index = type == 8 ? cursor.u8() : cursor.u16le();
            top = index < pool.size() ? Constant(pool[index]) : Constant();
            break;
        }
        default: fail("unknown push type " + std::to_string(type));
        }
    }
    return top;
}

// gotoFrame2: a number is a 1-based frame, a string a label or a frame number in text.
std::optional<Action> gotoFrame2(Cursor& cursor, const Constant& top)
{
    const int flags = cursor.u8();
    const int bias = (flags & 0x02) ? cursor.u16le() : 0;
    Action jump;
    jump.play = flags & 0x01;
    double number = 0;
    if (const double* d = std::get_if<double>(&top)) {
        number = *d;
    } else if (const QString* s = std::get_if<QString>(&top)) {
        bool ok = false;
        number = s->toDouble(&ok);
        if (!ok) {
            jump.kind = Action::GotoLabel;
            jump.label = *s;
            return jump;
        }
    } else {
        return std::nullopt;
    }
    if (!(number >= 1 && number <= 65536))
        return std::nullopt;
    jump.kind = Action::GotoFrame;
    jump.frame = int(number) - 1 + bias;
    return jump;
}

Action action(Action::Kind kind, int frame = 0, const QString& label = {})
{
    Action a;
    a.kind = kind;
    a.frame = frame;
    a.label = label;
    return a;
}

// Steps over a function body that follows its definition record.
void skipBody(Cursor& record, Cursor& code)
{
    record.seek(record.size() - 2);
    code.skip(record.u16le());
}

void summarise(Cursor& code, ReadContext& context, std::vector<Action>& actions)
{
    std::vector<QString> pool;
    Constant top;
    while (!code.atEnd()) {
        const int op = code.u8();
        if (op == 0)
            break;
        const std::size_t length = op >= 0x80 ? code.u16le() : 0;
        Cursor record(Fmt, code.bytes(length));
        // One byte can be one action: each is counted before it is kept.
        if ((op >= 0x04 && op <= 0x07) || op == 0x81 || op == 0x8C || op == 0x9F)
            context.charge(sizeof(Action));
        Constant pushed;
        switch (op) {
        case 0x04: actions.push_back(action(Action::NextFrame)); break;
        case 0x05: actions.push_back(action(Action::PreviousFrame)); break;
        case 0x06: actions.push_back(action(Action::Play)); break;
        case 0x07: actions.push_back(action(Action::Stop)); break;
        case 0x81: actions.push_back(action(Action::GotoFrame, record.u16le())); break;
        case 0x8C: actions.push_back(action(Action::GotoLabel, 0, readString(record, context.version))); break;
        case 0x96: pushed = readPush(record, context.version, pool); break;
        case 0x88:
            pool.clear();
            for (int i = 0, count = record.u16le(); i < count; ++i)
                pool.push_back(readString(record, context.version));
            break;
        case 0x9F:
            if (const auto jump = gotoFrame2(record, top))
                actions.push_back(*jump);
            break;
        case 0x9B: case 0x8E:
            if (length < 2)
                fail("function definition too short");
            skipBody(record, code);
            break;
        case 0x99: case 0x9D: case 0x94: case 0x8F:
            // Jump, If, With, Try: the path from here on depends on values we do not keep.
            return;
        default:
            break;
        }
        top = pushed;
    }
}

} // namespace

std::vector<Action> readActions(Cursor& code, ReadContext& context)
{
    std::vector<Action> actions;
    try {
        summarise(code, context, actions);
    } catch (const DecodeError&) {
        // The engine meets the same damage when it runs the list, and stops there.
    }
    return actions;
}

} // namespace gf::swf
