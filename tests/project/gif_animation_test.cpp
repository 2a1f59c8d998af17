// The frames of an animated GIF as the player composes them while the picture is held,
// against ImageMagick's own composition (-coalesce) of GIFs it writes: frames placed at their
// offsets, transparent pixels keeping what lies beneath, disposal to the previous frame, the
// loop back to frame 0, delays (short ones played as 100 ms), and GIFs that do not animate.
#include "platform/readers/GifAnimation.h"
#include "project/ToolRunner.h"
#include "support/ContainerBuilder.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using gf::readers::GifAnimation;

class GifFrames : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    void magick(const QStringList& args)
    {
        QProcess p;
        p.start("convert", args);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    void square(const QString& name, int size, QColor colour)
    {
        gf::test::writeFile(path(name), gf::test::encoded(gf::test::solid(size, size, colour), "PNG"));
    }
};

TEST_F(GifFrames, ComposedAsImageMagickComposesThem)
{
    // Frame 0 fills the canvas; frame 1 is a small square at an offset with a transparent hole
    // (the frame below shows through); frame 2 is kept only until frame 3, which restores it.
    square("f0.png", 40, Qt::red);
    square("f1.png", 16, Qt::blue);
    magick({path("f1.png"), "-fill", "none", "-draw", "color 8,8 point", "-alpha", "on", path("f1a.png")});
    square("f2.png", 10, Qt::green);
    square("f3.png", 6, Qt::yellow);
    magick({"-dispose", "none", "-delay", "7", path("f0.png"), "-delay", "1", "-page", "+5+5", path("f1a.png"),
            "-dispose", "previous", "-delay", "30", "-page", "+20+20", path("f2.png"), "-dispose", "none", "-page",
            "+2+30", path("f3.png"), "-loop", "0", path("anim.gif")});
    magick({path("anim.gif"), "-coalesce", path("frame-%d.png")});

    const std::unique_ptr<GifAnimation> gif = GifAnimation::Open(gf::test::readFile(path("anim.gif")));
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->FrameCount(), 4);
    EXPECT_EQ(gif->DelayMs(0), 70);
    EXPECT_EQ(gif->DelayMs(1), GifAnimation::ShortDelayMs) << "10 ms plays as 100 ms";
    EXPECT_EQ(gif->DelayMs(2), 300);
    for (int k = 1; k <= 4; ++k) {
        const QImage& canvas = gif->Next();
        EXPECT_EQ(gif->Current(), k % 4);
        const QImage reference(path(QStringLiteral("frame-%1.png").arg(k % 4)));
        ASSERT_EQ(canvas.size(), reference.size()) << "frame " << k % 4;
        int differing = 0;
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x)
                differing += qAlpha(reference.pixel(x, y)) == 255 &&
                             (canvas.pixel(x, y) & 0xFFFFFF) != (reference.pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(differing, 0) << "frame " << k % 4;
    }
}

TEST_F(GifFrames, WhatDoesNotAnimateGivesNoAnimation)
{
    square("one.png", 8, Qt::red);
    magick({path("one.png"), path("one.gif")});
    square("two.png", 8, Qt::blue);
    magick({"-delay", "10", path("one.png"), path("two.png"), path("two.gif")});
    const QByteArray two = gf::test::readFile(path("two.gif"));

    EXPECT_FALSE(GifAnimation::Open(gf::test::readFile(path("one.gif")))) << "a single frame";
    EXPECT_FALSE(GifAnimation::Open(QByteArray("GIF89a")));
    EXPECT_FALSE(GifAnimation::Open(QByteArray()));
    ASSERT_TRUE(GifAnimation::Open(two));
    // Cut anywhere, a GIF never crashes: it plays the frames it holds, or stays still.
    for (qsizetype cut = 0; cut < two.size(); ++cut) {
        const std::unique_ptr<GifAnimation> gif = GifAnimation::Open(two.left(cut));
        if (gif) {
            gif->Next();
            gif->Next();
        }
    }
}

} // namespace
