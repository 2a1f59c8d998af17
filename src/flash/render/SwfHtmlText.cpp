// Flash's HTML subset for text fields, both ways. Reading is lenient as Flash's is: tags it
// does not know are passed over, a closing tag closes its nearest open one, and text needs no
// well-formed document. Writing gives Flash's own form: one <P ALIGN=...> (or <LI>) per
// paragraph, inside a <TEXTFORMAT> when its paragraph settings are not the defaults, a <FONT>
// with every attribute around the paragraph and nested <FONT>s with the attributes that
// change, then <A>, <B>, <I>, <U>.
#include "flash/render/SwfTextField.h"

#include "flash/avm1/Value.h"

#include <cmath>

namespace gf::swf {
namespace {

// Open tags nested deeper than this are read as text without their formatting.
constexpr int MaxNesting = 256;

QString number(double n)
{
    return avm1::numberToString(n);
}

// Gives the text an entity stands for, from the name between '&' and ';'. An empty result means it
// was not recognised, and ParseHtmlText then keeps the '&' as ordinary text.
QString decodeEntity(const QString& name)
{
    static const std::pair<const char*, char16_t> named[] = {
        {"lt", u'<'}, {"gt", u'>'}, {"amp", u'&'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u'\u00A0'}};
    for (const auto& [n, c] : named)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return QString(QChar(c));
    if (name.startsWith(QLatin1Char('#'))) {
        // Numeric form, decimal or hex: "#65" and "#x41" both give "A". A lone "#" leaves an empty
        // string to convert, so ok stays false.
        bool ok = false;
        const uint code = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'))
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        // Zero, surrogate halves and values above the Unicode range are refused, since none of
        // them is a character that can stand in the text.
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            const char32_t c = code;
            // Going through UCS-4 lets a code above 0xFFFF become the two UTF-16 units it needs; a
            // single QChar could not hold it.
            return QString::fromUcs4(&c, 1);
        }
    }
    return {};
}

// A tag taken apart. Tag and attribute names are lowered on reading, so lookups must pass
// lower-case names; attribute values keep their case.
struct Tag {
    QString name;                                  // lower case
    bool closing = false, selfClosing = false;
    std::vector<std::pair<QString, QString>> attributes;  // names in lower case

    // The first attribute of that name wins when it is repeated. An absent attribute and an empty
    // one both give an empty string, so callers that must tell them apart ask has() as well.
    QString attribute(const char* name) const
    {
        for (const auto& [n, v] : attributes)
            if (n == QLatin1String(name))
                return v;
        return {};
    }
    bool has(const char* name) const
    {
        for (const auto& [n, v] : attributes)
            if (n == QLatin1String(name))
                return true;
        return false;
    }
};

// The tag that starts at html[at] ('<'); end is set past its '>'.
std::optional<Tag> readTag(const QString& html, qsizetype at, qsizetype& end)
{
    const qsizetype close = html.indexOf(QLatin1Char('>'), at + 1);
    // Without a '>' there is no tag; end is left untouched, and the caller takes the remaining
    // input as text.
    if (close < 0)
        return std::nullopt;
    end = close + 1;
    QStringView body = QStringView(html).mid(at + 1, close - at - 1).trimmed();
    Tag tag;
    if (body.startsWith(QLatin1Char('/'))) {
        tag.closing = true;
        body = body.mid(1).trimmed();
    }
    // The slash is cut off before the name is read, so "<br/>" gives the name "br" and not "br/".
    if (body.endsWith(QLatin1Char('/'))) {
        tag.selfClosing = true;
        body.chop(1);
    }
    qsizetype i = 0;
    while (i < body.size() && !body[i].isSpace())
        ++i;
    tag.name = body.left(i).toString().toLower();
    // Each pass reads one name with an optional value. Spaces around '=' are allowed, so "size =
    // 12" reads like "size=12", and a name without '=' is kept with an empty value.
    while (i < body.size()) {
        while (i < body.size() && body[i].isSpace())
            ++i;
        const qsizetype nameStart = i;
        while (i < body.size() && body[i] != QLatin1Char('=') && !body[i].isSpace())
            ++i;
        const QString name = body.mid(nameStart, i - nameStart).toString().toLower();
        while (i < body.size() && body[i].isSpace())
            ++i;
        QString value;
        if (i < body.size() && body[i] == QLatin1Char('=')) {
            ++i;
            while (i < body.size() && body[i].isSpace())
                ++i;
            if (i < body.size() && (body[i] == QLatin1Char('"') || body[i] == QLatin1Char('\''))) {
                const QChar quote = body[i++];
                const qsizetype valueStart = i;
                while (i < body.size() && body[i] != quote)
                    ++i;
                value = body.mid(valueStart, i - valueStart).toString();
                // Steps over the closing quote. If that quote is missing, the value took the rest
                // of the tag and i ends one past the size, which the loop's "<" tests still treat
                // as the end.
                ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < body.size() && !body[i].isSpace())
                    ++i;
                value = body.mid(valueStart, i - valueStart).toString();
            }
        }
        if (!name.isEmpty())
            tag.attributes.emplace_back(name, value);
        else if (i < body.size())
            ++i;
    }
    return tag;
}

// Reads a hex colour with a "#" or "0x" prefix or none, so "#FF8000", "0xFF8000" and "FF8000"
// agree. Digits above the low 24 bits are masked away; text that is not hex gives no value, and
// the caller keeps the colour it had.
std::optional<QRgb> parseColour(QString text)
{
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('#')))
        text = text.mid(1);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    return ok ? std::optional<QRgb>(value & 0xFFFFFF) : std::nullopt;
}

std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
}

} // namespace

// Walks the input once. Text gathers in pending while the format stays the same, and flush() hands
// it to the result under the format on top of the stack. Whatever changes the top of the stack
// must therefore flush first, or text already read would take the new format.
FormattedText ParseHtmlText(const QString& html, const TextFormat& base, bool condenseWhite)
{
    FormattedText out;
    // format is the complete format in force inside the tag, not just what the tag changed, so
    // closing a tag needs no undoing: dropping the entry brings the outer format back.
    struct Open {
        QString name;
        TextFormat format;
    };
    // The bottom entry is the base format. It has no name and is never popped, so stack.back() is
    // valid throughout.
    std::vector<Open> stack{{QString(), base}};
    QString pending;           // text in the current format, not yet added
    bool breakBefore = false;  // a paragraph ended: the next text starts a new one
    bool lastWasSpace = false;

    const auto flush = [&] {
        if (!pending.isEmpty()) {
            // Cuts the text at MaxFieldText. Once the result is full, left(0) gives an empty
            // string and further text is dropped.
            out.append(pending.left(MaxFieldText - int(out.text.size())), stack.back().format);
            pending.clear();
        }
    };
    const auto addText = [&](const QString& text) {
        // Empty text must not use up a waiting paragraph break.
        if (text.isEmpty())
            return;
        // The break is written when more text arrives rather than at the closing tag, so
        // "<p>a</p>" gives "a" with no empty paragraph after it, while "<p>a</p>b" gives "a\rb".
        if (breakBefore) {
            pending += QLatin1Char('\r');
            breakBefore = false;
        }
        pending += text;
    };
    const auto atParagraphStart = [&] {
        // pending holds the newest text, so it is looked at first; the text already added counts
        // only when nothing is waiting.
        const QString& all = pending.isEmpty() ? out.text : pending;
        return (out.text.isEmpty() && pending.isEmpty()) || all.endsWith(QLatin1Char('\r'));
    };

    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html[i];
        if (c == QLatin1Char('<')) {
            qsizetype end = 0;
            const auto tag = readTag(html, i, end);
            if (!tag) {
                addText(html.mid(i));
                break;
            }
            i = end;
            const QString& name = tag->name;
            const bool paragraph = name == QLatin1String("p") || name == QLatin1String("li");
            if (tag->closing) {
                // Searches from the innermost tag outwards and stops above the base entry. Tags
                // opened inside the match are dropped with it: in "<b><i>x</b>y" the "</b>" ends
                // the italics too. With no match the stack stays as it is.
                for (std::size_t k = stack.size(); k-- > 1;) {
                    if (stack[k].name != name)
                        continue;
                    // The paragraph's own settings stay with its text up to the break.
                    flush();
                    stack.resize(k);
                    break;
                }
                // Set even when no such tag was open. Being a flag, it turns several closings in a
                // row, such as "</li></p>", into one break.
                if (paragraph)
                    breakBefore = true;
                continue;
            }
            // Handled ahead of the self-closing test below, so "<br>" and "<br/>" act alike. A
            // break still waiting from a closed paragraph is replaced by this one, not added to
            // it.
            if (name == QLatin1String("br") || name == QLatin1String("sbr")) {
                breakBefore = false;
                pending += QLatin1Char('\r');
                lastWasSpace = false;
                continue;
            }
            // Tags that go on the stack; "span" changes no format but is still matched with its
            // closing tag. A self-closing tag is skipped because no closing tag would follow to
            // take it off again.
            static const char* known[] = {"b", "i", "u", "font", "a", "p", "li", "textformat", "span"};
            if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return name == QLatin1String(k); })
                    == std::end(known) || tag->selfClosing)
                continue;
            if (paragraph) {
                // Starts a new line unless already at the start of one. breakBefore is tested by
                // itself so that empty paragraphs survive: "<p>a</p><p></p><p>b</p>" gives
                // "a\r\rb", although the last "<p>" already stands after a break.
                if (breakBefore || !atParagraphStart())
                    pending += QLatin1Char('\r');
                breakBefore = false;
            }
            // Comes after the paragraph break, so tags nested too deeply still separate
            // paragraphs. The base entry counts towards the limit.
            if (stack.size() >= std::size_t(MaxNesting))
                continue;
            // The text so far, including a break just added, belongs to the enclosing format and
            // must go out before the new entry is pushed.
            flush();
            // Starts from a copy of the enclosing format, so attributes the tag lacks, or whose
            // values cannot be read, keep what was in force.
            TextFormat f = stack.back().format;
            if (name == QLatin1String("b"))
                f.bold = true;
            else if (name == QLatin1String("i"))
                f.italic = true;
            else if (name == QLatin1String("u"))
                f.underline = true;
            else if (name == QLatin1String("li"))
                f.bullet = true;
            else if (name == QLatin1String("a")) {
                f.url = tag->attribute("href");
                f.target = tag->attribute("target");
            } else if (name == QLatin1String("p")) {
                const QString align = tag->attribute("align").toLower();
                if (align == QLatin1String("left"))
                    f.align = TextAlign::Left;
                else if (align == QLatin1String("right"))
                    f.align = TextAlign::Right;
                else if (align == QLatin1String("center"))
                    f.align = TextAlign::Center;
                else if (align == QLatin1String("justify"))
                    f.align = TextAlign::Justify;
            } else if (name == QLatin1String("font")) {
                if (tag->has("face"))
                    f.font = tag->attribute("face");
                const QString size = tag->attribute("size").trimmed();
                if (const auto n = parseNumber(size)) {
                    // A sign makes the size relative to the enclosing one: "+2" inside size 12
                    // gives 14, and "-20" there is held at 0. An unset size counts as 12, as it
                    // does in fontAttributes().
                    const bool relative = size.startsWith(QLatin1Char('+')) || size.startsWith(QLatin1Char('-'));
                    f.size = std::clamp(relative ? f.size.value_or(12) + *n : *n, 0.0, 1000.0);
                }
                if (const auto colour = parseColour(tag->attribute("color")); colour && tag->has("color"))
                    f.color = colour;
                if (const auto n = parseNumber(tag->attribute("letterspacing")))
                    f.letterSpacing = *n;
                if (tag->has("kerning"))
                    f.kerning = tag->attribute("kerning").trimmed() != QLatin1String("0");
            } else if (name == QLatin1String("textformat")) {
                // Pairs each attribute with the member it fills, so another measure needs just one
                // more row here and its counterpart in WriteHtmlText.
                const std::pair<const char*, std::optional<double> TextFormat::*> measures[] = {
                    {"leftmargin", &TextFormat::leftMargin}, {"rightmargin", &TextFormat::rightMargin},
                    {"indent", &TextFormat::indent}, {"blockindent", &TextFormat::blockIndent},
                    {"leading", &TextFormat::leading}};
                for (const auto& [attr, field] : measures)
                    if (const auto n = parseNumber(tag->attribute(attr)))
                        f.*field = *n;
                // Parts that are not numbers are skipped, so "10,x,30" gives 10 and 30, and stops
                // past 256 are dropped. An empty attribute sets an empty list, which replaces the
                // inherited one.
                if (tag->has("tabstops")) {
                    std::vector<double> stops;
                    for (const QString& part : tag->attribute("tabstops").split(QLatin1Char(','), Qt::SkipEmptyParts))
                        if (const auto n = parseNumber(part); n && stops.size() < 256)
                            stops.push_back(*n);
                    f.tabStops = stops;
                }
            }
            stack.push_back({name, f});
            continue;
        }
        if (c == QLatin1Char('&')) {
            const qsizetype semi = html.indexOf(QLatin1Char(';'), i + 1);
            // Looks for the ';' within ten places of the '&', enough for "&#x10FFFF;". A plain '&'
            // in running text thus does not pair with some distant semicolon; it falls through and
            // is added as a character.
            if (semi > i && semi - i <= 10) {
                const QString decoded = decodeEntity(html.mid(i + 1, semi - i - 1));
                if (!decoded.isEmpty()) {
                    addText(decoded);
                    // A decoded character bypasses the condensing below, so spaces written as
                    // entities are all kept.
                    lastWasSpace = false;
                    i = semi + 1;
                    continue;
                }
            }
        }
        // A run of white space becomes one space, or none at the start of a paragraph.
        // lastWasSpace outlives tags, so "a <b> b</b>" has one space between the letters.
        if (condenseWhite && c.isSpace()) {
            if (!lastWasSpace && !atParagraphStart())
                addText(QStringLiteral(" "));
            lastWasSpace = true;
            ++i;
            continue;
        }
        lastWasSpace = false;
        // Reached by line breaks just when white space is not condensed. "\r\n", "\r" and "\n"
        // each become a single '\r', the paragraph mark used in the text.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < html.size() && html[i + 1] == QLatin1Char('\n'))
                ++i;
            addText(QStringLiteral("\r"));
        } else {
            addText(QString(c));
        }
        ++i;
    }
    // Adds the text after the last tag. A paragraph break still waiting is dropped, since no text
    // followed it.
    flush();
    return out;
}

namespace {

// Makes text fit for both element content and quoted attributes. '&' has to be escaped as well, or
// a literal "&lt;" in the field would read back as '<'.
QString escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

QString colourText(QRgb c)
{
    // Padded to six digits, so 0xFF is written as "#0000FF".
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// FONT attributes, all of them or only those that differ from base.
QString fontAttributes(const TextFormat& f, const TextFormat* base)
{
    // A null base writes every attribute, with defaults for unset ones. Otherwise the optionals
    // themselves are compared, so a size of 12 differs from an unset size and is written, though
    // both print as 12.
    QString out;
    if (!base || base->font != f.font)
        out += QStringLiteral(" FACE=\"%1\"").arg(escape(f.font.value_or(QString())));
    if (!base || base->size != f.size)
        out += QStringLiteral(" SIZE=\"%1\"").arg(number(f.size.value_or(12)));
    if (!base || base->color != f.color)
        out += QStringLiteral(" COLOR=\"%1\"").arg(colourText(f.color.value_or(0)));
    if (!base || base->letterSpacing != f.letterSpacing)
        out += QStringLiteral(" LETTERSPACING=\"%1\"").arg(number(f.letterSpacing.value_or(0)));
    if (!base || base->kerning != f.kerning)
        out += QStringLiteral(" KERNING=\"%1\"").arg(f.kerning.value_or(false) ? 1 : 0);
    return out;
}

QString alignText(TextAlign align)
{
    switch (align) {
    case TextAlign::Right: return QStringLiteral("RIGHT");
    case TextAlign::Center: return QStringLiteral("CENTER");
    case TextAlign::Justify: return QStringLiteral("JUSTIFY");
    default: return QStringLiteral("LEFT");
    }
}

} // namespace

// Each pass writes the paragraph from start up to the next '\r' or the end of the text. The loop
// leaves at its bottom, so empty text still gives one paragraph, in the format passed as empty.
QString WriteHtmlText(const FormattedText& text, const TextFormat& empty)
{
    QString out;
    const int length = int(text.text.size());
    int start = 0;
    for (;;) {
        int end = int(text.text.indexOf(QLatin1Char('\r'), start));
        if (end < 0)
            end = length;
        // The format at the paragraph's first character supplies its settings and the outer
        // <FONT>. After a final '\r' there is no such character, so the last one in the text is
        // used.
        const TextFormat& pf = start < length ? text.formatAt(start) : text.runs.empty() ? empty : text.formatAt(length - 1);
        QString attributes;
        const std::pair<const char*, double> measures[] = {
            {"LEFTMARGIN", pf.leftMargin.value_or(0)}, {"RIGHTMARGIN", pf.rightMargin.value_or(0)},
            {"INDENT", pf.indent.value_or(0)}, {"BLOCKINDENT", pf.blockIndent.value_or(0)},
            {"LEADING", pf.leading.value_or(0)}};
        // Zero and unset measures are left out. If attributes is still empty after the tab stops,
        // no <TEXTFORMAT> is opened, and the same test decides on its closing tag.
        for (const auto& [name, value] : measures)
            if (value != 0)
                attributes += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), number(value));
        if (pf.tabStops && !pf.tabStops->empty()) {
            QStringList stops;
            for (const double stop : *pf.tabStops)
                stops << number(stop);
            attributes += QStringLiteral(" TABSTOPS=\"%1\"").arg(stops.join(QLatin1Char(',')));
        }
        if (!attributes.isEmpty())
            out += QStringLiteral("<TEXTFORMAT%1>").arg(attributes);
        const bool bullet = pf.bullet.value_or(false);
        out += bullet ? QStringLiteral("<LI>") : QStringLiteral("<P ALIGN=\"%1\">").arg(alignText(pf.align.value_or(TextAlign::Left)));
        out += QStringLiteral("<FONT%1>").arg(fontAttributes(pf, nullptr));
        // The paragraph's runs, each with the tags it needs.
        int at = start;
        // Finds the first run that ends after start, which is the one holding it. Run ends are
        // exclusive and must ascend: with runs ending at 3 and 8, a start of 3 finds the second.
        auto run = std::upper_bound(text.runs.begin(), text.runs.end(), start,
                                    [](int i, const FormattedText::Run& r) { return i < r.end; });
        for (; at < end && run != text.runs.end(); ++run) {
            const TextFormat& f = run->format;
            // A run may cross paragraph breaks, so it is clipped here and found again by the next
            // search. One run over "ab\rcd" gives "ab" and then "cd"; the '\r' itself is not
            // written.
            const int runEnd = std::min(run->end, end);
            // close grows at the front while open grows at the back, which keeps the nesting
            // proper: "<A><B>" is closed by "</B></A>".
            QString open, close;
            // Compared with the paragraph's format, whose <FONT> is already open, so a run that
            // matches it adds no tag.
            const QString diff = fontAttributes(f, &pf);
            if (!diff.isEmpty()) {
                open += QStringLiteral("<FONT%1>").arg(diff);
                close.prepend(QStringLiteral("</FONT>"));
            }
            // An unset URL and an empty one both mean no link. Passing the test proves the URL is
            // set, which *f.url relies on.
            if (!f.url.value_or(QString()).isEmpty()) {
                open += QStringLiteral("<A HREF=\"%1\" TARGET=\"%2\">").arg(escape(*f.url), escape(f.target.value_or(QString())));
                close.prepend(QStringLiteral("</A>"));
            }
            const std::pair<bool, const char*> styles[] = {
                {f.bold.value_or(false), "B"}, {f.italic.value_or(false), "I"}, {f.underline.value_or(false), "U"}};
            for (const auto& [on, tag] : styles)
                if (on) {
                    open += QStringLiteral("<%1>").arg(QLatin1String(tag));
                    close.prepend(QStringLiteral("</%1>").arg(QLatin1String(tag)));
                }
            out += open + escape(text.text.mid(at, runEnd - at)) + close;
            at = runEnd;
        }
        out += QStringLiteral("</FONT>");
        out += bullet ? QStringLiteral("</LI>") : QStringLiteral("</P>");
        if (!attributes.isEmpty())
            out += QStringLiteral("</TEXTFORMAT>");
        // When the text ends in '\r', end is length - 1 here, so one more pass writes the empty
        // last paragraph: "a\r" gives two.
        if (end >= length)
            break;
        start = end + 1;
    }
    return out;
}

} // namespace gf::swf
