// The flash window on the offscreen platform, its clocks driven by hand: the end rule with
// movies that stop at their end, loop back by themselves, stay at frame 0 or never load; the
// frame reports; resuming at a frame; the closing rules full screen and in the preview, the
// password, and freeing the window while its password prompt is open.
#include "run/RunFixture.h"
#include "support/SwfWriter.h"

#include "settings/ReadWriteSetting.h"
#include "show/FlashForm.h"
#include "show/NewFlash.h"
#include "show/Run.h"

#include <QCursor>
#include <QPointer>
#include <QScreen>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace gf::test;

namespace {

// Stands in for the run window: keeps the messages posted to it.
class Receiver : public QWidget {
public:
    // Pairs of message number and WParam in the order delivered. A message still waiting in Qt's
    // event queue is not in here yet.
    std::vector<std::pair<int, qint64>> Messages;
    std::vector<std::pair<int, qint64>> Take()
    {
        // Messages reach this widget as posted events, so the queue is flushed first. The exchange
        // then empties the list, and each Take returns only what arrived since the one before.
        QCoreApplication::sendPostedEvents(this);
        return std::exchange(Messages, {});
    }

protected:
    bool event(QEvent* e) override
    {
        // Events of other types fall through to QWidget, so the receiver still works as an
        // ordinary parent and panel.
        if (auto* message = dynamic_cast<RunMessageEvent*>(e)) {
            Messages.push_back({message->Message, message->WParam});
            return true;
        }
        return QWidget::event(e);
    }
};

using Messages = std::vector<std::pair<int, qint64>>;

// 12 frames a second; `frames` frames with an action at one of them, if any.
QByteArray movie(int frames, int actionAt = -1, const QByteArray& action = {}, std::optional<int> declared = {})
{
    SwfWriter writer(QSize(160, 120), 12);
    writer.setBackground(Qt::yellow);
    SwfShape box;
    box.rectangle(QRect(0, 0, 400, 400), box.solidFill(Qt::blue));
    writer.defineShape(1, box);
    writer.place(1, 1);
    for (int frame = 0; frame < frames; ++frame) {
        // The box is placed once, before frame 0, so moves start with frame 1.
        if (frame > 0)
            writer.move(1, QTransform::fromTranslate(frame * 10, 0));
        // The default of -1 matches no frame, which leaves the movie without scripts.
        if (frame == actionAt)
            writer.doAction(action);
        writer.showFrame();
    }
    // Must be set before finish builds the bytes. It lets the declared frame count differ from the
    // frames really written, such as 90 declared for 2 written.
    writer.declaredFrames = declared;
    return writer.finish('C');
}

// The movie is read on a thread of its own: its frame count and the timers follow.
void WaitForMovie(TfFlashform& form)
{
    QElapsedTimer clock;
    clock.start();
    // Events have to be processed here, or the result of the loading thread would not arrive. The
    // ten second limit turns a hang into a failed expectation.
    while (form.Flash->Loading() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(form.Flash->Loading());
}

// Each test opens a window with Open, drives its handlers directly instead of waiting for real
// clocks, and reads the outcome from the messages posted to run.
class FlashForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<TRWSetting>("FlashTest", dir.filePath("registry.reg"));
        // The panel tests expect the flash window to fill exactly this size.
        run.resize(320, 240);
    }

    // Runs before the fixture's members are destroyed. The open window was given pointers to run,
    // menu and settings, and its callbacks capture the fixture, so it has to go first.
    void TearDown() override { CloseFlash(); }

    // Returns a reference to the one open window. A later Open or CloseFlash ends that window, so
    // the reference must not be used after either.
    TfFlashform& Open(const QByteArray& bytes, bool fullScreen = true, bool closeEventsOn = true, int startFrame = 0)
    {
        const QString file = dir.filePath("movie.swf");
        EXPECT_TRUE(WriteSwfFile(file, bytes));
        FlashParams params;
        params.BackColor = 0x00FF00; // green, stored blue-green-red
        params.StartFrame = startFrame;
        // In the panel case run plays both parts, the run window that gets the messages and the
        // parent the movie is shown in.
        if (fullScreen)
            OpenFlashFullScreen(&run, &menu, settings.get(), closeEventsOn, false, params, file);
        else
            OpenFlashInPanel(&run, &run, settings.get(), closeEventsOn, false, params, file);
        TfFlashform* form = FlashWindow();
        EXPECT_NE(form, nullptr);
        WaitForMovie(*form);
        // Comes after the wait because loading the movie is what starts the timers. Left running,
        // this clock would add frames to those Second advances and upset the exact frame numbers
        // expected below.
        form->Flash->FrameClock.stop(); // the tests move the movie on themselves
        form->Flash->ShowPopupFn = [this](const QPoint&) { ++popups; };
        // Answers in place of a password dialog. duringPrompt runs while the prompt counts as
        // open, which lets a test free the window in the middle of a key handler.
        form->Rules.AskPasswordFn = [this, form] {
            ++prompts;
            EXPECT_TRUE(form->PromptOpen);
            if (duringPrompt)
                duringPrompt();
            return answer;
        };
        return *form;
    }

    // One second of the movie at 12 frames a second, then Timer1's tick.
    void Second(TfFlashform& form)
    {
        for (int i = 0; i < 12; ++i)
            form.Flash->Player.Advance();
        form.Timer1Timer();
    }

    // Seconds until MsgFlashEnded (0 if it does not come within limit), checking the reports.
    int SecondsToEnd(TfFlashform& form, int limit, std::vector<qint64>* frames = nullptr)
    {
        // Called by hand to start playback, in place of waiting for the timer.
        form.PlaytimerTimer();
        for (int second = 1; second <= limit; ++second) {
            Second(form);
            const Messages messages = run.Take();
            EXPECT_FALSE(messages.empty());
            // EXPECT does not leave the function, so this return keeps messages[0] from reading an
            // empty vector.
            if (messages.empty())
                return 0;
            EXPECT_EQ(messages[0].first, MsgFlashFrame);
            if (frames)
                frames->push_back(messages[0].second);
            // The end message comes last in its batch, after that second's frame report, so the
            // final tick also adds an entry to frames.
            if (messages.back().first == MsgFlashEnded) {
                EXPECT_EQ(messages.back().second, 1);
                EXPECT_FALSE(form.Timer1.isActive());
                return second;
            }
        }
        return 0;
    }

    // Counts only messages already delivered and does not flush the queue, so a caller can tell a
    // posted close from one sent at once.
    int Closes() { return int(std::count_if(run.Messages.begin(), run.Messages.end(), [](auto& m) { return m.first == MsgCloseShow; })); }

    // Members are built in the order declared. Qt needs its application object before any widget
    // exists, so this must stay above run and menu.
    struct AppFirst {
        AppFirst() { runtest::App(); }
    } app; // before the widgets below
    QTemporaryDir dir;
    std::unique_ptr<TRWSetting> settings;
    Receiver run;
    QMenu menu;
    PasswordAnswer answer;
    std::function<void()> duringPrompt;
    int prompts = 0;
    int popups = 0;
};

} // namespace

TEST_F(FlashForm, AMovieThatStopsAtItsLastFrameEndsFiveSecondsLater)
{
    // Twelve frames a second put tick 14 at frame 168. Tick 15 already finds the movie stopped at
    // 179 and is the first of the five idle ticks, so the end comes at 14 + 5 = 19.
    TfFlashform& form = Open(movie(180));
    EXPECT_EQ(form.FrameCount, 180);
    std::vector<qint64> frames;
    // 15 seconds to reach frame 179 and stop; 5 idle ticks after that.
    EXPECT_EQ(SecondsToEnd(form, 40, &frames), 19);
    EXPECT_EQ(frames[0], 12);
    EXPECT_EQ(frames[13], 168);
    EXPECT_EQ(frames.back(), 168) << "the last frame seen while playing is reported";
    EXPECT_EQ(form.Flash->Player.CurrentFrame(), 179);
}

TEST_F(FlashForm, AMovieThatLoopsBackIsStoppedAtTheFirstBackwardTick)
{
    TfFlashform& form = Open(movie(36, 35, swfaction::gotoFrame2(1, true)));
    std::vector<qint64> frames;
    // Ticks 1 and 2 see frames 12 and 24. Tick 3 sees frame 1, which is lower, and stops the
    // movie; five idle ticks follow, so 3 + 5 = 8. The reports go on at frame 1 meanwhile.
    EXPECT_EQ(SecondsToEnd(form, 40, &frames), 8);
    EXPECT_EQ(frames, (std::vector<qint64>{12, 24, 1, 1, 1, 1, 1, 1}));
    EXPECT_FALSE(form.Flash->Player.Playing());
}

TEST_F(FlashForm, AMovieThatStaysAtFrameZeroEndsAfterItsFrameCountRule)
{
    // Frame 1 goes back to frame 0 at once; the header claims 90 frames: 90 div 18 + 5 = 10.
    TfFlashform& form = Open(movie(2, 1, swfaction::gotoFrame(0) + swfaction::play(), 90));
    EXPECT_EQ(form.FrameCount, 90);
    // The limit of 10 comes from the declared 90 frames, not the two present, and the end falls on
    // the tick after it.
    EXPECT_EQ(SecondsToEnd(form, 40), 11);
}

TEST_F(FlashForm, AFileThatIsNotAMovieNeverPlaysAndEndsAfterFiveTicks)
{
    TfFlashform& form = Open("CWS\x0a garbage that is not a movie");
    EXPECT_EQ(form.FrameCount, 0);
    // SecondsToEnd expects a frame report on every tick, so this also checks that a file without
    // frames keeps reporting until the end.
    EXPECT_EQ(SecondsToEnd(form, 40), 5);
    EXPECT_EQ(form.Flash->Frame().pixel(10, 10), qRgb(0, 255, 0)) << "the background alone";
}

TEST_F(FlashForm, ResumesAtTheStartFrameAndShowsItsBackground)
{
    TfFlashform& form = Open(movie(180), true, true, 50);
    form.PlaytimerTimer();
    EXPECT_FALSE(form.Playtimer.isActive());
    EXPECT_TRUE(form.Flash->Player.Playing());
    EXPECT_EQ(form.Flash->Player.CurrentFrame(), 50);
    // The item's colour (stored blue-green-red) is the background, not the movie's yellow.
    EXPECT_EQ(form.Flash->Player.BackgroundColor, 0x00FF00);
    // Sampled near the right edge, clear of the blue box, so only the background can show there.
    EXPECT_EQ(form.Flash->Frame().pixel(form.width() - 2, form.height() / 2), qRgb(0, 255, 0));
}

TEST_F(FlashForm, OpensFullScreenOrInsideThePanel)
{
    TfFlashform& full = Open(movie(2));
    EXPECT_TRUE(full.isWindow());
    EXPECT_EQ(full.geometry(), run.screen()->geometry());
    EXPECT_EQ(full.Flash->geometry(), full.rect());
    EXPECT_EQ(full.Flash->cursor().shape(), Qt::BlankCursor);
    EXPECT_FALSE(full.Flash->Player.Loop);
    // Opening the panel window replaces the full screen one, so full is not used from here on.
    TfFlashform& panel = Open(movie(2), false);
    EXPECT_EQ(FlashWindow(), &panel) << "at most one flash window";
    EXPECT_EQ(panel.parentWidget(), &run);
    EXPECT_EQ(panel.geometry(), QRect(0, 0, 320, 240));
    CloseFlash();
    EXPECT_EQ(FlashWindow(), nullptr);
    EXPECT_TRUE(run.Take().empty()) << "freeing the window posts nothing";
}

TEST_F(FlashForm, ClosingRulesOverTheMovie)
{
    struct Case {
        const char* name;
        bool fullScreen, closeEventsOn;
        std::function<void(TRWSetting&)> set;
        std::function<void(TfFlashform&)> act;
        int closes, popups;
    };
    const auto left = [](TfFlashform& f) { f.Flash->WMLButtonDown(); };
    const auto right = [](TfFlashform& f) { f.Flash->WMRButtonDown(QPoint(5, 5)); };
    const auto twice = [](TfFlashform& f) { f.Flash->WMLButtonDblClk(); };
    // The first point sets the reference; the next two lie 20 and 49 pixels from it, just short of
    // what counts as a far move.
    const auto moves = [](TfFlashform& f) {
        for (const QPoint p : {QPoint(100, 100), QPoint(120, 100), QPoint(149, 100)})
            f.Flash->WMMouseMove(p.x(), p.y());
    };
    // After the reference at y 100, the moves go to 150, 151 and so on, so each lies at least 50
    // pixels away and no position repeats.
    const auto farMoves = [](int count) {
        return [count](TfFlashform& f) {
            f.Flash->WMMouseMove(100, 100);
            for (int i = 0; i < count; ++i)
                f.Flash->WMMouseMove(100, 150 + i);
        };
    };
    const auto none = [](TRWSetting&) {};
    // The last two numbers of a row are the expected close messages and popup menus. Rows with
    // none run on the default settings, where a right click closes and a left click does not.
    const Case cases[] = {
        {"left click, off", true, true, none, left, 0, 0},
        {"left click, on", true, true, [](TRWSetting& s) { s.MouseLeftClick = true; }, left, 1, 0},
        {"right click", true, true, none, right, 1, 0},
        {"right click, setting off", true, true, [](TRWSetting& s) { s.MouseRightClick = false; }, right, 0, 0},
        {"right click with the menu", true, false, none, right, 0, 1},
        {"double click", true, true, none, twice, 1, 0},
        {"moves within 49 pixels", true, true, none, moves, 0, 0},
        {"five far moves", true, true, none, farMoves(5), 0, 0},
        {"six far moves", true, true, none, farMoves(6), 1, 0},
        {"sensitivity 0: one move of 10", true, true, [](TRWSetting& s) { s.MouseSensitivity = 0; }, farMoves(1), 1, 0},
        {"moves without close events", true, false, none, farMoves(8), 0, 0},
        {"Esc", true, true, none, [](TfFlashform& f) { f.FormKeyDown(27); }, 1, 0},
        {"Enter, off", true, true, [](TRWSetting& s) { s.EnterKey = false; }, [](TfFlashform& f) { f.FormKeyDown(13); }, 0, 0},
        {"specified key a for A", true, true, [](TRWSetting& s) { s.SpecifiedKey = true; }, [](TfFlashform& f) { f.FormKeyPress("a"); }, 0, 0},
        {"specified key A", true, true, [](TRWSetting& s) { s.SpecifiedKey = true; }, [](TfFlashform& f) { f.FormKeyPress("A"); }, 1, 0},
        {"preview: left click", false, true, [](TRWSetting& s) { s.MouseLeftClick = true; }, left, 0, 0},
        {"preview: right click", false, true, none, right, 0, 0},
        {"preview: double click", false, true, none, twice, 0, 0},
        {"preview: moves", false, true, none, farMoves(8), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New settings for each case keep one row's changes from reaching the next. They must
        // exist before Open, which hands their pointer to the window.
        settings = std::make_unique<TRWSetting>("FlashTest", dir.filePath("registry.reg"));
        c.set(*settings);
        popups = 0;
        TfFlashform& form = Open(movie(2), c.fullScreen, c.closeEventsOn);
        c.act(form);
        EXPECT_EQ(Closes(), 0) << "posted, not sent";
        QCoreApplication::sendPostedEvents(&run);
        EXPECT_EQ(Closes(), c.closes);
        EXPECT_EQ(popups, c.popups);
        // Closes counts everything still in the list, so a close left here would be counted again
        // in the next case.
        run.Messages.clear();
    }
}

TEST_F(FlashForm, MovesThatCloseNothingShowTheCursorAgain)
{
    TfFlashform& form = Open(movie(2), true, false);
    EXPECT_EQ(form.Flash->cursor().shape(), Qt::BlankCursor);
    // With close events off a single move is enough to bring the arrow back, on the movie and on
    // the window around it.
    form.Flash->WMMouseMove(3, 4);
    EXPECT_EQ(form.Flash->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FlashForm, ThePasswordComesFirst)
{
    settings->EnabledPassword = true;
    settings->Password = "SECRET";
    settings->MouseSensitivity = 1;
    TfFlashform& form = Open(movie(2));
    answer = {true, "wrong"};
    form.Flash->WMLButtonDblClk();
    EXPECT_EQ(prompts, 1);
    EXPECT_FALSE(form.PromptOpen);
    // A refused move starts counting again from where it was.
    form.Flash->WMMouseMove(0, 0);
    form.Flash->WMMouseMove(0, 20);
    // Prompt 1 was the double click. The move to 20 only counts, and the move to 40 raises prompt
    // 2; its refusal resets the count to 0 and makes 40 the new reference.
    form.Flash->WMMouseMove(0, 40);
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(form.Rules.MouseMoves, 0);
    EXPECT_EQ(form.Rules.MouseRefY, 40);
    EXPECT_TRUE(run.Take().empty());
    answer = {true, "secret"}; // letter case of a to z does not count
    form.FormKeyDown(27);
    EXPECT_EQ(prompts, 3);
    EXPECT_EQ(run.Take(), (Messages{{MsgCloseShow, 0}}));
}

TEST_F(FlashForm, FreedWhileItsPasswordPromptIsOpen)
{
    settings->EnabledPassword = true;
    settings->Password = "SECRET";
    TfFlashform& form = Open(movie(2));
    QPointer<TfFlashform> watch(&form);
    answer = {true, "secret"};
    duringPrompt = [] { CloseFlash(); };
    form.FormKeyDown(27);
    // The window is forgotten at once, while the object itself lives on until its key handler has
    // returned.
    EXPECT_EQ(FlashWindow(), nullptr);
    EXPECT_FALSE(watch.isNull()) << "still inside its handler";
    // No event loop runs in the test, so the deferred deletion is delivered by asking for that
    // event type explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    QCoreApplication::sendPostedEvents(&run);
    // The correct password still closes the show, although the window that asked for it is gone by
    // the time the message is delivered.
    EXPECT_EQ(Closes(), 1);
}

TEST_F(FlashForm, ClosingTheWindowEndsTheMovie)
{
    TfFlashform& form = Open(movie(2));
    // Unlike CloseFlash, which posts nothing, closing the window itself reports the end to the run
    // window, with no frame report before it.
    form.close();
    EXPECT_EQ(run.Take(), (Messages{{MsgFlashEnded, 1}}));
}
