// The password prompt on a real X server: with a password set, a closing event of the full-
// screen show asks for it; a wrong password and Cancel keep the show; the right one ends it.
// The keys are typed into the prompt with xdotool, as a viewer types them.
#include "run/RunFixture.h"
#include "support/XvfbHarness.h"

#include "settings/ReadWriteSetting.h"

#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace runtest;
using namespace xvfb;

namespace {

class PasswordEndToEnd : public ServerTest {
protected:
    void SetUp() override
    {
        App();
        ServerTest::SetUp();
        if (!Ready())
            return;
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(FakeInput::Available()) << "libXtst is not available";
    }

    // xdotool on the shared server; answers whether it ran cleanly.
    bool xdotool(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", XvfbServer::Shared().Name());
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Asks to close with Esc; answers the prompt's window once it is up (0: it did not come).
    Window Prompt()
    {
        Display* x = XvfbServer::Shared().X();
        FakeInput::Key(x, XK_Escape);
        Window prompt = 0;
        waitFor([&] { return (prompt = windowTitled(x, "Screensaver Password")) != 0; }, 10000);
        return prompt;
    }

    // Types text into the prompt and presses key (Return: OK, Escape: Cancel); answers whether
    // the prompt went away.
    bool Answer(Window prompt, const QString& text, const QString& key)
    {
        Display* x = XvfbServer::Shared().X();
        const QString id = QString::number(prompt);
        if (!xdotool({"windowactivate", "--sync", id}) && !xdotool({"windowfocus", "--sync", id}))
            return false;
        if (!text.isEmpty() && !xdotool({"type", "--delay", "30", text}))
            return false;
        if (!xdotool({"key", key}))
            return false;
        return waitFor([&] { return windowTitled(x, "Screensaver Password") == 0; }, 10000);
    }

    Player player;
};

} // namespace

TEST_F(PasswordEndToEnd, AWrongPasswordAndCancelKeepTheShowTheRightOneEndsIt)
{
    FixtureShow fixture;
    fixture.Project["HoldTime"] = "60";
    TRWSetting settings(fixture.Project.at("ProjectName"), dir.filePath("registry.reg"));
    settings.Load();
    settings.EnabledPassword = true;
    settings.SetPassword("Secret");
    ASSERT_TRUE(settings.Save()) << settings.SaveProblem.toStdString();

    player.Start(fixture.Write(dir), {"--trace", "/S"}, dir.path());
    ASSERT_TRUE(player.WaitFor("item chosen", 0, 20000)) << player.All().toStdString();

    struct Case {
        const char* what;
        QString typed, key;
        bool ends;
    };
    const Case cases[] = {
        {"a wrong password", "wrong", "Return", false},
        {"Cancel", "Secret", "Escape", false},
        {"the right password", "Secret", "Return", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Window prompt = Prompt();
        ASSERT_NE(prompt, 0u) << "no password prompt\n" << player.All().toStdString();
        ASSERT_TRUE(Answer(prompt, c.typed, c.key)) << "the prompt stayed";
        EXPECT_EQ(player.Ended(c.ends ? 10000 : 1500), c.ends) << player.All().toStdString();
    }
    EXPECT_EQ(player.Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.Process.exitCode(), 0);
}
