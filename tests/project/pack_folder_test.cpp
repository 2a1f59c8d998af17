// glintforge-tool pack --folder, run as the real program on folders made here: the order of
// the items, what is taken and what is skipped, photos stored upright by their EXIF
// orientation, the empty folder, the manifest it writes, and no half show left behind.
#include "project/ProjectInfo.h"
#include "project/ToolRunner.h"
#include "support/ContainerBuilder.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

using gf::test::tool;
using gf::test::ToolRun;

// Fixture for the pack tests. GoogleTest builds a new one for each test, so no test sees another's
// files. A test writes its input below "in", runs pack(), then reads the result back through
// show(), storedNames() or storedPicture().
class PackFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Creates the parent folders first, so a name such as "in/b/img3.png" works without further
    // setup.
    void file(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        gf::test::writeFile(path(name), bytes);
    }
    void png(const QString& name, QColor colour = Qt::gray) { file(name, gf::test::encoded(gf::test::solid(8, 8, colour), "PNG")); }

    // Packs the folder "in" (bare) and answers the run; the show is "show.bin".
    ToolRun pack(QStringList extra = {})
    {
        // --force is there because a test may pack onto the same show.bin more than once; extra
        // comes last on the command line.
        return tool(QStringList{"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare", "--force"} + extra);
    }
    // Parses show.bin anew on each call, so it reflects the latest pack(). The caller owns the
    // result and must keep it in a variable while holding references into its Items.
    std::unique_ptr<TProjectInfo> show()
    {
        auto p = std::make_unique<TProjectInfo>(path("show.bin"), dir.path());
        p->ReadProjectRecord();
        p->ReadItemRecords();
        return p;
    }
    QStringList storedNames()
    {
        QStringList names;
        const auto p = show();
        for (const auto& item : p->Items)
            names << QString::fromUtf8(item->FileName);
        return names;
    }
    // index counts items in stored order, from 0. GetItemStream fills in both the bytes and the
    // type that DecodePicture needs. The check is an EXPECT because GoogleTest's ASSERT macros
    // cannot be used in a function that returns a value.
    QImage storedPicture(TProjectInfo& p, int index)
    {
        QByteArray stream;
        int type = 0;
        EXPECT_TRUE(p.GetItemStream(index, stream, type));
        QImage picture;
        DecodePicture(stream, picture, type);
        return picture;
    }
};

// Mean absolute difference per colour channel, from 0 to 255. Pictures that differ by 30 in red
// alone score 10. Unequal sizes score 255, the largest value, so they fail whatever limit a test
// sets.
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

TEST_F(PackFolder, NameOrderIsNaturalDateOrderUsesTheDateTaken)
{
    for (const char* name : {"img10.png", "img2.png", "IMG1.png", "b/img3.png", "a.png"})
        png(QString("in/") + name);
    ToolRun r = pack({"--recursive"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Case is ignored, or IMG1.png would come first; digits compare as numbers, so 2 precedes 10;
    // the subfolder is part of the name, so b/img3.png sorts under b.
    EXPECT_EQ(storedNames(), (QStringList{"a.png", "b/img3.png", "IMG1.png", "img2.png", "img10.png"}));
    EXPECT_FALSE(show()->RandomOrder);

    // Clears the first round's pictures, which would otherwise be packed along with the dated
    // ones.
    QDir(path("in")).removeRecursively();
    const QImage picture = gf::test::solid(16, 16, Qt::gray);
    // Name order would give a, b, c. Modification times alone would put c.png first, since a.jpg
    // and b.jpg have just been written. Only the dates taken, 2019 and 2021 around c's 2020, give
    // b, c, a.
    file("in/a.jpg", gf::test::jpegWithExif(picture, 1, "2021:06:01 12:00:00"));
    file("in/b.jpg", gf::test::jpegWithExif(picture, 1, "2019:01:01 08:00:00"));
    png("in/c.png"); // no date taken: its modification time counts
    QFile c(path("in/c.png"));
    // setFileTime needs an open file, and ReadWrite keeps the content where WriteOnly would
    // truncate it.
    ASSERT_TRUE(c.open(QIODevice::ReadWrite));
    ASSERT_TRUE(c.setFileTime(QDateTime(QDate(2020, 3, 1), QTime(9, 0)), QFileDevice::FileModificationTime));
    c.close();
    r = pack({"--order", "date"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(storedNames(), (QStringList{"b.jpg", "c.png", "a.jpg"}));

    ASSERT_EQ(pack({"--random", "--hold", "9", "--name", "Holiday"}).exitCode, 0);
    const auto p = show();
    EXPECT_TRUE(p->RandomOrder);
    EXPECT_EQ(p->HoldTime, 9);
    EXPECT_EQ(p->ProjectName, "Holiday");
}

TEST_F(PackFolder, TakesWhatPlaysAndNamesWhatItSkips)
{
    png("in/photo.png", Qt::red);
    file("in/renamed.dat", gf::test::encoded(gf::test::solid(8, 8, Qt::blue), "JPEG")); // a JPEG by content
    file("in/clip.mp4", "clip bytes");
    file("in/movie.swf", "FWS");
    file("in/song 2.mp3", "ID3 two");
    file("in/song 10.ogg", "OggS ten");
    file("in/notes.txt", "a shopping list");
    // Noise compresses badly, so the picture data is long enough for the last 100 bytes to fall
    // inside it, leaving the headers whole.
    const QByteArray jpeg = gf::test::encoded(gf::test::noise(64, 64), "JPEG");
    file("in/broken.jpg", jpeg.left(jpeg.size() - 100)); // cut inside its picture data
    png("in/.hidden.png");
    png("in/.thumbs/t.png");
    png("in/sub/deep.png");
    png("outside.png");
    // Two links with different fates: this one leads out of the folder and is skipped, while
    // alias.png points to a file inside it and becomes an item of its own.
    QFile::link(path("outside.png"), path("in/escape.png"));
    QFile::link(path("in/photo.png"), path("in/alias.png"));

    const ToolRun r = pack({"--captions"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(storedNames(), (QStringList{"alias.png", "clip.mp4", "movie.swf", "photo.png", "renamed.dat"}))
        << "no subfolder without --recursive, nothing hidden";
    const QString log = QString::fromUtf8(r.err);
    EXPECT_TRUE(log.contains("skipped notes.txt: not a picture")) << log.toStdString();
    EXPECT_TRUE(log.contains("skipped broken.jpg: truncated")) << log.toStdString();
    EXPECT_TRUE(log.contains("skipped escape.png: a link that leads outside the folder")) << log.toStdString();
    EXPECT_FALSE(log.contains("hidden")) << log.toStdString();
    // Three skipped files and the summary make four lines. Hidden files and the subfolder are
    // passed over without a line, so they are not in the skipped count either.
    EXPECT_EQ(log.count('\n'), 4) << "quiet apart from the skipped files and the summary when not on a terminal";
    EXPECT_TRUE(log.trimmed().split('\n').last().contains(": 3 pictures, 1 clips, 1 flash movies, 2 music files; 3 skipped"))
        << log.toStdString();

    const auto p = show();
    EXPECT_EQ(p->MusicFiles, (std::vector<QByteArray>{"song 2.mp3", "song 10.ogg"}));
    EXPECT_TRUE(p->LoopMusic);
    EXPECT_EQ(p->ShowMode, 2);
    EXPECT_EQ(p->PictureSizeMode, 1);
    EXPECT_EQ(p->ProjectName, "in");
    EXPECT_EQ(p->Texts[12], "OK");
    // Indices follow the sorted names checked above: 0 alias, 1 clip, 2 movie, 3 photo, 4 renamed.
    // A new input file that sorts earlier shifts them.
    const TPictureInfo& clip = *p->Items[1];
    EXPECT_EQ(clip.ItemKind, ikVideo);
    EXPECT_EQ(p->Items[2]->ItemKind, ikFlash);
    const TPictureInfo& photo = *p->Items[3];
    EXPECT_EQ(photo.ItemKind, ikPicture);
    EXPECT_EQ(photo.PictureType, 15);
    // renamed.dat gets the JPEG type although its extension says nothing of the kind, so the type
    // comes from the content.
    EXPECT_EQ(p->Items[4]->PictureType, 2);
    EXPECT_EQ(photo.Caption, "photo");
    EXPECT_TRUE(photo.ShowCaption);
    EXPECT_EQ(photo.CaptionPos, 3);
    EXPECT_FALSE(photo.ShowNotes);
    EXPECT_EQ(photo.BackKinds, "0;");
    EXPECT_FALSE(photo.RandomBackColor);
    EXPECT_EQ(photo.BackColor, 0u);
    EXPECT_TRUE(photo.EffectsOn && photo.RandomEffects);
    EXPECT_EQ(photo.EffectList.count(';'), 161);
    // PNG is lossless, so the colour can be compared exactly.
    EXPECT_EQ(storedPicture(*p, 3).pixel(4, 4), qRgb(255, 0, 0));
}

// The picture a viewer sees for an EXIF orientation, pixel by pixel from its definition.
QImage uprightReference(const QImage& in, int orientation)
{
    const int w = in.width(), h = in.height();
    // Orientations 5 to 8 swap the sides: a 33 x 17 photo becomes 17 x 33.
    const bool swapped = orientation >= 5;
    QImage out(swapped ? h : w, swapped ? w : h, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            // Entry k holds, for orientation k + 1, the input pixel that lands at (x, y). With
            // orientation 6 and a 33 x 17 input, output (0, 0) comes from (0, 16), the bottom left
            // corner. The other entries may lie outside the picture, but just the chosen one is
            // read. orientation must be 1 to 8.
            const QPoint from[] = {{x, y},         {w - 1 - x, y},         {w - 1 - x, h - 1 - y}, {x, h - 1 - y},
                                   {y, x},         {y, h - 1 - x},         {w - 1 - y, h - 1 - x}, {w - 1 - y, x}};
            out.setPixel(x, y, in.pixel(from[orientation - 1]));
        }
    return out;
}

TEST_F(PackFolder, PhotosAreStoredUprightTheirExifKept)
{
    // 32 x 16 is whole JPEG blocks: turned losslessly. 33 x 17 is not: encoded again, except
    // for orientation 5 (a transpose moves whole blocks only, whatever the size).
    struct Case {
        int orientation;
        QSize size;
    };
    std::vector<Case> cases;
    for (int orientation = 2; orientation <= 8; ++orientation)
        cases.push_back({orientation, {32, 16}});
    // These follow the seven cases above, so they are p07 to p11. Orientation 5 is p09, which must
    // go unmentioned; the other four are the ones encoded again.
    for (int orientation : {2, 4, 5, 6, 7})
        cases.push_back({orientation, {33, 17}});
    for (size_t k = 0; k < cases.size(); ++k) {
        const QImage original = gf::test::quadrants(cases[k].size.width(), cases[k].size.height());
        // Two digits keep name order equal to case order, so stored item k is case k.
        file(QStringLiteral("in/p%1.jpg").arg(k, 2, 10, QLatin1Char('0')),
             gf::test::jpegWithExif(original, cases[k].orientation, "2024:05:06 07:08:09"));
    }
    const ToolRun r = pack();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("p07.jpg: its size is not a whole number of JPEG blocks")) << r.err.toStdString();
    EXPECT_EQ(r.err.count("encoded again at quality 95"), 4) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("p09.jpg")) << r.err.toStdString();

    const auto p = show();
    for (size_t k = 0; k < cases.size(); ++k) {
        const int orientation = cases[k].orientation;
        // Compared with the picture before any JPEG encoding, so the limit of 12 has to leave room
        // for compression loss, twice over where the photo was encoded again.
        const QImage expected =
            uprightReference(gf::test::quadrants(cases[k].size.width(), cases[k].size.height()), orientation);
        const QImage stored = storedPicture(*p, int(k));
        EXPECT_EQ(stored.size(), expected.size()) << "orientation " << orientation;
        EXPECT_LT(meanDifference(stored, expected), 12.0) << "orientation " << orientation << " " << cases[k].size.width();
        // Turned either way, the EXIF block stays, now saying upright.
        QByteArray stream;
        int type = 0;
        ASSERT_TRUE(p->GetItemStream(int(k), stream, type));
        EXPECT_EQ(gf::test::exifOrientation(stream), 1) << "orientation " << orientation << " " << cases[k].size.width();
        EXPECT_TRUE(stream.contains("2024:05:06 07:08:09")) << "orientation " << orientation;
    }

    // The orientation tag now says upright, so packing the stored photo again leaves it alone.
    for (int k : {0, 8}) {
        QByteArray stream;
        int type = 0;
        ASSERT_TRUE(p->GetItemStream(k, stream, type));
        QDir(path("re")).removeRecursively();
        file("re/p.jpg", stream);
        ASSERT_EQ(tool({"pack", "--folder", path("re"), "-o", path("re.bin"), "--bare", "--force"}).exitCode, 0);
        // With a single item, the bare show begins with that item's bytes, so equality here means
        // the photo was stored unchanged.
        EXPECT_EQ(gf::test::readFile(path("re.bin")).left(stream.size()), stream);
    }
}

TEST_F(PackFolder, NothingToShowIsAnErrorAndLeavesNoFile)
{
    file("in/readme.txt", "nothing to see");
    file("in/song.mp3", "music alone is no show");
    for (const QString& folder : {path("in"), path("missing")}) {
        const ToolRun r = tool({"pack", "--folder", folder, "-o", path("show.bin"), "--bare"});
        EXPECT_EQ(r.exitCode, 2) << folder.toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // entryList does not descend, so the inputs in "in" do not count. Hidden is needed because the
    // temporary name starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{}) << "no output, no temporary file";
}

TEST_F(PackFolder, ManifestOutPacksIntoTheSameShow)
{
    png("in/one.png", Qt::red);
    // Orientation 6 makes the second pack repeat the turning from the source file, and it must
    // arrive at the same bytes.
    file("in/two.jpg", gf::test::jpegWithExif(gf::test::solid(16, 16, Qt::blue), 6));
    file("in/music.mp3", "ID3");
    const ToolRun r = pack({"--captions", "--manifest-out", path("show.json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const ToolRun printed = tool({"info", path("show.bin"), "--manifest"});
    EXPECT_EQ(gf::test::readFile(path("show.json")), printed.out) << "the same JSON info --manifest prints";
    const QJsonObject manifest = QJsonDocument::fromJson(printed.out).object();
    EXPECT_EQ(manifest["Items"][0]["File"], "in/one.png") << "relative to the manifest";

    const ToolRun again = tool({"pack", path("show.json"), "-o", path("again.bin"), "--bare"});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    // Byte equality also requires that nothing in the show depends on the output's file name.
    EXPECT_EQ(gf::test::readFile(path("show.bin")), gf::test::readFile(path("again.bin")));
}

TEST_F(PackFolder, ASignalLeavesNoHalfShow)
{
    png("in/a.png");
    QFile clip(path("in/big.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    // About 1.9 GB, so that copying takes long enough for the signal to arrive in the middle of
    // it.
    ASSERT_TRUE(clip.resize(qint64(1800) << 20)); // sparse: costs no disk until copied
    clip.close();

    QProcess p;
    // Started directly because the test has to signal the process while it runs.
    p.start(QStringLiteral(GLINTFORGE_BINARY_DIR "/glintforge-tool"),
            {"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare"});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    QStringList pending;
    // Polls every millisecond to catch the temporary file early; the 60 s limit turns a file that
    // never appears into a failure, not a hang.
    while (pending.isEmpty() && clock.elapsed() < 60000 && p.state() == QProcess::Running) {
        pending = QDir(dir.path()).entryList({".show.bin.pack-*"}, QDir::Files | QDir::Hidden);
        QThread::msleep(1);
    }
    ASSERT_FALSE(pending.isEmpty()) << "the show is written under a temporary name";
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    // QProcess reports death by a signal as CrashExit. A tool that caught SIGTERM and then
    // returned an exit code would show NormalExit and fail here.
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "ends by the signal";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}
