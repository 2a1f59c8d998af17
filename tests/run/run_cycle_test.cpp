// The show cycle driven through its handlers: states and timer intervals in both show modes,
// effects off, sequential and random choice, media items that cannot play, the messages.
#include "run/RunFixture.h"

#include "project/ProjectInfo.h"
#include "project/gClass.h"
#include "settings/ReadWriteSetting.h"
#include "show/FlashForm.h"
#include "show/Intervals.h"
#include "show/Music.h"
#include "show/Run.h"
#include "show/ShowCheck.h"
#include "platform/Trace.h"
#include "show/Video.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>

using namespace runtest;

namespace {

// Drives the show cycle by calling the form's handlers directly, so holds of several seconds cost
// no waiting time. Make writes a fixture show to the temporary folder and creates the run;
// FormShow or SelectTimerTimer then chooses an item, FinishEffect ticks a running effect to its
// end, and ShowOutEffectTimerTimer ends the hold. After such steps the tests compare the state,
// the active timers with their intervals, and the centre pixel of the picture in memory. Texts the
// run wants to show go to a list instead of a box. The last test needs no run and checks how files
// without a show are described.
class RunCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(dir.isValid());
        qputenv("GLINTFORGE_SEED", "12345"); // every run draws from this seed
    }

    // Returns the run created but not yet shown, in state NotStarted; the caller starts it with
    // FormShow or a timer handler. A holdSeconds of 0 leaves the show's own HoldTime in force.
    std::unique_ptr<TfRun> Make(const FixtureShow& show, bool preview = false, int holdSeconds = 0)
    {
        auto run = std::make_unique<TfRun>();
        RunOptions options;
        options.ShowFile = show.Write(dir);
        options.Preview = preview;
        options.HoldSeconds = holdSeconds;
        // The host and the screen have different sizes on purpose, so a test can tell from
        // ShowWidth which of the two was used.
        options.HostSize = QSize(160, 120);
        options.ScreenSize = QSize(320, 240);
        options.RegistryFile = dir.filePath("registry.reg");
        options.MakePlayer = [] { return std::unique_ptr<gf::IMediaPlayer>(new SilentPlayer); };
        // Set before FormCreate so that a message raised during creation is caught too. The lambda
        // keeps a pointer to the fixture, so the run must not outlive the test.
        run->ShowMessageFn = [this](const QString& text) { messages << text; };
        run->FormCreate(options);
        return run;
    }

    static bool EffectRuns(const TfRun& run)
    {
        return run.State() == CycleState::InEffect || run.State() == CycleState::OutEffect;
    }

    // Ticks the running effect to its end; answers the number of ticks.
    static int FinishEffect(TfRun& run)
    {
        int ticks = 0;
        // The limit turns an effect that never ends into a failed check instead of a hung test.
        // With no effect running the loop is skipped and the answer is 0, so callers may use this
        // for items with effects off as well.
        while (EffectRuns(run) && ticks < 100000) {
            run.ShowTimerTimer();
            ++ticks;
        }
        EXPECT_FALSE(EffectRuns(run)) << "effect did not finish";
        return ticks;
    }

    // The timer that moves the cycle on from its state runs, and no other timer of the cycle.
    static void ExpectTimerOfState(const TfRun& run)
    {
        const CycleState state = run.State();
        SCOPED_TRACE(CycleStateName(state));
        // Each comparison works both ways: the timer must run in its own state and rest in the
        // others. In states such as Clip, NothingToShow or Closed all three must therefore be
        // stopped.
        EXPECT_EQ(in(run).ShowTimer.isActive(), EffectRuns(run));
        EXPECT_EQ(in(run).ShowOutEffectTimer.isActive(), state == CycleState::Holding);
        EXPECT_EQ(in(run).SelectTimer.isActive(), state == CycleState::Waiting);
    }

    static QRgb CentrePixel(const TfRun& run)
    {
        // Reads the picture in memory, not the real screen. The mask drops the alpha byte, so
        // results compare directly with 0xRRGGBB values.
        return in(run).Images.pbShow.pixel(in(run).ShowWidth / 2, in(run).ShowHeight / 2) & 0xFFFFFF;
    }

    // Holds the show and registry files of every run a test makes. The runs are locals of the test
    // body, so they are gone before the folder is removed.
    QTemporaryDir dir;
    QStringList messages;
};

TEST_F(RunCycle, StartUpValuesAndFullScreenSetup)
{
    FixtureShow show;
    show.Items.push_back(FixtureItem{Qt::white, {8, 8}, 0, true}); // background only
    auto run = Make(show);
    EXPECT_FALSE(in(*run).Preview);
    EXPECT_EQ(in(*run).ShowWidth, 320);
    EXPECT_EQ(in(*run).ShowHeight, 240);
    EXPECT_TRUE(in(*run).PasswordOnClose);
    EXPECT_TRUE(in(*run).Running);
    // No item is chosen yet; the first sequential choice then gives index 0, as the next test
    // sees.
    EXPECT_EQ(in(*run).CurrentIndex, -1);
    EXPECT_EQ(in(*run).MouseRefX, -10);
    // The three items are split by use: the two pictures go to ShowList and the background-only
    // one to BackList. EffectLists has an entry for each shown item only, hence 2 and not 3.
    ASSERT_EQ(in(*run).ShowList.size(), 2u);
    ASSERT_EQ(in(*run).BackList.size(), 1u);
    ASSERT_EQ(in(*run).EffectLists.size(), 2u);
    EXPECT_EQ(in(*run).EffectLists[0]->Numbers, std::vector<int>{104});
    EXPECT_EQ(in(*run).Images.pbShow.size(), QSize(320, 240));
    // Nothing of this show draws the desktop, so it is not captured.
    EXPECT_TRUE(in(*run).Images.imgDesktop.isNull());
    EXPECT_TRUE(run->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(run->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(RunCycle, ShowModeZeroRunsInHoldOutWaitInSequence)
{
    FixtureShow show; // sequential, HoldTime 2, show mode 0, red then green
    auto run = Make(show);
    EXPECT_EQ(run->State(), CycleState::NotStarted);
    run->FormShow();
    EXPECT_TRUE(run->Started());
    EXPECT_EQ(in(*run).CurrentIndex, 0);
    EXPECT_EQ(in(*run).CurrentKind, 0);
    EXPECT_EQ(in(*run).CurrentEffect(), 104);
    ASSERT_EQ(run->State(), CycleState::InEffect);
    // The out effect is still owed from the start of the in effect until ShowOutEffectTimerTimer
    // starts it; the check after that call sees the flag cleared.
    EXPECT_TRUE(run->OutPending());
    ExpectTimerOfState(*run);
    EXPECT_EQ(in(*run).ShowTimer.interval(), 10);
    // Before the in effect the staged background (blue) is on the screen.
    EXPECT_EQ(CentrePixel(*run), 0x0000FFu);

    // More than one tick proves that the effect really ran in steps and did not jump to the
    // finished picture.
    EXPECT_GT(FinishEffect(*run), 1);
    EXPECT_EQ(CentrePixel(*run), 0xFF0000u); // the red picture, centred
    EXPECT_TRUE(in(*run).CursorHidden());
    ASSERT_EQ(run->State(), CycleState::Holding);
    ExpectTimerOfState(*run);
    // The hold lasts one second longer than HoldTime: (2 + 1) * 1000 = 3000 ms.
    EXPECT_EQ(in(*run).ShowOutEffectTimer.interval(), 3000);

    run->ShowOutEffectTimerTimer();
    ASSERT_EQ(run->State(), CycleState::OutEffect);
    EXPECT_FALSE(run->OutPending());
    ExpectTimerOfState(*run);
    FinishEffect(*run);
    EXPECT_EQ(CentrePixel(*run), 0x0000FFu); // the picture is gone again
    ASSERT_EQ(run->State(), CycleState::Waiting);
    ExpectTimerOfState(*run);
    // In show mode 0 the pause between items is a fixed second of its own; the hold was already
    // spent on ShowOutEffectTimer.
    EXPECT_EQ(in(*run).SelectTimer.interval(), 1000);

    run->SelectTimerTimer();
    EXPECT_EQ(run->State(), CycleState::InEffect);
    ExpectTimerOfState(*run);
    EXPECT_EQ(in(*run).CurrentIndex, 1);
    FinishEffect(*run);
    EXPECT_EQ(CentrePixel(*run), 0x00FF00u);
    run->ShowOutEffectTimerTimer();
    FinishEffect(*run);
    run->SelectTimerTimer();
    EXPECT_EQ(in(*run).CurrentIndex, 0); // wraps around
}

TEST_F(RunCycle, ShowModeOneHasNoOutEffectAndWaitsTheHoldOnSelectTimer)
{
    FixtureShow show;
    show.Project["ShowMode"] = "1";
    auto run = Make(show);
    run->FormShow();
    EXPECT_EQ(in(*run).CurrentEffect(), 104);
    ASSERT_EQ(run->State(), CycleState::InEffect);
    EXPECT_GT(FinishEffect(*run), 1);
    // The hold is the wait for the next choice.
    ASSERT_EQ(run->State(), CycleState::Waiting);
    ExpectTimerOfState(*run);
    EXPECT_EQ(in(*run).SelectTimer.interval(), 3000);
    // Nothing removes the picture in this mode, so it stays up during the whole wait.
    EXPECT_EQ(CentrePixel(*run), 0xFF0000u);
    run->SelectTimerTimer();
    EXPECT_EQ(in(*run).CurrentIndex, 1);
}

TEST_F(RunCycle, TheHoldOfTheCommandLineReplacesTheShowsInBothShowModes)
{
    for (const bool modeOne : {false, true}) {
        SCOPED_TRACE(modeOne ? "show mode 1" : "show mode 0");
        FixtureShow show; // HoldTime 2
        show.Project["ShowMode"] = modeOne ? "1" : "0";
        auto run = Make(show, false, 7);
        run->FormShow();
        FinishEffect(*run);
        ExpectTimerOfState(*run);
        // The same extra second applies to the command line value: (7 + 1) * 1000 = 8000 ms, where
        // the show's 2 would give 3000. Only the timer that carries the hold differs between the
        // modes.
        EXPECT_EQ((modeOne ? in(*run).SelectTimer : in(*run).ShowOutEffectTimer).interval(), 8000);
    }
}

TEST_F(RunCycle, EffectsOffShowsAndRemovesAtOnce)
{
    FixtureShow show;
    show.Items[0].EffectsOn = false;
    auto run = Make(show);
    run->FormShow();
    EXPECT_EQ(CentrePixel(*run), 0xFF0000u);
    // Without effects FormShow passes InEffect by and ends in Holding within the same call, so
    // there is nothing to tick.
    ASSERT_EQ(run->State(), CycleState::Holding);
    ExpectTimerOfState(*run);
    EXPECT_EQ(in(*run).ShowOutEffectTimer.interval(), 3000);
    // This one call both removes the picture and starts the wait for the next item; OutEffect is
    // not entered.
    run->ShowOutEffectTimerTimer();
    EXPECT_EQ(CentrePixel(*run), 0x0000FFu);
    ASSERT_EQ(run->State(), CycleState::Waiting);
    ExpectTimerOfState(*run);
    EXPECT_EQ(in(*run).SelectTimer.interval(), 1000);
}

TEST_F(RunCycle, EffectsOffInShowModeOneSetsTheHoldOnSelectTimer)
{
    FixtureShow show;
    show.Project["ShowMode"] = "1";
    show.Items[0].EffectsOn = false;
    auto run = Make(show);
    run->FormShow();
    ASSERT_EQ(run->State(), CycleState::Waiting);
    ExpectTimerOfState(*run);
    EXPECT_EQ(in(*run).SelectTimer.interval(), 3000);
}

TEST_F(RunCycle, RandomOrderMayRepeatAnItemAndReachesEveryItem)
{
    FixtureShow show;
    show.Project["RandomOrder"] = "1";
    show.Items.push_back(FixtureItem{Qt::yellow});
    auto run = Make(show);
    std::set<int> seen;
    bool repeated = false;
    int previous = -1;
    // The seed is fixed in SetUp, so the 60 draws are the same in every run and the checks for a
    // repeat and for all three items cannot fail by chance.
    for (int i = 0; i < 60; ++i) {
        // The copy has to be taken before the real draw, while both sources stand at the same
        // point. Drawing from the copy afterwards leaves the run's own sequence untouched.
        gf::RandomSource foretelling = in(*run).Random;
        const TfRun::Choice choice = run->ChooseNext(in(*run).Random);
        ASSERT_EQ(run->ChooseNext(foretelling).Index, choice.Index);  // a copy foretells the choice
        ASSERT_GE(choice.Index, 0);
        ASSERT_LT(choice.Index, 3);
        seen.insert(choice.Index);
        repeated = repeated || choice.Index == previous;
        previous = choice.Index;
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(repeated);
}

TEST_F(RunCycle, OneItemSequentialShowsItAgainAndAgain)
{
    FixtureShow show;
    show.Items.resize(1);
    auto run = Make(show);
    for (int i = 0; i < 3; ++i) {
        // The handler also starts a cycle that is still in NotStarted, so FormShow is not needed
        // here.
        run->SelectTimerTimer();
        EXPECT_EQ(in(*run).CurrentIndex, 0);
        FinishEffect(*run);
        run->ShowOutEffectTimerTimer();
        FinishEffect(*run);
        EXPECT_EQ(run->State(), CycleState::Waiting);
    }
}

TEST_F(RunCycle, MediaItemsThatCannotPlayMoveOnAfterTheSelectInterval)
{
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        FixtureShow show;
        // The item has no media payload, so there is nothing to play. It must not be held for the
        // show's 3000 ms but give way after the select interval of 1000 ms.
        show.Items = {FixtureItem{Qt::red, {40, 30}, kind}};
        auto run = Make(show);
        run->FormShow();
        EXPECT_EQ(in(*run).CurrentKind, kind);
        EXPECT_EQ(run->State(), CycleState::Waiting);
        ExpectTimerOfState(*run);
        EXPECT_EQ(in(*run).SelectTimer.interval(), 1000);
        EXPECT_FALSE(in(*run).displaypanel->isVisible());
        EXPECT_EQ(CentrePixel(*run), 0x0000FFu); // its background is on the screen
    }
}

TEST_F(RunCycle, AClipPlaysUntilItsEndOrTheNextChoice)
{
    FixtureShow show;
    show.Items = {FixtureItem{Qt::red, {40, 30}, ikVideo}, FixtureItem{Qt::green}};
    // The payload is what makes the item enter Clip, unlike the empty media items of the test
    // before; its content does not matter to the silent player.
    show.Items[0].MediaPayload = "a clip the silent player cannot open";
    auto run = Make(show);
    run->FormShow();
    ASSERT_EQ(run->State(), CycleState::Clip);
    ExpectTimerOfState(*run); // no timer of the cycle runs under a clip
    EXPECT_TRUE(in(*run).Video->VideoPlaying);

    run->SelectTimerTimer(); // the next choice comes before the clip's end: it stops the clip
    EXPECT_FALSE(in(*run).Video->VideoPlaying);
    EXPECT_EQ(run->State(), CycleState::InEffect);
    FinishEffect(*run);
    run->ShowOutEffectTimerTimer();
    FinishEffect(*run);

    // Item 1 has had its turn, so the choice wraps round to the clip, which this time is left to
    // reach its own end.
    run->SelectTimerTimer();
    ASSERT_EQ(run->State(), CycleState::Clip);
    in(*run).Video->VidioTimerTimer(); // nothing opened: position and length are both 0, the end
    EXPECT_FALSE(in(*run).Video->VideoPlaying);
    EXPECT_EQ(run->State(), CycleState::Waiting);
    ExpectTimerOfState(*run);
    EXPECT_EQ(in(*run).SelectTimer.interval(), 1000);
}

TEST_F(RunCycle, EveryItemBackgroundOnlyLeavesTheScreenWaiting)
{
    FixtureShow show;
    for (auto& item : show.Items)
        item.BackgroundOnly = true;
    auto run = Make(show);
    run->FormShow();
    EXPECT_TRUE(in(*run).ShowList.empty());
    // A state of its own rather than Waiting: with no timer running, the cycle does not try to
    // choose again.
    EXPECT_EQ(run->State(), CycleState::NothingToShow);
    ExpectTimerOfState(*run);
    EXPECT_EQ(CentrePixel(*run), 0u);
    EXPECT_TRUE(run->RequestClose("test")); // closing rules still work
    EXPECT_EQ(run->State(), CycleState::Closed);
}

TEST_F(RunCycle, PreviewSetupUsesTheHostSize)
{
    FixtureShow show;
    show.Project["RightClickMenu"] = "0";
    auto run = Make(show, true);
    EXPECT_TRUE(in(*run).Preview);
    EXPECT_FALSE(in(*run).PasswordOnClose);
    EXPECT_EQ(in(*run).ShowWidth, 160);
    EXPECT_EQ(in(*run).ShowHeight, 120);
    EXPECT_EQ(in(*run).Images.pbShow.size(), QSize(160, 120));
    EXPECT_FALSE(in(*run).Setting1->isVisible()); // RightClickMenu 0 hides "Setting"

    show.Project["RightClickMenu"] = "1";
    auto withMenu = Make(show, true);
    EXPECT_TRUE(in(*withMenu).Setting1->isVisible());
}

TEST_F(RunCycle, AFailingItemIsReportedOnceAndNeverChosenAgain)
{
    for (bool random : {false, true}) {
        SCOPED_TRACE(random ? "random order" : "sequential");
        // The list belongs to the fixture and would otherwise carry the first round's message into
        // the second.
        messages.clear();
        FixtureShow show;
        show.Project["RandomOrder"] = random ? "1" : "0";
        show.Items[0].Damaged = true;
        // With effects off a single handler call takes the good item all the way to Holding, so
        // the state can be compared right after each choice.
        show.Items[1].EffectsOn = false;
        auto run = Make(show);
        std::vector<int> chosen;
        for (int i = 0; i < 12; ++i) {
            // Called again without waiting for the hold to end; the handler chooses the next item
            // from Holding as well as from Waiting.
            run->SelectTimerTimer();
            chosen.push_back(in(*run).CurrentIndex);
            // The damaged item moves on at once; the good one (effects off) is held.
            EXPECT_EQ(run->State(), in(*run).CurrentIndex == 0 ? CycleState::Waiting : CycleState::Holding);
        }
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("PNG")) << messages[0].toStdString();
        // Once it failed, only the good item comes.
        const auto failedAt = std::find(chosen.begin(), chosen.end(), 0);
        // Must stop the test on failure: if item 0 was never chosen, failedAt + 1 below would
        // point past the end of the vector.
        ASSERT_NE(failedAt, chosen.end());
        EXPECT_EQ(std::count(chosen.begin(), chosen.end(), 0), 1);
        // Every choice after the failure has to be index 1. In sequential order item 0 fails
        // first, which leaves 11 entries, all of them 1.
        EXPECT_EQ(std::count(failedAt + 1, chosen.end(), 1), chosen.end() - failedAt - 1);
    }

    // With every item failed the cycle stops choosing; closing still works.
    messages.clear();
    FixtureShow broken;
    broken.Items.resize(1);
    broken.Items[0].Damaged = true;
    auto run = Make(broken);
    run->SelectTimerTimer();
    // The first call fails the only item; the second finds none left, adds no message and leaves
    // the cycle in NothingToShow.
    run->SelectTimerTimer();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(run->State(), CycleState::NothingToShow);
    ExpectTimerOfState(*run);
    EXPECT_TRUE(run->RequestClose("test"));
}

TEST_F(RunCycle, ADamagedBackgroundPictureIsReportedOnceAndLeavesTheItemShown)
{
    FixtureShow show;
    show.Items[0].Damaged = true;
    show.Items[0].BackgroundOnly = true;
    show.Items[1].BackKinds = "1;";
    show.Items[1].BackSources = "2;";
    show.Items[1].BackChoices = " 0;";
    show.Items[1].EffectsOn = false;
    auto run = Make(show);
    for (int i = 0; i < 3; ++i) {
        run->SelectTimerTimer();
        // The damaged item went to BackList, so the green picture, second in the show, is index 0
        // of ShowList.
        EXPECT_EQ(in(*run).CurrentIndex, 0);
        EXPECT_EQ(CentrePixel(*run), 0x00FF00u);
        // Effects are off, so this call goes straight to Waiting and the next round chooses the
        // same item with the same damaged background; the message must still come only once.
        run->ShowOutEffectTimerTimer();
    }
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("PNG")) << messages[0].toStdString();
}

TEST_F(RunCycle, AMissingFileGivesTheSameMessageWhateverTheShowsTextSays)
{
    // Pictures not embedded and not beside the show; the item's background is a show picture,
    // so both the background and the picture are missing.
    for (const QByteArray& pattern : {QByteArray(), QByteArray("Missing: %s!")}) {
        messages.clear();
        FixtureShow show;
        show.Project["PicturesEmbedded"] = "0";
        if (!pattern.isEmpty())
            show.Texts[44] = pattern;
        show.Items.resize(1);
        show.Items[0].BackKinds = "1;";
        show.Items[0].BackSources = "1;";
        auto run = Make(show);
        run->SelectTimerTimer();
        // One choice meets two missing files, the background's and the item's own, and each gives
        // a message.
        ASSERT_EQ(messages.size(), 2);
        // The show's own pattern, where it has one, words this first message with %s replaced by
        // the file name. The second message keeps the built-in wording in both rounds.
        EXPECT_EQ(messages[0], pattern.isEmpty() ? "File not found : pic.png" : "Missing: pic.png!");
        EXPECT_EQ(messages[1], "File not found : pic.png");
    }
}

TEST_F(RunCycle, HoldIntervalsStayWithinADay)
{
    // The interval is (hold + 1) * 1000 ms kept between 0 and 86400000, one day. So -5 gives -4000
    // and becomes 0, and 2000000 gives 2000001000 and is cut to a day. Adding 1 to 2147483647
    // would overflow a 32-bit int, so the sum needs a wider type.
    struct Case {
        QByteArray hold;
        int interval;
    } cases[] = {
        {"2", 3000}, {"0", 1000}, {"-1", 0}, {"-5", 0}, {"-2147483648", 0},
        {"2000000", 86400000}, {"2147483647", 86400000},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"0", "1"}) {
            for (bool effects : {false, true}) {
                SCOPED_TRACE(c.hold.toStdString() + " show mode " + mode + (effects ? " effects" : ""));
                FixtureShow show;
                show.Project["HoldTime"] = c.hold;
                show.Project["ShowMode"] = mode;
                show.Items[0].EffectsOn = effects;
                auto run = Make(show);
                run->FormShow();
                FinishEffect(*run);
                const bool modeOne = QByteArray(mode) == "1";
                EXPECT_EQ(run->State(), modeOne ? CycleState::Waiting : CycleState::Holding);
                ExpectTimerOfState(*run);
                EXPECT_EQ((modeOne ? in(*run).SelectTimer : in(*run).ShowOutEffectTimer).interval(), c.interval);
            }
        }
    }
    // The limit is given in minutes: 999 * 60000 = 59940000 ms, still below a day and therefore
    // not cut.
    EXPECT_EQ(gf::RunTimeLimitMs(999), 59940000);
    EXPECT_EQ(gf::RunTimeLimitMs(INT_MIN), 0);
    EXPECT_EQ(gf::RunTimeLimitMs(INT_MAX), 86400000);
    // With all three arguments at the ends of the 64-bit range plain arithmetic would overflow;
    // the result must still land on the nearer bound.
    EXPECT_EQ(gf::IntervalMs(INT64_MAX, INT64_MAX, INT64_MAX), 86400000);
    EXPECT_EQ(gf::IntervalMs(INT64_MIN, INT64_MAX, INT64_MAX), 0);
}

TEST_F(RunCycle, EveryTimerOfTheCycleIsPrecise)
{
    FixtureShow show;
    auto run = Make(show);
    // Qt's default coarse timers may be off by about 5 percent, which is 150 ms on a hold of 3000
    // ms.
    for (QTimer* timer : {&in(*run).ShowTimer, &in(*run).SelectTimer, &in(*run).ShowOutEffectTimer, &in(*run).MaxRuntime,
                          &in(*run).Music->MusicPlayTimer, &in(*run).Video->VidioTimer})
        EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
}

TEST_F(RunCycle, TheDesktopIsCapturedOnlyForShowsThatDrawIt)
{
    // Each row gives a show mode and the background lists of item 1. Kinds and sources pair up by
    // position and blanks are allowed: "0; 1;" with "2; 0;" holds the pair 1 and 0 of the row
    // before it, so it captures too. An empty source list counts like source 0 for kind 1. Show
    // mode 1 captures even where the only kind is 0.
    struct Case {
        const char* mode;
        QByteArray kinds, sources;
        bool captured;
    } cases[] = {
        {"0", "0;", "0;", false}, {"2", "0;2;", "0;1;", false}, {"0", "1;", "1;2;", false},
        {"0", "1;", "0;", true},  {"0", "0; 1;", "2; 0;", true}, {"0", "1;", "", true},
        {"1", "0;", "1;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.kinds.toStdString() + " " + c.sources.toStdString());
        FixtureShow show;
        show.Project["ShowMode"] = c.mode;
        show.Items[1].BackKinds = c.kinds;
        show.Items[1].BackSources = c.sources;
        auto run = Make(show);
        EXPECT_EQ(!in(*run).Images.imgDesktop.isNull(), c.captured);
        EXPECT_EQ(in(*run).ShowWidth, 320);
    }
}

TEST_F(RunCycle, TheFirstMusicFileIsOpenedOnceTheFirstPictureIsIn)
{
    QStringList lines;
    gf::SetTraceSink([&](const QString& line) { lines << line; });
    FixtureShow show;
    show.Music = {QByteArray("RIFF not really a wave file")};
    auto run = Make(show);
    run->FormShow();
    // Delivers whatever is queued, so the check that follows shows that no music was asked for
    // yet, not merely that a request is still waiting.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(lines.filter("music:").isEmpty()) << lines.join('\n').toStdString();
    FinishEffect(*run);
    QCoreApplication::sendPostedEvents();
    // The sink writes to a local list, so it is taken away before the ASSERT below can leave the
    // test early and let the list die under it.
    gf::SetTraceSink({});
    const QStringList music = lines.filter("music:");
    ASSERT_FALSE(music.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(music.first().contains("file 0")) << music.first().toStdString();
    // Rules out -1 for a line that was not found, which would pass the order check below. The
    // pattern has to match the whole line, hence the ".*" at its end.
    EXPECT_GT(lines.indexOf(QRegularExpression("effect finished: 104 in.*")), -1);
    EXPECT_LT(lines.indexOf(QRegularExpression("effect finished: 104 in.*")), lines.indexOf(music.first()));
}

TEST_F(RunCycle, ShowModeOnePutsTheDesktopOnTheScreenBeforeTheFirstItem)
{
    for (bool effects : {false, true}) {
        SCOPED_TRACE(effects ? "effects on" : "effects off");
        FixtureShow show;
        show.Project["ShowMode"] = "1";
        show.Items[0].EffectsOn = effects;
        auto run = Make(show);
        // Magenta occurs in no item or background here, so where it turns up it can only come from
        // the desktop picture. It is filled in after Make, which does the capturing, and before
        // FormShow, which uses it.
        in(*run).Images.imgDesktop.fill(QColor(Qt::magenta));
        run->FormShow();
        if (effects) {
            // The in effect comes in over the desktop: its copy of the old screen is the desktop.
            EXPECT_EQ(in(*run).Images.imgBK.pixel(1, 1) & 0xFFFFFF, 0xFF00FFu);
            FinishEffect(*run);
        }
        EXPECT_EQ(CentrePixel(*run), 0xFF0000u);
        // A corner pixel lies outside the centred picture; blue there shows that the item's
        // background has replaced the desktop.
        EXPECT_EQ(in(*run).Images.pbShow.pixel(1, 1) & 0xFFFFFF, 0x0000FFu);
    }
}

TEST_F(RunCycle, TraceNamesEveryCycleEvent)
{
    QStringList lines;
    gf::SetTraceSink([&](const QString& line) { lines << line; });
    FixtureShow show;
    auto run = Make(show);
    run->FormShow();
    FinishEffect(*run);
    run->ShowOutEffectTimerTimer();
    FinishEffect(*run);
    run->FormKeyDown(27);
    gf::SetTraceSink({});
    const QString all = lines.join('\n');
    for (const char* expected : {"item chosen: index 0, kind 0 (picture)", "effect started: 104 in, tick 10 ms (listed 10 ms)",
                                 "effect finished: 104 in after", "hold started: 3000 ms",
                                 "effect started: 104 out", "effect finished: 104 out",
                                 "close requested: Esc key"})
        EXPECT_TRUE(all.contains(expected)) << expected << "\n" << all.toStdString();
    // Compares the complete list in order, so a state that is skipped, entered twice or out of
    // turn fails. It also shows the brief choosing state, which is over before a handler returns.
    EXPECT_EQ(lines.filter("cycle: "), QStringList({"cycle: choosing", "cycle: in effect", "cycle: holding",
                                                    "cycle: out effect", "cycle: waiting", "cycle: closed"}))
        << all.toStdString();
}

TEST_F(RunCycle, FlashMessagesRestartTheCycle)
{
    FixtureShow show;
    auto run = Make(show);
    // Set by hand, since no movie is loaded; the messages alone are tested.
    in(*run).Flash->FlashOpen = true;
    run->HandleMessage(MsgFlashFrame, 42);
    EXPECT_EQ(in(*run).Flash->FlashResumeFrame, 42);
    // Moves the run to Waiting although it was never shown. With 0 as its parameter the message
    // keeps the movie open and its resume frame at 42; with 1 it closes the movie and sets the
    // frame back to 0.
    run->HandleMessage(MsgFlashEnded, 0);
    EXPECT_EQ(run->State(), CycleState::Waiting);
    ExpectTimerOfState(*run);
    EXPECT_TRUE(in(*run).Flash->FlashOpen); // only wParam 1 closes the movie
    EXPECT_EQ(in(*run).Flash->FlashResumeFrame, 42);
    run->HandleMessage(MsgFlashEnded, 1);
    EXPECT_FALSE(in(*run).Flash->FlashOpen);
    EXPECT_EQ(in(*run).Flash->FlashResumeFrame, 0);
}

TEST_F(RunCycle, PostedMessagesArriveAsEventsWithTheirNumbers)
{
    FixtureShow show;
    auto run = Make(show);
    PostRunMessage(run.get(), MsgFlashFrame, 7);
    EXPECT_EQ(in(*run).Flash->FlashResumeFrame, 0); // queued, not yet handled
    QCoreApplication::sendPostedEvents(run.get());
    EXPECT_EQ(in(*run).Flash->FlashResumeFrame, 7);
    // Message numbers are added to QEvent::User, the start of the range Qt leaves to applications:
    // 1000 + 0x0571 (1393) = 2393.
    EXPECT_EQ(RunMessageType(MsgCloseShow), QEvent::Type(QEvent::User + 0x0571));
}

TEST(ShowCheck, FilesWithoutAShowAreNamedAsSuch)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain");
    // The literal is split after \x7F because a hex escape takes every hex digit that follows; the
    // E of ELF would otherwise become part of the number.
    gf::test::writeFile(plain, QByteArray("\x7F" "ELF an executable without anything behind it"));
    EXPECT_TRUE(gf::ShowFileProblem(plain).contains("carries no show"));
    EXPECT_TRUE(gf::ShowFileProblem(plain).contains("glintforge-tool pack"));
    const QString tooLong = dir.filePath("too-long");
    gf::test::writeFile(tooLong, QByteArray("abc") + gf::test::trailer(500));
    EXPECT_TRUE(gf::ShowFileProblem(tooLong).contains("carries no show"));
    EXPECT_FALSE(gf::ShowFileProblem(dir.filePath("missing")).isEmpty());
    // An empty answer stands for no problem, so a freshly written show must give one, while for
    // the missing file above any text will do.
    EXPECT_TRUE(gf::ShowFileProblem(FixtureShow{}.Write(dir)).isEmpty());
}

} // namespace
