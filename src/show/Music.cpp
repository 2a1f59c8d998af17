// The music playlist: the start, pause, resume and stop requests of the run window and the
// one-second end check that steps to the next file.
#include "show/Music.h"

#include "platform/Trace.h"

#include <QFileInfo>

MusicPlayer::MusicPlayer(MusicPlaylist playlist, gf::IMediaPlayer& player, EnabledFn enabledMusic,
                         gf::RandomSource& random)
    : mpmusic(player),
      List(std::move(playlist)),
      Enabled(std::move(enabledMusic)),
      Random(random)
{
    MusicPlayTimer.setInterval(1000);
    MusicPlayTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&MusicPlayTimer, &QTimer::timeout, [this] { MusicPlayTimerTimer(); });
}

void MusicPlayer::Trace(const QString& line) const
{
    gf::Trace(QStringLiteral("music: ") + line);
}

void MusicPlayer::OpenFile(int k, bool play)
{
    // Whether the music is to be heard is kept also for a file that gives nothing to play, so
    // the step past it goes on playing, or stays silent, as the music did before.
    MusicPlaying = play;
    const QString name = List.ExtractMusic ? List.ExtractMusic(k) : QString();
    if (name.isEmpty()) {
        Trace(QStringLiteral("file %1 not available").arg(k));
        return;
    }
    mpmusic.SetFileName(name);
    // A file that does not open leaves nothing open: the end check then reads it as ended.
    if (mpmusic.Open())
        Trace(QStringLiteral("opened file %1 (%2, %3 ms)").arg(k).arg(QFileInfo(name).fileName()).arg(mpmusic.Length()));
    else
        Trace(QStringLiteral("file %1 (%2) could not be opened").arg(k).arg(QFileInfo(name).fileName()));
    MusicLoaded = true;
    if (play) {
        mpmusic.Play();
        if (mpmusic.IsOpen())
            Trace(QStringLiteral("playing file %1").arg(k));
    }
}

void MusicPlayer::StartMusic(bool play)
{
    if ((PlaylistDone && !List.LoopMusic) || !EnabledMusic() || List.Count <= 0)
        return;
    const int k = List.RandomMusic ? Random(List.Count) : 0;
    MusicIndex = k;
    OpenFile(k, play);
    MusicPlayTimer.start();
}

void MusicPlayer::StopMusic()
{
    if (List.Count <= 0 || !MusicPlaying || !MusicLoaded)
        return;
    mpmusic.Stop();
    MusicPlaying = false;
    MusicPlayTimer.stop();
    Trace(QStringLiteral("stopped"));
}

void MusicPlayer::PauseMusic()
{
    if (List.Count <= 0 || !MusicPlaying || !MusicLoaded)
        return;
    MusicPlaying = false;
    mpmusic.Pause();
    Trace(QStringLiteral("paused at %1 ms").arg(mpmusic.Position()));
}

void MusicPlayer::ResumeMusic()
{
    if ((PlaylistDone && !List.LoopMusic) || List.Count <= 0 || !EnabledMusic())
        return;
    if (!MusicLoaded) {
        StartMusic(true);
    } else if (!MusicPlaying) {
        mpmusic.Resume();
        MusicPlaying = true;
        Trace(QStringLiteral("resumed at %1 ms").arg(mpmusic.Position()));
    }
}

void MusicPlayer::MusicPlayTimerTimer()
{
    if (mpmusic.Position() < mpmusic.Length())
        return;
    ++MusicEndTicks;
    if (MusicEndTicks < List.MusicPause)
        return;
    MusicEndTicks = 0;
    MusicPlayTimer.stop();
    // A file that failed to open reads as ended at once; stepping past it must not start a
    // playlist that nobody asked to hear.
    const bool wasPlaying = MusicPlaying;
    MusicPlaying = false;
    Trace(QStringLiteral("file ended"));
    if (!EnabledMusic() || List.Count <= 0)
        return;

    int k;
    if (List.RandomMusic) {
        k = Random(List.Count);
    } else {
        ++MusicIndex;
        k = MusicIndex;
    }
    if (k > List.Count - 1) {
        if (!List.LoopMusic) {
            PlaylistDone = true;
            mpmusic.Close();
            MusicLoaded = false;
            MusicPlaying = false;
            Trace(QStringLiteral("playlist done"));
            return;
        }
        k = 0;
        MusicIndex = 0;
    }
    mpmusic.Close();
    OpenFile(k, wasPlaying);
    MusicPlayTimer.start();
}

bool MusicPlayer::HandleMessage(int message)
{
    switch (message) {
    case MsgMusicStart:
        if (EnabledMusic() && !MusicPlaying)
            StartMusic(true);
        return true;
    case MsgMusicStop:
    case MsgCloseShow:
        StopMusic();
        return true;
    case MsgMusicPause:
        PauseMusic();
        return true;
    case MsgMusicResume:
        if (EnabledMusic())
            ResumeMusic();
        return true;
    case MsgSettingsChanged:
        if (!EnabledMusic())
            PauseMusic();
        return true;
    default:
        return false;
    }
}
