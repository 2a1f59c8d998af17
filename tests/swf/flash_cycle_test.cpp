// The flash branch of the run window's cycle on the offscreen platform: a show whose one item
// is an embedded movie opens the flash window inside plBK in the preview and over the screen
// full screen, with the item's parameters and the resume frame; the end message frees it and
// restarts the cycle; a close request from it closes the show; the run window frees it last.
#include "run/RunFixture.h"
#include "support/SwfWriter.h"

#include "show/FlashForm.h"
#include "show/NewFlash.h"
#include "show/Run.h"

#include <QElapsedTimer>
#include <QPointer>
#include <gtest/gtest.h>

using namespace runtest;

namespace {

class FlashCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(dir.isValid());
        qputenv("GLINTFORGE_SEED", "12345"); // every run draws from this seed
    }

    QString WriteShow()
    {
        gf::test::SwfWriter movie(QSize(160, 120), 12);
        for (int frame = 0; frame < 24; ++frame)
            movie.showFrame();
        gf::test::ContainerParts parts;
        parts.payloads.push_back(movie.finish('C'));
        QByteArray record;
        record += gf::test::itemField("PayloadIndex", 0);
        record += gf::test::itemField("PayloadSize", int(parts.payloads.back().size()));
        record += gf::test::itemField("FileName", "C:\\Show\\movie.swf");
        record += gf::test::itemField("ItemKind", 1);       // flash
        record += gf::test::itemField("FlashAlignMode", 5); // left and top
        record += gf::test::itemField("FlashScaleMode", 2); // exact fit
        record += gf::test::itemField("FlashBackColor", 0x804020);
        record += gf::test::itemField("BackKinds", "0;");
        parts.itemRecords.push_back(record);
        for (const auto& [name, value] : FixtureShow().Project)
            parts.projectRecord += gf::test::projectField(name.c_str(), value);
        const QString path = dir.filePath("show.scr");
        gf::test::writeFile(path, gf::test::buildContainer(parts));
        return path;
    }

    std::unique_ptr<TfRun> Make(bool preview)
    {
        auto run = std::make_unique<TfRun>();
        RunOptions options;
        options.ShowFile = WriteShow();
        options.Preview = preview;
        options.HostSize = QSize(160, 120);
        options.ScreenSize = QSize(320, 240);
        options.RegistryFile = dir.filePath("registry.reg");
        options.MakePlayer = [] { return std::unique_ptr<gf::IMediaPlayer>(new SilentPlayer); };
        run->ShowMessageFn = [](const QString&) {};
        run->AskPasswordFn = [] { return PasswordAnswer{}; };
        run->FormCreate(options);
        return run;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(FlashCycle, ThePreviewPlaysTheMovieInsideThePanel)
{
    auto run = Make(true);
    run->FormShow();
    TfFlashform* form = FlashWindow();
    ASSERT_NE(form, nullptr);
    // The movie is read on a thread of its own: its frame count and the timers follow.
    QElapsedTimer clock;
    clock.start();
    while (form->Flash->Loading() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(form->Flash->Loading()) << "the movie was never read";
    EXPECT_EQ(run->State(), CycleState::Movie);
    EXPECT_TRUE(in(*run).Flash->FlashOpen);
    EXPECT_EQ(form->parentWidget(), in(*run).plBK);
    EXPECT_EQ(form->geometry(), QRect(0, 0, 160, 120));
    EXPECT_EQ(form->RunWindow, run.get());
    EXPECT_EQ(form->FrameCount, 24);
    EXPECT_TRUE(form->Playtimer.isActive() && form->Timer1.isActive()) << "autostart";
    EXPECT_EQ(form->Flash->Player.ScaleMode, 2);
    EXPECT_EQ(form->Flash->Player.AlignMode, 5);
    EXPECT_EQ(form->Flash->Player.BackgroundColor, 0x204080);
    EXPECT_TRUE(form->CloseEventsOn) << "RightClickMenu 0";

    PostRunMessage(run.get(), MsgFlashEnded, 1);
    QCoreApplication::sendPostedEvents(run.get());
    EXPECT_EQ(FlashWindow(), nullptr);
    EXPECT_FALSE(in(*run).Flash->FlashOpen);
    EXPECT_EQ(run->State(), CycleState::Waiting);
}

TEST_F(FlashCycle, FullScreenTheMovieResumesWhereItWasReported)
{
    auto run = Make(false);
    run->FormShow();
    QPointer<TfFlashform> first = FlashWindow();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->StartFrame, 0);
    run->HandleMessage(MsgFlashFrame, 7);
    run->HandleMessage(MsgFlashEnded, 0); // the cycle goes on, the window stays
    EXPECT_EQ(run->State(), CycleState::Waiting);
    EXPECT_FALSE(first.isNull());
    run->SelectTimerTimer();
    EXPECT_TRUE(first.isNull()) << "the next choice frees the open window";
    EXPECT_EQ(run->State(), CycleState::Movie);
    ASSERT_NE(FlashWindow(), nullptr);
    EXPECT_EQ(FlashWindow()->StartFrame, 7);

    QPointer<TfFlashform> second = FlashWindow();
    PostRunMessage(run.get(), MsgCloseShow);
    QCoreApplication::sendPostedEvents(run.get());
    EXPECT_TRUE(run->Closed());
    run.reset();
    EXPECT_TRUE(second.isNull()) << "freed with the run window";
}
