// A dynamic text field on the stage: its text with per-character formats, its properties, its
// layout and its drawing. Made from a DefineEditText (or empty by createTextField), changed by
// scripts through TextField and TextFormat (flash/avm1/TextFieldClass.cpp), drawn by
// SwfRenderer. Input fields behave as dynamic ones: nothing here takes keys or focus.
//
// Layout follows Flash: a 2-pixel gutter inside the bounds, each paragraph (text between "\r")
// starting at its left margin plus block indent plus its first-line indent, lines broken at
// spaces when word wrap is on (a word longer than the line at the character that no longer
// fits), each line as high as the tallest ascent and descent on it plus the paragraph's
// leading, aligned left, right or centred; auto-size grows or shrinks the bounds around the
// text from the left, the centre or the right. Lengths in the model are pixels unless named
// twips; the field's own coordinates are twips, like every character's.
#pragma once

#include "flash/format/SwfMovie.h"

#include <QFont>
#include <QPainter>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace gf::avm1 {
class Object;
}

namespace gf::swf {

struct TimelineState;
struct DisplayObject;

enum class TextAlign { Left, Right, Center, Justify };
enum class AutoSize { None, Left, Center, Right };

// TextFormat: each field may be unset. Applied, a format changes only what it sets; read back
// over a range, a field is unset where the range mixes values.
struct TextFormat {
    std::optional<QString> font;
    std::optional<double> size;               // pixels (Flash's points at 100 %)
    std::optional<QRgb> color;                // 0xRRGGBB
    std::optional<bool> bold, italic, underline, bullet, kerning;
    std::optional<QString> url, target;
    std::optional<TextAlign> align;
    std::optional<double> leftMargin, rightMargin, indent, blockIndent, leading, letterSpacing;
    std::optional<std::vector<double>> tabStops;

    // Every field of other that is set replaces this one's.
    void apply(const TextFormat& other);
    // Unsets every field whose value differs in other.
    void intersect(const TextFormat& other);
    // Times New Roman 12, black, left, no margins: what a new field starts with.
    static TextFormat defaults();
    bool operator==(const TextFormat&) const = default;
};

// Text as a string and the format of each of its characters, kept as runs.
struct FormattedText {
    QString text;
    struct Run {
        int end;            // one past its last character
        TextFormat format;  // every field set
    };
    std::vector<Run> runs;

    const TextFormat& formatAt(int index) const;   // index clamped; needs a run
    // Replaces [begin, end) by text in format.
    void replace(int begin, int end, const QString& text, const TextFormat& format);
    void append(const QString& text, const TextFormat& format);
    void applyFormat(int begin, int end, const TextFormat& format);
    void normalise();       // merges equal neighbours, drops empty runs
};

// Flash's HTML subset to formatted text, starting from base (TextField.htmlText's setter).
FormattedText ParseHtmlText(const QString& html, const TextFormat& base, bool condenseWhite = false);
// Formatted text to the HTML that Flash writes back (<P ALIGN=...><FONT FACE=...>...); an
// empty text is one empty paragraph in the format empty.
QString WriteHtmlText(const FormattedText& text, const TextFormat& empty);

class TextField {
public:
    // A field of a DefineEditText of movie, or (edit null) an empty one of these bounds in twips.
    TextField(const Movie& movie, const EditText* edit, const QRectF& boundsTwips = {});

    // --- content ---
    const QString& text() const { return content_.text; }
    void setText(const QString& text);            // in the new-text format; "\n" reads "\r"
    QString htmlText() const;
    void setHtmlText(const QString& html);
    // Replaces [begin, end) in the format of the text at begin (replaceText, replaceSel).
    void replaceText(int begin, int end, const QString& text);
    TextFormat format(int begin, int end) const;
    void setFormat(int begin, int end, const TextFormat& format);
    const TextFormat& newTextFormat() const { return newFormat_; }
    void setNewTextFormat(const TextFormat& format);
    int length() const { return int(content_.text.size()); }

    // --- properties (set through the setters so the layout follows) ---
    QRectF bounds() const;                        // twips, after auto-size
    void setSize(double widthPx, double heightPx);
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool on) { wordWrap_ = on; changed(); }
    bool multiline() const { return multiline_; }
    void setMultiline(bool on) { multiline_ = on; changed(); }
    AutoSize autoSize() const { return autoSize_; }
    void setAutoSize(AutoSize mode) { autoSize_ = mode; changed(); }
    bool password() const { return password_; }
    void setPassword(bool on) { password_ = on; changed(); }
    bool embedFonts() const { return embedFonts_; }
    void setEmbedFonts(bool on) { embedFonts_ = on; fonts_.clear(); changed(); }
    bool border() const { return border_; }
    void setBorder(bool on) { border_ = on; changed(); }
    QRgb borderColor() const { return borderColor_; }
    void setBorderColor(QRgb c) { borderColor_ = c & 0xFFFFFF; changed(); }
    bool background() const { return background_; }
    void setBackground(bool on) { background_ = on; changed(); }
    QRgb backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(QRgb c) { backgroundColor_ = c & 0xFFFFFF; changed(); }
    bool condenseWhite = false;
    bool html = false;
    bool selectable = true;
    bool input = false;                           // type "input"
    int maxChars = 0;                             // 0: no limit
    QString variable;                             // the timeline variable shown
    QString restrict;

    // --- layout (pixels) ---
    double textWidth() const;
    double textHeight() const;
    int lineCount() const;
    int scroll() const { return scroll_; }        // first line shown, 1-based
    void setScroll(int line);
    int maxScroll() const;
    int bottomScroll() const;                      // last line shown whole, 1-based
    double hscroll() const { return hscroll_; }
    void setHscroll(double px);
    double maxHscroll() const;

    // A character's glyph and pen position as laid out (tests look at it): origin is the
    // baseline point in the field's pixels, before scrolling.
    struct Placed {
        int index;          // into text()
        QPointF origin;
        double advance;
        int line;
    };
    std::vector<Placed> placedGlyphs() const;

    // Draws the field (background, border, text clipped to the bounds). transform maps the
    // field's twips to the device.
    void draw(QPainter& painter, const QTransform& transform, const ColorTransform& colour) const;
    // What drawing covers, in the field's twips.
    QRectF area() const { return bounds(); }
    // Changes whenever anything drawn changes.
    std::uint64_t revision() const { return revision_; }

    // --- for the stage ---
    avm1::Object* object = nullptr;               // its TextField object, once asked for
    std::weak_ptr<TimelineState> parent;          // the timeline it is placed in
    std::uint16_t depth = 0;
    QString boundText;                            // what the bound variable held last frame
    bool bindingStarted = false;
    // The display object that shows this field, while it is on the stage.
    DisplayObject* display() const;

    const Movie& movie() const { return movie_; }

private:
    struct Line {
        int start = 0, end = 0;       // characters; end excludes the "\r"
        double x = 0;                 // pixels from the bounds' left edge
        double width = 0;
        double top = 0, ascent = 0, descent = 0, leading = 0;
    };
    // One font at one size as layout measures and drawing draws it.
    struct FontUse;
    void changed();
    void layout() const;
    const FontUse& use(const TextFormat& format) const;
    const FontUse& findUse(const TextFormat& format) const;
    double advance(const TextFormat& format, QChar c, QChar next) const;
    QString shown() const;        // the text as drawn (password: asterisks)

    const Movie& movie_;
    FormattedText content_;
    TextFormat newFormat_;
    QRectF bounds_;                   // twips, as defined or set
    bool wordWrap_ = false, multiline_ = false, password_ = false, embedFonts_ = false;
    bool border_ = false, background_ = false;
    QRgb borderColor_ = 0x000000, backgroundColor_ = 0xFFFFFF;
    AutoSize autoSize_ = AutoSize::None;
    int scroll_ = 1;
    double hscroll_ = 0;
    std::uint64_t revision_ = 1;

    mutable bool laidOut_ = false;
    mutable std::vector<Line> lines_;
    mutable std::vector<double> x_;   // per character: pixels from its line's start
    mutable QRectF shownBounds_;      // twips, after auto-size
    mutable double textWidth_ = 0, textHeight_ = 0;
    mutable std::map<QString, std::shared_ptr<const FontUse>> fonts_;
    mutable const TextFormat* lastFormat_ = nullptr;   // what use() answered last
    mutable const FontUse* lastUse_ = nullptr;
};

// The longest text a field holds; more is cut off.
inline constexpr int MaxFieldText = 1 << 20;
// Runs of different formats in one field; a change of format that would make more is not made
// (formats are a few hundred bytes each, and a script can format every character differently).
inline constexpr std::size_t MaxFormatRuns = 1 << 16;

} // namespace gf::swf
