// ActionScript 1/2 byte code through the action decoder and the engine: the first byte picks
// the SWF version (3 to 10), the rest is the DoAction body of the root's first frame, also
// used as the script of a second frame and of a sprite placed on the root, so frame control,
// clips by path, duplicating and removing meet whatever the code does. Every record is first
// decoded on its own (the table's rows included); then the player runs three ticks and a
// collection. Anything but a clean return (a crash, a read out of bounds, a huge allocation,
// a hang past the script time limit) is a finding.
#include "flash/avm1/Interpreter.h"
#include "flash/player/SwfPlayer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int version = 3 + data[0] % 8;
    auto code = std::make_shared<const QByteArray>(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // The decoder alone: every record, and the row its code has.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(code->constData());
    std::size_t pc = 0, next = 0;
    gf::avm1::ActionRecord record;
    while (gf::avm1::decodeAction(bytes, std::size_t(code->size()), pc, record, next)) {
        (void)gf::avm1::actionInfo(record.code).name;
        pc = next;
    }

    auto movie = std::make_shared<gf::swf::Movie>();
    movie->header.version = version;
    movie->header.frameRate = 12;
    movie->header.frameRect = QRectF(0, 0, 2000, 2000);
    gf::swf::Sprite sprite;
    sprite.timeline.frames.resize(2);
    sprite.timeline.frames[1].scripts.push_back(code);
    sprite.timeline.frameCount = 2;
    movie->characters.emplace(1, std::move(sprite));
    movie->root.frames.resize(2);
    gf::swf::PlaceCommand place;
    place.depth = 1;
    place.character = 1;
    place.name = QStringLiteral("clip");
    movie->root.frames[0].commands.emplace_back(place);
    movie->root.frames[0].scripts.push_back(code);
    movie->root.frames[1].scripts.push_back(code);
    movie->root.frameCount = 2;
    movie->root.labels.push_back({QStringLiteral("two"), 1});

    gf::swf::ScriptOptions quiet;
    quiet.trace = [](const QString&) {};
    quiet.diagnostic = [](const QString&) {};
    gf::swf::SwfPlayer player(movie, std::move(quiet));
    player.play();
    for (int tick = 0; tick < 3; ++tick)
        player.advance(true);
    player.scripts().collectGarbage();
    return 0;
}
