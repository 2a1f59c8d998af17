// glintforge-tool pack, info and extract, run as the real program: pack then info gives back
// every field, texts with bytes above 0x7F included; bad manifests are refused by key.
#include "TestPaths.h"
#include "project/ProjectInfo.h"
#include "project/RecordFields.h"
#include "support/ContainerBuilder.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using gf::test::ToolRun;
ToolRun tool(const QStringList& args) { return gf::test::RunTool(args); }

class Tool : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    void file(const QString& name, const QByteArray& bytes) { gf::test::writeFile(path(name), bytes); }
    QString manifest(const QJsonObject& m, const QString& name = "show.json")
    {
        file(name, QJsonDocument(m).toJson());
        return path(name);
    }
    QJsonObject info(const QString& show)
    {
        const ToolRun r = tool({"info", show});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).object();
    }
    void SetUp() override
    {
        file("a.png", "PNG-BYTES");
        file("b.swf", "FWS-movie");
        file("song.mp3", "ID3-music");
        file("tune.mid", "MThd");
        file("dialog.jpg", "JFIF-dialog");
    }
};

QJsonObject fullManifest()
{
    QJsonArray texts;
    for (int i = 0; i < 51; ++i)
        texts.append(QStringLiteral("Text %1 \u00e9\u00fc\u0152\u00ff").arg(i));
    QJsonObject captionFont{{"Name", "Times New Roman"}, {"Height", -20}, {"Color", 255}, {"Charset", 0}, {"Style", 5}};
    QJsonObject notesFont{{"Name", "Courier New"}, {"Height", 14}, {"Color", 65280}, {"Charset", 238}, {"Style", 10}};
    QJsonObject first{
        {"File", "a.png"}, {"Caption", QStringLiteral("Caf\u00e9 \u00bd")}, {"ShowCaption", false}, {"Transparent", true},
        {"PlayMusic", false}, {"CaptionPos", 9}, {"CaptionX", 12}, {"CaptionY", -7}, {"ShowNotes", false},
        {"Notes", "line one\r\nline two"}, {"NotesPos", 5}, {"NotesX", 3}, {"NotesY", 4}, {"BackKinds", "2;"},
        {"BackColor", 16711680}, {"GradientFrom", 1}, {"GradientTo", 4294967295.0}, {"GradientStyles", "3;4;"},
        {"EffectsOn", false}, {"RandomEffects", false}, {"EffectSpeed", 40}, {"EffectList", "1;2;3;"},
        {"VideoSize", 3}, {"FlashAlignMode", 2}, {"FlashScaleMode", 1}, {"FlashBackColor", 8421504},
        {"BackPictureSources", "0;2;"}, {"BackPictureChoices", " 1; 2;"}, {"RandomGradient", false},
        {"RandomBackColor", false}, {"BackPictureLayout", 1}, {"TileCount", 7}, {"BackgroundOnly", true},
        {"RandomTileCount", false}, {"CaptionFont", captionFont}, {"NotesFont", notesFont},
    };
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

TEST_F(Tool, PackThenInfoRoundTripsEveryField)
{
    const QJsonObject m = fullManifest();
    const ToolRun r = tool({"pack", manifest(m), "-o", path("show.bin"), "--bare"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject show = info(path("show.bin"));
    const QJsonObject project = show["Project"].toObject();
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (it.key() == "Items" || it.key() == "DialogPicture")
            continue;
        EXPECT_EQ(project[it.key()], it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(project["DialogPictureName"], "dialog.jpg");

    const QJsonArray items = show["Items"].toArray();
    const QJsonArray given = m["Items"].toArray();
    ASSERT_EQ(items.size(), 2);
    for (int k = 0; k < 2; ++k) {
        const QJsonObject item = items[k].toObject();
        const QJsonObject want = given[k].toObject();
        for (auto it = want.begin(); it != want.end(); ++it) {
            if (it.key() != "File") {
                EXPECT_EQ(item[it.key()], it.value()) << k << " " << it.key().toStdString();
            }
        }
        EXPECT_EQ(item["PayloadIndex"], k);
    }
    EXPECT_EQ(items[0].toObject()["PayloadSize"], 9);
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
    stream.clear();
    ASSERT_TRUE(p.GetDialogPicture(stream, type));
    EXPECT_EQ(stream, "JFIF-dialog");
    EXPECT_EQ(type, 2);
    stream.clear();
    ASSERT_TRUE(p.GetMusicStream(1, stream));
    EXPECT_EQ(stream, "MThd");
    const QJsonObject position = show["Position"].toObject();
    EXPECT_EQ(position["PayloadOffsets"].toArray().size(), 4);
    EXPECT_EQ(position["ProjectStart"].toInteger(), p.Position->ProjectStart);
    EXPECT_EQ(position["PositionStart"].toInteger(), p.Position->PositionStart);
    EXPECT_EQ(position["MusicOffsets"].toArray().size(), 2);
}

TEST_F(Tool, OtherCodePageAndDefaults)
{
    const QJsonObject m{{"CodePage", "windows-1251"}, {"ProjectName", QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")},
                        {"Items", QJsonArray{QJsonObject{{"File", "a.png"}}}}};
    ASSERT_EQ(tool({"pack", manifest(m), "-o", path("ru.bin"), "--bare"}).exitCode, 0);
    const ToolRun r = tool({"info", path("ru.bin"), "--codepage", "windows-1251"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject show = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(show["Project"]["ProjectName"], m["ProjectName"]);
    EXPECT_EQ(show["Project"]["HoldTime"], 5);
    EXPECT_EQ(show["Items"][0]["EffectList"].toString().size(), 534);
}

TEST_F(Tool, PackBehindThePlayerKeepsItExecutable)
{
    file("player", "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(path("player"), QFile::permissions(path("player")) | QFileDevice::ExeOwner);
    const QJsonObject m{{"Items", QJsonArray{QJsonObject{{"File", "a.png"}}}}};
    const ToolRun r = tool({"pack", manifest(m), "-o", path("saver"), "--player", path("player")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(gf::test::readFile(path("saver")).startsWith("#!/bin/sh\nexit 0\n"));
    EXPECT_TRUE(QFileInfo(path("saver")).isExecutable());
    TProjectInfo p(path("saver"), dir.path());
    p.ReadItemRecords();
    QByteArray stream;
    int type = 0;
    ASSERT_TRUE(p.GetItemStream(0, stream, type));
    EXPECT_EQ(stream, "PNG-BYTES");
}

TEST_F(Tool, RefusesManifestsItCannotHonour)
{
    const QJsonObject item{{"File", "a.png"}};
    struct Case {
        QJsonObject manifest;
        const char* named; // the text stderr must contain
    };
    const Case cases[] = {
        {{{"Colour", 1}}, "'Colour': unknown key"},
        {{{"HoldTime", "5"}}, "'HoldTime': must be a number"},
        {{{"HoldTime", 1.5}}, "'HoldTime'"},
        {{{"ShowMode", 4294967296.0}}, "'ShowMode'"},
        {{{"LoopMusic", 1}}, "'LoopMusic': must be true or false"},
        {{{"PictureSizeMode", 4}}, "'PictureSizeMode'"},
        {{{"MusicFiles", QJsonArray{"nope.mp3"}}}, "'MusicFiles[0]': no such file"},
        {{{"DialogPicture", "nope.png"}}, "'DialogPicture'"},
        {{{"Texts", QJsonArray{"a", 3}}}, "'Texts[1]'"},
        {{{"AuthorName", QStringLiteral("\u20ac 5")}}, "'AuthorName'"},
        {{{"AuthorName", QStringLiteral("\u4e00")}}, "'AuthorName': has a character"},
        {{{"CodePage", "no-such-page"}}, "'CodePage'"},
        {{{"Items", QJsonArray{QJsonObject{{"Caption", "x"}}}}}, "'Items[0].File'"},
        {{{"Items", QJsonArray{QJsonObject{{"File", "missing.png"}}}}}, "'Items[0].File': no such file"},
        {{{"Items", QJsonArray{QJsonObject{{"File", "a.png"}, {"Caption", QString(101, 'c')}}}}}, "'Items[0].Caption': is longer than 100"},
        {{{"Items", QJsonArray{QJsonObject{{"File", "a.png"}, {"Notes", QString(4097, 'n')}}}}}, "'Items[0].Notes'"},
        {{{"Items", QJsonArray{QJsonObject{{"File", "a.png"}, {"Notes", QStringLiteral("a\u007fb")}}}}}, "'Items[0].Notes'"},
        {{{"Items", QJsonArray{QJsonObject{{"File", "a.png"}, {"PayloadSize", 3}}}}}, "'Items[0].PayloadSize'"},
        {{{"Items", QJsonArray{QJsonObject{{"File", "a.png"}, {"ItemKind", 3}}}}}, "'Items[0].ItemKind'"},
        {{{"Items", QJsonArray{QJsonObject{{"File", "a.png"}, {"BackColor", "#12345"}}}}}, "'Items[0].BackColor'"},
        {{{"Items", QJsonArray{QJsonObject{{"File", "a.png"}, {"CaptionFont", QJsonObject{{"Size", 3}}}}}}}, "'Items[0].CaptionFont.Size': unknown key"},
        {{{"Items", QJsonArray{item, QJsonObject{{"File", "a.png"}, {"Effects", "1;"}}}}}, "'Items[1].Effects'"},
        {{{"Description", QString(MaxRecordBytes, 'd')}}, "project record would be"},
    };
    for (const Case& c : cases) {
        const ToolRun r = tool({"pack", manifest(c.manifest), "-o", path("bad.bin"), "--bare"});
        EXPECT_EQ(r.exitCode, 1) << c.named;
        EXPECT_TRUE(r.err.contains(c.named)) << c.named << " / stderr: " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("bad.bin"))) << c.named;
    }
    file("broken.json", "{\"HoldTime\": ");
    EXPECT_EQ(tool({"pack", path("broken.json"), "-o", path("bad.bin"), "--bare"}).exitCode, 1);
}

TEST_F(Tool, InfoReportsAReadingError)
{
    file("damaged.bin", "program" + QByteArray("  4x      "));
    const ToolRun r = tool({"info", path("damaged.bin")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("'4x' is not a valid integer value")) << r.err.toStdString();
}

TEST_F(Tool, ExtractWritesSafeNamesInsideTheFolder)
{
    gf::test::ContainerParts parts;
    parts.payloads = {"one", "two", "three", "four", "five"};
    parts.dialogPicture = "dlg";
    parts.music = {"m0", "m1"};
    using gf::test::field;
    parts.itemRecords = {
        field(2, "..\\..\\evil.png") + field(3, 3),   field(2, "C:\\x\\.bashrc") + field(3, 3),
        field(2, "a/../../b.sh") + field(3, 5),       field(2, "D:\\p\\b.sh") + field(3, 4),
        field(2, "..") + field(3, 4),
    };
    parts.projectRecord = field(31, "C:dialog.jpg") + field(1, "..\\up.mp3") + field(1, "\x01\x02.mid");
    file("show.bin", gf::test::buildContainer(parts));
    const ToolRun r = tool({"extract", path("show.bin"), "-d", path("out")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QDir out(path("out"));
    QStringList names = out.entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    EXPECT_EQ(names, (QStringList{"__.mid", "b-2.sh", "b.sh", "bashrc", "dialog.jpg",
                                  "evil.png", "item-4", "up.mp3"}));
    EXPECT_EQ(gf::test::readFile(out.filePath("b-2.sh")), "four");
    EXPECT_EQ(gf::test::readFile(out.filePath("evil.png")), "one");
    EXPECT_FALSE(QFile::exists(dir.filePath("evil.png")));
    EXPECT_EQ(gf::test::readFile(out.filePath("up.mp3")), "m0");
    EXPECT_EQ(gf::test::readFile(out.filePath("__.mid")), "m1");

    // A second extract into the same folder never replaces what is there.
    ASSERT_EQ(tool({"extract", path("show.bin"), "-d", path("out")}).exitCode, 0);
    EXPECT_EQ(gf::test::readFile(out.filePath("evil.png")), "one");
    EXPECT_TRUE(QFile::exists(out.filePath("evil-2.png")));
}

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
    EXPECT_EQ(p.Items[0]->PayloadSize, 0);
    EXPECT_EQ(p.Items[1]->PictureType, 11);
    EXPECT_TRUE(p.Position->MusicOffsets.empty());
    EXPECT_EQ(p.MusicFiles, std::vector<QByteArray>{"elsewhere/absent.mp3"});
    QByteArray stream;
    int type = 0;
    ASSERT_TRUE(p.GetItemStream(0, stream, type)) << "read from the named file";
    EXPECT_EQ(stream, "PNG-BYTES");
    EXPECT_EQ(type, 15);
    EXPECT_FALSE(p.GetItemStream(1, stream, type));
}
