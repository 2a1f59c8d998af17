// The sound of a flash movie, through media players (MediaPlayer.h): the root timeline's
// stream sound follows the frames shown (it plays while the root plays through the frames
// that carry it, is moved when the movie jumps or drifts, and pauses when it stops), and
// event sounds start when their frames are entered, on at most MaxVoices players, with their
// loops, in and out points and the stop and no-multiple rules. Not played: envelopes (the
// volume stays), stream sounds of sprites. The sounds are written as files into a folder the
// caller owns (the run's private folder) and removed again with this object.
#pragma once

#include "platform/media/MediaPlayer.h"
#include "flash/format/SwfMovie.h"
#include "flash/sound/FlvAudio.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace gf::swf {

class FlashSound {
public:
    using PlayerFactory = std::function<std::unique_ptr<IMediaPlayer>()>;
    static constexpr std::size_t MaxVoices = 8;
    // Files opened for event sounds in one update at most (each takes the engine tens of
    // milliseconds); starts past it are dropped, so a movie starting many sounds at once
    // cannot hold the frame clock up.
    static constexpr int MaxOpensPerUpdate = 2;
    // How far the stream may run ahead of or behind its frame before it is moved back to it.
    static constexpr qint64 MaxDriftMs = 250;

    // True when the movie has anything to play.
    static bool HasSound(const Movie& movie);

    FlashSound(std::shared_ptr<const Movie> movie, QString folder, PlayerFactory makePlayer);
    ~FlashSound();
    FlashSound(const FlashSound&) = delete;
    FlashSound& operator=(const FlashSound&) = delete;

    // After the timeline moved (or was started or stopped): the root's frame, whether it
    // plays, and the event sounds of the frames entered.
    void update(int frame, bool playing, const std::vector<const SoundStart*>& starts);

private:
    struct Voice {
        std::unique_ptr<IMediaPlayer> player;
        std::uint16_t sound = 0;
        int loopsLeft = 0;
        qint64 inMs = 0, outMs = -1;  // -1: to the end
        long started = 0;             // order of starting, to reuse the oldest
        bool active = false;          // started and neither stopped nor through
        bool busy() const;
    };

    void openStream();
    void prepareVoices();
    void updateStream(int frame, bool playing);
    void start(const SoundStart& start);
    void keepVoicesGoing();
    QString eventFile(std::uint16_t sound);
    QString writeFile(const QString& name, const QByteArray& bytes);
    void trace(const QString& line) const;

    std::shared_ptr<const Movie> movie_;
    QString folder_;
    PlayerFactory makePlayer_;
    std::vector<QString> written_;

    StreamTrack track_;  // of an open stream
    std::unique_ptr<IMediaPlayer> stream_;
    bool streamPlaying_ = false;
    int lastFrame_ = -1;

    std::map<std::uint16_t, QString> eventFiles_;  // empty: could not be written
    std::vector<Voice> voices_;
    long starts_ = 0;
    int opens_ = 0;  // in this update
};

} // namespace gf::swf
