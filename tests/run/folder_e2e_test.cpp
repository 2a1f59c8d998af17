// glintforge --folder for real on a private X server (Xvfb): a phone photo stored on its side
// is shown upright, a photo added while the folder plays appears in the next round, nothing
// of the folder is copied, a WebP photo plays (converted) inside a preview host (/P), a
// daemon's window (--root) and from the idle watcher (--idle), and a folder with nothing to
// show is refused in one line. Skips without Xvfb.
#include "project/ToolRunner.h"
#include "support/ContainerBuilder.h"
#include "support/XvfbHarness.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <webp/encode.h>
// Xlib last: its macros clash with the headers above.
#include <X11/Xlib.h>

using namespace xvfb;

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "folder_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class LiveFolder : public ServerTest {
protected:
    void SetUp() override
    {
        App();
        ServerTest::SetUp();
        if (Ready()) {
            ASSERT_TRUE(QDir().mkpath(folder()));
        }
    }
    QString folder() const { return dir.filePath("photos"); }

    static bool near(unsigned pixel, unsigned colour)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int((pixel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 60)
                return false;
        return true;
    }
    static unsigned at(int x, int y) { return rootPixel(XvfbServer::Shared().X(), x, y); }
};

TEST_F(LiveFolder, PhotosAreUprightAndANewPhotoJoinsTheNextRound)
{
    // Stored 200 x 100, red left and green right, with EXIF orientation 6 (turn clockwise to
    // view): upright it is 100 x 200, red above green.
    QImage stored(200, 100, QImage::Format_RGB32);
    stored.fill(Qt::green);
    QPainter(&stored).fillRect(0, 0, 100, 100, Qt::red);
    gf::test::writeFile(folder() + "/phone.jpg", gf::test::jpegWithExif(stored, 6));

    Player player;
    player.Start(QString(), {"--folder", folder(), "--hold", "1", "--trace", "/S"}, dir.path());
    ASSERT_TRUE(player.WaitFor("hold started", 0, 20000)) << player.All().toStdString();
    const int cx = kWidth / 2, cy = kHeight / 2;
    EXPECT_TRUE(waitFor([&] { return near(at(cx, cy - 50), 0xFF0000) && near(at(cx, cy + 50), 0x00FF00); }, 10000))
        << std::hex << at(cx, cy - 50) << " " << at(cx, cy + 50);
    EXPECT_TRUE(player.All().contains("picture placed: 100x200")) << player.All().toStdString();

    QImage blue(120, 120, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(folder() + "/later.png"));
    EXPECT_TRUE(player.WaitFor("folder read again: 2 items", 0, 20000)) << player.All().toStdString();
    EXPECT_TRUE(waitFor([&] { return near(at(cx, cy), 0x0000FF); }, 20000));
    // Only the records were written: the folder holds what it held.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 2);
    player.Process.terminate();
    EXPECT_TRUE(player.Ended(10000));
}

TEST_F(LiveFolder, PlaysInAPreviewHostADaemonsWindowAndFromTheIdleWatcher)
{
    // A phone's WebP photo, which the player reads only as converted.
    QImage red(200, 150, QImage::Format_RGB888);
    red.fill(Qt::red);
    uint8_t* encoded = nullptr;
    const size_t size = WebPEncodeLosslessRGB(red.constBits(), red.width(), red.height(), int(red.bytesPerLine()), &encoded);
    gf::test::writeFile(folder() + "/phone.webp", QByteArray(reinterpret_cast<const char*>(encoded), qsizetype(size)));
    WebPFree(encoded);
    const QStringList play{"--folder", folder(), "--hold", "60", "--trace"};
    Display* x = XvfbServer::Shared().X();

    struct Mode {
        const char* name;
        bool host; // plays inside a window of the test's
    };
    for (const Mode mode : {Mode{"/P", true}, Mode{"--root", true}, Mode{"--idle", false}}) {
        SCOPED_TRACE(mode.name);
        const Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 40, 30, 320, 240, 0, 0, 0);
        XMapWindow(x, host);
        XSync(x, False);
        const QString id = QString::number(host);
        Player player;
        if (QString(mode.name) == "/P")
            player.Start(QString(), play + QStringList{"/P", id}, dir.path());
        else if (QString(mode.name) == "--root")
            player.Start(QString(), play + QStringList{"--root"}, dir.path(), {"XSCREENSAVER_WINDOW=" + id});
        else
            player.Start(QString(), play + QStringList{"--idle", "0.1"}, dir.path());
        if (!mode.host) {
            FakeInput::Move(x, 3, 3);
            ASSERT_TRUE(player.WaitFor("idle: the show starts", 0, 30000)) << player.All().toStdString();
        }
        const int cx = mode.host ? 40 + 160 : kWidth / 2, cy = mode.host ? 30 + 120 : kHeight / 2;
        EXPECT_TRUE(waitFor([&] { return near(at(cx, cy), 0xFF0000); }, 20000))
            << std::hex << at(cx, cy) << "\n" << player.All().toStdString();
        if (mode.host) {
            EXPECT_TRUE(near(at(40 + 2, 30 + 2), 0x000000)) << std::hex << at(42, 32); // the black around it
        }
        player.Process.terminate();
        EXPECT_TRUE(player.Ended(15000)) << player.All().toStdString();
        EXPECT_EQ(player.Find("skipped"), -1) << player.All().toStdString();
        XDestroyWindow(x, host);
        XSync(x, False);
        EXPECT_TRUE(waitFor([&] { return !near(at(kWidth / 2, kHeight / 2), 0xFF0000); }, 5000));
    }
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"phone.webp"});
}

TEST_F(LiveFolder, AFolderWithNothingToShowIsRefused)
{
    gf::test::writeFile(folder() + "/notes.txt", "not a picture");
    Player player;
    player.Start(QString(), {"--folder", folder(), "/S"}, dir.path());
    ASSERT_TRUE(player.Ended(20000));
    EXPECT_EQ(player.Process.exitCode(), 1);
    EXPECT_TRUE(player.All().contains("holds nothing to show")) << player.All().toStdString();
}

} // namespace
