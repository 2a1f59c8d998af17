// Folder captions in the real player on virtual screens from 640 x 480 to 3840 x 2160: a
// portrait photo (which fills the height it is given) captioned with a Latin and a CJK name,
// packed with --captions. The caption must lie inside the screen with a margin, below the
// picture, and grow with the screen. Screenshots go to $GLINTFORGE_SHOTS when it is set.
#include "TestPaths.h"
#include "project/ToolRunner.h"
#include "support/ContainerBuilder.h"
#include "support/XvfbHarness.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>
// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace xvfb;

QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "pack_caption_e2e_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = new QGuiApplication(argc, argv);
    return *instance;
}

QImage screenshot(Display* x, QSize size)
{
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, unsigned(size.width()), unsigned(size.height()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage shot(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int px = 0; px < size.width(); ++px)
            shot.setPixel(px, y, 0xFF000000u | (XGetPixel(image, px, y) & 0xFFFFFFu));
    XDestroyImage(image);
    return shot;
}

// The bounding box of the pixels that pass test.
template <class Test>
QRect inkBox(const QImage& shot, Test test)
{
    QRect box;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int px = 0; px < shot.width(); ++px)
            if (test(line[px]))
                box |= QRect(px, y, 1, 1);
    }
    return box;
}

struct Case {
    QSize screen;
    QString name;
};

class PackCaption : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        app();
        if (!XvfbServer::Installed())
            GTEST_SKIP() << "no Xvfb";
    }
    QTemporaryDir dir;
};

TEST_P(PackCaption, FitsInsideTheScreenUnderThePicture)
{
    const Case c = GetParam();
    XvfbServer server(c.screen);
    ASSERT_TRUE(server.Ok());
    QDir().mkpath(dir.filePath("in"));
    // A portrait photo, red, larger than every screen: fitted, it takes all the height it has.
    gf::test::writeFile(dir.filePath("in/" + c.name + ".png"), gf::test::encoded(gf::test::solid(1500, 3000, Qt::red), "PNG"));
    const gf::test::ToolRun packed = gf::test::tool(
        {"pack", "--folder", dir.filePath("in"), "-o", dir.filePath("show.bin"), "--bare", "--captions", "--hold", "60"});
    ASSERT_EQ(packed.exitCode, 0) << packed.err.toStdString();

    Player player;
    player.Server = &server;
    player.Start(dir.filePath("show.bin"), {"/S", "--trace"}, dir.path());
    ASSERT_TRUE(player.WaitFor("hold started", 0, 60000)) << player.All().toStdString();
    const QImage shot = screenshot(server.X(), c.screen);
    ASSERT_FALSE(shot.isNull());
    if (!qEnvironmentVariableIsEmpty("GLINTFORGE_SHOTS"))
        shot.save(QString("%1/caption-%2x%3-%4.png").arg(qEnvironmentVariable("GLINTFORGE_SHOTS"))
                      .arg(c.screen.width()).arg(c.screen.height()).arg(c.name.at(0).unicode()));
    player.Process.kill();
    player.Process.waitForFinished(5000);

    const QRect picture = inkBox(shot, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; });
    const QRect caption = inkBox(shot, [](QRgb p) { return qRed(p) > 128 && qGreen(p) > 128 && qBlue(p) > 128; });
    ASSERT_FALSE(picture.isEmpty());
    ASSERT_FALSE(caption.isEmpty()) << "the caption is drawn";
    const int W = c.screen.width(), H = c.screen.height();
    const int margin = H / 80;
    EXPECT_GT(caption.top(), picture.bottom()) << "never under the picture";
    EXPECT_LT(caption.bottom(), H - margin) << "inside the screen with a margin";
    EXPECT_GT(caption.left(), margin);
    EXPECT_LT(caption.right(), W - margin);
    EXPECT_GT(caption.height(), H / 40) << "sized to the screen";
    EXPECT_GT(picture.height(), H * 3 / 4) << "the picture keeps most of the screen";
}

const QString Latin = QStringLiteral("Holiday at the beach");
const QString Cjk = QStringLiteral("海辺の夕日");

INSTANTIATE_TEST_SUITE_P(Sizes, PackCaption,
                         ::testing::Values(Case{{640, 480}, Latin}, Case{{640, 480}, Cjk}, Case{{1280, 720}, Latin},
                                           Case{{1280, 720}, Cjk}, Case{{3840, 2160}, Latin}, Case{{3840, 2160}, Cjk}));

TEST(PackCaptionFonts, ACjkFontIsInstalledForFallback)
{
    app();
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::Japanese).isEmpty())
        << "scripts/install-deps installs one (fonts-wqy-microhei)";
}

} // namespace
