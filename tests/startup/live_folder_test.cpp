// The live folder's readings (glintforge --folder), without a display: photos the player
// cannot read are converted as pack converts them and a misnamed picture gets a link that
// names its type, so the show never names a file the player would fail on; a damaged photo is
// left out with one line, however often the folder is read; readings after the first run on a
// thread of their own and probe only files that are new or changed; stand-ins of photos that
// went are removed once the run has taken a show without them.
#include "project/ProjectInfo.h"
#include "project/ToolRunner.h"
#include "startup/FolderShow.h"
#include "support/ContainerBuilder.h"
#include "support/XvfbHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <cstdio>
#include <thread>
#include <webp/encode.h>

namespace {

using xvfb::waitFor;

QByteArray webp(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    uint8_t* encoded = nullptr;
    const size_t size = WebPEncodeLosslessRGB(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()), &encoded);
    const QByteArray bytes(reinterpret_cast<const char*>(encoded), qsizetype(size));
    WebPFree(encoded);
    return bytes;
}

class LiveFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(in())); }
    QString in() const { return dir.filePath("in"); }
    QString work() const { return dir.filePath("work"); }
    // Whole at once, as a reading running meanwhile would otherwise see a file half written.
    void put(const QString& name, const QByteArray& bytes)
    {
        const QString whole = dir.filePath("whole");
        gf::test::writeFile(whole, bytes);
        ASSERT_EQ(::rename(QFile::encodeName(whole).constData(), QFile::encodeName(in() + "/" + name).constData()), 0);
    }
    QByteArray png(int w, int h, QColor c) { return gf::test::encoded(gf::test::solid(w, h, c), "PNG"); }

    std::unique_ptr<gf::LiveFolder> live(gf::FolderPlay play = {})
    {
        play.Folder = in();
        return std::make_unique<gf::LiveFolder>(play, dir.filePath("folder.show"), work(), [this](const QString& line) {
            const std::lock_guard hold(mutex);
            lines << line;
            threads.push_back(std::this_thread::get_id());
        });
    }
    // The show as the player reads it: each item's file and its picture as the player decodes it.
    struct Shown {
        QString file;
        QImage picture;
    };
    std::vector<Shown> shown()
    {
        TProjectInfo show(dir.filePath("folder.show"), dir.path());
        show.ReadProjectRecord();
        show.ReadItemRecords();
        std::vector<Shown> items;
        for (size_t k = 0; k < show.Items.size(); ++k) {
            Shown item{QString::fromUtf8(show.Items[k]->FileName), {}};
            QByteArray stream;
            int type = 0;
            if (show.GetItemStream(int(k), stream, type))
                DecodePicture(stream, item.picture, type);
            items.push_back(item);
        }
        return items;
    }
    int said(const QString& part)
    {
        const std::lock_guard hold(mutex);
        return int(lines.filter(part).size());
    }

    QTemporaryDir dir;
    std::mutex mutex;
    QStringList lines;
    std::vector<std::thread::id> threads;
};

TEST_F(LiveFolderTest, EveryItemNamesAFileThePlayerDrawsAndADamagedPhotoIsSaidOnce)
{
    put("a-phone.webp", webp(gf::test::solid(40, 20, Qt::red)));
    put("b-saved.jpg", png(30, 30, Qt::blue));       // a PNG by its content
    put("c-plain.png", png(10, 10, Qt::green));
    put("d-scan", png(12, 12, Qt::yellow));         // no extension at all
    put("e-broken.webp", QByteArray("RIFF\x40\0\0\0WEBPVP8 ", 16) + QByteArray(40, '\x11'));
    auto folder = live();
    folder->ReadNow();

    const auto items = shown();
    ASSERT_EQ(items.size(), 4u);
    const QSize sizes[] = {{40, 20}, {30, 30}, {10, 10}, {12, 12}};
    for (size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(items[k].picture.size(), sizes[k]) << items[k].file.toStdString();
    }
    EXPECT_TRUE(items[0].file.startsWith(work()) && items[0].file.endsWith(".jpg")) << items[0].file.toStdString();
    EXPECT_GT(qRed(items[0].picture.pixel(20, 10)), 200);
    EXPECT_TRUE(items[1].file.startsWith(work()) && items[1].file.endsWith(".png")) << items[1].file.toStdString();
    EXPECT_TRUE(QFileInfo(items[1].file).isSymLink()); // a link, not a copy
    EXPECT_EQ(items[2].file, in() + "/c-plain.png");
    EXPECT_EQ(said("skipped e-broken.webp"), 1) << lines.join('\n').toStdString();

    // Read again and again: nothing new to say, nothing converted twice, no show written anew.
    folder->ReadInBackground(std::chrono::milliseconds(20));
    ASSERT_TRUE(waitFor([&] { return folder->Readings() >= 4; }, 20000));
    EXPECT_EQ(said("skipped e-broken.webp"), 1);
    EXPECT_EQ(folder->Conversions(), 1);
    EXPECT_TRUE(folder->TakeNewShow().isEmpty());
    EXPECT_EQ(QDir(in()).entryList(QDir::Files).size(), 5); // the folder holds what it held
}

TEST_F(LiveFolderTest, ReadingsAfterTheFirstAreBackgroundWorkThatProbesOnlyNewOrChangedFiles)
{
    for (const char* name : {"1.png", "2.png", "3.png"})
        put(name, png(8, 8, Qt::gray));
    put("4.webp", webp(gf::test::solid(16, 16, Qt::red)));
    auto folder = live();
    folder->ReadNow();
    EXPECT_EQ(folder->Probes(), 4);
    EXPECT_EQ(folder->Conversions(), 1);
    const QString converted = shown()[3].file;
    folder->ReadInBackground(std::chrono::milliseconds(20));
    ASSERT_TRUE(waitFor([&] { return folder->Readings() >= 4; }, 20000));
    EXPECT_EQ(folder->Probes(), 4);

    // A new file is probed, in the background, and a show with it is there to take.
    put("5.txt", "not a picture");
    put("6.png", png(9, 9, Qt::gray));
    ASSERT_TRUE(waitFor([&] { return !folder->TakeNewShow().isEmpty(); }, 20000));
    EXPECT_EQ(shown().size(), 5u);
    EXPECT_EQ(folder->Probes(), 6);
    ASSERT_EQ(said("skipped 5.txt"), 1);
    {
        const std::lock_guard hold(mutex);
        EXPECT_NE(threads.back(), std::this_thread::get_id());
    }

    // A changed photo is converted again; one that went leaves the show and, once the run has
    // taken that show, its stand-in goes too.
    put("4.webp", webp(gf::test::solid(24, 24, Qt::red)));
    ASSERT_TRUE(waitFor([&] { return !folder->TakeNewShow().isEmpty(); }, 20000));
    EXPECT_EQ(folder->Conversions(), 2);
    EXPECT_EQ(shown()[3].picture.size(), QSize(24, 24));
    const QString second = shown()[3].file;
    EXPECT_NE(second, converted);
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(converted); }, 20000));
    ASSERT_TRUE(QFile::remove(in() + "/4.webp"));
    ASSERT_TRUE(waitFor([&] { return !folder->TakeNewShow().isEmpty(); }, 20000));
    EXPECT_EQ(shown().size(), 4u);
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(second); }, 20000));
    EXPECT_EQ(folder->Probes(), 7);
}

TEST_F(LiveFolderTest, AFolderWhosePathTheRecordsCannotHoldStillPlays)
{
    // Its own names are plain, so the show's texts are Windows-1252, which has no Cyrillic.
    const QString far = dir.filePath(QString::fromUtf8("Фото/in"));
    ASSERT_TRUE(QDir().mkpath(far));
    gf::test::writeFile(far + "/a.png", png(10, 10, Qt::green));
    gf::test::writeFile(far + "/song.mp3", "ID3 not really music");
    gf::FolderPlay play;
    play.Folder = far;
    gf::LiveFolder folder(play, dir.filePath("folder.show"), work(), [](const QString&) {});
    ASSERT_NO_THROW(folder.ReadNow());
    const auto items = shown();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].picture.size(), QSize(10, 10)) << items[0].file.toStdString();
    TProjectInfo show(dir.filePath("folder.show"), dir.path());
    show.ReadProjectRecord();
    ASSERT_EQ(show.MusicFiles.size(), 1u);
    const QFileInfo song(QString::fromUtf8(show.MusicFiles[0]));
    EXPECT_TRUE(song.isSymLink() && song.symLinkTarget() == far + "/song.mp3") << song.filePath().toStdString();
}

TEST_F(LiveFolderTest, AFolderThatEmptiesKeepsTheShowItHad)
{
    put("1.png", png(8, 8, Qt::gray));
    auto folder = live();
    folder->ReadNow();
    folder->ReadInBackground(std::chrono::milliseconds(20));
    ASSERT_TRUE(QFile::remove(in() + "/1.png"));
    EXPECT_TRUE(waitFor([&] { return said("folder not read again:") > 0; }, 20000)) << lines.join('\n').toStdString();
    EXPECT_TRUE(folder->TakeNewShow().isEmpty());
    EXPECT_EQ(shown().size(), 1u);
}

} // namespace
