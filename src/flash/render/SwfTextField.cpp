// TextField: formatted text in runs, laid out lazily (every change drops the layout and bumps
// the revision the renderer compares), measured with the movie's embedded font when the field
// embeds fonts and with a device font through fontconfig otherwise, drawn glyph by glyph at the
// positions the layout gave so that what is measured is what is drawn.
#include "flash/render/SwfTextField.h"

#include "flash/player/SwfPlayer.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace gf::swf {
namespace {

constexpr double Gutter = 2;  // pixels between the bounds and the text on every side

// An unset optional means "leave it alone", so a partial format changes only what it names.
template <class T>
void take(std::optional<T>& field, const std::optional<T>& other)
{
    if (other)
        field = other;
}

// A field set on one side and unset on the other counts as different and is cleared. Once cleared
// it stays cleared, so the order of comparison does not matter.
template <class T>
void keepCommon(std::optional<T>& field, const std::optional<T>& other)
{
    if (field && field != other)
        field.reset();
}

// The family a device font name stands for: Flash's three generic names, else the name
// itself (fontconfig finds the nearest installed font).
QString deviceFamily(const QString& name)
{
    if (name == QLatin1String("_sans"))
        return QStringLiteral("Arial");
    if (name == QLatin1String("_serif"))
        return QStringLiteral("Times New Roman");
    if (name == QLatin1String("_typewriter"))
        return QStringLiteral("Courier New");
    // An empty name falls back to the same family TextFormat::defaults() names.
    return name.isEmpty() ? QStringLiteral("Times New Roman") : name;
}

// Layout splits paragraphs at '\r' alone, so text entering the field as plain text is brought to
// that form here.
QString normaliseBreaks(QString text)
{
    // The pair has to go first: replacing '\n' alone would turn "\r\n" into two breaks.
    // "a\r\nb\nc" becomes "a\rb\rc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    if (text.size() > MaxFieldText)
        text.truncate(MaxFieldText);
    return text;
}

} // namespace

// ---- TextFormat ----

void TextFormat::apply(const TextFormat& o)
{
    take(font, o.font); take(size, o.size); take(color, o.color); take(bold, o.bold);
    take(italic, o.italic); take(underline, o.underline); take(bullet, o.bullet); take(kerning, o.kerning);
    take(url, o.url); take(target, o.target); take(align, o.align); take(leftMargin, o.leftMargin);
    take(rightMargin, o.rightMargin); take(indent, o.indent); take(blockIndent, o.blockIndent);
    take(leading, o.leading); take(letterSpacing, o.letterSpacing); take(tabStops, o.tabStops);
}

void TextFormat::intersect(const TextFormat& o)
{
    keepCommon(font, o.font); keepCommon(size, o.size); keepCommon(color, o.color); keepCommon(bold, o.bold);
    keepCommon(italic, o.italic); keepCommon(underline, o.underline); keepCommon(bullet, o.bullet);
    keepCommon(kerning, o.kerning); keepCommon(url, o.url); keepCommon(target, o.target);
    keepCommon(align, o.align); keepCommon(leftMargin, o.leftMargin); keepCommon(rightMargin, o.rightMargin);
    keepCommon(indent, o.indent); keepCommon(blockIndent, o.blockIndent); keepCommon(leading, o.leading);
    keepCommon(letterSpacing, o.letterSpacing); keepCommon(tabStops, o.tabStops);
}

// Sets each field that apply() copies, so a format started from here stays complete under later
// apply() calls. The tab stops are an empty list, which is different from unset.
TextFormat TextFormat::defaults()
{
    TextFormat f;
    f.font = QStringLiteral("Times New Roman");
    f.size = 12;
    f.color = 0x000000;
    f.bold = f.italic = f.underline = f.bullet = f.kerning = false;
    f.url = f.target = QString();
    f.align = TextAlign::Left;
    f.leftMargin = f.rightMargin = f.indent = f.blockIndent = f.leading = f.letterSpacing = 0;
    f.tabStops = std::vector<double>();
    return f;
}

// ---- FormattedText ----

const TextFormat& FormattedText::formatAt(int index) const
{
    // A run stores only its end and begins where the one before it ended. With ends 5 and 10,
    // index 5 belongs to the second run. An index at or past the last end gets the last run's
    // format, which callers rely on at the end of the text. The runs must not be empty.
    const auto it = std::upper_bound(runs.begin(), runs.end(), index, [](int i, const Run& r) { return i < r.end; });
    return it == runs.end() ? runs.back().format : it->format;
}

// Rebuilds the runs in three steps: those before the cut, one for the insertion, those after it
// moved by delta. Replacing [2, 4) of "abcdef", with run ends 3 and 6, by "XYZ" gives delta 1 and
// ends 2, 5 and 7. A run that spans the whole cut appears on both sides of it.
void FormattedText::replace(int begin, int end, const QString& inserted, const TextFormat& format)
{
    const int length = int(text.size());
    begin = std::clamp(begin, 0, length);
    end = std::clamp(end, begin, length);
    const int delta = int(inserted.size()) - (end - begin);
    std::vector<Run> result;
    int start = 0;
    for (const Run& run : runs) {
        if (start < begin)
            result.push_back({std::min(run.end, begin), run.format});
        start = run.end;
    }
    if (!inserted.isEmpty())
        result.push_back({begin + int(inserted.size()), format});
    for (const Run& run : runs)
        if (run.end > end)
            result.push_back({run.end + delta, run.format});
    text.replace(begin, end - begin, inserted);
    runs = std::move(result);
    normalise();
    // The last run has to stay, because its end is the length of the text. The runs erased before
    // it leave their characters to it, since a run begins where its predecessor ends.
    if (runs.size() > MaxFormatRuns) {
        // Past the budget the inserted text takes its neighbour's format.
        runs.erase(runs.begin() + qsizetype(MaxFormatRuns), runs.end() - 1);
    }
}

void FormattedText::append(const QString& more, const TextFormat& format)
{
    if (more.isEmpty())
        return;
    text += more;
    // At the budget the last run is stretched over the new text, whatever its format. Comparing
    // with the last run is enough to keep equal neighbours merged, so no normalise() is needed.
    if (!runs.empty() && (runs.back().format == format || runs.size() >= MaxFormatRuns))
        runs.back().end = int(text.size());
    else
        runs.push_back({int(text.size()), format});
}

// Cuts each run into up to three parts and applies the format to the middle one. A run [0, 10)
// with the range [3, 6) gives cuts 0, 3, 6, 10. For a run wholly outside the range, the clamping
// leaves a single part that is not empty, and its format is kept.
void FormattedText::applyFormat(int begin, int end, const TextFormat& format)
{
    const int length = int(text.size());
    begin = std::clamp(begin, 0, length);
    end = std::clamp(end, begin, length);
    std::vector<Run> result;
    int start = 0;
    for (const Run& run : runs) {
        // The parts of the run before, inside and after [begin, end).
        const int cuts[] = {start, std::clamp(begin, start, run.end), std::clamp(end, start, run.end), run.end};
        for (int part = 0; part < 3; ++part) {
            if (cuts[part + 1] <= cuts[part])
                continue;
            TextFormat f = run.format;
            if (part == 1)
                f.apply(format);
            result.push_back({cuts[part + 1], f});
        }
        start = run.end;
    }
    // Over the budget the whole change is dropped and the old runs stay. The count is taken before
    // equal neighbours are merged.
    if (result.size() > MaxFormatRuns)
        return;
    runs = std::move(result);
    normalise();
}

// Restores what formatAt() searches by: ends strictly rising, no empty run, no two neighbours of
// equal format. Empty text therefore has no runs at all, which is why readers of content_ test
// runs.empty() and fall back to newFormat_.
void FormattedText::normalise()
{
    std::vector<Run> result;
    int start = 0;
    for (Run& run : runs) {
        if (run.end <= start)
            continue;
        if (!result.empty() && result.back().format == run.format)
            result.back().end = run.end;
        else
            result.push_back(std::move(run));
        start = result.back().end;
    }
    runs = std::move(result);
}

// ---- TextField ----

struct TextField::FontUse {
    // At most one of embedded and device is set. With neither, the text has no ascent or descent
    // and nothing is drawn for its characters, though letter spacing still advances.
    const Font* embedded = nullptr;    // drawn from these glyphs
    double scale = 0;                  // glyph units -> pixels
    std::optional<QFont> device;       // or from this font
    std::optional<QFontMetricsF> metrics;
    double ascent = 0, descent = 0;
};

// Without an EditText the field is empty, with default format and the given bounds. With one, its
// own bounds replace them. The initial text goes in last, because it is stored with newFormat_ as
// it stands at that moment.
TextField::TextField(const Movie& movie, const EditText* edit, const QRectF& boundsTwips) : movie_(movie)
{
    newFormat_ = TextFormat::defaults();
    bounds_ = boundsTwips;
    if (!edit)
        return;
    bounds_ = edit->bounds;
    wordWrap_ = edit->wordWrap;
    multiline_ = edit->multiline;
    password_ = edit->password;
    input = !edit->readOnly;
    selectable = !edit->noSelect;
    border_ = background_ = edit->border;   // the flag stands for both: a white box, black rim
    html = edit->html;
    embedFonts_ = edit->useOutlines;
    maxChars = edit->maxLength.value_or(0);
    variable = edit->variable;
    // Alignment 1 is right and 2 is centre; other values grow the field from its left edge.
    if (edit->autoSize)
        autoSize_ = edit->align == 1 ? AutoSize::Right : edit->align == 2 ? AutoSize::Center : AutoSize::Left;
    if (edit->font) {
        const Character* c = movie.character(*edit->font);
        if (const auto* font = c ? std::get_if<Font>(c) : nullptr) {
            if (!font->name.isEmpty())
                newFormat_.font = font->name;
            newFormat_.bold = font->bold;
            newFormat_.italic = font->italic;
        }
    } else if (!edit->fontClass.isEmpty()) {
        newFormat_.font = edit->fontClass;
    }
    newFormat_.size = edit->height / TwipsPerPixel;
    if (edit->colour)
        newFormat_.color = edit->colour->rgb() & 0xFFFFFF;
    // The cast relies on TextAlign numbering its values as the movie's align field does.
    newFormat_.align = TextAlign(edit->align);
    newFormat_.leftMargin = edit->leftMargin / TwipsPerPixel;
    newFormat_.rightMargin = edit->rightMargin / TwipsPerPixel;
    newFormat_.indent = edit->indent / TwipsPerPixel;
    newFormat_.leading = edit->leading / TwipsPerPixel;
    if (edit->initialText) {
        if (html)
            setHtmlText(*edit->initialText);
        else
            setText(*edit->initialText);
    }
}

// Each change must end here. Besides the layout it drops the remembered format: use() compares
// addresses, and an edit can move the runs or alter a format in place.
void TextField::changed()
{
    laidOut_ = false;
    lastFormat_ = nullptr;
    ++revision_;
}

void TextField::setText(const QString& text)
{
    content_.text.clear();
    content_.runs.clear();
    // Goes into cleared content, so the text becomes one run in newFormat_, or no run when it is
    // empty.
    content_.replace(0, 0, normaliseBreaks(text), newFormat_);
    scroll_ = 1;
    changed();
}

QString TextField::htmlText() const
{
    return html ? WriteHtmlText(content_, newFormat_) : content_.text;
}

void TextField::setHtmlText(const QString& source)
{
    if (!html)
        return setText(source);
    // The limit is applied to the source before parsing, so markup counts towards it.
    content_ = ParseHtmlText(source.left(MaxFieldText), newFormat_, condenseWhite);
    scroll_ = 1;
    changed();
}

void TextField::replaceText(int begin, int end, const QString& text)
{
    const int length = this->length();
    begin = std::clamp(begin, 0, length);
    end = std::clamp(end, begin, length);
    // Taken by value, as the replacement rebuilds the runs it comes from. Inserted text looks like
    // the character at begin or, at the end of the text, like the last run.
    const TextFormat format = content_.runs.empty() ? newFormat_ : content_.formatAt(begin);
    QString inserted = normaliseBreaks(text);
    // Room is what remains after the replaced part is gone: with 10 characters to spare and 4
    // replaced, 14 may go in.
    inserted.truncate(std::max(0, MaxFieldText - (length - (end - begin))));
    content_.replace(begin, end, inserted, format);
    changed();
}

// Answers with the fields that the whole range agrees on; the others come back unset. Starts from
// the format at begin and intersects it with each run overlapping the range.
TextFormat TextField::format(int begin, int end) const
{
    if (content_.runs.empty())
        return newFormat_;
    const int length = this->length();
    // The range is widened to at least one character, so [3, 3) is read as [3, 4) where the text
    // reaches that far. Having runs means having text, so length - 1 is not negative here.
    begin = std::clamp(begin, 0, length - 1);
    end = std::clamp(end, begin + 1, length);
    TextFormat result = content_.formatAt(begin);
    int start = 0;
    for (const FormattedText::Run& run : content_.runs) {
        if (run.end > begin && start < end)
            result.intersect(run.format);
        start = run.end;
    }
    return result;
}

void TextField::setFormat(int begin, int end, const TextFormat& format)
{
    content_.applyFormat(begin, end, format);
    changed();
}

void TextField::setNewTextFormat(const TextFormat& format)
{
    newFormat_.apply(format);
    changed();
}

// Pixels in, whole twips stored. A NaN or infinite value leaves that side as it was, and a
// negative one becomes 0.
void TextField::setSize(double widthPx, double heightPx)
{
    if (std::isfinite(widthPx))
        bounds_.setWidth(std::max(0.0, std::round(widthPx * TwipsPerPixel)));
    if (std::isfinite(heightPx))
        bounds_.setHeight(std::max(0.0, std::round(heightPx * TwipsPerPixel)));
    changed();
}

// These are the bounds after automatic sizing; bounds_ keeps the size that was asked for.
QRectF TextField::bounds() const
{
    layout();
    return shownBounds_;
}

double TextField::textWidth() const
{
    layout();
    return textWidth_;
}

double TextField::textHeight() const
{
    layout();
    return textHeight_;
}

// At least 1, since layout makes a line even for empty text.
int TextField::lineCount() const
{
    layout();
    return int(lines_.size());
}

// Masking keeps the length and the paragraph breaks, so an index into this string is also an index
// into content_ and its runs.
QString TextField::shown() const
{
    if (!password_)
        return content_.text;
    QString masked = content_.text;
    for (QChar& c : masked)
        if (c != QLatin1Char('\r'))
            c = QLatin1Char('*');
    return masked;
}

const TextField::FontUse& TextField::use(const TextFormat& format) const
{
    // Characters of one run share their format: the last answer serves them all.
    if (&format == lastFormat_)
        return *lastUse_;
    // Set before the lookup because findUse() may null it when it empties the cache. The next call
    // then goes by key again, which still finds the right entry.
    lastFormat_ = &format;
    lastUse_ = &findUse(format);
    return *lastUse_;
}

const TextField::FontUse& TextField::findUse(const TextFormat& format) const
{
    const QString face = format.font.value_or(QString());
    const double size = std::clamp(format.size.value_or(12), 0.0, 1000.0);
    const bool bold = format.bold.value_or(false), italic = format.italic.value_or(false);
    const QString key = QStringLiteral("%1|%2|%3%4").arg(face).arg(size).arg(int(bold)).arg(int(italic));
    if (const auto it = fonts_.find(key); it != fonts_.end())
        return *it->second;
    auto use = std::make_shared<FontUse>();
    if (embedFonts_) {
        // The movie's font of that name, the one of the same style first.
        for (const auto& [id, character] : movie_.characters) {
            const auto* font = std::get_if<Font>(&character);
            if (!font || font->glyphs.empty() || font->name.compare(face, Qt::CaseInsensitive) != 0)
                continue;
            // The first font of the name is taken, and a later one replaces it only on an exact
            // style match. Asked for bold, a regular face gives way to a bold one, and an italic
            // one found after that changes nothing.
            if (!use->embedded || (font->bold == bold && font->italic == italic))
                use->embedded = font;
        }
        if (const Font* font = use->embedded) {
            use->scale = size / font->emSquare;
            // Without layout data the em is split 80 to 20: at size 12, 9.6 pixels above the
            // baseline and 2.4 below.
            use->ascent = (font->hasLayout ? font->ascent : font->emSquare * 0.8) * use->scale;
            use->descent = (font->hasLayout ? font->descent : font->emSquare * 0.2) * use->scale;
        }
        // A field that embeds fonts shows nothing of text whose font the movie lacks.
    } else {
        QFont font(deviceFamily(face));
        // Device sizes are whole pixels and at least 1, as QFont takes no pixel size of 0.
        font.setPixelSize(std::max(1, int(std::lround(size))));
        font.setBold(bold);
        font.setItalic(italic);
        // Device text is measured and drawn one character at a time, so pairs have no part in it.
        font.setKerning(false);
        font.setHintingPreference(QFont::PreferNoHinting);
        use->device = font;
        use->metrics.emplace(font);
        // Flash measures device fonts in whole pixels.
        use->ascent = std::round(use->metrics->ascent());
        use->descent = std::round(use->metrics->descent());
    }
    // Emptying the cache destroys each FontUse handed out before, lastUse_ included, so the
    // remembered format must go too. Do not keep a reference from use() while looking up another
    // format.
    if (fonts_.size() > 64) {
        fonts_.clear();
        lastFormat_ = nullptr;
    }
    return *fonts_.emplace(key, std::move(use)).first->second;
}

// Width in pixels from this character to the next. Outline width and kerning are in glyph units
// and scaled together, while letter spacing is already in pixels: 512 units at 12/1024 with
// spacing 1 give 7. A character the embedded font lacks takes no room, not even the spacing.
double TextField::advance(const TextFormat& format, QChar c, QChar next) const
{
    const FontUse& f = use(format);
    double width = 0;
    if (f.embedded) {
        const int glyph = f.embedded->glyph(c.unicode());
        if (glyph < 0)
            return 0;
        const auto g = std::size_t(glyph);
        // A glyph with no advance in the table is as wide as the right edge of its outline.
        width = g < f.embedded->advances.size() ? f.embedded->advances[g]
                                                : f.embedded->glyphs[g].controlPointRect().right();
        if (format.kerning.value_or(false) && !next.isNull()) {
            const auto k = f.embedded->kerning.find({c.unicode(), next.unicode()});
            if (k != f.embedded->kerning.end())
                width += k->second;
        }
        width *= f.scale;
    } else if (f.metrics) {
        width = f.metrics->horizontalAdvance(c);
    }
    return width + format.letterSpacing.value_or(0);
}

// Breaks the text into lines, in pixels from the field's top left corner. x_ holds each
// character's offset from the start of its line, and line.x the start itself, so aligning a line
// moves one number. Everything computed here is kept until changed().
void TextField::layout() const
{
    if (laidOut_)
        return;
    laidOut_ = true;
    lines_.clear();
    const QString text = shown();
    const int length = int(text.size());
    x_.assign(std::size_t(length), 0.0);
    const double width = bounds_.width() / TwipsPerPixel;
    const auto formatAt = [&](int i) -> const TextFormat& {
        return content_.runs.empty() ? newFormat_ : content_.formatAt(i);
    };
    std::vector<double> advances(std::size_t(length), 0.0);
    for (int i = 0; i < length; ++i)
        if (text[i] != QLatin1Char('\r'))
            advances[std::size_t(i)] = advance(formatAt(i), text[i], i + 1 < length ? text[i + 1] : QChar());

    double y = Gutter;
    textWidth_ = 0;
    int paragraph = 0;
    // Runs at least once, so lines_ is never empty afterwards and other methods may call
    // lines_.back(). For "a\r" the second pass starts at the end of the text and adds an empty
    // line.
    for (;;) {
        int end = int(text.indexOf(QLatin1Char('\r'), paragraph));
        if (end < 0)
            end = length;
        const TextFormat& pf = formatAt(paragraph);
        const double left = pf.leftMargin.value_or(0) + pf.blockIndent.value_or(0);
        const double right = pf.rightMargin.value_or(0);
        int i = paragraph;
        bool first = true;
        do {
            const int start = i;
            const double indent = first ? pf.indent.value_or(0) : 0;
            // Only the first line of a paragraph is indented. Width 100 with margins of 5 and 5
            // and an indent of 10 leaves 76, and 86 on the lines after it.
            const double avail = width - 2 * Gutter - left - right - indent;
            double x = 0;
            int lastBreak = -1;
            while (i < end) {
                const double a = advances[std::size_t(i)];
                const bool space = text[i] == QLatin1Char(' ');
                // A space never wraps, and i > start puts at least one character on each line, so
                // the loop advances however narrow the field is. With characters 10 wide and 40
                // available, "aa bb" overflows at the last b and goes back to index 3. A word with
                // no space before it on the line is split where it overflows.
                if (wordWrap_ && !space && i > start && x + a > avail) {
                    if (lastBreak > start)
                        i = lastBreak;
                    break;
                }
                x_[std::size_t(i)] = x;
                x += a;
                if (space)
                    lastBreak = i + 1;
                ++i;
            }
            Line line;
            line.start = start;
            line.end = i;
            int last = i;
            while (last > start && text[last - 1] == QLatin1Char(' '))
                --last;   // spaces at a line's end hang past it
            line.width = last > start ? x_[std::size_t(last - 1)] + advances[std::size_t(last - 1)] : 0;
            for (int k = start; k < i; ++k) {
                const FontUse& f = use(formatAt(k));
                line.ascent = std::max(line.ascent, f.ascent);
                line.descent = std::max(line.descent, f.descent);
            }
            // An empty line has no characters to take its height from, so the paragraph's format
            // gives it.
            if (start == i) {
                const FontUse& f = use(pf);
                line.ascent = f.ascent;
                line.descent = f.descent;
            }
            line.leading = pf.leading.value_or(0);
            const TextAlign align = pf.align.value_or(TextAlign::Left);
            // Negative when an unwrapped line is wider than the room; right and centred lines then
            // start further left. With 96 available and a line of 60, right alignment adds 36 and
            // centring 18.
            const double slack = avail - line.width;
            line.x = Gutter + left + indent + (align == TextAlign::Right ? slack : align == TextAlign::Center ? slack / 2 : 0);
            line.top = y;
            y += line.ascent + line.descent + line.leading;
            textWidth_ = std::max(textWidth_, line.width + left + right + indent);
            lines_.push_back(line);
            first = false;
        } while (i < end);
        if (end >= length)
            break;
        paragraph = end + 1;
    }
    const Line& lastLine = lines_.back();
    // Leaves out the gutter above the first line and the leading below the last. Two lines of 13
    // with leading 2 have tops 2 and 17, so the height is 17 + 13 - 2 = 28.
    textHeight_ = length == 0 ? 0 : lastLine.top + lastLine.ascent + lastLine.descent - Gutter;
    if (length == 0)
        textWidth_ = 0;

    shownBounds_ = bounds_;
    if (autoSize_ == AutoSize::None)
        return;
    shownBounds_.setHeight(std::round((textHeight_ + 2 * Gutter) * TwipsPerPixel));
    // Wrapped lines were broken to the given width, so only the height follows the text.
    if (wordWrap_)
        return;
    const double newWidth = std::round((textWidth_ + 2 * Gutter) * TwipsPerPixel);
    // Measured from bounds_, which stays untouched, so repeated layouts do not drift. Growing from
    // 1000 to 1600 twips moves the left edge by 300 when centred and by 600 when right-aligned,
    // where the right edge stays put. The left edge is set before the width because setLeft()
    // changes the width as well.
    const double grow = newWidth - bounds_.width();
    if (autoSize_ == AutoSize::Center)
        shownBounds_.setLeft(bounds_.left() - std::round(grow / 2));
    else if (autoSize_ == AutoSize::Right)
        shownBounds_.setLeft(bounds_.left() - grow);
    shownBounds_.setWidth(newWidth);
    // The lines now fill the field: aligned in the width it has.
    for (Line& line : lines_) {
        const TextFormat& pf = formatAt(line.start);
        const double indent = line.start == 0 || text[line.start - 1] == QLatin1Char('\r') ? pf.indent.value_or(0) : 0;
        const double left = pf.leftMargin.value_or(0) + pf.blockIndent.value_or(0);
        const double slack = newWidth / TwipsPerPixel - 2 * Gutter - left - pf.rightMargin.value_or(0) - indent - line.width;
        const TextAlign align = pf.align.value_or(TextAlign::Left);
        line.x = Gutter + left + indent + (align == TextAlign::Right ? slack : align == TextAlign::Center ? slack / 2 : 0);
    }
}

// Lines count from 1. The clamp holds for the text as it is now; later edits may leave scroll_ too
// large, so its readers clamp it again.
void TextField::setScroll(int line)
{
    scroll_ = std::clamp(line, 1, maxScroll());
    changed();
}

int TextField::maxScroll() const
{
    layout();
    const double height = shownBounds_.height() / TwipsPerPixel - Gutter;
    const Line& last = lines_.back();
    const double bottom = last.top + last.ascent + last.descent;
    int s = 1;
    while (s < int(lines_.size()) && bottom - (lines_[std::size_t(s - 1)].top - Gutter) > height)
        ++s;
    return s;
}

// The last line that fits entirely, counted from 1, or the first shown line when not even that one
// fits.
int TextField::bottomScroll() const
{
    layout();
    const double height = shownBounds_.height() / TwipsPerPixel - Gutter;
    const int first = std::clamp(scroll_, 1, int(lines_.size()));
    const double offset = lines_[std::size_t(first - 1)].top - Gutter;
    int bottom = first;
    for (int k = first; k < int(lines_.size()); ++k) {
        const Line& line = lines_[std::size_t(k)];
        if (line.top + line.ascent + line.descent - offset > height)
            break;
        bottom = k + 1;
    }
    return bottom;
}

void TextField::setHscroll(double px)
{
    hscroll_ = std::isfinite(px) ? std::clamp(px, 0.0, maxHscroll()) : 0.0;
    changed();
}

double TextField::maxHscroll() const
{
    layout();
    // Whole pixels by which the text exceeds the room between the gutters: 150.6 in a field of 100
    // gives 54.
    return std::max(0.0, std::floor(textWidth_ - (shownBounds_.width() / TwipsPerPixel - 2 * Gutter)));
}

// One entry for each character but the breaks, which lie outside the lines; spaces and characters
// without a glyph are included. Positions are on the baseline from the field's corner, with no
// scrolling applied.
std::vector<TextField::Placed> TextField::placedGlyphs() const
{
    layout();
    std::vector<Placed> placed;
    const QString text = shown();
    for (std::size_t n = 0; n < lines_.size(); ++n) {
        const Line& line = lines_[n];
        for (int i = line.start; i < line.end; ++i) {
            const TextFormat& f = content_.runs.empty() ? newFormat_ : content_.formatAt(i);
            placed.push_back({i, QPointF(line.x + x_[std::size_t(i)], line.top + line.ascent),
                              advance(f, text[i], i + 1 < text.size() ? text[i + 1] : QChar()), int(n)});
        }
    }
    return placed;
}

void TextField::draw(QPainter& painter, const QTransform& transform, const ColorTransform& colour) const
{
    layout();
    const QRectF box(shownBounds_.topLeft() / TwipsPerPixel, shownBounds_.size() / TwipsPerPixel);
    if (box.isEmpty())
        return;
    painter.save();
    // Drawing below is in pixels; this scales to twips first and then applies the caller's
    // transform.
    painter.setWorldTransform(QTransform::fromScale(TwipsPerPixel, TwipsPerPixel) * transform);
    if (background_)
        painter.fillRect(box, colour.apply(QColor(backgroundColor_)));
    if (border_) {
        QPen pen(colour.apply(QColor(borderColor_)), 1);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards, so that the pen, one pixel wide and centred on its path, stays
        // inside the box.
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.setClipRect(box, Qt::IntersectClip);
    const QString text = shown();
    const int first = std::clamp(scroll_, 1, int(lines_.size())) - 1;
    const double offset = lines_[std::size_t(first)].top - Gutter;
    // Cancels the top of the first shown line, which therefore lands one gutter below the upper
    // edge of the box.
    const QPointF origin = box.topLeft() - QPointF(hscroll_, offset);
    for (std::size_t n = std::size_t(first); n < lines_.size(); ++n) {
        const Line& line = lines_[n];
        // Lines that begin inside the box are drawn even if they end below it; the clip cuts them.
        if (line.top - offset > box.height())
            break;
        const double baseline = origin.y() + line.top + line.ascent;
        for (int i = line.start; i < line.end; ++i) {
            const QChar c = text[i];
            const TextFormat& f = content_.runs.empty() ? newFormat_ : content_.formatAt(i);
            const FontUse& u = use(f);
            const QColor ink = colour.apply(QColor(f.color.value_or(0)));
            const double x = origin.x() + line.x + x_[std::size_t(i)];
            if (x > box.right())
                break;   // the rest of the line is past the field
            // Comes before the test for spaces, so the line under underlined words runs through
            // the gaps.
            if (f.underline.value_or(false)) {
                const double a = advance(f, c, i + 1 < text.size() ? text[i + 1] : QChar());
                painter.fillRect(QRectF(x, baseline + 1, a, std::max(1.0, u.descent / 4)), ink);
            }
            if (c == QLatin1Char(' '))
                continue;
            if (u.embedded) {
                const int glyph = u.embedded->glyph(c.unicode());
                if (glyph < 0)
                    continue;
                // Outlines are in glyph units around the baseline origin. The state is restored
                // after each glyph, or the moves and scales would add up.
                painter.save();
                painter.translate(x, baseline);
                painter.scale(u.scale, u.scale);
                painter.fillPath(u.embedded->glyphs[std::size_t(glyph)], ink);
                painter.restore();
            } else if (u.device) {
                painter.setFont(*u.device);
                painter.setPen(ink);
                painter.drawText(QPointF(x, baseline), QString(c));
            }
        }
    }
    painter.restore();
}

// The entry in the parent's display list that holds this field, or null when the parent is gone.
// The depth alone is not enough, as another object may sit there, so the entry must point back to
// this field.
DisplayObject* TextField::display() const
{
    const auto state = parent.lock();
    if (!state)
        return nullptr;
    const auto it = state->list.find(depth);
    return it != state->list.end() && it->second.text.get() == this ? &it->second : nullptr;
}

} // namespace gf::swf
