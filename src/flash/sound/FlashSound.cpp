#include "flash/sound/FlashSound.h"

#include "platform/Trace.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>

namespace gf::swf {
namespace {

// Event sounds' in and out points count samples at 44.1 kHz whatever the sound's rate.
qint64 pointMs(std::uint32_t samples) { return qint64(samples) * 1000 / 44100; }

} // namespace

bool FlashSound::HasSound(const Movie& movie)
{
    return !movie.sounds.empty() || streamTrack(movie.root, movie.header.frameRate).first >= 0;
}

bool FlashSound::Voice::busy() const
{
    if (!active || !player->IsOpen())
        return false;
    const qint64 at = player->Position();
    return at < player->Length() && (outMs < 0 || at < outMs);
}

FlashSound::FlashSound(std::shared_ptr<const Movie> movie, QString folder, PlayerFactory makePlayer)
    : movie_(std::move(movie)), folder_(std::move(folder)), makePlayer_(std::move(makePlayer))
{
    openStream();
    prepareVoices();
}

void FlashSound::openStream()
{
    const StreamTrack track = streamTrack(movie_->root, movie_->header.frameRate);
    if (track.first < 0)
        return;
    const QString file = writeFile("flash-stream.flv", streamFile(movie_->root, track));
    if (file.isEmpty())
        return;
    stream_ = makePlayer_();
    stream_->SetFileName(file);
    if (!stream_->Open()) {
        trace("flash stream sound cannot be played");
        stream_.reset();
        return;
    }
    track_ = track;
    trace(QString("flash stream sound: frames %1 to %2, %3 ms").arg(track.first).arg(track.last).arg(stream_->Length()));
}

FlashSound::~FlashSound()
{
    // Players let go of their files before the files go.
    if (stream_)
        stream_->Close();
    for (Voice& voice : voices_)
        voice.player->Close();
    stream_.reset();
    voices_.clear();
    for (const QString& file : written_)
        QFile::remove(file);
}

void FlashSound::prepareVoices()
{
    // Opening a file takes the engine tens of milliseconds, too long for a frame tick: the
    // sounds the root timeline starts get a voice with their file open before the movie plays.
    for (const Frame& frame : movie_->root.frames) {
        for (const SoundStart& s : frame.sounds) {
            if (voices_.size() >= MaxVoices)
                return;
            if (s.stop || std::ranges::any_of(voices_, [&](const Voice& v) { return v.sound == s.sound; }))
                continue;
            const QString file = eventFile(s.sound);
            if (file.isEmpty())
                continue;
            Voice voice{makePlayer_()};
            voice.sound = s.sound;
            voice.player->SetFileName(file);
            if (voice.player->Open())
                voices_.push_back(std::move(voice));
        }
    }
}

void FlashSound::trace(const QString& line) const
{
    gf::Trace(line);
}

QString FlashSound::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(folder_).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        trace("flash sound cannot be written: " + path + ": " + file.errorString());
        file.remove();
        return {};
    }
    written_.push_back(path);
    return path;
}

void FlashSound::update(int frame, bool playing, const std::vector<const SoundStart*>& starts)
{
    if (stream_)
        updateStream(frame, playing);
    keepVoicesGoing();
    opens_ = 0;
    for (const SoundStart* s : starts)
        start(*s);
}

void FlashSound::updateStream(int frame, bool playing)
{
    const bool due = playing && track_.covers(frame);
    // Going back is a jump; going on by a few frames at once is how a late clock catches up,
    // which the drift check handles without cutting the sound every time.
    const bool back = frame < lastFrame_;
    lastFrame_ = frame;
    if (!due) {
        if (streamPlaying_)
            stream_->Pause();
        streamPlaying_ = false;
        return;
    }
    const qint64 want = track_.positionMs(frame);
    if (!streamPlaying_) {
        stream_->SetPosition(want);
        stream_->Play();
        streamPlaying_ = true;
    } else if (back || std::abs(stream_->Position() - want) > MaxDriftMs) {
        stream_->SetPosition(want);
    }
}

void FlashSound::keepVoicesGoing()
{
    for (Voice& voice : voices_) {
        if (!voice.active || voice.busy())
            continue;
        if (voice.loopsLeft > 0 && voice.player->IsOpen()) {
            --voice.loopsLeft;
            voice.player->SetPosition(voice.inMs);
            voice.player->Play();
            continue;
        }
        voice.active = false;
        if (voice.outMs >= 0)
            voice.player->Pause(); // ends at its out point rather than its end
    }
}

QString FlashSound::eventFile(std::uint16_t sound)
{
    auto known = eventFiles_.find(sound);
    if (known != eventFiles_.end())
        return known->second;
    QString path;
    const auto it = movie_->sounds.find(sound);
    if (it != movie_->sounds.end()) {
        if (std::size_t(it->second.data.size()) > MaxSoundPacket)
            trace(QString("flash sound %1 is too long to play").arg(sound));
        else
            path = writeFile(QString("flash-sound-%1.flv").arg(sound), flvAudio(it->second.format, {{0, it->second.data}}));
    }
    eventFiles_.emplace(sound, path);
    return path;
}

void FlashSound::start(const SoundStart& s)
{
    if (s.stop) {
        for (Voice& voice : voices_)
            if (voice.sound == s.sound && voice.active) {
                voice.player->Pause();
                voice.active = false;
            }
        return;
    }
    const auto sameSound = [&](const Voice& v) { return v.sound == s.sound && v.busy(); };
    if (s.noMultiple && std::ranges::any_of(voices_, sameSound))
        return;
    const QString file = eventFile(s.sound);
    if (file.isEmpty())
        return;
    // A voice that is free, preferably one that has this sound open already; else a new one
    // while there are fewer than MaxVoices; else the one started longest ago.
    Voice* voice = nullptr;
    for (Voice& v : voices_)
        if (!v.busy() && (!voice || v.player->FileName() == file))
            voice = &v;
    if (!voice && voices_.size() < MaxVoices)
        voice = &voices_.emplace_back(Voice{makePlayer_()});
    if (!voice)
        voice = &*std::ranges::min_element(voices_, {}, &Voice::started);
    if (voice->player->FileName() != file || !voice->player->IsOpen()) {
        if (opens_ >= MaxOpensPerUpdate)
            return; // the frame tick is not held up for more; this start is dropped
        ++opens_;
        voice->player->SetFileName(file);
        if (!voice->player->Open()) {
            trace(QString("flash sound %1 cannot be played").arg(s.sound));
            return;
        }
    }
    voice->sound = s.sound;
    voice->loopsLeft = s.loops - 1;
    voice->inMs = s.in ? pointMs(*s.in) : 0;
    voice->outMs = s.out ? pointMs(*s.out) : -1;
    voice->started = ++starts_;
    voice->active = true;
    voice->player->SetPosition(voice->inMs);
    voice->player->Play();
}

} // namespace gf::swf
