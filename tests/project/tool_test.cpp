// glintforge-tool pack, info and extract, run as the real program: pack then info gives back
// every field, texts with bytes above 0x7F included; bad manifests are refused by key and
// item; the code page travels in the show; exit codes follow the usual conventions.
#include "project/ProjectInfo.h"
#include "project/RecordFields.h"
#include "project/ToolRunner.h"
#include "support/ContainerBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using gf::test::tool;
using gf::test::ToolRun;

// Built at run time so the tests can compare what comes back with the exact bytes that went in,
// size included.
const QByteArray SmallPng = gf::test::encoded(gf::test::solid(4, 4, Qt::red), "PNG");
const QByteArray DialogJpeg = gf::test::encoded(gf::test::solid(20, 40, Qt::blue), "JPEG");

// Each test gets its own temporary folder, removed with the fixture. Inputs, manifests and results
// all live in it, so tests cannot see one another's files.
class Tool : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    void file(const QString& name, const QByteArray& bytes) { gf::test::writeFile(path(name), bytes); }
    // Returns the path so that a call can stand directly in the argument list of tool(). With the
    // default name, a second call in the same test overwrites the first manifest, which is fine
    // once the earlier run has ended.
    QString manifest(const QJsonObject& m, const QString& name = "show.json")
    {
        file(name, QJsonDocument(m).toJson());
        return path(name);
    }
    QJsonObject info(const QString& show)
    {
        const ToolRun r = tool({"info", show});
        // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns
        // void. If the run fails, the JSON parses to an empty object and the caller's own checks
        // fail as well.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).object();
    }
    // Only the PNG and the JPEG are real pictures. The movie and music files hold just a few
    // bytes, which is enough because pack stores them as they are.
    void SetUp() override
    {
        file("a.png", SmallPng);
        file("b.swf", "FWS-movie");
        file("song.mp3", "ID3-music");
        file("tune.mid", "MThd");
        file("dialog.jpg", DialogJpeg);
    }
};

// Values such as HoldTime 9 or EffectSpeed 40 differ from the defaults 5 and 25, so a field lost
// on the way comes back as its default and fails the comparison.
QJsonObject fullManifest()
{
    QJsonArray texts;
    for (int i = 0; i < 51; ++i)
        texts.append(QStringLiteral("Text %1 \u00e9\u00fc\u0152\u00ff").arg(i));
    // The two fonts differ in every field. Their styles, 5 and 10, have no bit in common, so
    // swapped fonts or a lost style bit are noticed, and the heights cover both signs.
    QJsonObject captionFont{{"Name", "Times New Roman"}, {"Height", -20}, {"Color", 255}, {"Charset", 0}, {"Style", 5}};
    QJsonObject notesFont{{"Name", "Courier New"}, {"Height", 14}, {"Color", 65280}, {"Charset", 238}, {"Style", 10}};
    // Some values sit at the edge of what is allowed: CaptionPos 9 is the highest that pack takes,
    // as 10 is refused further down. GradientTo is written as a double because 4294967295 does not
    // fit an int; a double holds it exactly.
    QJsonObject first{
        {"File", "a.png"}, {"Caption", QStringLiteral("Caf\u00e9 \u00bd")}, {"ShowCaption", false}, {"Transparent", true},
        {"PlayMusic", false}, {"CaptionPos", 9}, {"CaptionX", 12}, {"CaptionY", -7}, {"ShowNotes", false},
        {"Notes", "line one\r\nline two"}, {"NotesPos", 5}, {"NotesX", 3}, {"NotesY", 4}, {"BackKinds", "2;"},
        {"BackColor", 16711680}, {"GradientFrom", 1}, {"GradientTo", 4294967295.0}, {"GradientStyles", "3;4;"},
        {"EffectsOn", false}, {"RandomEffects", false}, {"EffectSpeed", 40}, {"EffectList", "1;2;3;"},
        {"VideoSize", 3}, {"FlashAlignMode", 2}, {"FlashScaleMode", 1}, {"FlashBackColor", 8421504},
        {"BackPictureSources", "0;2;"}, {"BackPictureChoices", " 0;"}, {"RandomGradient", false},
        {"RandomBackColor", false}, {"BackPictureLayout", 1}, {"TileCount", 7}, {"BackgroundOnly", true},
        {"RandomTileCount", false}, {"CaptionFont", captionFont}, {"NotesFont", notesFont},
    };
    // FileName and PictureType are given here although File would supply them, so this item tests
    // that the manifest wins over what pack works out. The first item leaves both out.
    QJsonObject second{{"File", "b.swf"}, {"ItemKind", 1}, {"FileName", "C:\\Movies\\b.swf"}, {"PictureType", 255}};
    return QJsonObject{
        {"ProjectName", QStringLiteral("Gl\u00e4nzend")}, {"HoldTime", 9}, {"ShowMode", 2}, {"RandomPosition", false},
        {"RandomOrder", false}, {"LoopMusic", false}, {"MusicPause", 3}, {"RandomMusic", false},
        {"HasDialogPicture", true}, {"ShowAuthorInfo", true}, {"AuthorName", QStringLiteral("J\u00fcrgen")},
        {"ShowWebSite", true}, {"WebSite", "https://example.org/"}, {"ShowEMail", true}, {"EMail", "a@example.org"},
        {"ShowHelpMenu", true}, {"Version", "2.1"}, {"CopyrightHolder", QStringLiteral("\u00a9 Someone")},
        {"ShowDescription", true}, {"Description", "Two\r\nlines"}, {"RightClickMenu", 1},
        {"PicturesEmbedded", true}, {"MediaEmbedded", true}, {"PictureSizeMode", 2},
        {"Texts", texts}, {"MusicFiles", QJsonArray{"song.mp3", "tune.mid"}}, {"DialogPicture", "dialog.jpg"},
        {"Items", QJsonArray{first, second}},
    };
}

} // namespace

// The show is read back twice, through the info command and through TProjectInfo, so an error
// shared by pack and info still has to get past the second reader.
TEST_F(Tool, PackThenInfoRoundTripsEveryField)
{
    const QJsonObject m = fullManifest();
    const ToolRun r = tool({"pack", manifest(m), "-o", path("show.bin"), "--bare"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject show = info(path("show.bin"));
    const QJsonObject project = show["Project"].toObject();
    // The loop goes over the manifest's keys, not the show's, so extra keys that info prints do no
    // harm. Items need their own comparison below, and DialogPicture is an input path that comes
    // back as DialogPictureName.
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (it.key() == "Items" || it.key() == "DialogPicture")
            continue;
        EXPECT_EQ(project[it.key()], it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(project["DialogPictureName"], "dialog.jpg");

    const QJsonArray items = show["Items"].toArray();
    const QJsonArray given = m["Items"].toArray();
    // Must stop the test on a wrong count, because the loop below indexes both entries.
    ASSERT_EQ(items.size(), 2);
    for (int k = 0; k < 2; ++k) {
        const QJsonObject item = items[k].toObject();
        const QJsonObject want = given[k].toObject();
        for (auto it = want.begin(); it != want.end(); ++it) {
            // File tells pack where to read the bytes and is not a field of the item in the plain
            // info output.
            if (it.key() != "File") {
                EXPECT_EQ(item[it.key()], it.value()) << k << " " << it.key().toStdString();
            }
        }
        EXPECT_EQ(item["PayloadIndex"], k);
    }
    // The manifest sets neither the size, the type nor the name for this item, so these three show
    // what pack fills in from a.png.
    EXPECT_EQ(items[0].toObject()["PayloadSize"], SmallPng.size());
    EXPECT_EQ(items[0].toObject()["PictureType"], 15) << "from the file's extension";
    EXPECT_EQ(items[0].toObject()["FileName"], "a.png");

    // The written container reads back through the player's own reader.
    TProjectInfo p(path("show.bin"), dir.path());
    p.ReadProjectRecord();
    p.ReadItemRecords();
    EXPECT_EQ(p.Texts[5], "Text 5 \xE9\xFC\x8C\xFF") << "texts stored in windows-1252";
    QByteArray stream;
    int type = 0;
    ASSERT_TRUE(p.GetItemStream(1, stream, type));
    EXPECT_EQ(stream, "FWS-movie");
    // Cleared before each further call, so that bytes left from the last stream cannot pass for
    // the next result.
    stream.clear();
    ASSERT_TRUE(p.GetDialogPicture(stream, type));
    EXPECT_EQ(stream, DialogJpeg) << "a JPEG dialog picture is stored as it is";
    EXPECT_EQ(type, 2);
    stream.clear();
    ASSERT_TRUE(p.GetMusicStream(1, stream));
    EXPECT_EQ(stream, "MThd");
    const QJsonObject position = show["Position"].toObject();
    EXPECT_EQ(position["PayloadOffsets"].toArray().size(), 4);
    // Compares the offsets printed by info with those the player's reader found in the same file.
    EXPECT_EQ(position["ProjectStart"].toInteger(), p.Position->ProjectStart);
    EXPECT_EQ(position["PositionStart"].toInteger(), p.Position->PositionStart);
    EXPECT_EQ(position["MusicOffsets"].toArray().size(), 2);
}

// The name is stored in one byte per letter, so its bytes mean nothing without the code page. The
// test reads them with the recorded page and then with a wrong one, to prove that it is the
// recorded page that makes them readable.
TEST_F(Tool, TheCodePageTravelsInTheShow)
{
    const QString name = QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");
    const QJsonObject m{{"CodePage", "windows-1251"}, {"ProjectName", name},
                        {"Texts", QJsonArray{QStringLiteral("\u0424\u0430\u0439\u043b")}},
                        {"Items", QJsonArray{QJsonObject{{"File", "a.png"}}}}};
    ASSERT_EQ(tool({"pack", manifest(m), "-o", path("ru.bin"), "--bare"}).exitCode, 0);
    // No --codepage is passed, so info has to learn the page from the show itself.
    const QJsonObject show = info(path("ru.bin"));
    EXPECT_EQ(show["Project"]["ProjectName"], name) << "read in the code page the show names";
    EXPECT_EQ(show["Project"]["CodePage"], "windows-1251");
    EXPECT_EQ(show["Project"]["Texts"][0], QStringLiteral("\u0424\u0430\u0439\u043b"));
    EXPECT_EQ(show["Project"]["HoldTime"], 5);
    // The item sets no EffectList, so info shows the full default list of 161 numbers, which is
    // 534 bytes long.
    EXPECT_EQ(show["Items"][0]["EffectList"].toString().size(), 534);

    TProjectInfo p(path("ru.bin"), dir.path());
    p.ReadProjectRecord();
    EXPECT_EQ(p.RecordedCodePage, 1251);
    EXPECT_EQ(p.DecodeText(p.ProjectName), name);

    // The option overrides the recorded page. The six stored bytes CF F0 E8 E2 E5 F2 then read as
    // the accented Latin letters that windows-1252 has in those places.
    const ToolRun forced = tool({"info", path("ru.bin"), "--codepage", "windows-1252"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(forced.out)["Project"]["ProjectName"],
              QStringLiteral("\u00cf\u00f0\u00e8\u00e2\u00e5\u00f2"));
}

// The manifest gives three of the 51 texts, one for each case: a text, a null and an empty string.
// Entries past the end of the array are treated like null.
TEST_F(Tool, DefaultTextsFillWhatTheManifestLeavesOut)
{
    const QJsonObject m{{"Texts", QJsonArray{"&Datei", QJsonValue::Null, ""}},
                        {"Items", QJsonArray{QJsonObject{{"File", "a.png"}}}}};
    ASSERT_EQ(tool({"pack", manifest(m), "-o", path("t.bin"), "--bare"}).exitCode, 0);
    const QJsonObject shown = info(path("t.bin"));
    const QJsonArray texts = shown["Project"]["Texts"].toArray();
    // A short array in the manifest still yields the full table, and the indexes up to 50 used
    // below depend on that.
    ASSERT_EQ(texts.size(), 51);
    EXPECT_EQ(texts[0], "&Datei");
    EXPECT_EQ(texts[1], "Save") << "null: the default";
    EXPECT_EQ(texts[2], "") << "an explicit empty text stays empty";
    // Entry 4 has an empty default, so an empty text in the output does not by itself mean that
    // the manifest asked for one.
    const std::pair<int, const char*> defaults[] = {
        {8, "Normal"}, {12, "OK"}, {22, "Mouse Move"}, {38, "Version"}, {44, "File not found : %s"},
        {49, "Setting"}, {50, "Stop"}, {4, ""},
    };
    for (const auto& [entry, text] : defaults)
        EXPECT_EQ(texts[entry], text) << entry;
}

// No item states its kind or type. The clip holds plain words, so its kind must come from the
// name, with the case of "MP4" ignored. The photo is the opposite: its bytes decide.
TEST_F(Tool, KindAndTypeComeFromTheFile)
{
    file("clip.MP4", "not really a clip");
    file("photo.jpg", SmallPng); // a PNG by content, whatever its name says
    const QJsonObject m{{"Items", QJsonArray{QJsonObject{{"File", "clip.MP4"}}, QJsonObject{{"File", "b.swf"}},
                                             QJsonObject{{"File", "photo.jpg"}}}}};
    const ToolRun r = tool({"pack", manifest(m), "-o", path("k.bin"), "--bare"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject shown = info(path("k.bin"));
    const QJsonArray items = shown["Items"].toArray();
    EXPECT_EQ(items[0]["ItemKind"], 2);
    EXPECT_EQ(items[1]["ItemKind"], 1);
    EXPECT_EQ(items[2]["ItemKind"], 0);
    // 15 is the PNG type. Going by the name "photo.jpg" would have given 2.
    EXPECT_EQ(items[2]["PictureType"], 15);
}

TEST_F(Tool, ADialogPictureIsStoredAsJpeg)
{
    // Width and height differ, so a picture that comes back turned on its side fails the size
    // check.
    file("author.png", gf::test::encoded(gf::test::solid(30, 60, Qt::green), "PNG"));
    const QJsonObject m{{"DialogPicture", "author.png"}, {"Items", QJsonArray{QJsonObject{{"File", "a.png"}}}}};
    ASSERT_EQ(tool({"pack", manifest(m), "-o", path("d.bin"), "--bare"}).exitCode, 0);
    TProjectInfo p(path("d.bin"), dir.path());
    p.ReadProjectRecord();
    EXPECT_TRUE(p.HasDialogPicture);
    // The extension changes with the format, so the stored name agrees with the stored bytes.
    EXPECT_EQ(p.DialogPictureName, "author.jpg");
    QByteArray stream;
    int type = 0;
    ASSERT_TRUE(p.GetDialogPicture(stream, type));
    EXPECT_EQ(type, 2);
    QImage shown;
    // The bytes are decoded again and not compared, as the picture was encoded anew.
    DecodePicture(stream, shown, type);
    ASSERT_EQ(shown.size(), QSize(30, 60));
    // JPEG is lossy, so the middle pixel only has to be clearly green, not exactly 255.
    EXPECT_GT(qGreen(shown.pixel(15, 30)), 200);

    // The bytes begin with a complete PNG signature, so the file looks like a PNG and fails when
    // it is decoded, not when its format is looked up.
    file("bad.png", "\x89PNG\r\n\x1A\n but nothing after");
    const ToolRun r = tool({"pack", manifest(QJsonObject{{"DialogPicture", "bad.png"}, {"Items", m["Items"]}}),
                            "-o", path("bad.bin"), "--bare"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("'DialogPicture'")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("bad.bin")));
}

TEST_F(Tool, PackBehindThePlayerKeepsItExecutable)
{
    // A copy of the real player: pack takes nothing else as one.
    ASSERT_TRUE(QFile::copy(QStringLiteral(GLINTFORGE_BINARY_DIR "/glintforge"), path("player")));
    // The executable check on the result depends on this bit: the copy must have it before pack
    // reads the player.
    QFile::setPermissions(path("player"), QFile::permissions(path("player")) | QFileDevice::ExeOwner);
    const QJsonObject m{{"Items", QJsonArray{QJsonObject{{"File", "a.png"}}}}};
    const ToolRun r = tool({"pack", manifest(m), "-o", path("saver"), "--player", path("player")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The player's bytes must stand unchanged at the front, with the show behind them.
    EXPECT_TRUE(gf::test::readFile(path("saver")).startsWith(gf::test::readFile(path("player"))));
    EXPECT_TRUE(QFileInfo(path("saver")).isExecutable());
    // The same reader as for a bare container, which here has to find the show behind a whole
    // program.
    TProjectInfo p(path("saver"), dir.path());
    p.ReadItemRecords();
    QByteArray stream;
    int type = 0;
    ASSERT_TRUE(p.GetItemStream(0, stream, type));
    EXPECT_EQ(stream, SmallPng);
}

// Each row breaks one rule in an otherwise good manifest, so the message can be tied to that one
// key.
TEST_F(Tool, RefusesManifestsItCannotHonour)
{
    file("notes.txt", "just words");
    // Half a JPEG still starts like one. Pack therefore names it as a JPEG that cannot be read,
    // while for notes.txt it cannot tell what the file is.
    file("broken.jpg", DialogJpeg.left(DialogJpeg.size() / 2));
    const QJsonArray items{QJsonObject{{"File", "a.png"}}};
    // Takes the object by value and adds a good item list only where the row has none. Without it,
    // rows about project keys could fail for having no item instead.
    auto with = [&items](QJsonObject m) {
        if (!m.contains("Items"))
            m.insert("Items", items);
        return m;
    };
    // Builds a show of one item from a.png, so the row's own field is the only thing out of order.
    auto item = [](QJsonObject o) {
        o.insert("File", "a.png");
        return QJsonObject{{"Items", QJsonArray{o}}};
    };
    struct Case {
        QJsonObject manifest;
        const char* named; // the text stderr must contain
    };
    // Several rows go one step past a limit: 101 caption characters, 4097 in the notes, effect
    // 161. The record parser would cut the long texts silently and drop the unfinished 2 of "1;2",
    // so pack refuses them while the user can still correct the manifest. The euro sign exists in
    // windows-1252, but as byte 0x80, which separates the fields of a record. An item with
    // BackgroundOnly does not count as one to show, so a list made up of such items is treated
    // like an empty one.
    const Case cases[] = {
        {with({{"Colour", 1}}), "'Colour': unknown key"},
        {with({{"Project", QJsonObject{}}}), "info --manifest"},
        {with({{"HoldTime", "5"}}), "'HoldTime': must be a number"},
        {with({{"HoldTime", 1.5}}), "'HoldTime'"},
        {with({{"ShowMode", 3}}), "'ShowMode': must be a whole number from 1 to 2"},
        {with({{"LoopMusic", 1}}), "'LoopMusic': must be true or false"},
        {with({{"PictureSizeMode", 4}}), "'PictureSizeMode'"},
        {with({{"MusicFiles", QJsonArray{"nope.mp3"}}}), "'MusicFiles[0]': no such file"},
        {with({{"DialogPicture", "nope.png"}}), "'DialogPicture'"},
        {with({{"Texts", QJsonArray{"a", 3}}}), "'Texts[1]'"},
        {with({{"AuthorName", QStringLiteral("\u20ac 5")}}), "'AuthorName'"},
        {with({{"AuthorName", QStringLiteral("\u4e00")}}), "cannot hold; set \"CodePage\""},
        {with({{"CodePage", "no-such-page"}}), "'CodePage': unknown code page"},
        {{{"Items", QJsonArray{}}}, "'Items': the show has no item to show"},
        {{}, "'Items': the show has no item to show"},
        {item({{"BackgroundOnly", true}}), "'Items': the show has no item to show"},
        {{{"Items", QJsonArray{QJsonObject{{"Caption", "x"}}}}}, "'Items[0].File'"},
        {{{"Items", QJsonArray{QJsonObject{{"File", "missing.png"}}}}}, "'Items[0].File': no such file"},
        {{{"Items", QJsonArray{QJsonObject{{"File", "notes.txt"}}}}}, "'Items[0].File' (notes.txt): cannot tell"},
        {{{"Items", QJsonArray{QJsonObject{{"File", "broken.jpg"}}}}}, "'Items[0].File' (broken.jpg): not a readable JPEG"},
        {{{"Items", QJsonArray{QJsonObject{{"File", "song.mp3"}}}}}, "music files belong in MusicFiles"},
        {item({{"Caption", QString(101, 'c')}}), "'Items[0].Caption' (a.png): is longer than 100"},
        {item({{"Notes", QString(4097, 'n')}}), "'Items[0].Notes'"},
        {item({{"Notes", QStringLiteral("a\u007fb")}}), "'Items[0].Notes'"},
        {item({{"PayloadSize", 3}}), "'Items[0].PayloadSize'"},
        {item({{"ItemKind", 3}}), "'Items[0].ItemKind'"},
        {item({{"BackColor", "#12345"}}), "'Items[0].BackColor'"},
        {item({{"CaptionFont", QJsonObject{{"Size", 3}}}}), "'Items[0].CaptionFont.Size' (a.png): unknown key"},
        {item({{"EffectList", "0;161;"}}), "'Items[0].EffectList' (a.png): '161' is not a number from 0 to 160"},
        {item({{"EffectList", "1;2"}}), "every number must be followed by ';'"},
        {item({{"EffectList", " ; "}}), "holds no effect number"},
        {item({{"CaptionPos", 10}}), "'Items[0].CaptionPos'"},
        {item({{"NotesPos", -1}}), "'Items[0].NotesPos'"},
        {item({{"VideoSize", 6}}), "'Items[0].VideoSize'"},
        {item({{"EffectSpeed", 0}}), "'Items[0].EffectSpeed'"},
        {item({{"BackKinds", "3;"}}), "'Items[0].BackKinds'"},
        {item({{"BackPictureChoices", " 0;"}}), "background picture 0 does not exist"},
        {{{"Items", QJsonArray{QJsonObject{{"File", "a.png"}}, QJsonObject{{"File", "a.png"}, {"Effects", "1;"}}}}},
         "'Items[1].Effects'"},
        {with({{"Description", QString(MaxRecordBytes, 'd')}}), "project record would be"},
    };
    // All rows share one output name. A file left behind by a refused pack fails its own row, and
    // those after it as well.
    for (const Case& c : cases) {
        const ToolRun r = tool({"pack", manifest(c.manifest), "-o", path("bad.bin"), "--bare"});
        EXPECT_EQ(r.exitCode, 1) << c.named;
        EXPECT_TRUE(r.err.contains(c.named)) << c.named << " / stderr: " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("bad.bin"))) << c.named;
    }
    // The colon is missing after "ShowMode", on the third line of the text. The message has to
    // give the place as line and column, which a person can find in an editor.
    file("broken.json", "{\n  \"HoldTime\": 5,\n  \"ShowMode\" 2\n}");
    const ToolRun r = tool({"pack", path("broken.json"), "-o", path("bad.bin"), "--bare"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("line 3, column ")) << r.err.toStdString();
}

// Status 2 stands for a wrong command line. The refused manifests and unreadable shows in the
// other tests end with 1, so scripts can tell the two apart.
TEST_F(Tool, ExitStatusesAndHelp)
{
    struct Case {
        QStringList args;
        int status;
        const char* says; // on stdout for 0, on stderr otherwise
    };
    // The fixture makes no x.json or movie.swf, yet those rows expect 2 and not 1: arguments are
    // checked before any file is opened.
    const Case cases[] = {
        {{"--help"}, 0, "commands:"},
        {{"-h"}, 0, "commands:"},
        {{"--version"}, 0, "glintforge-tool "},
        {{"pack", "--help"}, 0, "--folder DIR"},
        {{"info", "-h"}, 0, "--manifest"},
        {{}, 2, "usage:"},
        {{"bogus"}, 2, "unknown command"},
        {{"pack"}, 2, "needs -o OUT"},
        {{"pack", "x.json", "-o", "out", "--order", "size"}, 2, "--order is name or date"},
        {{"pack", "--folder", "d", "-o", "out", "--hold", "-3"}, 2, "--hold needs whole seconds"},
        {{"info"}, 2, "which show?"},
        {{"info", "a", "--codepage", "klingon"}, 2, "unknown code page"},
        {{"extract", "show"}, 2, "needs SHOW -d DIR"},
        {{"decode"}, 2, "needs PICTURE"},
        {{"swf", "movie.swf", "--bogus"}, 2, "unexpected argument '--bogus'"},
        {{"swf", "movie.swf", "--size", "wide"}, 2, "--size needs WIDTHxHEIGHT"},
        {{"swf"}, 2, "needs one FILE"},
        {{"install"}, 2, "needs one SAVER"},
        {{"effect", "7", "--bogus"}, 2, "unexpected argument"},
        // Each command's help explains its options, not just its usage line.
        {{"effect", "--help"}, 0, "--gallery DIR"},
        {{"swf", "--help"}, 0, "--scale M"},
        {{"decode", "--help"}, 0, "--type N"},
        {{"extract", "--help"}, 0, "not embedded"},
        {{"install", "--help"}, 0, "--force"},
        {{"uninstall", "--help"}, 0, "marker"},
    };
    for (const Case& c : cases) {
        const ToolRun r = tool(c.args);
        EXPECT_EQ(r.exitCode, c.status) << c.args.join(' ').toStdString();
        // Help that was asked for goes to stdout, where it can be piped; complaints go to stderr.
        EXPECT_TRUE((c.status == 0 ? r.out : r.err).contains(c.says))
            << c.args.join(' ').toStdString() << ": " << r.out.toStdString() << r.err.toStdString();
        // Keeps Qt's own warnings about standard folders out of what the user sees.
        EXPECT_FALSE(r.err.contains("QStandardPaths")) << c.args.join(' ').toStdString();
    }
}

TEST_F(Tool, InfoTellsAShowFromOtherFiles)
{
    // What is not a file says what it is.
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    // Building the pairs from the arguments turns the two texts into const char*, so both pairs
    // have the same type despite the different lengths, as the braced list requires.
    for (const auto& [target, why] : {std::pair{path("folder"), "is a directory"}, std::pair{path("nothing"), "no such file"}}) {
        const ToolRun r = tool({"info", target});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(why)) << r.err.toStdString();
    }

    // The trailer is the last 10 bytes, here the number 3 padded with blanks, and it gives the
    // length of the position record before it: "5x" and the separator. The trailer is good, so the
    // file counts as a show, and the error comes from tag '5' with the value "x".
    file("damaged.bin", "program" + QByteArray("5x\x80") + QByteArray("3").leftJustified(10, ' '));
    ToolRun r = tool({"info", path("damaged.bin")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("'x' is not a valid integer value")) << r.err.toStdString();

    // Three ways to have no trailer: the last 10 bytes of the script are no number, the second
    // text is exactly 10 bytes long but holds "4x", and the empty file is too short.
    for (const QByteArray& other : {QByteArray("#!/bin/sh\nexit 0\n"), QByteArray("  4x      "), QByteArray()}) {
        file("other.bin", other);
        r = tool({"info", path("other.bin")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("is not a Glintforge show (no show trailer)")) << r.err.toStdString();
    }
}

TEST_F(Tool, InfoManifestPacksAgainIntoTheSameShow)
{
    QJsonObject m = fullManifest();
    m.remove("DialogPicture");
    // The flag is cleared along with the picture, so the manifest does not announce one that it
    // lacks.
    m.insert("HasDialogPicture", false);
    QJsonArray items = m["Items"].toArray();
    QJsonObject second = items[1].toObject();
    second.remove("FileName"); // the name stored is the one the manifest names
    items[1] = second;
    m.insert("Items", items);
    ASSERT_EQ(tool({"pack", manifest(m), "-o", path("one.bin"), "--bare"}).exitCode, 0);
    const ToolRun printed = tool({"info", path("one.bin"), "--manifest"});
    ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    // Saved in the same folder as the input files, because the printed manifest names them again
    // and the second pack has to find them.
    file("again.json", printed.out);
    const ToolRun r = tool({"pack", path("again.json"), "-o", path("two.bin"), "--bare"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Comparing bytes is stricter than comparing fields: order, offsets and the choice of fields
    // written must agree too.
    EXPECT_EQ(gf::test::readFile(path("one.bin")), gf::test::readFile(path("two.bin")));
    // Fields the show does not hold are left to the player, random ones included.
    const QJsonObject again = QJsonDocument::fromJson(printed.out).object();
    // The player draws this colour at random when the show has none. If info printed a drawn
    // value, packing again would fix that one colour for good.
    EXPECT_FALSE(again["Items"][1].toObject().contains("BackColor"));
    EXPECT_EQ(again["Items"][1]["File"], "b.swf");
}

// Stored names may hold Windows or Unix paths, dots and control characters. Extract must reduce
// each to a plain file name, and keep two items apart when they end up with the same one.
TEST_F(Tool, ExtractWritesSafeNamesInsideTheFolder)
{
    // The container is put together from raw records, so the names reach extract exactly as
    // written here.
    gf::test::ContainerParts parts;
    parts.payloads = {"one", "two", "three", "four", "five"};
    parts.dialogPicture = "dlg";
    parts.music = {"m0", "m1"};
    using gf::test::field;
    // Tag 3 is the payload's length: 3 for "one", 5 for "three". The first item becomes evil.png
    // and the second loses its leading dot. Items three and four both come down to b.sh, so the
    // later one becomes b-2.sh. Nothing is left of "..", so the fifth is named after its index,
    // item-4.
    parts.itemRecords = {
        field(2, "..\\..\\evil.png") + field(3, 3),   field(2, "C:\\x\\.bashrc") + field(3, 3),
        field(2, "a/../../b.sh") + field(3, 5),       field(2, "D:\\p\\b.sh") + field(3, 4),
        field(2, "..") + field(3, 4),
    };
    // The drive prefix and the "..\" are dropped, and the two control characters turn into one
    // underscore each, giving "__.mid".
    parts.projectRecord = field(31, "C:dialog.jpg") + field(1, "..\\up.mp3") + field(1, "\x01\x02.mid");
    file("show.bin", gf::test::buildContainer(parts));
    const ToolRun r = tool({"extract", path("show.bin"), "-d", path("out")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QDir out(path("out"));
    // Hidden files are included, so a name that kept its leading dot would turn up in the list.
    QStringList names = out.entryList(QDir::Files | QDir::Hidden | QDir::System);
    // The sort goes by character code, in which '-' comes before '.', so b-2.sh stands ahead of
    // b.sh in the expected list.
    names.sort();
    EXPECT_EQ(names, (QStringList{"__.mid", "b-2.sh", "b.sh", "bashrc", "dialog.jpg",
                                  "evil.png", "item-4", "up.mp3"}));
    // The contents show who got which name: the first b.sh in item order keeps it, and the fourth
    // item takes the suffix.
    EXPECT_EQ(gf::test::readFile(out.filePath("b-2.sh")), "four");
    EXPECT_EQ(gf::test::readFile(out.filePath("evil.png")), "one");
    // Looks in the folder above the target, where the name would lead if its ".." parts were
    // followed.
    EXPECT_FALSE(QFile::exists(dir.filePath("evil.png")));
    EXPECT_EQ(gf::test::readFile(out.filePath("up.mp3")), "m0");
    EXPECT_EQ(gf::test::readFile(out.filePath("__.mid")), "m1");

    // A second extract into the same folder never replaces what is there.
    ASSERT_EQ(tool({"extract", path("show.bin"), "-d", path("out")}).exitCode, 0);
    EXPECT_EQ(gf::test::readFile(out.filePath("evil.png")), "one");
    EXPECT_TRUE(QFile::exists(out.filePath("evil-2.png")));
}

// With both flags off, pack stores names in place of bytes. Files that do not exist are then
// accepted, whereas a missing music file is refused when it has to be embedded.
TEST_F(Tool, ExternalPicturesAndMediaAreNamedNotEmbedded)
{
    const QJsonObject m{{"PicturesEmbedded", false}, {"MediaEmbedded", false},
                        {"MusicFiles", QJsonArray{"elsewhere/absent.mp3"}},
                        {"Items", QJsonArray{QJsonObject{{"File", "a.png"}, {"FileName", path("a.png")}},
                                             QJsonObject{{"FileName", "C:\\Shows\\absent.gif"}}}}};
    const ToolRun r = tool({"pack", manifest(m), "-o", path("ext.bin"), "--bare"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    TProjectInfo p(path("ext.bin"), dir.path());
    p.ReadProjectRecord();
    p.ReadItemRecords();
    ASSERT_EQ(p.Items.size(), 2u);
    // The size stays 0 although a.png exists and could have been read.
    EXPECT_EQ(p.Items[0]->PayloadSize, 0);
    // Type 11 comes from the ".gif" ending, as there are no bytes to look at.
    EXPECT_EQ(p.Items[1]->PictureType, 11);
    EXPECT_TRUE(p.Position->MusicOffsets.empty());
    EXPECT_EQ(p.MusicFiles, std::vector<QByteArray>{"elsewhere/absent.mp3"});
    QByteArray stream;
    int type = 0;
    ASSERT_TRUE(p.GetItemStream(0, stream, type)) << "read from the named file";
    EXPECT_EQ(stream, SmallPng);
    EXPECT_EQ(type, 15);
    // A missing external picture is reported by the return value, not by an exception.
    EXPECT_FALSE(p.GetItemStream(1, stream, type));
}

// The names in this show point at real files on the machine that extracts it. Reading them in
// place of the payloads would copy local data into the output, so extract must report them and
// write nothing.
TEST_F(Tool, ExtractWritesOnlyWhatTheShowHolds)
{
    file("secret.txt", "local secret");
    gf::test::ContainerParts parts;
    parts.payloads = {"p0", "p1", "p2"};
    using gf::test::field;
    parts.itemRecords = {field(2, "/etc/passwd") + field(3, 2), field(2, "/proc/self/environ") + field(3, 2),
                         field(2, "..\\secret.txt") + field(3, 2)};
    // Tags 38 and 39 at "0" mark pictures and media as not embedded, although the container does
    // carry payloads. The music name is the full path of a file that exists.
    parts.projectRecord = field(38, "0") + field(39, "0") + field(1, path("secret.txt").toUtf8());
    file("show.bin", gf::test::buildContainer(parts));
    QDir().mkpath(path("sub/out"));
    // From sub/out, "..\secret.txt" leads to this copy. The file has to exist, or an empty output
    // folder would prove nothing for that item.
    QFile::copy(path("secret.txt"), path("sub/secret.txt"));
    const ToolRun r = tool({"extract", path("show.bin"), "-d", path("sub/out")});
    // Items that are not embedded are no failure: the status is 0, and the output says what was
    // left out.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(path("sub/out")).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{});
    for (const QString& line : {QString("item 0: /etc/passwd: not embedded; nothing written"),
                                QString("item 1: /proc/self/environ: not embedded; nothing written"),
                                QString("item 2: ..\\secret.txt: not embedded; nothing written"),
                                "music 0: " + path("secret.txt") + ": not embedded; nothing written"})
        EXPECT_TRUE(r.out.contains(line.toUtf8())) << line.toStdString() << " / " << r.out.toStdString();
}

TEST_F(Tool, ExtractLeavesNoPartFileWhenAWriteFails)
{
    gf::test::ContainerParts parts;
    // The first payload is far below the limit set further down and the second, at 64 KB, far
    // above it, so one write succeeds before the other fails.
    parts.payloads = {"small", QByteArray(64 * 1024, 'x')};
    using gf::test::field;
    parts.itemRecords = {field(2, "small.png") + field(3, 5), field(2, "big.png") + field(3, 64 * 1024)};
    file("show.bin", gf::test::buildContainer(parts));
    // A file size limit stands in for a full disk: writes past 8 KB fail (SIGXFSZ ignored).
    QProcess p;
    // The shell hands its arguments on as $0, $1 and $2, so paths with blanks stay whole. An
    // ignored signal stays ignored across exec, so the write returns an error instead of the
    // process being killed. As exec replaces the shell, the exit status checked below is the
    // tool's own.
    p.start("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 16; exec \"$0\" extract \"$1\" -d \"$2\"",
                        QStringLiteral(GLINTFORGE_BINARY_DIR "/glintforge-tool"), path("show.bin"), path("out")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("cannot write 'big.png'"));
    // The finished small.png stays, while nothing of big.png is left under its own or a temporary
    // name.
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"small.png"});
}
