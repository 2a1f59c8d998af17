// The show's background music: the project's music files played one after another on the
// run window's music player `mpmusic`, in order or at random, once or in a loop, with
// `MusicPause` one-second ticks of silence between files.
//
// How the run window drives it: it owns one MusicPlayer (built from the project, its music
// player, the "Enabled Music" setting as a callback, a trace sink and the run's random
// source), calls StartMusic(false)
// at start-up, hands its posted music messages to HandleMessage (or calls the matching
// handler itself) and calls StopMusic on the way out. The one-second `MusicPlayTimer` is owned
// here and runs on the GUI thread's event loop; tests call MusicPlayTimerTimer directly.
// A file that fails to open leaves nothing open on the player, whose position and length
// then both read 0, so the end check counts it as ended and the playlist moves on; the next
// file plays only when music was playing.
#pragma once

#include "platform/Random.h"

#include "platform/media/MediaPlayer.h"
#include "project/ProjectInfo.h"
#include "show/MediaFiles.h"
#include "show/RunMessages.h"

#include <QString>
#include <QTimer>
#include <functional>

// What the playlist needs from the project; MusicPlaylistOf fills it from a TProjectInfo.
struct MusicPlaylist {
    int Count = 0;             // number of entries in MusicFiles
    bool LoopMusic = true;
    bool RandomMusic = true;
    int MusicPause = 5;        // one-second ticks at the end of a file
    // A playable file for music file k, empty when there is none (ExtractMusic).
    std::function<QString(int)> ExtractMusic;
};

// A music file the show names but that is missing is told through report.
inline MusicPlaylist MusicPlaylistOf(TProjectInfo& project, gf::ReportFn report)
{
    MusicPlaylist list;
    list.Count = static_cast<int>(project.MusicFiles.size());
    list.LoopMusic = project.LoopMusic;
    list.RandomMusic = project.RandomMusic;
    list.MusicPause = project.MusicPause;
    list.ExtractMusic = [&project, report](int k) { return gf::MusicFileFor(project, k, report); };
    return list;
}

class MusicPlayer {
public:
    using EnabledFn = std::function<bool()>;       // the setting "Enabled Music", read each time

    MusicPlayer(MusicPlaylist playlist, gf::IMediaPlayer& player, EnabledFn enabledMusic,
                 gf::RandomSource& random);
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    void StartMusic(bool play);
    void StopMusic();
    void PauseMusic();
    void ResumeMusic();
    // End detection and the step to the next file; connected to MusicPlayTimer.
    void MusicPlayTimerTimer();

    // The music side of the run window's messages: MsgMusicStart, MsgMusicStop,
    // MsgMusicPause, MsgMusicResume, MsgSettingsChanged (after the settings were read again)
    // and MsgCloseShow. Answers false for any other number.
    bool HandleMessage(int message);

    bool EnabledMusic() const { return Enabled && Enabled(); }

    // Run window state of the playlist.
    bool MusicLoaded = false;    // a file is open on mpmusic
    bool MusicPlaying = false;   // mpmusic plays (not paused, not stopped)
    int MusicIndex = 0;          // index in MusicFiles of the file last chosen in order
    int MusicEndTicks = 0;       // ticks counted since the open file reached its end
    bool PlaylistDone = false;   // the list ran out without LoopMusic: no more music

    gf::IMediaPlayer& mpmusic;
    QTimer MusicPlayTimer;       // 1000 ms, disabled until StartMusic

private:
    void OpenFile(int k, bool play);
    void Trace(const QString& line) const;

    MusicPlaylist List;
    EnabledFn Enabled;
    gf::RandomSource& Random;   // the run's source
};
