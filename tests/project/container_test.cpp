// Whole containers written byte by byte, read back through TProjectInfo: the trailer, the
// three records, payload access and the one temporary media file.
#include "platform/Errors.h"
#include "platform/store/ShowFile.h"
#include "project/ProjectInfo.h"
#include "project/gClass.h"
#include "support/ContainerBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using gf::test::field;

namespace {

// GoogleTest builds a new fixture for each test, so each one gets its own QTemporaryDir. The
// folder is a member and outlives the projects local to a test body, so their destructors still
// find it when they delete their temporary file.
class Container : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The slash at the end matters: the tests append file names straight to this string, and
    // QFileInfo takes the text as a folder only with it.
    QString tempFolder() const { return dir.filePath("tmp") + '/'; }
    QString write(const QByteArray& bytes, const QString& name = "show.scr")
    {
        const QString path = dir.filePath(name);
        gf::test::writeFile(path, bytes);
        return path;
    }
    // Writes the bytes as show.scr and reads them through the constructor, so trailer errors
    // surface here. In "p = open(...)" the file is rewritten and the new project built before the
    // old one is destroyed.
    std::unique_ptr<TProjectInfo> open(const QByteArray& bytes)
    {
        // The temporary folder has to exist before media can be extracted;
        // UnwritableTemporaryFolder bypasses this helper to get a folder that does not.
        QDir().mkpath(tempFolder());
        return std::make_unique<TProjectInfo>(write(bytes), tempFolder());
    }
};

// A show with everything embedded. Field 3 of each item record must equal the length of its
// payload: 11 for "PICTURE-ONE", 17 for "flash-movie-bytes", 1000 for the run of 'v'. Change a
// payload and its record together.
gf::test::ContainerParts threeItemShow()
{
    gf::test::ContainerParts parts;
    parts.payloads = {"PICTURE-ONE", "flash-movie-bytes", QByteArray(1000, 'v')};
    parts.dialogPicture = "DIALOG";
    parts.music = {"music-zero", "music-one!", "last-music-file"};
    parts.itemRecords = {
        field(1, 0) + field(2, "C:\\p\\one.jpg") + field(3, 11) + field(8, "First"),
        field(1, 1) + field(2, "C:\\f\\movie.swf") + field(3, 17) + field(52, 1),
        field(1, 2) + field(2, "D:\\v\\clip.mp4") + field(3, 1000) + field(52, 2),
    };
    // The repeated field 1 builds the music list in order, one name for each entry of parts.music.
    // The dot in "My.Music" checks that the extension is taken from the file name and not from the
    // folder. Field 5 is the hold time, 7 here to differ from the default 5.
    parts.projectRecord = field(1, "D:\\My.Music\\Song.mp3") + field(1, "b.mid") + field(1, "c.ogg") +
                          field(30, "Demo") + field(31, "dlg.png") + field(5, 7);
    return parts;
}

} // namespace

TEST_F(Container, TrailerForms)
{
    // A field costs two bytes beyond its text, so this record is 6 bytes long and its length is a
    // single digit, which the padding below relies on.
    const QByteArray record = field('5', "3") + field('6', "4");
    // The same length padded in front, padded behind with zero bytes, and surrounded by mixed
    // whitespace. The third form has 11 characters, so left(10) drops its last blank to fit the
    // ten-byte trailer.
    const QByteArray trailers[] = {
        QByteArray(9, ' ') + QByteArray::number(record.size()),
        QByteArray::number(record.size()) + QByteArray(9, '\0'),
        " " + QByteArray::number(record.size()) + "\t\r\n      ",
    };
    for (const QByteArray& t : trailers) {
        ASSERT_EQ(t.left(10).size(), 10);
        const QByteArray file = "prog" + record + t.left(10);
        auto p = open(file);
        EXPECT_TRUE(p->HasPositionRecord());
        EXPECT_EQ(p->Position->ItemsStart, 3);
        EXPECT_EQ(p->Position->ProjectStart, 4);
        // The record starts right behind the four bytes of "prog".
        EXPECT_EQ(p->Position->PositionStart, 4);
    }
    // The edge case of a 345-byte record behind a padded trailer.
    const QByteArray big = field('5', QByteArray(340, '0') + "7");
    // 341 bytes of text plus two make 343; the two lone separators added below bring the record to
    // the 345 that the trailer states. The file is then 1 + 345 + 10 = 356 bytes, and the record
    // starts at 356 - 10 - 345 = 1.
    ASSERT_EQ(big.size(), 343);
    auto p = open("x" + big + "\x80\x80" + QByteArray("       345"));
    // 340 leading zeros must not spoil the number, nor may the empty fields behind it.
    EXPECT_EQ(p->Position->ItemsStart, 7);
    EXPECT_EQ(p->Position->PositionStart, 1);
}

TEST_F(Container, DamagedTails)
{
    struct Case {
        const char* what;
        QByteArray file;
        const char* error; // nullptr: reads as an empty show
    };
    // Two kinds of damage are told apart: trailer text that is no number, or a length above the
    // record limit, is an error, while a length that merely does not fit the file means an empty
    // show. In the last case 150000 bytes would fit into the 200000 present, so only the limit can
    // refuse it.
    const Case cases[] = {
        {"trailer not a number", "program bytes" + QByteArray("  12a     "), "'12a' is not a valid integer value"},
        {"empty trailer", "program bytes" + QByteArray(10, ' '), "'' is not a valid integer value"},
        {"L larger than the file", field('5', "1") + gf::test::trailer(99999), nullptr},
        {"negative L", field('5', "1") + gf::test::trailer(-5), nullptr},
        {"zero L: the program is no project record", field(5, "9") + gf::test::trailer(0), nullptr},
        {"file shorter than a trailer", "12", nullptr},
        {"empty file", "", "'' is not a valid integer value"},
        {"record too long", QByteArray(200000, 'a') + gf::test::trailer(150000), "Position record too long (150000 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.error) {
            try {
                // The result is dropped because the constructor itself has to throw; no read call
                // is needed to bring the error out.
                open(c.file);
                ADD_FAILURE() << "no error";
            } catch (const gf::Error& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            continue;
        }
        auto p = open(c.file);
        EXPECT_FALSE(p->HasPositionRecord());
        EXPECT_EQ(p->Position->ItemsStart, 0);
        EXPECT_EQ(p->Position->ProjectStart, 0);
        EXPECT_TRUE(p->Position->PayloadOffsets.empty());
        // Both reads must remain callable without a position record and leave the defaults in
        // place. In the "zero L" case the program bytes hold a field 5 with 9, so a HoldTime of 9
        // would mean they had been taken for a project record.
        p->ReadProjectRecord();
        p->ReadItemRecords();
        EXPECT_TRUE(p->Items.empty());
        EXPECT_EQ(p->HoldTime, 5);
    }
}

TEST_F(Container, TheTrailerProbeTellsAShowFromOtherFiles)
{
    const QByteArray record = field('5', "3") + field('6', "4");
    const QByteArray length = QByteArray::number(record.size());
    // The probe answers false where the constructor would throw, as for "12a", an empty file or an
    // overlong record, so it can be asked about any file without a try block.
    const std::pair<QByteArray, bool> cases[] = {
        {"prog" + record + length.rightJustified(10, ' '), true},
        {"prog" + record + length.leftJustified(10, '\0'), true},
        {"prog" + record + ("+" + length).rightJustified(10, ' '), true}, // read as the reader reads it
        {record + length.rightJustified(10, ' '), true},                 // the record from the first byte
        {"prog" + gf::test::trailer(99999), false},
        {"prog" + gf::test::trailer(0), false},
        {"prog" + gf::test::trailer(-5), false},
        {"prog" + QByteArray("  12a     "), false},
        {QByteArray(200000, 'a') + gf::test::trailer(150000), false}, // longer than a record may be
        {"#!/bin/sh\nexit 0\n", false},
        {"12", false},
        {"", false},
    };
    for (const auto& [bytes, carriesShow] : cases) {
        const gf::ShowFile file(write(bytes));
        // The last 12 bytes are printed on failure: the ten of the trailer and two before it.
        EXPECT_EQ(TInfoPosition::HasPositionRecord(file), carriesShow) << bytes.right(12).toStdString();
    }
}

// A file that is absent opens as an empty show without an error, unlike a file that exists but is
// empty, which throws in DamagedTails.
TEST_F(Container, MissingFileGivesAnEmptyShow)
{
    TProjectInfo p(dir.filePath("no-such-file"), tempFolder());
    EXPECT_FALSE(p.IsOpen());
    p.ReadProjectRecord();
    p.ReadItemRecords();
    EXPECT_TRUE(p.Items.empty());
    EXPECT_EQ(p.Version, "1.0");
    QByteArray stream;
    int type = -1;
    EXPECT_FALSE(p.GetDialogPicture(stream, type));
}

TEST_F(Container, RecordsReadBack)
{
    auto p = open(gf::test::buildContainer(threeItemShow()));
    p->ReadProjectRecord();
    EXPECT_EQ(p->ProjectName, "Demo");
    EXPECT_EQ(p->HoldTime, 7);
    EXPECT_EQ(p->MusicFiles.size(), 3u);
    p->ReadItemRecords();
    ASSERT_EQ(p->Items.size(), 3u);
    EXPECT_EQ(p->Items[0]->Caption, "First");
    EXPECT_EQ(p->Items[1]->ItemKind, ikFlash);
    EXPECT_EQ(p->Items[2]->PayloadSize, 1000);
    EXPECT_EQ(p->Items[2]->PayloadIndex, 2);
}

TEST_F(Container, ItemBlockSeparatorsZeroBytesAndErrors)
{
    struct Case {
        const char* what;
        QByteArray block;
        size_t items;
        bool throws;
    };
    // 0x7F closes a record instead of standing between two, so a last record without it is
    // dropped. In the third case field 35 needs a number and gets "x": reading stops there and "c"
    // is never reached.
    const Case cases[] = {
        {"second record has no 0x7F", field(8, "a") + "\x7F" + field(8, "b"), 1, false},
        {"zero byte ends the block", field(8, "a") + "\x7F" + QByteArray("\0", 1) + field(8, "b") + "\x7F", 1, false},
        {"bad int: earlier items stay", field(8, "a") + "\x7F" + field(35, "x") + "\x7F" + field(8, "c") + "\x7F", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gf::test::ContainerParts parts;
        parts.itemBlock = c.block;
        auto p = open(gf::test::buildContainer(parts));
        if (c.throws) {
            EXPECT_THROW(p->ReadItemRecords(), gf::ConvertError);
        } else {
            p->ReadItemRecords();
        }
        // Checked after a throw as well: a bad field keeps the items read before it, whereas too
        // many items leave the list empty.
        EXPECT_EQ(p->Items.size(), c.items);
        if (!p->Items.empty() && c.items == 1) {
            EXPECT_EQ(p->Items[0]->Caption, "a");
        }
    }
}

TEST_F(Container, EmptyRecordsAreDefaultItemsAndTooManyItemsRefused)
{
    // A record without a field (nothing, a lone separator, a tag without one) is an item with
    // every default, in its place among the others.
    gf::test::ContainerParts parts;
    // Split at 0x7F this gives five records: nothing, a lone 0x80, the field with "a", nothing,
    // and the bare tag 0x05. The captioned item therefore has index 2.
    parts.itemBlock = "\x7F\x80\x7F" + field(8, "a") + "\x7F\x7F" + QByteArray("\x05\x7F");
    auto p = open(gf::test::buildContainer(parts));
    p->ReadItemRecords();
    ASSERT_EQ(p->Items.size(), 5u);
    EXPECT_EQ(p->Items[2]->Caption, "a");
    for (std::size_t i : {0u, 1u, 3u, 4u}) {
        const TPictureInfo& item = *p->Items[i];
        EXPECT_EQ(item.ItemKind, 0);
        EXPECT_EQ(item.PictureType, 2);
        EXPECT_EQ(item.PayloadSize, 0);
        EXPECT_TRUE(item.EffectsOn && item.RandomEffects);
        EXPECT_EQ(item.EffectSpeed, 25);
        // The effect list is kept as text, so it is parsed here to count its entries.
        TSSBArray effects;
        effects.LoadFromText(item.EffectList);
        EXPECT_EQ(effects.Count(), 161);
    }

    // 200,000 empty records are refused as too many items, after one linear pass.
    parts.itemBlock = QByteArray(200000, '\x7F') + field(8, "real") + "\x7F";
    p = open(gf::test::buildContainer(parts));
    EXPECT_THROW(p->ReadItemRecords(), gf::ContainerError);
    // Refusal is all or nothing: no part of an oversized show may remain in the list.
    EXPECT_TRUE(p->Items.empty());

    // Items that share the default effect list share its text too.
    parts.itemBlock = (field(3, 0) + "\x7F").repeated(3);
    p = open(gf::test::buildContainer(parts));
    p->ReadItemRecords();
    ASSERT_EQ(p->Items.size(), 3u);
    // EXPECT_EQ on two pointers compares addresses, not text, and constData() does not detach a
    // shared buffer. Equal addresses prove that the items hold one copy between them, which
    // matters with up to 100000 items.
    EXPECT_EQ(p->Items[0]->EffectList.constData(), p->Items[2]->EffectList.constData());

    const QByteArray record = field(3, 0) + "\x7F";
    // Exactly MaxItems records must load; one more is refused below, with the real count in the
    // message.
    parts.itemBlock = record.repeated(MaxItems);
    p = open(gf::test::buildContainer(parts));
    p->ReadItemRecords();
    EXPECT_EQ(p->Items.size(), size_t(MaxItems));
    parts.itemBlock = record.repeated(MaxItems + 1);
    p = open(gf::test::buildContainer(parts));
    try {
        p->ReadItemRecords();
        ADD_FAILURE() << "no error";
    } catch (const gf::ContainerError& e) {
        EXPECT_STREQ(e.what(), "The show has 100001 items; at most 100000 can be shown");
    }
    EXPECT_TRUE(p->Items.empty());
}

TEST_F(Container, ProjectRecordLimits)
{
    gf::test::ContainerParts parts;
    // The text alone is MaxRecordBytes long, so the tag and separator push the record just over
    // the limit.
    parts.projectRecord = field(30, QByteArray(MaxRecordBytes, 'n'));
    auto p = open(gf::test::buildContainer(parts));
    EXPECT_THROW(p->ReadProjectRecord(), gf::ContainerError);

    // A zero byte ends the record; a field behind it is not read.
    parts.projectRecord = field(30, "name") + QByteArray("\0", 1) + field(5, 9);
    p = open(gf::test::buildContainer(parts));
    p->ReadProjectRecord();
    EXPECT_EQ(p->ProjectName, "name");
    // 5 is the default; 9 would show that reading had run past the zero byte.
    EXPECT_EQ(p->HoldTime, 5);
}

TEST_F(Container, PayloadsAndDialogPicture)
{
    auto p = open(gf::test::buildContainer(threeItemShow()));
    p->ReadProjectRecord();
    p->ReadItemRecords();
    QByteArray stream;
    int type = 0;
    ASSERT_TRUE(p->GetItemStream(1, stream, type));
    EXPECT_EQ(stream, "flash-movie-bytes");
    // This item's record sets no picture type, so the answer is the default 2 that records without
    // fields get as well.
    EXPECT_EQ(type, 2) << "an embedded payload answers the item's PictureType";
    stream.clear();
    ASSERT_TRUE(p->GetDialogPicture(stream, type));
    EXPECT_EQ(stream, "DIALOG");
    EXPECT_EQ(type, 15);
    stream.clear();
    // The records give no size for music, so the end of a file has to follow from where the next
    // part of the container begins.
    ASSERT_TRUE(p->GetMusicStream(2, stream));
    EXPECT_EQ(stream, "last-music-file") << "the last music file runs up to ItemsStart";

    // Sizes and offsets the file cannot honour.
    p->Items[0]->PayloadSize = 1 << 30;
    stream.clear();
    EXPECT_FALSE(p->GetItemStream(0, stream, type));
    EXPECT_TRUE(stream.startsWith("PICTURE-ONE")) << "the stream keeps what was copied";
    p->Items[0]->PayloadSize = -4;
    stream.clear();
    EXPECT_FALSE(p->GetItemStream(0, stream, type));
    // An index past the list throws, while a bad size or offset in the data only answers false.
    EXPECT_THROW(p->GetItemStream(3, stream, type), gf::ListIndexError);
    // Only the offset of item 0 remains. Item 2 still has its valid size of 1000, so the missing
    // entry alone makes it fail, and the dialog picture finds its place through the same table.
    p->Position->PayloadOffsets.resize(1);
    EXPECT_FALSE(p->GetItemStream(2, stream, type)) << "no offset entry for the item";
    EXPECT_FALSE(p->GetDialogPicture(stream, type));
}

TEST_F(Container, CopyFileRangeChunksAndEnds)
{
    // 819217 bytes: two full blocks of 409600 and a remainder of 17, so a copy of the whole file
    // must also handle a short last block.
    QByteArray big(409600 * 2 + 17, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    gf::ShowFile file(write(big, "big.bin"));
    struct Case {
        qint64 offset, size;
        bool ok;
        qint64 copied;
    };
    // A range running past the end copies what is there and answers false: from 100 that is 819117
    // bytes. An empty range exactly at the end succeeds, while a negative offset fails with
    // nothing copied.
    const Case cases[] = {
        {0, big.size(), true, big.size()},
        {5, 409600 + 3, true, 409600 + 3},
        {100, big.size(), false, big.size() - 100},
        {big.size() + 10, 5, false, 0},
        {big.size(), 0, true, 0},
        {-1, 5, false, 0},
    };
    for (const Case& c : cases) {
        QByteArray stream;
        EXPECT_EQ(CopyFileRange(file, c.offset, c.size, stream), c.ok) << c.offset << "+" << c.size;
        ASSERT_EQ(stream.size(), c.copied);
        if (c.copied > 0) {
            EXPECT_EQ(stream, big.mid(c.offset, c.copied));
        }
    }
    // The copy adds to what the stream holds, so a caller reusing a stream has to clear it first.
    QByteArray appended = "head";
    EXPECT_TRUE(CopyFileRange(file, 0, 3, appended));
    EXPECT_EQ(appended, "head" + big.left(3));
}

TEST_F(Container, OneTemporaryMediaFile)
{
    // Declared outside the block so that the path outlives the project and can be checked after
    // its destructor has run.
    QString lastName;
    {
        auto p = open(gf::test::buildContainer(threeItemShow()));
        p->ReadProjectRecord();
        p->ReadItemRecords();
        const QString music = p->ExtractMusic(0).Path;
        // The name is fixed and only the extension comes from the stored name, so
        // "D:\My.Music\Song.mp3" becomes zem.mp3.
        EXPECT_EQ(music, tempFolder() + "zem.mp3");
        EXPECT_EQ(gf::test::readFile(music), "music-zero");
        EXPECT_EQ(p->TempFile, music);

        const QString last = p->ExtractMusic(2).Path;
        EXPECT_EQ(last, tempFolder() + "zem.ogg");
        EXPECT_EQ(gf::test::readFile(last), "last-music-file");
        EXPECT_FALSE(QFile::exists(music)) << "the previous temporary file is deleted first";

        const QString movie = p->ExtractMedia(1).Path;
        EXPECT_EQ(movie, tempFolder() + "zem.swf");
        EXPECT_EQ(gf::test::readFile(movie), "flash-movie-bytes");
        EXPECT_FALSE(QFile::exists(last));
        EXPECT_EQ(QDir(tempFolder()).entryList(QDir::Files).size(), 1);

        // Hostile stored names stay inside the temporary folder.
        for (const QByteArray& hostile : {QByteArray("..\\..\\x.mp3"), QByteArray("a/../../b.sh"), QByteArray("..")}) {
            p->Items[1]->FileName = hostile;
            const QString name = p->ExtractMedia(1).Path;
            // QFileInfo of a path ending in a slash answers that folder itself as absolutePath();
            // without the slash it would answer the parent and the comparison would be wrong.
            EXPECT_EQ(QFileInfo(name).absolutePath(), QFileInfo(tempFolder()).absolutePath()) << hostile.toStdString();
            EXPECT_TRUE(QFileInfo(name).isFile());
        }
        EXPECT_EQ(QDir(tempFolder()).entryList(QDir::Files).size(), 1);
        lastName = p->TempFile;

        // A payload that cannot be copied gives no file and no name.
        p->Items[2]->PayloadSize = 1 << 30;
        // The previous file is deleted before the new one is written, so a failed extraction
        // leaves neither, and TempFile must be empty instead of naming the deleted file.
        EXPECT_EQ(p->ExtractMedia(2).Path, QString());
        EXPECT_EQ(p->TempFile, QString());
        EXPECT_FALSE(QFile::exists(lastName));
        // Extraction works again after the failure and supplies the path for the destructor check
        // below. Index 3 is one past the three music files.
        lastName = p->ExtractMedia(1).Path;
        EXPECT_THROW(p->ExtractMusic(3), gf::ListIndexError);
    }
    EXPECT_FALSE(QFile::exists(lastName)) << "destroying the project deletes the temporary file";
}

TEST_F(Container, UnwritableTemporaryFolder)
{
    // Built directly because open() would create the temporary folder; "missing-dir" is never
    // made, so no file can be written into it.
    auto p = std::make_unique<TProjectInfo>(write(gf::test::buildContainer(threeItemShow())), dir.filePath("missing-dir"));
    p->ReadProjectRecord();
    p->ReadItemRecords();
    EXPECT_EQ(p->ExtractMusic(0).Path, QString());
    EXPECT_EQ(p->ExtractMedia(1).Path, QString()) << "no player is handed a file that does not exist";
    EXPECT_EQ(p->TempFile, QString());
}

TEST_F(Container, ExternalFiles)
{
    gf::test::ContainerParts parts;
    gf::test::writeFile(dir.filePath("pic.gif"), "GIF89a...");
    gf::test::writeFile(dir.filePath("song.mp3"), "ID3");
    // Stored names are bytes, so the folder is converted with the encoding Qt uses for file names
    // on this system.
    const QByteArray dirBytes = QFile::encodeName(dir.path());
    QByteArray backslashed = dirBytes + "\\pic.gif";
    parts.itemRecords = {field(2, backslashed) + field(45, 2), field(2, dirBytes + "/gone.avi") + field(52, 2)};
    // threeItemShow leaves out fields 38 and 39 and is read from embedded payloads; with both at 0
    // the stored names are opened on disk instead. Field 86 replaces the text of the missing-file
    // message, with %s standing for the name.
    parts.projectRecord = field(38, "0") + field(39, "0") + field(1, dirBytes + "/song.mp3") +
                          field(1, "C:\\Music\\missing.mp3") + field(86, "Cannot find %s!");
    auto p = open(gf::test::buildContainer(parts));
    p->ReadProjectRecord();
    p->ReadItemRecords();

    QByteArray stream;
    int type = -1;
    ASSERT_TRUE(p->GetItemStream(0, stream, type)) << "backslashes taken as separators";
    EXPECT_EQ(stream, "GIF89a...");
    // The record carries 2 in field 45, yet the answer is 11.
    EXPECT_EQ(type, 11) << "an external picture's type comes from its name";
    // Reset so that the check below shows a failed call leaving the type untouched.
    type = -1;
    EXPECT_FALSE(p->GetItemStream(1, stream, type));
    EXPECT_EQ(type, -1);

    // A file that is there is played where it is; a missing one is answered by its stored
    // name, for the run window to report.
    const ExtractedMedia song = p->ExtractMusic(0);
    EXPECT_EQ(song.Path, dir.filePath("song.mp3"));
    EXPECT_FALSE(song.Missing);
    const ExtractedMedia missingSong = p->ExtractMusic(1);
    EXPECT_EQ(missingSong.Path, QString());
    EXPECT_EQ(missingSong.Missing, QByteArray("C:\\Music\\missing.mp3"));
    const ExtractedMedia clip = p->ExtractMedia(1);
    EXPECT_EQ(clip.Path, QString());
    EXPECT_EQ(clip.Missing, dirBytes + "/gone.avi");
    EXPECT_EQ(p->MissingFileMessage(*missingSong.Missing), "Cannot find C:\\Music\\missing.mp3!");
    EXPECT_EQ(p->FileNotFoundMessage(*clip.Missing), "File not found : " + QString::fromUtf8(dirBytes) + "/gone.avi");
    // Files played in place must not be recorded here: the project deletes its temporary file when
    // destroyed, and the user's own song would go with it.
    EXPECT_TRUE(p->TempFile.isEmpty());
}
