// FluidSynth engine of MediaPlayer: the library (dlopen) and one synthesizer with the sound
// font, loaded on the first MIDI file and kept; one FluidSynth player per open file.
#include "platform/media/MidiBackend.h"

#include "platform/Errors.h"
#include "platform/media/MediaLibrary.h"
#include "platform/media/MediaPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <fluidsynth.h>
#include <mutex>
#include <vector>

namespace gf {

namespace {

// The functions of the library this engine calls, loaded when the first file is opened.
#define GF_FLUIDSYNTH_FUNCTIONS(X) \
    X(delete_fluid_audio_driver) \
    X(delete_fluid_player) \
    X(delete_fluid_settings) \
    X(delete_fluid_synth) \
    X(fluid_player_add_mem) \
    X(fluid_player_get_current_tick) \
    X(fluid_player_get_status) \
    X(fluid_player_play) \
    X(fluid_player_seek) \
    X(fluid_player_stop) \
    X(fluid_set_log_function) \
    X(fluid_settings_getnum) \
    X(fluid_settings_setint) \
    X(fluid_settings_setstr) \
    X(fluid_synth_all_notes_off) \
    X(fluid_synth_all_sounds_off) \
    X(fluid_synth_sfload) \
    X(fluid_synth_write_s16) \
    X(new_fluid_audio_driver) \
    X(new_fluid_player) \
    X(new_fluid_settings) \
    X(new_fluid_synth)

struct LibFluidSynth {
    GF_FLUIDSYNTH_FUNCTIONS(GF_MEDIA_FUNCTION_POINTER)
};

// Throws gf::Error while the library cannot be loaded. startSynth makes the first call inside a
// try block; the other methods call it only once a FluidSynth object exists, when the table is
// already filled.
const LibFluidSynth& lib()
{
    return LoadMediaFunctions<LibFluidSynth>("MIDI music", {"libfluidsynth.so.3", "libfluidsynth.so.2"},
                                         [](const MediaLibrary& library, LibFluidSynth& functions) {
                                             GF_FLUIDSYNTH_FUNCTIONS(GF_MEDIA_FUNCTION_RESOLVE)
                                         });
}

constexpr int PullIntervalMs = 20;
// Frames per render call. The scratch buffer in pullSamples is sized from this, two samples to a
// frame.
constexpr int PullChunkFrames = 4096;
// After a stall the synthesizer catches up at most this much; older time is skipped.
constexpr double MaxCatchUpSeconds = 2.0;

void quietFluidSynth()
{
    // FluidSynth reports every audio driver it cannot open; trying them in turn is expected.
    static std::once_flag once;
    // The library must already be loaded here, which startSynth sees to. FLUID_PANIC is not in the
    // list, so its messages keep their handler.
    std::call_once(once, [] {
        for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            lib().fluid_set_log_function(level, nullptr, nullptr);
    });
}

} // namespace

// A font named in the environment is final: if that file is missing the result is empty and
// startSynth fails, without falling back to the installed fonts. Otherwise the first existing path
// wins.
QString MidiBackend::FindSoundFont()
{
    const QString chosen = qEnvironmentVariable("GLINTFORGE_SOUNDFONT");
    if (!chosen.isEmpty())
        return QFileInfo(chosen).isFile() ? chosen : QString();
    for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                             "/usr/share/sounds/sf3/default-GM.sf3"}) {
        if (QFileInfo(QString::fromLatin1(path)).isFile())
            return QString::fromLatin1(path);
    }
    return {};
}

MidiBackend::MidiBackend()
{
    PullTimer.setInterval(PullIntervalMs);
    // A coarse timer may drift by some percent of its interval; the precise type keeps the pulls,
    // and with them the reported position, even.
    PullTimer.setTimerType(Qt::PreciseTimer);
    connect(&PullTimer, &QTimer::timeout, this, &MidiBackend::pullSamples);
}

// Users go before what they use: the player first, then the driver, whose thread renders from the
// synthesizer, then the synthesizer, and last the settings both were made from.
MidiBackend::~MidiBackend()
{
    Close();
    if (Driver)
        lib().delete_fluid_audio_driver(Driver);
    if (Synth)
        lib().delete_fluid_synth(Synth);
    if (Settings)
        lib().delete_fluid_settings(Settings);
}

bool MidiBackend::startSynth(QString& error)
{
    // Synth is set only when the font has loaded as well, so a non-null Synth means the whole
    // setup is done and later files reuse it.
    if (Synth)
        return true;
    try {
        lib();
    } catch (const Error& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
    quietFluidSynth();
    const QString font = FindSoundFont();
    if (font.isEmpty()) {
        error = QStringLiteral("No General MIDI sound font is installed");
        return false;
    }
    Settings = lib().new_fluid_settings();
    if (!Settings) {
        error = QStringLiteral("The MIDI synthesizer could not be started");
        return false;
    }
    // The player follows the samples rendered, whether a driver or our timer renders them.
    lib().fluid_settings_setstr(Settings, "player.timing-source", "sample");
    // Samples are read when a preset is selected instead of all at once, which saves memory and
    // start time with a large font.
    lib().fluid_settings_setint(Settings, "synth.dynamic-sample-loading", 1);
    // pullSamples turns elapsed time into frames with this rate, so it has to be the one the
    // synthesizer is created with.
    lib().fluid_settings_getnum(Settings, "synth.sample-rate", &SampleRate);
    Synth = lib().new_fluid_synth(Settings);
    if (!Synth || lib().fluid_synth_sfload(Synth, font.toLocal8Bit().constData(), 1) == FLUID_FAILED) {
        error = QStringLiteral("The sound font %1 could not be loaded").arg(font);
        if (Synth)
            lib().delete_fluid_synth(Synth);
        // Both pointers go back to null so that the next Open starts over, and the destructor does
        // not delete them a second time.
        Synth = nullptr;
        lib().delete_fluid_settings(Settings);
        Settings = nullptr;
        return false;
    }
    // The first driver that starts is kept. When none does, or a null output is forced, Driver
    // stays null and this still succeeds: Play then starts the pull timer, and HasAudioOutput
    // answers false.
    if (!AudioForcedNull()) {
        for (const char* driver : {"pipewire", "pulseaudio", "alsa"}) {
            if (lib().fluid_settings_setstr(Settings, "audio.driver", driver) != FLUID_OK)
                continue;
            Driver = lib().new_fluid_audio_driver(Settings, Synth);
            if (Driver)
                break;
        }
    }
    return true;
}

bool MidiBackend::Open(const QString& path, QString& error)
{
    Close();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("no such file: %1").arg(path);
        return false;
    }
    // Checked before readAll, so that an oversized file is never brought into memory.
    if (file.size() > MaxMidiFileBytes) {
        error = QStringLiteral("MIDI: file too large: %1").arg(path);
        return false;
    }
    QByteArray smf;
    try {
        // A RIFF wrapper is removed first, since both our parser and FluidSynth get the bare MIDI
        // data. Parsing comes before startSynth, so a damaged file fails without loading the
        // library or a font.
        smf = MidiFileBytes(file.readAll());
        Timing = ParseMidiTiming(smf);
    } catch (const Error& e) {
        error = QStringLiteral("%1: %2").arg(QString::fromUtf8(e.what()), path);
        return false;
    }
    if (!startSynth(error))
        return false;
    Player = lib().new_fluid_player(Synth);
    // FluidSynth copies the buffer, so smf may go out of scope when Open returns.
    if (!Player || lib().fluid_player_add_mem(Player, smf.constData(), std::size_t(smf.size())) != FLUID_OK) {
        error = QStringLiteral("The MIDI synthesizer cannot play %1").arg(path);
        if (Player)
            lib().delete_fluid_player(Player);
        Player = nullptr;
        return false;
    }
    LengthMs = Timing.LengthMs();
    Playing = false;
    Played = false;
    Ended = false;
    return true;
}

void MidiBackend::Close()
{
    PullTimer.stop();
    if (!Player)
        return;
    lib().fluid_player_stop(Player);
    lib().delete_fluid_player(Player);
    Player = nullptr;
    // The synthesizer outlives the player, so notes still sounding would run into the next file.
    // Channel -1 means all channels, and sounds off cuts them without their release.
    lib().fluid_synth_all_sounds_off(Synth, -1);
    Playing = false;
    Played = false;
    Ended = false;
    LengthMs = 0;
}

// Latches the answer in Ended, which is mutable because Position() is const. A file that was never
// played is not at its end through this check, even if its last tick is 0.
bool MidiBackend::atEnd() const
{
    // A finished player and a paused one report the same status; only a player we did not
    // pause has finished. It also stays busy a while after the last event, hence the tick.
    if (!Ended && Player && Played) {
        const bool done = Playing && lib().fluid_player_get_status(Player) == FLUID_PLAYER_DONE;
        // The clamp comes before the unsigned cast: a negative tick would otherwise become a huge
        // number and read as the end.
        const auto tick = std::uint64_t(std::max(0, lib().fluid_player_get_current_tick(Player)));
        if (done || tick >= Timing.LastTick)
            Ended = true;
    }
    return Ended;
}

void MidiBackend::Play()
{
    // atEnd() is asked before Played is set, so a freshly opened file can start. A file at its end
    // is not restarted from here.
    if (!Player || Playing || atEnd())
        return;
    Played = true;
    Playing = true;
    lib().fluid_player_play(Player);
    if (!Driver) {
        // Clock and count restart together, so the time spent paused is not taken as samples due.
        SamplesPulled = 0;
        PullClock.start();
        PullTimer.start();
    }
}

void MidiBackend::Pause()
{
    if (!Player || !Playing)
        return;
    // This has to precede the two steps below: atEnd() trusts the "done" status only while Playing
    // is set, and stopping the player produces that same status.
    atEnd();   // settle "ended" while the status still tells it
    Playing = false;
    PullTimer.stop();
    lib().fluid_player_stop(Player);
    // Notes off lets the notes fade with their release, unlike the hard cut in Close.
    lib().fluid_synth_all_notes_off(Synth, -1);
}

void MidiBackend::Resume()
{
    // A stopped FluidSynth player goes on from its current tick, and one never played stands at
    // the start, so both cases are a plain Play.
    Play();
}

qint64 MidiBackend::Position() const
{
    if (!Player)
        return 0;
    // Answering LengthMs itself, not a converted tick, makes Position() == Length() hold exactly
    // at the end.
    if (atEnd())
        return LengthMs;
    const auto tick = std::uint64_t(std::max(0, lib().fluid_player_get_current_tick(Player)));
    return std::clamp<qint64>(qint64(std::llround(Timing.TickToMs(tick))), 0, LengthMs);
}

void MidiBackend::SetPosition(qint64 ms)
{
    if (!Player)
        return;
    // Times before the start become tick 0 and times past the end the last tick. The seek takes an
    // int, so the tick is limited to the largest one too.
    const std::uint64_t tick = std::min(Timing.MsToTick(double(ms)), Timing.LastTick);
    // Ended follows the requested time only if the seek was accepted. With a length of 60000,
    // moving to 60000 sets it and moving to 59999 clears it.
    if (lib().fluid_player_seek(Player, int(std::min<std::uint64_t>(tick, 0x7FFFFFFF))) == FLUID_OK)
        Ended = ms >= LengthMs;
}

qint64 MidiBackend::Length() const
{
    return Player ? LengthMs : 0;
}

void MidiBackend::pullSamples()
{
    if (!Synth)
        return;
    // The frames due are counted from the clock's start, not per timeout, so late timeouts do not
    // add up. At 44100 Hz, 20 ms makes 882 frames due; if the next timeout comes at 50 ms, 2205
    // are due and 1323 are rendered.
    const double due = double(PullClock.nsecsElapsed()) * SampleRate / 1e9;
    qint64 frames = qint64(due) - SamplesPulled;
    const qint64 maxFrames = qint64(MaxCatchUpSeconds * SampleRate);
    if (frames > maxFrames) {
        // Skipped frames count as pulled, or the next timeout would ask for them again. After a
        // stall of 5 s from the start at 44100 Hz, 220500 are due: 132300 are skipped and 88200
        // rendered.
        SamplesPulled += frames - maxFrames;
        frames = maxFrames;
    }
    // Left and right samples alternate in one buffer, hence the offsets 0 and 1 and the step of 2
    // in the call below. It is kept between timeouts to avoid an allocation each time.
    static thread_local std::vector<short> scratch(std::size_t(PullChunkFrames) * 2);
    while (frames > 0) {
        const int n = int(std::min<qint64>(frames, PullChunkFrames));
        // Rendering advances the player's clock; without an output the sound is dropped.
        lib().fluid_synth_write_s16(Synth, n, scratch.data(), 0, 2, scratch.data(), 1, 2);
        frames -= n;
        SamplesPulled += n;
    }
}

} // namespace gf
