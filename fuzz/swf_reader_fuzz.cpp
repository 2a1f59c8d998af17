// A SWF movie through the reader; when it reads, its sounds packed as they are handed to the
// media engine, and a few ticks of the player, each drawn small with another scale and align
// mode, then a jump back to frame 0, so the timeline and the renderer meet whatever the
// reader lets through. Any input must read or raise
// gf::DecodeError; anything else (a crash, a read out of bounds, a huge allocation, a hang)
// is a finding.
#include "platform/Errors.h"
#include "flash/player/SwfPlayer.h"
#include "flash/format/SwfReader.h"
#include "flash/render/SwfRenderer.h"
#include "flash/sound/FlvAudio.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::shared_ptr<const gf::swf::Movie> movie;
    try {
        movie = std::make_shared<const gf::swf::Movie>(
            gf::swf::ReadSwf(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size))));
    } catch (const gf::DecodeError&) {
        return 0;
    }
    gf::swf::streamFile(movie->root, gf::swf::streamTrack(movie->root, movie->header.frameRate));
    for (const auto& [id, sound] : movie->sounds)
        gf::swf::flvAudio(sound.format, {{0, sound.data}});
    gf::swf::SwfPlayer player(movie);
    gf::swf::SwfRenderer renderer(*movie);
    QImage image(48, 36, QImage::Format_RGB32);
    player.play();
    for (int tick = 0; tick < 4; ++tick) {
        const QTransform stage = gf::swf::StageTransform(movie->header.frameRect, image.size(), tick, tick * 5);
        renderer.render(image, player.root(), stage, 0xFF000000u);
        player.advance(tick % 2 == 0);
        player.takeSoundStarts();
    }
    player.gotoFrame(0);
    return 0;
}
