#include "show/Run.h"

#include "platform/media/MediaPlayer.h"
#include "project/Drawing.h"
#include "project/ProjectInfo.h"
#include "project/gClass.h"
#include "settings/ReadWriteSetting.h"
#include "settings/Setting.h"
#include "settings/SettingsEntry.h"
#include "show/FlashForm.h"
#include "show/Intervals.h"
#include "show/MediaFiles.h"
#include "show/Music.h"
#include "show/Staging.h"
#include "show/Termination.h"
#include "platform/Trace.h"
#include "show/Video.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <initializer_list>
#include <utility>
namespace {

const char* kindName(int kind)
{
    switch (kind) {
    case ikPicture: return "picture";
    case ikFlash: return "flash";
    case ikVideo: return "video";
    default: return "unknown";
    }
}

} // namespace

const char* CycleStateName(CycleState state)
{
    switch (state) {
    case CycleState::NotStarted: return "not started";
    case CycleState::Choosing: return "choosing";
    case CycleState::InEffect: return "in effect";
    case CycleState::Holding: return "holding";
    case CycleState::OutEffect: return "out effect";
    case CycleState::Waiting: return "waiting";
    case CycleState::Clip: return "clip";
    case CycleState::Movie: return "movie";
    case CycleState::NothingToShow: return "nothing to show";
    case CycleState::Closed: return "closed";
    }
    return "unknown";
}

void PostRunMessage(TfRun* run, int message, qint64 wParam)
{
    QCoreApplication::postEvent(run, new RunMessageEvent(message, wParam));
}

void SendRunMessage(TfRun* run, int message, qint64 wParam)
{
    RunMessageEvent event(message, wParam);
    QCoreApplication::sendEvent(run, &event);
}

// ---------------------------------------------------------------------------------------
// The cycle

TfRun::Choice TfRun::ChooseNext(gf::RandomSource& random) const
{
    // Items that failed once are out of the choice; with none failed this is the plain
    // Random(count) or the next index.
    std::vector<int> open;
    const int count = static_cast<int>(ShowList.size());
    for (int i = 0; i < count; ++i)
        if (!Staging->Failed(*ShowList[i]))
            open.push_back(i);
    Choice choice;
    if (open.empty())
        return choice; // Index -1: nothing to choose
    if (Project->RandomOrder) {
        choice.Index = open[static_cast<size_t>(random(static_cast<int>(open.size())))];
    } else {
        const auto next = std::upper_bound(open.begin(), open.end(), CurrentIndex);
        choice.Index = next == open.end() ? open.front() : *next;
    }
    choice.Kind = ShowList[choice.Index]->ItemKind;
    return choice;
}

void TfRun::SelectTimerTimer()
{
    SelectTimer.stop();
    Animation.reset(); // show mode 1: the next item comes in over the first frame
    if (gf::TerminationRequested())
        return;
    SetState(CycleState::Choosing);
    if (Project->RightClickMenu == 0 && isVisible())
        RaiseBelowOpenDialogs(*this);
    StopCurrentMedia();
    if (Options.ReadFolderAgain && ChoicesThisRound >= int(ShowList.size()))
        ReadFolderAgain();
    const Choice choice = ChooseNext(Random);
    ++ChoicesThisRound;
    // A show whose items are all background-only or failed has nothing to choose: the screen
    // keeps what it shows and the show waits for a closing rule.
    if (choice.Index < 0) {
        gf::Trace("nothing to show: every item is background-only or failed");
        SetState(CycleState::NothingToShow);
        QueueMusicRelease();
        return;
    }
    CurrentIndex = choice.Index;
    CurrentKind = choice.Kind;
    gf::Trace(QString("item chosen: index %1, kind %2 (%3)").arg(CurrentIndex).arg(CurrentKind).arg(kindName(CurrentKind)));
    try {
        if (CurrentKind == ikPicture)
            StartPictureItem();
        else
            StartMediaItem(*ShowList[CurrentIndex]);
    } catch (const std::exception& error) {
        // A damaged item must not stop the show: report it once, then move on.
        GoOnAfterError(error);
    }
    if (State() != CycleState::InEffect)
        QueueMusicRelease();
}

void TfRun::ReadFolderAgain()
{
    ChoicesThisRound = 0;
    const QString file = Options.ReadFolderAgain();
    if (file.isEmpty())
        return;
    std::unique_ptr<TProjectInfo> now;
    try {
        now = std::make_unique<TProjectInfo>(file);
        now->ReadProjectRecord();
        now->ReadItemRecords(Random);
    } catch (const std::exception& error) {
        gf::Trace(QString("folder not read again: %1").arg(error.what()));
        return;
    }
    // A file still there keeps its item (the staging's failed set and prefetch refer to items),
    // a new one joins in the folder's order, and one that went is never chosen again.
    std::vector<std::unique_ptr<TPictureInfo>> items;
    for (auto& fresh : now->Items) {
        auto kept = std::find_if(Project->Items.begin(), Project->Items.end(),
                                 [&](const auto& old) { return old && old->FileName == fresh->FileName; });
        items.push_back(kept != Project->Items.end() ? std::move(*kept) : std::move(fresh));
    }
    const size_t present = items.size();
    for (auto& gone : Project->Items)
        if (gone) {
            Staging->MarkFailed(*gone);
            items.push_back(std::move(gone));
        }
    Project->Items = std::move(items);
    // Pictures outside the show are found through their item's place in the list.
    for (size_t k = 0; k < Project->Items.size(); ++k)
        Project->Items[k]->PayloadIndex = int(k);
    SplitItems();
    CurrentIndex = -1;
    gf::Trace(QString("folder read again: %1 items").arg(present));
}

void TfRun::StartPictureItem()
{
    const int hold = Staging->PreparePicture(CurrentIndex);
    ShowOutEffectTimer.setInterval(hold);
    RepaintShow(Images.pbShow.rect());
    StartItemEffect(true);
}

void TfRun::PaintItemBackground(TPictureInfo& item)
{
    Staging->PaintBackground(item);
    Staging->DrawCaption(item, Images.imgBK);
    Staging->DrawNotes(item, Images.imgBK);
    CopyWhole(Images.imgBK, Images.pbShow);
    RepaintShow(Images.pbShow.rect());
}

void TfRun::StartMediaItem(TPictureInfo& item)
{
    // Handled now, not queued: the music is silent before the clip or movie makes a sound.
    SendRunMessage(this, MsgMusicPause);
    PaintItemBackground(item);
    CurrentMedia = MediaItemFor(item.ItemKind);
    if (CurrentMedia && CurrentMedia->Start(item)) {
        SetState(item.ItemKind == ikVideo ? CycleState::Clip : CycleState::Movie);
        return;
    }
    // A movie or clip whose file cannot be provided sends no end event: the cycle moves on
    // after the select interval.
    displaypanel->hide();
    gf::Trace(QString("media not available: item %1 moves on").arg(CurrentIndex));
    WaitForNextChoice();
}

MediaItem* TfRun::MediaItemFor(int kind) const
{
    switch (kind) {
    case ikVideo: return Video.get();
    case ikFlash: return Flash.get();
    default: return nullptr;
    }
}

void TfRun::StopCurrentMedia()
{
    if (CurrentMedia)
        std::exchange(CurrentMedia, nullptr)->Stop();
}

void TfRun::StartItemEffect(bool isIn)
{
    TPictureInfo& item = *ShowList[CurrentIndex];
    const EffectStartOutcome start = EffectFrame->StartEffect(item, *EffectLists[CurrentIndex], isIn);
    // A picture coming in brings the music back, or silences it, by its PlayMusic.
    if (isIn)
        PostRunMessage(this, item.PlayMusic ? MsgMusicResume : MsgMusicPause);
    RepaintShow(start.changed);
    switch (start.kind) {
    case EffectStartKind::Running:
        SetState(isIn ? CycleState::InEffect : CycleState::OutEffect);
        EffectTicks = 0;
        ShowTimer.setInterval(start.ShowTimerInterval);
        EffectStartedLine = QString("effect started: %1 %2, tick %3 ms (listed %4 ms)")
                                .arg(EffectFrame->CurrentEffect)
                                .arg(isIn ? "in" : "out")
                                .arg(start.ShowTimerInterval)
                                .arg(start.CatalogueInterval);
        if (Screen.WaitingForScreen())
            EffectClockPending = true;
        else
            StartEffectClock();
        break;
    case EffectStartKind::ShownAtOnce:
        gf::Trace("picture shown at once (effects off)");
        StartHold();
        break;
    case EffectStartKind::HiddenAtOnce:
        gf::Trace("picture removed at once (effects off)");
        WaitForNextChoice();
        break;
    }
}

void TfRun::SetState(CycleState state)
{
    // Closed is final: a handler that was under way when the close went through moves
    // nothing any more.
    if (Cycle == state || Cycle == CycleState::Closed)
        return;
    Cycle = state;
    gf::Trace(QString("cycle: %1").arg(CycleStateName(state)));
}

void TfRun::WaitForNextChoice()
{
    SetState(CycleState::Waiting);
    SelectTimer.start();
}

void TfRun::StartHold()
{
    // Show mode 1 has no out effect: its hold is the wait for the next choice.
    const bool modeOne = Project->ShowMode == 1;
    QTimer& hold = modeOne ? SelectTimer : ShowOutEffectTimer;
    if (modeOne)
        hold.setInterval(gf::HoldIntervalMs(Project->HoldTime));
    SetState(modeOne ? CycleState::Waiting : CycleState::Holding);
    hold.start();
    gf::Trace(QString("hold started: %1 ms").arg(hold.interval()));
    if (CurrentKind == ikPicture && CurrentIndex >= 0 && CurrentIndex < static_cast<int>(ShowList.size()))
        Animation = gf::AnimatedPicture::Start(*Project, *ShowList[size_t(CurrentIndex)], Images,
                                               [this](const QRect& rect) { RepaintShow(rect); });
}

void TfRun::GoOnAfterError(const std::exception& error)
{
    ShowTimer.stop();
    WaitForNextChoice(); // first: the show goes on under the message
    ReportCycleError(QString::fromLocal8Bit(error.what()));
}

void TfRun::ShowTimerTimer()
{
    EffectStepOutcome step;
    try {
        step = EffectFrame->StepEffect();
    } catch (const std::exception& error) {
        // The effect cannot go on; the cycle does, as after an out effect.
        GoOnAfterError(error);
        return;
    }
    ++EffectTicks;
    RepaintShow(step.changed);
    if (!step.finished)
        return;
    gf::Trace(QString("effect finished: %1 %2 after %3 ticks").arg(EffectFrame->CurrentEffect).arg(EffectFrame->State().EffectIn ? "in" : "out").arg(EffectTicks));
    if (!Preview && !Screen.CursorHidden() && !DialogOpen)
        HideCursor();
    ShowTimer.stop();
    if (Project->ShowMode == 1 || OutPending())
        StartHold();
    else
        WaitForNextChoice();
    QueueMusicRelease();
}

void TfRun::QueueMusicRelease()
{
    // Queued: the effect's last frame is painted first, and the hold is already running.
    if (MusicHeld)
        QTimer::singleShot(0, this, [this] { ReleaseMusic(); });
}

void TfRun::ReleaseMusic()
{
    // An end was asked for: loading the media engine now would only hold it up.
    if (!MusicHeld || !Music || gf::TerminationRequested())
        return;
    MusicHeld = false;
    Music->StartMusic(false);
    if (HeldMusicMessage != 0)
        Music->HandleMessage(HeldMusicMessage);
    HeldMusicMessage = 0;
}

void TfRun::ShowOutEffectTimerTimer()
{
    ShowOutEffectTimer.stop();
    Animation.reset(); // the out effect takes the first frame
    if (CurrentIndex < 0 || CurrentIndex >= static_cast<int>(ShowList.size()))
        return;
    try {
        StartItemEffect(false);
    } catch (const std::exception& error) {
        GoOnAfterError(error);
    }
}

void TfRun::RepaintShow(const QRect& rect)
{
    if (!rect.isEmpty())
        pbShow->update(rect);
}

void TfRun::ReportCycleError(const QString& text)
{
    gf::Trace(QString("item %1 failed: %2").arg(CurrentIndex).arg(text));
    // Reported once, then left out of the choice: no retry loop behind the message.
    if (CurrentIndex >= 0 && CurrentIndex < static_cast<int>(ShowList.size()) &&
        Staging->MarkFailed(*ShowList[CurrentIndex]))
        ShowMessage(text);
}

void TfRun::ShowMessage(const QString& text)
{
    if (gf::TerminationRequested()) {
        gf::Trace("message not shown, ending: " + text);
        return;
    }
    gf::Trace("message: " + text);
    // The show goes on under the box, so an effect waiting for the screen must not wait for it.
    Screen.EndScreenWait();
    ShowMessageFn(text);
}

// ---------------------------------------------------------------------------------------
// Messages

bool TfRun::event(QEvent* event)
{
    if (event->type() > QEvent::User && event->type() <= QEvent::MaxUser) {
        if (auto* message = dynamic_cast<RunMessageEvent*>(event)) {
            // Nothing may escape into the event loop: a failing message ends in a report.
            try {
                HandleMessage(message->Message, message->WParam);
            } catch (const std::exception& error) {
                gf::Trace(QString("message 0x%1 failed: %2").arg(message->Message, 4, 16, QChar('0')).arg(error.what()));
                ShowMessage(QString::fromLocal8Bit(error.what()));
            }
            return true;
        }
    }
    return QWidget::event(event);
}

void TfRun::HandleMessage(int message, qint64 wParam)
{
    switch (message) {
    case MsgFlashEnded:
        if (Flash)
            Flash->MovieEnded(wParam);
        break;
    case MsgFlashFrame:
        if (Flash)
            Flash->FlashResumeFrame = static_cast<int>(wParam);
        break;
    case MsgCloseShow:
        if (Running)
            RequestClose("close message");
        break;
    case MsgMusicStart:
    case MsgMusicStop:
    case MsgMusicPause:
    case MsgMusicResume:
        if (MusicHeld)
            HeldMusicMessage = message; // the latest request is what counts
        else if (Music)
            Music->HandleMessage(message);
        break;
    case MsgSettingsChanged:
        try {
            Settings->Load();
        } catch (const std::exception& error) {
            ShowMessage(QString::fromLocal8Bit(error.what()));
        }
        SecondsLeft = gf::RunTimeLimitMs(Settings->MaxRunTime) / 1000;
        if (Settings->UseMaxRunTime)
            MaxRuntime.start();
        else
            MaxRuntime.stop();
        if (Music)
            Music->HandleMessage(MsgSettingsChanged);
        break;
    default:
        break;
    }
}

void TfRun::StartEffectClock()
{
    ShowTimer.start();
    gf::Trace(EffectStartedLine);
}
