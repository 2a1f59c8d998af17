// The three record parsers (position, project, item), the effect list and the picture-type
// rules, driven by tables of record texts.
#include "platform/Errors.h"
#include "platform/Random.h"
#include "project/PictureInfo.h"
#include "project/ProjectInfo.h"
#include "project/RecordFields.h"
#include "project/gClass.h"
#include "project/struPosition.h"
#include "support/ContainerBuilder.h"

#include <gtest/gtest.h>

using gf::test::field;

namespace {

// The position tests write their tags as characters: f('5', "10") sends tag 53, the code of the
// digit, while the project and item tests pass plain numbers such as field(5, "12"). The cast
// keeps a char above 0x7F from turning negative where char is signed.
QByteArray f(char tag, QByteArrayView value) { return field(static_cast<unsigned char>(tag), value); }

// A project with no file behind it: every field at its default, ready to take a record.
struct Project {
    // The tests rely on construction succeeding for a path that does not exist, so the fields hold
    // nothing but defaults until apply() runs.
    TProjectInfo p{QStringLiteral("/nonexistent/show")};
    void apply(QByteArrayView record) { p.ApplyProjectRecord(record); }
};

} // namespace

// Each row checks both lists and both offsets, also those it does not feed, so a tag that lands in
// the wrong place fails even when the right one is filled too.
TEST(PositionRecord, FieldsFeedListsAndOffsets)
{
    struct Case {
        const char* what;
        QByteArray text;
        std::vector<std::int32_t> payloads, music;
        // Zero here stands for "no such field in the text", which is the value a new object starts
        // with.
        std::int32_t items, project;
    };
    // The separator byte is 0x80. In the third row "62000" would be tag '6' with the value 2000,
    // but no separator follows it, so ProjectStart stays 0. In the fourth row "abc" and "" cause
    // no error because tags '9' and '0' are skipped before conversion. The last row starts with
    // two separators that enclose nothing, and goes on to read "+12" as 12.
    const Case cases[] = {
        {"later 5 replaces earlier", f('5', "1000") + f('6', "2000") + f('5', "1500"), {}, {}, 1500, 2000},
        {"1, 2, 3 feed one list in order", f('1', "100") + f('3', "300") + f('2', "200") + f('1', "400"),
         {100, 300, 200, 400}, {}, 0, 0},
        {"last field without separator is not read", f('5', "10") + QByteArray("62000"), {}, {}, 10, 0},
        {"other tags skipped unconverted", f('9', "abc") + f('0', "") + f('4', "77") + f('4', "-3"), {}, {77, -3}, 0, 0},
        {"empty fields and text after zero-free end", QByteArray("\x80\x80") + f('6', "+12"), {}, {}, 0, 12},
    };
    for (const Case& c : cases) {
        // A new object for each row keeps numbers appended by one row out of the lists of the
        // next.
        TInfoPosition pos;
        pos.Parse(c.text);
        EXPECT_EQ(pos.PayloadOffsets, c.payloads) << c.what;
        EXPECT_EQ(pos.MusicOffsets, c.music) << c.what;
        EXPECT_EQ(pos.ItemsStart, c.items) << c.what;
        EXPECT_EQ(pos.ProjectStart, c.project) << c.what;
    }
}

// The bad '5' field sits between two '6' fields. ProjectStart must end as 20, not 30: the first
// one took effect before the error and the second was not reached.
TEST(PositionRecord, BadNumberStopsAtTheFieldWithTheSystemText)
{
    struct Case {
        QByteArray value;
        const char* message;
    };
    // The number must fill the whole value: a letter after it, a lone sign and a leading space are
    // refused. 2147483648 is one more than a 32-bit signed integer can hold.
    const Case cases[] = {
        {"", "'' is not a valid integer value"},
        {"12x", "'12x' is not a valid integer value"},
        {"2147483648", "'2147483648' is not a valid integer value"},
        {"-", "'-' is not a valid integer value"},
        {" 5", "' 5' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        TInfoPosition pos;
        try {
            pos.Parse(f('6', "20") + f('5', c.value) + f('6', "30"));
            // Reached when Parse returns without throwing. It records the failure and lets the
            // loop go on to the remaining values.
            ADD_FAILURE() << "no error for '" << c.value.toStdString() << "'";
        } catch (const gf::ConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(pos.ProjectStart, 20) << "fields before the bad one keep their effect";
    }
    TInfoPosition pos;
    // The lower end of the range is itself valid, the counterpart of the 2147483648 row above.
    pos.Parse(f('5', "-2147483648"));
    EXPECT_EQ(pos.ItemsStart, INT32_MIN);
}

// These are the values a show gets for fields its project record leaves out, so changing one
// changes how such shows play.
TEST(ProjectRecord, EmptyRecordLeavesDefaults)
{
    Project pr;
    pr.apply("");
    const TProjectInfo& p = pr.p;
    EXPECT_TRUE(p.RandomOrder);
    EXPECT_TRUE(p.RandomPosition);
    EXPECT_EQ(p.HoldTime, 5);
    EXPECT_EQ(p.Version, "1.0");
    EXPECT_EQ(p.ShowMode, 1);
    EXPECT_EQ(p.PictureSizeMode, 1);
    EXPECT_EQ(p.MusicPause, 5);
    EXPECT_TRUE(p.PicturesEmbedded && p.MediaEmbedded && p.LoopMusic && p.RandomMusic);
    EXPECT_FALSE(p.HasDialogPicture || p.ShowAuthorInfo || p.ShowHelpMenu);
    for (const QByteArray& t : p.Texts)
        EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(p.MusicFiles.empty());
}

// The three tag 1 fields are spread through the record to show that music names are appended in
// record order, while other tags come between them. Junk under tags 0, 11 and 93 must pass without
// an error.
TEST(ProjectRecord, TagsSetFields)
{
    Project pr;
    pr.apply(field(1, "a.mp3") + field(5, "12") + field(1, "b.mid") + field(3, "true") + field(4, "1") +
             field(11, "junk") + field(93, "junk") + field(0, "junk") + field(30, "My Show") +
             field(42, "&Datei") + field(86, "Missing %s") + field(92, "Stop\xE9") + field(1, "c.wav") +
             field(26, "2.5") + field(40, "2") + field(41, "3") + field(34, "-1") + field(23, "ignored") +
             field(21, "x") + field(6, "") + field(38, "0") + field(39, "01"));
    const TProjectInfo& p = pr.p;
    EXPECT_EQ(p.MusicFiles, (std::vector<QByteArray>{"a.mp3", "b.mid", "c.wav"}));
    EXPECT_EQ(p.HoldTime, 12);
    // The default is true, so "true" as a value really turns the flag off. "01" for one of the
    // embedding flags does the same.
    EXPECT_FALSE(p.RandomPosition) << "only the single digit 1 is true";
    EXPECT_TRUE(p.RandomOrder);
    EXPECT_FALSE(p.LoopMusic);
    EXPECT_FALSE(p.PicturesEmbedded);
    EXPECT_FALSE(p.MediaEmbedded);
    EXPECT_EQ(p.ProjectName, "My Show");
    EXPECT_EQ(p.Version, "2.5");
    EXPECT_EQ(p.ShowMode, 2);
    EXPECT_EQ(p.PictureSizeMode, 3);
    EXPECT_EQ(p.RightClickMenu, -1);
    // Tags 42 to 92 fill Texts, with index = tag - 42: 42 gives entry 0, 86 gives 44 and 92 gives
    // 50, the last of the 51 entries.
    EXPECT_EQ(p.Texts[0], "&Datei");
    EXPECT_EQ(p.Texts[44], "Missing %s");
    EXPECT_EQ(p.Texts[50], "Stop\xE9") << "8-bit texts are kept as bytes";
}

TEST(ProjectRecord, IgnoredIntTagsAreStillConverted)
{
    // A new project for each tag, so the name "kept" must come from this round's record. Being
    // placed before the bad field, it survives the exception.
    for (int tag : {2, 5, 14, 22, 25, 34, 36, 40}) {
        Project pr;
        EXPECT_THROW(pr.apply(field(30, "kept") + field(tag, "x")), gf::ConvertError) << tag;
        EXPECT_EQ(pr.p.ProjectName, "kept");
    }
}

// Only fixed defaults are compared here. The colours and the tile count depend on the random
// source and are checked with a fixed seed in the next test.
TEST(ItemRecord, EmptyRecordGivesDefaults)
{
    gf::RandomSource random;
    TPictureInfo item(random);
    item.ApplyRecord("");
    EXPECT_EQ(item.ItemKind, ikPicture);
    EXPECT_EQ(item.PictureType, 2);
    EXPECT_EQ(item.PayloadSize, 0);
    EXPECT_TRUE(item.EffectsOn && item.RandomEffects && item.ShowCaption && item.ShowNotes);
    EXPECT_EQ(item.EffectSpeed, 25);
    EXPECT_EQ(item.NotesPos, 3);
    EXPECT_EQ(item.BackKinds, "0;1;2;");
    EXPECT_EQ(item.BackPictureSources, "1;");
    EXPECT_EQ(item.BackPictureLayout, 2);
    // The default list holds 0 to 160, each number followed by ';': 10 numbers of 2 bytes, 90 of 3
    // and 61 of 4 make 20 + 270 + 244 = 534.
    EXPECT_EQ(item.EffectList.size(), 534);
    TSSBArray effects;
    effects.LoadFromText(item.EffectList);
    // Has to be an ASSERT: the loop below indexes Numbers up to 160 and would read past the end of
    // a shorter list.
    ASSERT_EQ(effects.Count(), 161);
    for (int i = 0; i < 161; ++i)
        EXPECT_EQ(effects.Numbers[static_cast<size_t>(i)], i);
    TSSBArray styles;
    styles.LoadFromText(item.GradientStyles);
    EXPECT_EQ(styles.Numbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(item.CaptionFont.PointSize, 18);
    EXPECT_EQ(item.NotesFont.PointSize, 12);
    EXPECT_EQ(item.CaptionFont.Style, 0);
}

// Two sources with the same seed give the same sequence. The test repeats the draws by hand, so an
// added, removed or reordered draw in TPictureInfo shifts the later values and fails here.
TEST(ItemRecord, RandomDefaultsAreDrawnInTheirOrder)
{
    gf::RandomSource expected(99);
    // Declarators separated by commas are initialised from left to right, so these three draws
    // happen in the order written: caption, notes, background.
    const int caption = expected(13), notes = expected(13), back = expected(13);
    const int pair = expected(8), tiles = expected(20);
    gf::RandomSource random(99);
    TPictureInfo item(random);
    EXPECT_EQ(item.CaptionFont.Color, ShowPalette[caption]);
    EXPECT_EQ(item.NotesFont.Color, ShowPalette[notes]);
    EXPECT_EQ(item.BackColor, ShowPalette[back]);
    EXPECT_EQ(item.GradientFrom, GradientPairs[pair].From);
    EXPECT_EQ(item.GradientTo, GradientPairs[pair].To);
    // The count is the draw plus 20, so a draw of 7 gives 27 tiles.
    EXPECT_EQ(item.TileCount, 20 + tiles);
    // These two fixed entries pin the tables themselves. The checks above look up the same tables
    // and would still pass if their contents changed.
    EXPECT_EQ(ShowPalette[9], RGBColor(255, 0, 128));
    EXPECT_EQ(GradientPairs[12].From, 0x000080FFu);
}

TEST(ItemRecord, FieldsFontsStylesAndCuts)
{
    const QByteArray longCaption(150, 'c');
    gf::RandomSource random;
    TPictureInfo item(random);
    // The fields come in no numeric order, and tags 28, 65 and 0 carry text that must not raise an
    // error.
    item.ApplyRecord(field(1, "3") + field(2, "C:\\Pics\\a.png") + field(3, "1234") + field(8, longCaption) +
                     field(13, "31") + field(23, "zz") + field(12, "Times New Roman") + field(11, "-16") +
                     field(10, "255") + field(9, "128") + field(24, QByteArray(5000, 'n')) + field(45, "15") +
                     field(52, "2") + field(36, "5;7;") + field(34, "0") + field(47, "-1") + field(28, "x") +
                     field(65, "x") + field(0, "x") + field(46, QByteArray("0;1;2;0;1;2;")) + field(63, "1"));
    EXPECT_EQ(item.PayloadIndex, 3);
    EXPECT_EQ(item.FileName, "C:\\Pics\\a.png");
    EXPECT_EQ(item.PayloadSize, 1234);
    // Text that is too long is cut without an error: 150 characters become 100, and the 5000 of
    // the notes become 4096.
    EXPECT_EQ(item.Caption, longCaption.left(100));
    // The value "31" gives exactly bold and underline. The notes font gets "zz", which sets no
    // style and raises no error.
    EXPECT_EQ(item.CaptionFont.Style, fsBold | fsUnderline);
    EXPECT_EQ(item.NotesFont.Style, 0);
    EXPECT_EQ(item.CaptionFont.Name, "Times New Roman");
    EXPECT_EQ(item.CaptionFont.Height, -16);
    EXPECT_EQ(item.CaptionFont.Color, 255u);
    EXPECT_EQ(item.CaptionFont.Charset, 128);
    EXPECT_EQ(item.Notes.size(), 4096);
    EXPECT_EQ(item.PictureType, 15);
    EXPECT_EQ(item.ItemKind, ikVideo);
    EXPECT_EQ(item.EffectList, "5;7;");
    EXPECT_FALSE(item.RandomEffects);
    // The colour is stored as a signed number, so -1 comes back as the unsigned value with all 32
    // bits set.
    EXPECT_EQ(item.BackColor, 0xFFFFFFFFu);
    // The value is cut to 10 bytes: "0;1;2;0;1;2;" has 12 and loses its last "2;".
    EXPECT_EQ(item.BackKinds, "0;1;2;0;1;");
    EXPECT_TRUE(item.BackgroundOnly);

    TPictureInfo bad(random);
    // Tag 35 needs a number, so "fast" stops the record there. Tag 7 would switch the caption off,
    // but it comes later, and ShowCaption keeps its default.
    EXPECT_THROW(bad.ApplyRecord(field(8, "kept") + field(35, "fast") + field(7, "0")), gf::ConvertError);
    EXPECT_EQ(bad.Caption, "kept");
    EXPECT_TRUE(bad.ShowCaption) << "fields after the bad one are not read";
}

TEST(EffectList, LoadNextAndIndex)
{
    TSSBArray list;
    // The blank before 7 is accepted, the empty entry between the two ';' is skipped, and "x" is
    // dropped unconverted because no ';' ends it.
    list.LoadFromText("5; 7;;x");
    ASSERT_EQ(list.Numbers, (std::vector<int>{5, 7}));
    EXPECT_EQ(list.NextNumber(), 5);
    EXPECT_EQ(list.NextNumber(), 7);
    EXPECT_EQ(list.NextNumber(), 5);
    // NumberAt leaves the position of NextNumber alone. Three calls have given 5, 7 and 5, so the
    // next one must still give 7.
    EXPECT_EQ(list.NumberAt(1), 7);
    EXPECT_EQ(list.NextNumber(), 7);
    EXPECT_EQ(list.NextNumber(), 5);
    try {
        list.NumberAt(2);
        ADD_FAILURE();
    } catch (const gf::ListIndexError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (2)");
    }

    TSSBArray empty;
    // Nothing here counts as a number, so the list ends up empty. NextNumber has nothing to wrap
    // round to and throws.
    empty.LoadFromText("; ;x");
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_THROW(empty.NextNumber(), gf::ListIndexError);

    TSSBArray bad;
    // An entry that is closed by ';' and not blank must be a number, unlike the unfinished "x"
    // above.
    EXPECT_THROW(bad.LoadFromText("1;two;3;"), gf::ConvertError);
}

// The type comes from the text after the last dot, or from the whole name if there is none, with
// case ignored. Longer endings can match by their start: "bmpx" counts as 1 and "tiff" as 5.
// Folders are not cut off first, so "C:\My.Pictures\Photo" is judged by "Pictures\Photo" and gives
// 4, as "pic" does. 255 means that nothing matched.
TEST(PictureType, ExtensionRules)
{
    struct Case {
        const char* name;
        int type;
    };
    const Case cases[] = {
        {"C:\\My.Pictures\\Photo.JPEG", 2}, {"x.scr", 7}, {"a.b.SCR", 7}, {"image.", 255}, {"gif", 11},
        {"", 255}, {"p.bmpx", 1}, {"p.tiff", 5}, {"p.rgba", 3}, {"p.jpe", 255}, {"p.png", 15},
        {"p.psp", 14}, {"p.pdd", 13}, {"p.rpf", 12}, {"p.pal", 10}, {"p.pbm", 9}, {"p.pcd", 8},
        {"p.win", 6}, {"p.pic", 4}, {"p.dib", 1}, {"C:\\My.Pictures\\Photo", 4}, {"p.mp3", 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureTypeOf(c.name), c.type) << c.name;
}

// Unlike the picture type, the extension starts at the first dot of the last path part:
// "My.Song.mp3" gives ".Song.mp3". Dots in folder names do not count, so "D:\My.Music\Song" has
// none. Both '\' and '/' end a folder name.
TEST(PictureType, StoredExtensionNeverCarriesASeparator)
{
    struct Case {
        const char* stored;
        const char* extension;
    };
    const Case cases[] = {
        {"D:\\My.Music\\Song.mp3", ".mp3"},
        {"D:\\Music\\My.Song.mp3", ".Song.mp3"},
        {"D:\\My.Music\\Song", ""},
        {"..\\..\\x.mp3", ".mp3"},
        {"a/../../b.sh", ".sh"},
        {"C:evil.wav", ".wav"},
        {"..", ".."},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredExtension(c.stored), c.extension) << c.stored;
}
