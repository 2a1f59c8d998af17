// Closing rules of the run window: mouse movement by sensitivity, buttons, double click, keys,
// the password on close, the "Setting" item and the run-time limit.
#include "run/RunFixture.h"

#include "project/ProjectInfo.h"
#include "settings/ReadWriteSetting.h"
#include "settings/Setting.h"
#include "show/Run.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <gtest/gtest.h>

using namespace runtest;

namespace {

// Runs the run window inside the test process: Make builds one on a show in a temporary folder,
// the test calls the window's event handlers directly, and Closed() tells whether the show ended.
// The password prompt, settings dialog and popup menu are replaced by callbacks that count their
// calls here, so no test waits for a user. Test members start afresh for each test, but a test
// that loops over cases must reset the counters itself.
class RunClose : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(dir.isValid());
        qputenv("GLINTFORGE_SEED", "12345"); // every run draws from this seed
    }

    // Settings come from registry.reg in dir, so a test that saves a TRWSetting there before
    // calling Make gets a window that starts with those values. A later change to the stored
    // values needs MsgSettingsChanged to take effect. The callbacks hold this, so the window must
    // not outlive the fixture.
    std::unique_ptr<TfRun> Make(bool preview = false, int rightClickMenu = 0, bool daemonWindow = false,
                                FixtureShow show = {})
    {
        // The argument overwrites whatever RightClickMenu the passed show had. The show is taken
        // by value, so the caller's copy stays as it was.
        show.Project["RightClickMenu"] = QByteArray::number(rightClickMenu);
        auto run = std::make_unique<TfRun>();
        RunOptions options;
        options.ShowFile = show.Write(dir);
        options.Preview = preview;
        options.DaemonWindow = daemonWindow;
        // The host and screen sizes differ on purpose for the checks: a daemon window must come
        // out at 160 x 120, not at 320 x 240.
        options.HostSize = QSize(160, 120);
        options.ScreenSize = QSize(320, 240);
        options.RegistryFile = dir.filePath("registry.reg");
        options.MakePlayer = [] { return std::unique_ptr<gf::IMediaPlayer>(new SilentPlayer); };
        run->ShowMessageFn = [](const QString&) {};
        // The answer is read when the prompt comes, not when the window is made, so a test may set
        // it after Make.
        run->AskPasswordFn = [this] {
            ++prompts;
            return answer;
        };
        // With realDialog set the window keeps its own function, so the flag has to be set before
        // Make is called.
        if (!realDialog)
            run->RunSettingsDialogFn = [this] { ++dialogs; };
        run->ShowPopupFn = [this](const QPoint&) { ++popups; };
        run->FormCreate(options);
        return run;
    }

    // Moves, presses, a double click and keys that close a full-screen show by its settings.
    static void TryEveryClosingEvent(TfRun& run)
    {
        // The first move only sets the reference point. The second lies 100 away on both axes,
        // well over the threshold of 10 that holds at sensitivity 0.
        run.pbShowMouseMove(0, 0);
        run.pbShowMouseMove(100, 100);
        run.pbShowMouseDown(Qt::LeftButton);
        run.pbShowMouseDown(Qt::RightButton);
        run.pbShowDblClick();
        // 27 is Escape and 13 is Enter; both arrive as key-down codes, while the letter goes
        // through FormKeyPress.
        run.FormKeyDown(27);
        run.FormKeyDown(13);
        run.FormKeyPress("A");
    }

    // Holds both the show file and registry.reg, so windows made one after another in a test share
    // their stored settings.
    QTemporaryDir dir;
    bool realDialog = false; // keep the run window's own settings dialog
    PasswordAnswer answer;
    int prompts = 0;
    int dialogs = 0;
    int popups = 0;
};

// Distance is taken on each axis by itself: at sensitivity 0 the move to (109,109) is over 12 away
// in a straight line but only 9 on either axis, so it does not close. At sensitivity 5 six far
// moves are needed, and a near one such as (120,120) between them neither counts nor clears the
// count, which shifts the closing index from 6 to 7. At sensitivity 1 the move 10 to the left is
// not yet enough; the next, 11 down, closes.
TEST_F(RunClose, MouseMoveFollowsTheSensitivity)
{
    struct Case {
        int sensitivity;
        std::vector<QPoint> moves; // the first sets the reference point
        int closesAt;              // index of the move that closes; -1: none
    };
    const Case cases[] = {
        // 5: threshold 50; the sixth move at 50 or more closes, nearer moves never count.
        {5, {{100, 100}, {149, 149}, {51, 100}, {100, 51}}, -1},
        {5, {{100, 100}, {150, 100}, {150, 100}, {150, 100}, {150, 100}, {150, 100}, {100, 150}}, 6},
        {5, {{100, 100}, {150, 100}, {120, 120}, {150, 100}, {150, 100}, {150, 100}, {150, 100}, {100, 150}}, 7},
        // 0: threshold 10; the first move 10 away closes.
        {0, {{100, 100}, {109, 109}, {110, 100}}, 2},
        {1, {{100, 100}, {90, 100}, {100, 111}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sensitivity);
        // Each case needs a new window, as the reference point and the count of far moves carry
        // over from move to move.
        auto run = Make();
        in(*run).Settings->MouseSensitivity = c.sensitivity;
        int closedAt = -1;
        for (size_t i = 0; i < c.moves.size() && closedAt < 0; ++i) {
            run->pbShowMouseMove(c.moves[i].x(), c.moves[i].y());
            if (run->Closed())
                closedAt = static_cast<int>(i);
        }
        EXPECT_EQ(closedAt, c.closesAt);
    }
}

TEST_F(RunClose, MouseMoveClosesNothingWhenSwitchedOffOrUnderTheMenuRule)
{
    for (bool menuRule : {false, true}) {
        auto run = Make(false, menuRule ? 1 : 0);
        in(*run).Settings->MouseSensitivity = 0;
        in(*run).Settings->MouseMove = menuRule; // off, or on but overruled by RightClickMenu
        // At sensitivity 0 the second of these moves, 100 away, would already close the show if
        // mouse movement were allowed to.
        for (int x : {0, 100, 200, 300})
            run->pbShowMouseMove(x, x / 2);
        EXPECT_FALSE(run->Closed());
    }
}

TEST_F(RunClose, AMouseMoveShowsTheHiddenCursorAgain)
{
    auto run = Make();
    // The timer handlers are called by hand, so the effect runs to its end without waiting for
    // real time. The cursor is hidden by the time the effect is over.
    run->SelectTimerTimer();
    while (run->State() == CycleState::InEffect)
        run->ShowTimerTimer();
    EXPECT_TRUE(in(*run).CursorHidden());
    EXPECT_EQ(run->cursor().shape(), Qt::BlankCursor);
    // As the first move it has no reference point to be measured from, yet it is enough to bring
    // the cursor back.
    run->pbShowMouseMove(5, 5);
    EXPECT_FALSE(in(*run).CursorHidden());
    EXPECT_NE(run->cursor().shape(), Qt::BlankCursor);
}

// A right press that may not close the show opens the popup menu instead, whether the setting is
// off or RightClickMenu is 1, which wins over the setting. A left press that may not close does
// nothing.
TEST_F(RunClose, ButtonsAndDoubleClick)
{
    struct Case {
        int rightClickMenu;
        bool left, right, dbl;      // settings
        Qt::MouseButton button;     // Qt::NoButton: a double click
        bool closes;
        bool popup;
    };
    const Case cases[] = {
        {0, false, true, true, Qt::LeftButton, false, false},
        {0, true, true, true, Qt::LeftButton, true, false},
        {0, false, true, true, Qt::RightButton, true, false},
        {0, false, false, true, Qt::RightButton, false, true},
        {1, true, true, true, Qt::RightButton, false, true}, // the menu instead of closing
        {0, false, false, true, Qt::NoButton, true, false},
        {0, false, false, false, Qt::NoButton, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rightClickMenu << c.left << c.right << c.dbl << c.button);
        // The counter belongs to the fixture and would otherwise carry the popups of earlier cases
        // into this one.
        popups = 0;
        auto run = Make(false, c.rightClickMenu);
        in(*run).Settings->MouseLeftClick = c.left;
        in(*run).Settings->MouseRightClick = c.right;
        in(*run).Settings->MouseDoubleClick = c.dbl;
        if (c.button == Qt::NoButton)
            run->pbShowDblClick();
        else
            run->pbShowMouseDown(c.button);
        EXPECT_EQ(run->Closed(), c.closes);
        EXPECT_EQ(popups, c.popup ? 1 : 0);
    }
}

// Escape and Enter each obey their own setting: with only Enter enabled, Escape leaves the show
// running, and the other way round. The specified key is compared with the typed character, so "a"
// does not match "A".
TEST_F(RunClose, Keys)
{
    struct Case {
        bool esc, enter, specified;
        QString keyValue;
        int key;         // key-down code, 0 for none
        QString typed;   // character typed
        bool closes;
    };
    const Case cases[] = {
        {true, false, false, "A", 27, "", true},
        {false, true, false, "A", 27, "", false},
        {false, true, false, "A", 13, "", true},
        {true, false, false, "A", 13, "", false},
        {false, false, true, "A", 0, "a", false}, // case counts
        {false, false, true, "A", 0, "A", true},
        {false, false, false, "A", 0, "A", false},
        {false, false, true, "7", 0, "7", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " '" << c.typed.toStdString() << "'");
        auto run = Make();
        in(*run).Settings->EscKey = c.esc;
        in(*run).Settings->EnterKey = c.enter;
        in(*run).Settings->SpecifiedKey = c.specified;
        in(*run).Settings->KeyValue = c.keyValue;
        // Code 0 skips the key-down handler, so the character cases test FormKeyPress alone.
        if (c.key)
            run->FormKeyDown(c.key);
        if (!c.typed.isEmpty())
            run->FormKeyPress(c.typed);
        EXPECT_EQ(run->Closed(), c.closes);
    }
}

TEST_F(RunClose, NothingClosesThePreview)
{
    auto run = Make(true);
    // The settings are made as ready to close as possible; otherwise the show could stay open
    // merely because an event was switched off.
    in(*run).Settings->MouseSensitivity = 0;
    in(*run).Settings->MouseLeftClick = true;
    in(*run).Settings->SpecifiedKey = true;
    in(*run).Settings->EnabledPassword = true;
    TryEveryClosingEvent(*run);
    EXPECT_FALSE(run->Closed());
    // The right press in the sequence must not open the menu in the preview either.
    EXPECT_EQ(popups, 0);
    // A close request itself (the host going away) asks no password in the preview.
    EXPECT_TRUE(run->RequestClose("test"));
    EXPECT_EQ(prompts, 0);
}

TEST_F(RunClose, ADaemonWindowIsFullScreenAtItsSizeButTheDaemonOwnsTheInput)
{
    FixtureShow show;
    show.Items.resize(1);
    show.Items[0].Size = QSize(400, 300);
    show.Items[0].EffectsOn = false;
    // Both values matter: in an ordinary full-screen show 0 lets a right press close and 1 makes
    // it open the menu. Here neither may happen.
    for (int rightClickMenu : {0, 1}) {
        SCOPED_TRACE(rightClickMenu);
        popups = prompts = 0;
        auto run = Make(false, rightClickMenu, true, show);
        EXPECT_FALSE(in(*run).Preview);
        // The window takes the host size of 160 x 120, although Preview is false.
        EXPECT_EQ(in(*run).ShowWidth, 160);
        EXPECT_EQ(in(*run).ShowHeight, 120);
        EXPECT_EQ(in(*run).Images.pbShow.size(), QSize(160, 120));
        EXPECT_EQ(run->cursor().shape(), Qt::BlankCursor); // from the start, for good
        in(*run).Settings->MouseSensitivity = 0;
        in(*run).Settings->MouseLeftClick = true;
        in(*run).Settings->MouseRightClick = true;
        in(*run).Settings->SpecifiedKey = true;
        in(*run).Settings->EnabledPassword = true;
        in(*run).Settings->SetPassword("Secret");
        run->FormShow();
        // Staged with the full-screen margin of 50: 400 x 300 fitted into 110 x 70.
        EXPECT_EQ(in(*run).Images.imgPicture.size(), QSize(93, 70));
        TryEveryClosingEvent(*run);
        // The sequence contains mouse moves, which would show the cursor again in an ordinary
        // show.
        EXPECT_EQ(run->cursor().shape(), Qt::BlankCursor);
        EXPECT_FALSE(run->Closed());
        EXPECT_EQ(popups, 0);
        // The daemon's end (SIGTERM) asks no password: the daemon does the unlocking.
        EXPECT_TRUE(run->RequestClose("test"));
        EXPECT_EQ(prompts, 0);
    }
}

// A refused or cancelled prompt must leave the window as it was: still running, with DialogOpen
// cleared so that the next closing event can ask again.
TEST_F(RunClose, PasswordOnClose)
{
    struct Case {
        bool ok;
        QString typed;
        bool closes;
    };
    const Case cases[] = {
        {true, "Secret", true},
        {true, "sECRET", true},   // letters a to z in any case
        {true, "Secret ", false}, // any other difference refuses
        {true, "wrong", false},
        {false, "Secret", false}, // Cancel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto run = Make();
        in(*run).Settings->EnabledPassword = true;
        in(*run).Settings->SetPassword("Secret");
        answer = PasswordAnswer{c.ok, c.typed};
        prompts = 0;
        run->FormKeyDown(27);
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(run->Closed(), c.closes);
        EXPECT_FALSE(in(*run).DialogOpen);
        // Running goes false only when the close is granted, so it must be the opposite of closes.
        EXPECT_EQ(in(*run).Running, !c.closes);
    }
}

TEST_F(RunClose, DialogOpenOnlyMovesTheReferencePoint)
{
    auto run = Make();
    in(*run).Settings->MouseLeftClick = true;
    in(*run).Settings->EnabledPassword = true;
    in(*run).Settings->SetPassword("Secret");
    // While the prompt is open, moves and presses close nothing; a second request is left to it.
    run->AskPasswordFn = [&] {
        // This callback runs inside Close1Click, so the calls below reach the window just as
        // events do while a modal prompt is up.
        EXPECT_TRUE(in(*run).DialogOpen);
        run->pbShowMouseMove(300, 200);
        // The reference point follows the mouse during the prompt, so later moves are measured
        // from (300,200).
        EXPECT_EQ(in(*run).MouseRefX, 300);
        run->pbShowMouseDown(Qt::LeftButton);
        // SecondsLeft is 1, so this tick brings the run-time limit to its end while the prompt is
        // still open.
        run->MaxRuntimeTimer();
        ++prompts;
        return PasswordAnswer{false, {}};
    };
    in(*run).SecondsLeft = 1;
    run->Close1Click();
    // A second request that asked again would call this same callback from within itself and raise
    // the count above 1.
    EXPECT_EQ(prompts, 1);
    EXPECT_FALSE(run->Closed());
}

TEST_F(RunClose, SettingItemIsBehindThePassword)
{
    struct Case {
        bool passwordOn;
        PasswordAnswer given;
        bool opens;
    };
    const Case cases[] = {
        {false, {}, true},
        {true, {true, "secret"}, true},
        {true, {true, "nope"}, false},
        {true, {false, "secret"}, false},
    };
    for (const Case& c : cases) {
        auto run = Make();
        in(*run).Settings->EnabledPassword = c.passwordOn;
        in(*run).Settings->SetPassword("Secret");
        in(*run).Settings->UseMaxRunTime = true;
        in(*run).Settings->MaxRunTime = 2;
        // The limit must be in the store, because the window takes it from there when the dialog
        // has closed: 2 minutes become the 120 seconds expected below.
        ASSERT_TRUE(in(*run).Settings->Save());
        answer = c.given;
        dialogs = 0;
        // 5 is a value the stored limit cannot give, so it shows whether the settings were taken
        // over again.
        in(*run).SecondsLeft = 5;
        // The first case saves its limit to the shared registry file, so the windows of later
        // cases start with the timer already running. A refused password must leave that state
        // alone.
        const bool limitBefore = in(*run).MaxRuntime.isActive();
        run->Setting1Click();
        EXPECT_EQ(dialogs, c.opens ? 1 : 0);
        EXPECT_FALSE(in(*run).DialogOpen);
        EXPECT_FALSE(run->Closed());
        // MsgSettingsChanged was handled before Setting1Click returned.
        EXPECT_EQ(in(*run).SecondsLeft, c.opens ? 120 : 5);
        EXPECT_EQ(in(*run).MaxRuntime.isActive(), c.opens || limitBefore);
    }
}

TEST_F(RunClose, RunTimeLimitZeroMeansSixtySeconds)
{
    {
        // The settings are stored under the show's project name in the file that Make hands to the
        // window, and have to be saved before Make.
        TRWSetting settings("RunTest.ssp", dir.filePath("registry.reg"));
        settings.UseMaxRunTime = true;
        settings.MaxRunTime = 0;
        ASSERT_TRUE(settings.Save());
    }
    auto run = Make();
    EXPECT_EQ(in(*run).SecondsLeft, 60);
    EXPECT_TRUE(in(*run).MaxRuntime.isActive());
    // 59 ticks use up all but the last second; the sixtieth, below, closes the show.
    for (int i = 0; i < 59; ++i)
        run->MaxRuntimeTimer();
    EXPECT_FALSE(run->Closed());
    run->MaxRuntimeTimer();
    EXPECT_TRUE(run->Closed());
    EXPECT_FALSE(in(*run).Running);
}

TEST_F(RunClose, RunTimeLimitAsksThePasswordAndARefusalLeavesTheShowRunning)
{
    {
        TRWSetting settings("RunTest.ssp", dir.filePath("registry.reg"));
        settings.UseMaxRunTime = true;
        settings.MaxRunTime = 1;
        settings.EnabledPassword = true;
        settings.SetPassword("Secret");
        ASSERT_TRUE(settings.Save());
    }
    auto run = Make();
    EXPECT_EQ(in(*run).SecondsLeft, 60);
    answer = PasswordAnswer{false, {}};
    // Jumps to the last second, so a single tick reaches the limit.
    in(*run).SecondsLeft = 1;
    run->MaxRuntimeTimer();
    EXPECT_EQ(prompts, 1);
    EXPECT_FALSE(run->Closed());
    // Without stopping the timer, a refusal would be followed by further prompts from later ticks.
    EXPECT_FALSE(in(*run).MaxRuntime.isActive()); // the show goes on without a limit
    EXPECT_TRUE(in(*run).Running);
    // The flash window's close message still works afterwards.
    answer = PasswordAnswer{true, "secret"};
    // This request asks for the password again; the lower-case answer passes because the case of
    // letters is ignored.
    run->HandleMessage(MsgCloseShow, 0);
    EXPECT_TRUE(run->Closed());
}

TEST_F(RunClose, SettingsChangedStartsTheNewLimit)
{
    // A stored 0 is outside the dialog's range and no longer ends the show at once; one minute
    // is the shortest limit a viewer can set.
    auto run = Make();
    {
        TRWSetting settings("RunTest.ssp", dir.filePath("registry.reg"));
        settings.UseMaxRunTime = true;
        settings.MaxRunTime = 1;
        ASSERT_TRUE(settings.Save());
    }
    // The window was made before the limit was saved, so only this message brings the new value
    // in.
    SendRunMessage(run.get(), MsgSettingsChanged);
    EXPECT_EQ(in(*run).SecondsLeft, 60);
    EXPECT_TRUE(in(*run).MaxRuntime.isActive());
    // The sixtieth tick closes the show; the bound of 61 ticks makes the test fail instead of
    // looping without end if it does not.
    for (int second = 0; second <= 60 && !run->Closed(); ++second)
        run->MaxRuntimeTimer();
    EXPECT_TRUE(run->Closed());
}

TEST_F(RunClose, SettingOpensTheRealDialogOnTheRunWindowsSettingsStore)
{
    {
        TRWSetting settings("RunTest.ssp", dir.filePath("registry.reg"));
        // A value of its own lets the check on the dialog prove that it reads the same store as
        // the run window.
        settings.MouseSensitivity = 7;
        ASSERT_TRUE(settings.Save());
    }
    realDialog = true;
    auto run = Make(false, 1);
    // Any message the window wants to show counts as a failure here.
    run->ShowMessageFn = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
    bool seen = false;
    // A timer, not a queued call: Setting1Click hands on the posted events before the dialog.
    QTimer::singleShot(20, [&] {
        // The dialog is looked up as a child of the run window. If it is missing, the assertion
        // leaves only this callback, and seen stays false for the check after Setting1Click.
        TfSetting* dialog = run->findChild<TfSetting*>();
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->parentWidget(), run.get());
        EXPECT_EQ(dialog->Settings->MouseSensitivity, 7);
        EXPECT_EQ(dialog->Settings->RegistryFile, dir.filePath("registry.reg"));
        // Ends the modal dialog; until then Setting1Click does not return.
        dialog->reject();
    });
    run->Setting1Click();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(in(*run).DialogOpen);
    EXPECT_FALSE(run->Closed());
}

// AskPassword blocks in a modal dialog, so a timer set beforehand fires within its event loop,
// finds the active modal window, fills it in and presses a button.
TEST(GetPassword, MaskedPromptAnswersTheTextOnlyForOk)
{
    App();
    for (bool ok : {true, false}) {
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<TfGetpassword*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Screensaver Password");
            EXPECT_EQ(dialog->size(), QSize(259, 82));
            EXPECT_EQ(dialog->edtpassword->echoMode(), QLineEdit::Password);
            // The mask character is decided by the style, not by the echo mode, so the style in
            // use by this very edit field is asked.
            EXPECT_EQ(dialog->edtpassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                               dialog->edtpassword),
                      '*');
            dialog->edtpassword->setText("Secret");
            (ok ? dialog->BitBtn1 : dialog->BitBtn2)->click();
        });
        const PasswordAnswer answer = AskPassword();
        EXPECT_EQ(answer.Ok, ok);
        // The text is typed in both rounds, so an empty answer after Cancel shows that it was
        // dropped.
        EXPECT_EQ(answer.Text, ok ? "Secret" : "");
    }
}

} // namespace
