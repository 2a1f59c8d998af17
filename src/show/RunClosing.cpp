// The run window's closing handlers (mouse, keys, menu, run-time limit): each hands its event
// to ViewerRules, and every close request passes FormCloseQuery and its password gate.
#include "show/Run.h"

#include "project/ProjectInfo.h"
#include "settings/ReadWriteSetting.h"
#include "settings/Setting.h"
#include "show/Music.h"
#include "platform/Trace.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>

// ---------------------------------------------------------------------------------------
// Closing

void TfRun::HideCursor()
{
    Screen.HideCursor();
}

// A visible pointer comes back on the first move, but not inside a daemon's window, where it stays
// hidden. Closing by travel is then decided in steps, each of which can end the handler.
void TfRun::pbShowMouseMove(int x, int y)
{
    if (Screen.CursorHidden() && !DaemonWindow)
        Screen.ShowCursor();
    // While closing is barred or a dialog is open, the reference point follows the pointer, so
    // movement made in that time does not count as travel afterwards.
    if (!Rules.ViewerMayClose || DialogOpen) {
        Rules.SetMouseReference(x, y);
        return;
    }
    // With a right-click menu the viewer has to move the mouse to use it, so movement must not
    // close the show then.
    if (Project->RightClickMenu != 0 || !Settings->MouseMove)
        return;
    Rules.MouseTravel(x, y, TravelReset::BeforeClosing, [this] { return RequestClose("mouse moved"); });
}

void TfRun::pbShowMouseDown(Qt::MouseButton button, const QPoint& globalPos)
{
    if (!Rules.ViewerMayClose || DialogOpen)
        return;
    if (button == Qt::LeftButton && Settings->MouseLeftClick)
        RequestClose("left click");
    else if (button == Qt::RightButton && Project->RightClickMenu == 0 && Settings->MouseRightClick)
        RequestClose("right click");
    // Closed() is asked again because the request above may just have ended the show; a menu must
    // not open over a closed window. A refused request still lets the menu open.
    if (button == Qt::RightButton && !Closed() && ShowPopupFn)
        ShowPopupFn(globalPos);
}

void TfRun::displaypanelMouseDown(Qt::MouseButton button, const QPoint& globalPos)
{
    pbShowMouseDown(button, globalPos);
}

void TfRun::pbShowDblClick()
{
    if (Rules.ViewerMayClose && Settings->MouseDoubleClick)
        RequestClose("double click");
}

void TfRun::FormKeyDown(int key)
{
    // The rule answers the reason as text, or null when the key does not close.
    if (const char* why = Rules.KeyDownCloses(key))
        RequestClose(why);
}

void TfRun::FormKeyPress(const QString& character)
{
    if (Rules.CharacterCloses(character))
        RequestClose("specified key");
}

void TfRun::keyPressEvent(QKeyEvent* event)
{
    if (const int key = ClosingKeyCode(*event))
        FormKeyDown(key);
    // One key press can pass both handlers. If the key code has closed the show, its text is not
    // tried as well.
    if (!Closed() && !event->text().isEmpty())
        FormKeyPress(event->text());
    event->accept();
}

void TfRun::FormCloseQuery(bool& canClose)
{
    canClose = true;
    if (!Rules.PasswordEnabled() || !PasswordOnClose)
        return;
    // Both flags must be up before the prompt runs: DialogOpen keeps mouse moves and clicks from
    // asking to close, CloseQueryOpen makes RequestClose turn away a second request.
    DialogOpen = true;
    CloseQueryOpen = true;
    canClose = Rules.PasswordGiven();
    CloseQueryOpen = false;
    DialogOpen = false;
}

bool TfRun::RequestClose(const QString& why)
{
    // One password prompt at a time: a request that comes while one is open (the run-time
    // limit firing under it) is left to the prompt that is already asking.
    if (Closed() || CloseQueryOpen)
        return Closed();
    gf::Trace("close requested: " + why);
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose || Closed()) {
        if (!canClose)
            gf::Trace("close refused");
        return Closed();
    }
    // FormClose
    SetState(CycleState::Closed);
    ShowTimer.stop();
    SelectTimer.stop();
    ShowOutEffectTimer.stop();
    MaxRuntime.stop();
    if (Running) {
        Music->StopMusic();
        Running = false;
    }
    Screen.ReleaseDesktop();
    // The state is already Closed here, so a close event sent by this call is accepted without
    // asking for the password again.
    close();
    emit Finished();
    return true;
}

void TfRun::closeEvent(QCloseEvent* event)
{
    // Before a show is loaded there is nothing to ask about, so the window may simply close.
    if (Closed() || !Project) {
        event->accept();
        return;
    }
    // A close from outside (the window manager) passes the same query.
    event->ignore();
    RequestClose("window closed");
}

void TfRun::Close1Click()
{
    RequestClose("Stop");
}

void TfRun::Setting1Click()
{
    DialogOpen = true;
    QCoreApplication::sendPostedEvents();
    if (Rules.PasswordGiven()) {
        RunSettingsDialogFn();
        // A reading error is shown and the steps below still run, so the show goes on after the
        // dialog.
        try {
            Settings->Load();
        } catch (const std::exception& error) {
            ShowMessage(QString::fromLocal8Bit(error.what()));
        }
        SendRunMessage(this, MsgSettingsChanged);
        // Music resumes only for a picture that plays it; the index is checked against ShowList
        // before it is used.
        if (CurrentKind == ikPicture && Settings->EnabledMusic && CurrentIndex >= 0 &&
            CurrentIndex < static_cast<int>(ShowList.size()) && ShowList[CurrentIndex]->PlayMusic)
            PostRunMessage(this, MsgMusicResume);
    }
    DialogOpen = false;
}

void TfRun::OpenSettingsDialog()
{
    try {
        TfSetting dialog(Options.ShowFile, this);
        dialog.RegistryFile = Options.RegistryFile;
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint); // above the show, which stays on top
        dialog.FormShow();
        dialog.exec();
    } catch (const std::exception& error) {
        ShowMessage(QString::fromLocal8Bit(error.what()));
    }
}

void TfRun::MaxRuntimeTimer()
{
    // One tick is one step: from 3 the ticks leave 2, 1 and 0, and the third asks to close.
    --SecondsLeft;
    if (SecondsLeft > 0)
        return;
    // Stopped before the request, so no further ticks arrive while a password prompt is open.
    MaxRuntime.stop();
    RequestClose("run-time limit");
}

