// What a movie may expand to, in one place. A SWF file is small and compressed, and its
// records are counts and offsets: a few kilobytes can ask for gigabytes. Reading charges what
// each record builds against these budgets as it builds it, and the player counts its display
// objects where it places them; a movie that needs more is refused with one "SWF: " error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gf::swf {

// Frames of one timeline (the root or a sprite); the header's count is 16 bits too.
inline constexpr int MaxFrames = 65535;
// Fill and line styles of one shape, all its style layers together.
inline constexpr int MaxShapeStyles = 65535;
// Bytes the parsed movie may hold (frames, commands, actions, shapes, glyphs, texts, sounds;
// bitmaps have their own pixel budget), counted as each record is built.
inline constexpr std::int64_t MaxParsedBytes = std::int64_t(256) << 20;

// Display objects on one timeline, and on every timeline of the movie together.
inline constexpr int MaxObjectsPerTimeline = 16384;
inline constexpr long MaxDisplayObjects = 100000;

} // namespace gf::swf
