// Dynamic text fields: DefineEditText and font layout records as read, fields laid out and drawn
// as Flash lays them out (glyph positions from a font whose measures make them easy to work out
// by hand), auto-size and scrolling, htmlText both ways, TextFormat, createTextField, binding to
// timeline variables, and a clock set each second by setInterval changing the frames that
// `glintforge-tool swf --frames` writes.
#include "support/SwfWriter.h"
#include "support/ToolRun.h"
#include "readers/ByteWriter.h"

#include "flash/avm1/TextFieldClass.h"
#include "flash/player/SwfPlayer.h"
#include "flash/render/SwfRenderer.h"
#include "flash/render/SwfTextField.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gf::test;
using gf::avm1::Value;
using gf::swf::TextField;

namespace {

// Glyph units of DefineFont2: 1024 an em. At 20 px: ascent 15 px, descent 5 px; "A" 10 px
// wide, "B" 20 px, a space 5 px. Each glyph is a box from the baseline up to the ascent, as
// wide as its advance.
constexpr int Em = 1024;
SwfFontLayout boxFont()
{
    SwfFontLayout font;
    font.name = "Boxes";
    font.ascent = 768;
    font.descent = 256;
    // The shape's y axis points down and the baseline is y 0, so the box runs from -768 to 0. A
    // space keeps an empty shape but still carries an advance, so it moves the pen without
    // drawing.
    const auto glyph = [](QChar c, int advance) {
        SwfShape box;
        if (c != ' ')
            box.rectangle(QRect(0, -768, advance, 768), box.solidFill(Qt::black));
        return SwfFontGlyph{c, box, advance};
    };
    // The order here fixes the glyph indices: A is 0, B is 1, the space 2. The reading test checks
    // B's index and the advances 512, 1024 and 256 in this order, so reordering breaks it.
    font.glyphs = {glyph('A', Em / 2), glyph('B', Em), glyph(' ', Em / 4)};
    // At 20 px this pair would pull B 5 px left, to 7 instead of 12. The layout cases expect 12,
    // so the pair is there for the reading test and must not shift fields laid out with the
    // default format.
    font.kerning = {{'A', 'B', -256}};
    return font;
}

// One frame: the box font as character 1, the field as character 2 at depth 1 named "field".
SwfWriter fieldMovie(SwfEditText edit, QSize stage = QSize(200, 120), int version = 8)
{
    SwfWriter movie(stage, 12, version);
    defineFontWithLayout(movie, 1, boxFont());
    // Font, height and outlines are overwritten whatever the caller set, because the expected
    // positions hold only for the box font at 400 twips, which is 20 px. Colour is filled in only
    // when the caller gave none.
    edit.font = 1;
    edit.height = 400;
    edit.useOutlines = true;
    if (!edit.colour)
        edit.colour = QColor(Qt::black);
    defineEditText(movie, 2, edit);
    // Depth 1 is also the default of Stage::field(), and the name is what scripts use to reach the
    // field.
    movie.place(1, 2, {}, std::nullopt, std::nullopt, 0, "field");
    // The writer is returned unfinished after its first frame, so a test can append actions and
    // further frames to it.
    movie.showFrame();
    return movie;
}

// Device fonts need the application's font database.
bool withApp()
{
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "swf_text_field_test";
    static char* argv[] = {name, nullptr};
    // Built on the first call and reused by later ones, since Qt allows one application object per
    // process. It is not deleted, and so outlives every test that uses fonts.
    static auto* app = new QGuiApplication(argc, argv);
    return app != nullptr;
}

// The returned callback holds a reference to the list, so the list must outlive any player given
// these options.
gf::swf::ScriptOptions tracing(QStringList& traced)
{
    gf::swf::ScriptOptions options;
    options.trace = [&traced](const QString& line) { traced << line; };
    return options;
}

// Plays a written movie in memory: the writer's bytes are read into a Movie, a player runs it, and
// the helpers reach its fields and script objects through the player's Vm. Members are initialised
// in declaration order, which the constructor relies on: the application first, then the movie,
// the trace list and last the player that uses them.
struct Stage {
    explicit Stage(const SwfWriter& writer)
        : ready(withApp()), movie(ReadMovie(writer)),
          player(movie, tracing(traced))
    {
    }
    // Looks the field up by depth in the root's display list and dereferences it without a check,
    // so the depth must hold a text field.
    TextField& field(std::uint16_t depth = 1)
    {
        return *player.root().list.at(depth).text;
    }
    gf::avm1::Vm& vm() { return player.scripts(); }
    Value root() { return vm().rootClip(); }
    Value get(const Value& o, const char* name) { return vm().getValue(o, QString::fromLatin1(name)); }
    // The target must be an object value, as asObject() is passed straight on.
    void set(const Value& o, const char* name, const Value& v) { vm().set(o.asObject(), QString::fromLatin1(name), v); }
    Value call(const Value& o, const char* name, std::vector<Value> args = {})
    {
        return vm().callMethod(o, QString::fromLatin1(name), args);
    }
    QString text(const Value& v) { return vm().toString(v); }
    // Movie coordinates are twips, 20 to a pixel, so the 1/20 scale makes image pixels match the
    // field pixels used in the expectations.
    QImage render(QSize size)
    {
        // A new QImage has undefined contents, so the checks for white outside a field depend on
        // the renderer painting the white background passed below.
        QImage image(size, QImage::Format_RGB32);
        gf::swf::SwfRenderer renderer(*movie);
        renderer.render(image, player.root(), QTransform::fromScale(1 / 20.0, 1 / 20.0), qRgb(255, 255, 255));
        return image;
    }

    // Declared first so that the application exists before the movie is read and the player lays
    // out text.
    bool ready;
    std::shared_ptr<const gf::swf::Movie> movie;
    // Must stay above player: the trace callback refers to this list, which therefore has to be
    // built before the player and destroyed after it.
    QStringList traced;
    gf::swf::SwfPlayer player;
};

// Joins the origins as "x,y" pairs, such as "2,17 12,17" for "AB". Spaces have an entry of their
// own, while the paragraph break \r has none, which matters when counting pairs in an expected
// string.
QString originsText(const TextField& field)
{
    QStringList parts;
    for (const TextField::Placed& p : field.placedGlyphs())
        parts << QString("%1,%2").arg(p.origin.x()).arg(p.origin.y());
    return parts.join(' ');
}

} // namespace

TEST(SwfTextField, ReadsEveryFieldOfDefineEditTextAndTheFontLayout)
{
    SwfWriter movie(QSize(100, 100), 12, 8);
    SwfFontLayout font = boxFont();
    font.bold = true;
    defineFontWithLayout(movie, 1, font);
    SwfEditText edit;
    edit.bounds = QRect(-40, 20, 2000, 600);
    // Every flag here is turned on and readOnly is turned off below, so a flag read from the wrong
    // bit is likely to show against the bare field, which has them the other way round.
    edit.wordWrap = edit.multiline = edit.password = edit.autoSize = edit.noSelect = edit.border = edit.html = true;
    edit.useOutlines = true;
    edit.readOnly = false;
    edit.font = 1;
    edit.height = 360;
    // Four different bytes, so swapped colour channels or a lost alpha would fail the comparison.
    edit.colour = QColor(0x11, 0x22, 0x33, 0x44);
    edit.maxLength = 12;
    edit.align = 2;
    edit.leftMargin = 20;
    edit.rightMargin = 40;
    edit.indent = 60;
    edit.leading = -20;
    edit.variable = "_root.score";
    edit.text = "<b>hi</b>";
    defineEditText(movie, 2, edit);
    // A field with little more than bounds, to check that absent optional parts read as absent and
    // that the values of the field before it do not leak into it.
    SwfEditText bare;
    bare.bounds = QRect(0, 0, 100, 100);
    defineEditText(movie, 3, bare);
    movie.showFrame();
    const auto read = ReadMovie(movie);

    const auto& e = std::get<gf::swf::EditText>(*read->character(2));
    EXPECT_EQ(e.bounds, QRectF(-40, 20, 2000, 600));
    EXPECT_TRUE(e.wordWrap && e.multiline && e.password && e.autoSize && e.noSelect && e.border && e.html && e.useOutlines);
    EXPECT_FALSE(e.readOnly);
    EXPECT_EQ(e.font, 1);
    EXPECT_EQ(e.height, 360);
    EXPECT_EQ(e.colour->rgba(), qRgba(0x11, 0x22, 0x33, 0x44));
    EXPECT_EQ(e.maxLength, 12);
    EXPECT_EQ(e.align, 2);
    EXPECT_EQ(e.leftMargin, 20);
    EXPECT_EQ(e.rightMargin, 40);
    EXPECT_EQ(e.indent, 60);
    EXPECT_EQ(e.leading, -20);
    EXPECT_EQ(e.variable, "_root.score");
    EXPECT_EQ(e.initialText, "<b>hi</b>");

    const auto& b = std::get<gf::swf::EditText>(*read->character(3));
    EXPECT_FALSE(b.font || b.colour || b.maxLength || b.initialText || b.html);
    EXPECT_TRUE(b.readOnly);
    EXPECT_TRUE(b.variable.isEmpty());

    // Glyph codes map to indices in written order, and a character the font lacks gives -1 rather
    // than index 0, which is A's.
    const auto& f = std::get<gf::swf::Font>(*read->character(1));
    EXPECT_EQ(f.name, "Boxes");
    EXPECT_TRUE(f.bold);
    EXPECT_FALSE(f.italic);
    ASSERT_TRUE(f.hasLayout);
    EXPECT_EQ(f.ascent, 768);
    EXPECT_EQ(f.descent, 256);
    EXPECT_EQ(f.glyph(u'B'), 1);
    EXPECT_EQ(f.glyph(u'Z'), -1);
    EXPECT_EQ(f.advances, (std::vector<double>{512, 1024, 256}));
    EXPECT_EQ(f.kerning.at({u'A', u'B'}), -256);
    // The reader lists what it could not take in skipped, so a text entry there would mean that
    // part of these fields was dropped even if the values above matched.
    EXPECT_TRUE(read->skipped.filter("text").isEmpty()) << read->skipped.join(",").toStdString();
}

// Glyph origins (baseline points, field pixels) worked out from the box font's measures: the
// 2-pixel gutter, 15 px of ascent, lines 20 px apart plus the leading.
TEST(SwfTextField, LaysGlyphsOutAsFlashDoes)
{
    // Width is in pixels, but margin, indent and leading are in twips as the tag stores them: 100,
    // 60 and 40 are 5, 3 and 2 px.
    struct Case {
        const char* name;
        int width;                // pixels
        QString text;
        bool wordWrap = false;
        int align = 0;
        int leftMargin = 0, indent = 0, leading = 0;  // twips
        const char* origins;
    };
    // "AB" is 30 px wide. In a 100 px field the text area runs from 2 to 98, so right alignment
    // (1) starts at 98 - 30 = 68 and centring (2) at 2 + (96 - 30) / 2 = 35. Margin and indent
    // give 2 + 5 + 3 = 10, and a wrapped line drops the indent: 7. A trailing space stays on its
    // line but does not count for alignment: in the 44 px field the right-aligned "AB" ends at 42,
    // where the space then sits. A leading of 2 px puts the next baseline at 17 + 22 = 39.
    const Case cases[] = {
        {"left", 100, "AB", false, 0, 0, 0, 0, "2,17 12,17"},
        {"right", 100, "AB", false, 1, 0, 0, 0, "68,17 78,17"},
        {"center", 100, "AB", false, 2, 0, 0, 0, "35,17 45,17"},
        {"margin and each paragraph's indent", 100, "AB\rA", false, 0, 100, 60, 0, "10,17 20,17 10,37"},
        {"indent on the first line only", 48, "AB AB", true, 0, 100, 60, 0, "10,17 20,17 40,17 7,37 17,37"},
        {"wraps after the space", 44, "AB AB", true, 0, 0, 0, 0, "2,17 12,17 32,17 2,37 12,37"},
        {"a word longer than the line", 34, "BBB", true, 0, 0, 0, 0, "2,17 2,37 2,57"},
        {"no wrap: one long line", 34, "BBB", false, 0, 0, 0, 0, "2,17 22,17 42,17"},
        {"paragraphs with leading", 100, "A\rB", false, 0, 0, 0, 40, "2,17 2,39"},
        {"right-aligned wrapped lines", 44, "AB AB", true, 1, 0, 0, 0, "12,17 22,17 42,17 12,37 22,37"},
    };
    for (const Case& c : cases) {
        SwfEditText edit;
        // The height of 100 px holds every case's lines, the tallest being three lines of 20 px.
        edit.bounds = QRect(0, 0, c.width * 20, 2000);
        edit.wordWrap = c.wordWrap;
        edit.multiline = true;
        edit.align = c.align;
        edit.leftMargin = c.leftMargin;
        edit.indent = c.indent;
        edit.leading = c.leading;
        edit.text = c.text;
        Stage stage(fieldMovie(edit));
        EXPECT_EQ(originsText(stage.field()), c.origins) << c.name;
    }
}

TEST(SwfTextField, DrawsEmbeddedGlyphsClippedToTheField)
{
    SwfEditText edit;
    edit.bounds = QRect(0, 0, 30 * 20, 40 * 20);   // "ABA" would reach 42 px: clipped at 30
    edit.text = "ABA";
    edit.colour = QColor(Qt::red);
    edit.border = true;
    SwfWriter writer = fieldMovie(edit);
    Stage stage(writer);
    // The image is larger than the 30 x 40 px field so that pixels outside it can be sampled too.
    const QImage image = stage.render(QSize(60, 50));
    // A: x 2..12, B: x 12..32 (cut at 30), both from y 2 to the baseline at 17.
    EXPECT_EQ(image.pixel(7, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(25, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(7, 19), qRgb(255, 255, 255)) << "below the baseline";
    // The second A would cover x 32 to 42, so without clipping this pixel would be red.
    EXPECT_EQ(image.pixel(34, 10), qRgb(255, 255, 255)) << "past the field";
    // Column 0 and row 39 are the outermost pixels of the field. Both samples lie clear of the
    // glyphs, so only the border can darken them.
    EXPECT_EQ(image.pixel(0, 30), qRgb(0, 0, 0)) << "the border";
    EXPECT_EQ(image.pixel(15, 39), qRgb(0, 0, 0)) << "the border";
    EXPECT_EQ(image.pixel(15, 30), qRgb(255, 255, 255)) << "the background";
}

TEST(SwfTextField, AutoSizeMovesTheEdgeItNames)
{
    // The modes differ in which part of the original 2000 twip width stays put: Left keeps the
    // left edge, Center the middle at 1000 (660 + 340), Right the right edge at 2000 (1320 + 680).
    // The top stays at 0 in each.
    struct Case {
        gf::swf::AutoSize mode;
        QRectF bounds;     // twips
    };
    // "AB" is 30 px wide and 20 px high: the field becomes 34 x 24 pixels.
    const Case cases[] = {
        {gf::swf::AutoSize::None, QRectF(0, 0, 2000, 600)},
        {gf::swf::AutoSize::Left, QRectF(0, 0, 680, 480)},
        {gf::swf::AutoSize::Center, QRectF(660, 0, 680, 480)},
        {gf::swf::AutoSize::Right, QRectF(1320, 0, 680, 480)},
    };
    for (const Case& c : cases) {
        SwfEditText edit;
        edit.bounds = QRect(0, 0, 2000, 600);
        edit.text = "AB";
        edit.align = 0;
        Stage stage(fieldMovie(edit));
        TextField& f = stage.field();
        // Bounds and glyphs are read straight after this call, with no frame advanced, so the new
        // layout has to be ready by then.
        f.setAutoSize(c.mode);
        EXPECT_EQ(f.bounds(), c.bounds) << int(c.mode);
        // Origins are relative to the field's own corner, so the first glyph stays at 2,17 even
        // when the left edge moves.
        EXPECT_EQ(originsText(f).section(' ', 0, 0), "2,17") << int(c.mode);
    }
    // With word wrap only the height follows the text.
    SwfEditText wrapped;
    // 880 twips is 44 px, which leaves 40 px between the gutters and breaks "AB AB" into two
    // lines. The height grows from 10 px to 2 x 20 + 4 = 44 px, again 880 twips.
    wrapped.bounds = QRect(0, 0, 880, 200);
    wrapped.wordWrap = wrapped.multiline = true;
    wrapped.text = "AB AB";
    Stage stage(fieldMovie(wrapped));
    stage.field().setAutoSize(gf::swf::AutoSize::Left);
    EXPECT_EQ(stage.field().bounds(), QRectF(0, 0, 880, 880));
}

TEST(SwfTextField, ScrollsByWholeLines)
{
    SwfEditText edit;
    edit.bounds = QRect(0, 0, 2000, 44 * 20);   // two lines of 20 px inside the gutters
    edit.multiline = true;
    edit.text = "A\rA\rA\rA\rB";
    Stage stage(fieldMovie(edit));
    // The instance name given when the field was placed makes it readable as a property of the
    // root clip.
    const Value field = stage.get(stage.root(), "field");
    // Scroll positions count lines from 1. With five lines and two visible, the last position is 5
    // - 2 + 1 = 4, and bottomScroll is scroll + 1.
    EXPECT_EQ(stage.text(stage.get(field, "maxscroll")), "4");
    EXPECT_EQ(stage.text(stage.get(field, "bottomScroll")), "2");
    stage.set(field, "scroll", 3);
    EXPECT_EQ(stage.text(stage.get(field, "scroll")), "3");
    EXPECT_EQ(stage.text(stage.get(field, "bottomScroll")), "4");
    // A position past the end is held at maxscroll rather than refused.
    stage.set(field, "scroll", 10);
    EXPECT_EQ(stage.text(stage.get(field, "scroll")), "4");
    // Scrolled to the end the last line ("B", 20 px wide) shows at the top's second line.
    const QImage image = stage.render(QSize(120, 60));
    // The second visible line's glyph box spans y 22 to 37. At x 20 only a B, which reaches 22,
    // can be dark, since an A stops at 12.
    EXPECT_EQ(image.pixel(20, 30), qRgb(0, 0, 0));
    // Both measures cover the whole text without the gutters, scrolled-out lines included: 5 x 20
    // px high, and as wide as the widest line.
    EXPECT_EQ(stage.text(stage.get(field, "textHeight")), "100");
    EXPECT_EQ(stage.text(stage.get(field, "textWidth")), "20");
}

TEST(SwfTextField, HtmlTextReadsFlashsSubsetAndWritesFlashsForm)
{
    struct Case {
        const char* html;
        const char* text;
        const char* written;
    };
    // The opening FONT tag for the default format, put in place of %F% in the expected strings.
    // The first run of a paragraph writes all its attributes.
    const QString font = R"(<FONT FACE="Times New Roman" SIZE="12" COLOR="#000000" LETTERSPACING="0" KERNING="0">)";
    // A later run that differs nests a FONT with only the changed attributes, as in the red "r"
    // followed by "g". A size of "+2" is relative to the default 12 and gives 14. Unknown tags
    // vanish but their content stays, unclosed tags are closed on writing, and a "<" that starts
    // no tag is kept as text and written as &lt;. Both <br> and a new <p> become \r in the text,
    // and each resulting paragraph is written as its own P.
    const Case cases[] = {
        {"plain", "plain", R"(<P ALIGN="LEFT">%F%plain</FONT></P>)"},
        {"a <b>bold</b> word", "a bold word", R"(<P ALIGN="LEFT">%F%a <B>bold</B> word</FONT></P>)"},
        {"<p align='center'>one</p><p>two</p>", "one\rtwo",
         R"(<P ALIGN="CENTER">%F%one</FONT></P><P ALIGN="LEFT">%F%two</FONT></P>)"},
        {"x<br>y", "x\ry", R"(<P ALIGN="LEFT">%F%x</FONT></P><P ALIGN="LEFT">%F%y</FONT></P>)"},
        {"<font color=\"#ff0000\" size=\"+2\">r</font>g", "rg",
         R"(<P ALIGN="LEFT"><FONT FACE="Times New Roman" SIZE="14" COLOR="#FF0000" LETTERSPACING="0" KERNING="0">r)"
         R"(<FONT SIZE="12" COLOR="#000000">g</FONT></FONT></P>)"},
        {"&lt;&amp;&gt;&#65;&#x42;&quot;", "<&>AB\"", R"(<P ALIGN="LEFT">%F%&lt;&amp;&gt;AB&quot;</FONT></P>)"},
        {"<i><u>iu</u></i><unknown>k</unknown>", "iuk", R"(<P ALIGN="LEFT">%F%<I><U>iu</U></I>k</FONT></P>)"},
        {"<a href=\"http://x\" target=\"_blank\">l</a>", "l",
         R"(<P ALIGN="LEFT">%F%<A HREF="http://x" TARGET="_blank">l</A></FONT></P>)"},
        {"<li>dot</li>", "dot", R"(<LI>%F%dot</FONT></LI>)"},
        {"<textformat leading=\"2\" indent=\"5\">t</textformat>", "t",
         R"(<TEXTFORMAT INDENT="5" LEADING="2"><P ALIGN="LEFT">%F%t</FONT></P></TEXTFORMAT>)"},
        {"", "", R"(<P ALIGN="LEFT">%F%</FONT></P>)"},
        {"<b>unclosed", "unclosed", R"(<P ALIGN="LEFT">%F%<B>unclosed</B></FONT></P>)"},
        {"a < b", "a < b", R"(<P ALIGN="LEFT">%F%a &lt; b</FONT></P>)"},
    };
    for (const Case& c : cases) {
        const auto parsed = gf::swf::ParseHtmlText(QString::fromUtf8(c.html), gf::swf::TextFormat::defaults());
        EXPECT_EQ(parsed.text, QString::fromUtf8(c.text)) << c.html;
        const QString written = gf::swf::WriteHtmlText(parsed, gf::swf::TextFormat::defaults());
        EXPECT_EQ(written, QString::fromUtf8(c.written).replace("%F%", font)) << c.html;
        // What Flash writes reads back as the same text and formats.
        const auto again = gf::swf::ParseHtmlText(written, gf::swf::TextFormat::defaults());
        EXPECT_EQ(again.text, parsed.text) << c.html;
        // Writing must settle after one pass. Comparing the second output with the first also
        // catches a format lost on reading, which comparing the text alone would not.
        EXPECT_EQ(gf::swf::WriteHtmlText(again, gf::swf::TextFormat::defaults()), written) << c.html;
    }
}

TEST(SwfTextField, TextFormatsApplyToRangesAndReadBackMixedAsNull)
{
    // The movie has an empty frame and no fonts, so the field made below by script uses device
    // fonts.
    SwfWriter writer(QSize(100, 100), 12, 8);
    writer.showFrame();
    Stage stage(writer);
    const Value root = stage.root();
    // The arguments are name, depth, x, y, width and height, the last four in pixels and not in
    // twips.
    const Value created = stage.call(root, "createTextField", {"label", 5, 10, 20, 80, 30});
    ASSERT_TRUE(created.isObject());
    const Value field = stage.get(root, "label");
    EXPECT_EQ(field.asObject(), created.asObject());
    stage.set(field, "text", "Hello world");
    EXPECT_EQ(stage.text(stage.get(field, "_x")), "10");
    EXPECT_EQ(stage.text(stage.get(field, "_y")), "20");
    EXPECT_EQ(stage.text(stage.get(field, "_width")), "80");
    EXPECT_EQ(stage.text(stage.call(field, "getDepth")), "5");
    EXPECT_EQ(stage.text(stage.get(field, "_name")), "label");
    // _target gives the slash path, while converting the field itself to a string gives the dot
    // path from _level0.
    EXPECT_EQ(stage.text(stage.get(field, "_target")), "/label");
    EXPECT_EQ(stage.text(field), "_level0.label");
    EXPECT_EQ(stage.vm().typeOf(field), "object");
    EXPECT_TRUE(stage.vm().instanceOf(field, stage.get(stage.vm().global(), "TextField").asObject()));
    EXPECT_EQ(stage.get(field, "_parent").asObject(), root.asObject());
    EXPECT_EQ(stage.text(stage.get(field, "length")), "11");

    // Only font, size, colour and bold are given. Properties left out stay null, which
    // setTextFormat takes as "leave alone": italic still reads false over the whole text
    // afterwards.
    const Value format = stage.vm().construct(stage.get(stage.vm().global(), "TextFormat"),
                                              std::vector<Value>{"_sans", 20, 0xFF0000, Value::boolean(true)});
    EXPECT_EQ(stage.text(stage.get(format, "font")), "_sans");
    EXPECT_TRUE(stage.get(format, "italic").isNull());
    // The end index is exclusive: 0 to 5 covers "Hello", and the later read of 6 to 11 finds
    // "world" still in the default font.
    stage.call(field, "setTextFormat", {0, 5, format});

    const Value first = stage.call(field, "getTextFormat", {0});
    EXPECT_EQ(stage.text(stage.get(first, "font")), "_sans");
    EXPECT_EQ(stage.text(stage.get(first, "size")), "20");
    EXPECT_EQ(stage.text(stage.get(first, "color")), "16711680");
    EXPECT_EQ(stage.text(stage.get(first, "bold")), "true");
    EXPECT_EQ(stage.text(stage.get(first, "align")), "left");
    // Without arguments the range is the whole text, where font and bold now differ between the
    // two words.
    const Value all = stage.call(field, "getTextFormat");
    EXPECT_TRUE(stage.get(all, "font").isNull()) << "mixed fonts read as null";
    EXPECT_TRUE(stage.get(all, "bold").isNull());
    EXPECT_EQ(stage.text(stage.get(all, "italic")), "false");
    const Value tail = stage.call(field, "getTextFormat", {6, 11});
    EXPECT_EQ(stage.text(stage.get(tail, "font")), "Times New Roman");

    // Setting text again takes the new-text format, which setNewTextFormat changes.
    stage.set(field, "text", "again");
    EXPECT_EQ(stage.text(stage.get(stage.call(field, "getTextFormat", {0}), "font")), "Times New Roman");
    stage.call(field, "setNewTextFormat", {format});
    stage.set(field, "text", "styled");
    EXPECT_EQ(stage.text(stage.get(stage.call(field, "getTextFormat", {0}), "size")), "20");
    // Flash gives plain text for htmlText unless html is on, so it is switched on before the
    // markup is read.
    stage.set(field, "html", Value::boolean(true));
    EXPECT_EQ(stage.text(stage.get(field, "htmlText")),
              R"(<P ALIGN="LEFT"><FONT FACE="_sans" SIZE="20" COLOR="#FF0000" LETTERSPACING="0" KERNING="0"><B>styled</B></FONT></P>)");

    // Replaces the range from 0 up to but not including 1, so only the "s" changes.
    stage.call(field, "replaceText", {0, 1, "S"});
    EXPECT_EQ(stage.text(stage.get(field, "text")), "Styled");
    stage.set(field, "textColor", 0x00FF00);
    EXPECT_EQ(stage.text(stage.get(field, "textColor")), "65280");

    // getTextExtent measures with device fonts: more text is wider, a wrap width makes it taller.
    const Value one = stage.call(format, "getTextExtent", {"Hello"});
    const Value two = stage.call(format, "getTextExtent", {"Hello Hello"});
    EXPECT_GT(stage.vm().toNumber(stage.get(two, "width")), stage.vm().toNumber(stage.get(one, "width")));
    const Value wrapped = stage.call(format, "getTextExtent", {"Hello Hello", 60});
    EXPECT_GT(stage.vm().toNumber(stage.get(wrapped, "height")), stage.vm().toNumber(stage.get(one, "height")));

    // The local value still refers to the field after removal, so both views are checked: the name
    // is gone from the root and the old reference yields undefined.
    stage.call(field, "removeTextField");
    EXPECT_TRUE(stage.get(root, "label").isUndefined());
    EXPECT_TRUE(stage.get(field, "text").isUndefined()) << "a removed field reads as empty";
}

TEST(SwfTextField, BoundFieldsShowTheirVariableAndSetIt)
{
    SwfEditText edit;
    edit.bounds = QRect(0, 0, 2000, 600);
    edit.variable = "score";
    edit.text = "AB";
    SwfWriter writer = fieldMovie(edit);
    // Frame 2 sets the variable; frame 3 traces it after the field was set by a script.
    writer.doAction(SwfAsm().set("score", "BA"));
    writer.showFrame();
    // The operands go on the stack as object, member name, value, so this assigns "A B" to
    // field.text. The variable is read afterwards, which shows that the assignment reached it
    // within the same action block.
    writer.doAction(SwfAsm().push({"field"}).op(0x1C).push({"text", "A B"}).op(0x4F).get("score").op(0x26));
    writer.showFrame();
    Stage stage(writer);
    // The variable did not exist: the field's text made it.
    EXPECT_EQ(stage.text(stage.get(stage.root(), "score")), "AB");
    // Each advance moves one frame: the first runs the script that sets score, the second the one
    // that sets the field.
    stage.player.play();
    stage.player.advance(false);
    EXPECT_EQ(stage.field().text(), "BA");
    stage.player.advance(false);
    EXPECT_EQ(stage.traced, QStringList{"A B"});
    EXPECT_EQ(stage.field().text(), "A B");

    // A path to another timeline, set before the field reads it: the field takes its value.
    SwfEditText remote = edit;
    // The data object does not exist when the movie is loaded. It is created below, and the number
    // 42 must then arrive as the text "42".
    remote.variable = "_root.data.value";
    SwfWriter second = fieldMovie(remote);
    Stage other(second);
    const Value data = other.vm().newObject();
    other.set(other.root(), "data", data);
    other.set(data, "value", 42);
    other.player.advance(false);
    EXPECT_EQ(other.field().text(), "42");
}

// The demo's clock: a device-font field set every second by setInterval, watched through
// `glintforge-tool swf --frames`: the frames a second apart differ where the field is.
TEST(SwfTextField, ClockSetBySetIntervalChangesTheFrames)
{
    // Ten frames a second, so the 1000 ms interval falls due every ten frames.
    SwfWriter movie(QSize(120, 40), 10, 8);
    defineDeviceTextField(movie, 1, 2, QRect(0, 0, 120, 40), "_sans", 24, Qt::black);
    movie.place(1, 2, {}, std::nullopt, std::nullopt, 0, "clock");
    // ticks = 0; function tick() { clock.text = "t" + ticks; ticks++; } tick(); setInterval(tick, 1000); stop();
    SwfAsm tick;
    tick.get("clock").push({"text", "t"}).get("ticks").op(0x47).op(0x4F);
    // The name is pushed twice because reading the variable consumes one copy and storing the
    // incremented value needs the other.
    tick.push({"ticks", "ticks"}).op(0x1C).op(0x50).op(0x1D);
    SwfAsm script;
    script.set("ticks", 0);
    script.defineFunction("tick", {}, tick);
    script.push({0, "tick"}).op(0x3D).op(0x17);
    // Call arguments are pushed last first: 1000, then the function, then the count 2 and the
    // name. The unused result is popped so that the stack stays balanced.
    script.push({1000}).get("tick").push({2, "setInterval"}).op(0x3D).op(0x17);
    // With the playhead stopped, a change in the picture has to come from the interval and not
    // from the timeline. The interval must keep firing all the same.
    script.op(0x07);
    movie.doAction(script);
    movie.showFrame();

    QTemporaryDir dir;
    const QString file = dir.filePath("clock.swf");
    ASSERT_TRUE(WriteSwfFile(file, movie.finish()));
    const QString frames = dir.filePath("frames");
    // 25 frames at ten a second cover 2.5 seconds, enough for two ticks after the initial one.
    const ToolRun run = tool({"swf", file, "--play-frames", "25", "--frames", frames});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Frames are picked by position in this list, so their file names must sort in playing order.
    const QStringList names = QDir(frames).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 25);
    const auto frame = [&](int i) { return QImage(QDir(frames).filePath(names[i])).convertToFormat(QImage::Format_RGB32); };
    // Counts pixels darker than mid grey. Without this check, frames that are all blank would pass
    // the equality test below.
    const auto inked = [](const QImage& image) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    // "t0" from the first frame, "t1" a second (ten frames) later, "t2" after another.
    EXPECT_GT(inked(frame(0)), 20) << "the clock shows text";
    // The sampled frames keep away from 10 and 20, where the ticks fall due, so a tick landing a
    // frame early or late does not upset the comparisons.
    EXPECT_EQ(frame(0), frame(8));
    EXPECT_NE(frame(8), frame(12));
    EXPECT_NE(frame(12), frame(22));
}

// Damaged and hostile fields: a field cut short is left out and the movie plays on, a font
// whose layout is cut short keeps its outlines, and text and formats stay within their budgets.
TEST(SwfTextField, DamagedAndHostileFieldsStayBounded)
{
    // The first two blocks read movies without a Stage, which would otherwise create the
    // application.
    withApp();
    {
        SwfWriter movie(QSize(50, 50), 12, 8);
        ByteWriter cut;
        // After the character id, the top five bits of 0x50 are 01010, so each of the rectangle's
        // four values should take 10 bits. That needs 45 bits in all and only 8 are there.
        cut.u16le(2).u8(0x50);   // a rectangle's first bits, then nothing
        movie.tag(gf::swf::SwfTag::DefineEditText, cut.data());
        movie.showFrame();
        const auto read = ReadMovie(movie);
        EXPECT_EQ(read->character(2), nullptr);
        EXPECT_TRUE(read->skipped.contains("damaged text fields")) << read->skipped.join(",").toStdString();
    }
    {
        SwfWriter whole(QSize(50, 50), 12, 8);
        defineFontWithLayout(whole, 1, boxFont());
        const QByteArray& tags = whole.bytes();
        // The cast to unsigned matters: where char is signed, a byte of 0x80 or more would turn
        // negative and spoil the combined length.
        const auto byte = [&](int i) { return int(quint8(tags[i])); };
        // A tag header is 16 bits, little-endian, with the length in the low six. The value 0x3F
        // there means that a 32-bit length follows, so the body starts at byte 6 instead of 2.
        const bool longForm = (byte(0) & 0x3F) == 0x3F;
        const int length = longForm ? byte(2) | byte(3) << 8 | byte(4) << 16 : byte(0) & 0x3F;
        // Without the kerning record and part of the glyph bounds: the tag ends inside its layout.
        SwfWriter movie(QSize(50, 50), 12, 8);
        // Only the body is copied, less its last 12 bytes, and tag() puts a new header on it. The
        // tag is therefore well formed as a unit, and the break shows only while its layout is
        // being read.
        movie.tag(gf::swf::SwfTag::DefineFont2, tags.mid(longForm ? 6 : 2, length - 12));
        movie.showFrame();
        const auto read = ReadMovie(movie);
        const auto& font = std::get<gf::swf::Font>(*read->character(1));
        EXPECT_EQ(font.glyphs.size(), 3u);
        EXPECT_FALSE(font.hasLayout);
    }
    {
        // 80,000 alternately formatted characters: the text is kept, the formats stop at their budget.
        QString html;
        for (int i = 0; i < 40000; ++i)
            html += "<b>A</b>B";
        // Bold and plain letters alternate, so keeping every format would take a run for each of
        // the 80,000 characters.
        SwfEditText edit;
        edit.bounds = QRect(0, 0, 2000, 400);
        edit.html = true;
        edit.text = html;
        SwfWriter writer = fieldMovie(edit);
        Stage stage(writer);
        TextField& f = stage.field();
        EXPECT_EQ(f.length(), 80000);
        f.setFormat(0, f.length(), gf::swf::TextFormat());
        // Each bold run opens a <B> when written, so the count of these tags shows how many runs
        // were kept without looking inside the field.
        EXPECT_LE(f.htmlText().count("<B>"), int(gf::swf::MaxFormatRuns));
        EXPECT_GT(f.textWidth(), 0);
    }
}
