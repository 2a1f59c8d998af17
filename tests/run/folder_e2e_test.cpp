// glintforge --folder for real on a private X server (Xvfb): a phone photo stored on its side
// is shown upright, a photo added while the folder plays appears in the next round, nothing
// of the folder is copied, and a folder with nothing to show is refused in one line. Skips
// without Xvfb.
#include "project/ToolRunner.h"
#include "support/ContainerBuilder.h"
#include "support/XvfbHarness.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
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
