// Reading a SWF file: the container (FWS plain, CWS zlib, ZWS LZMA; versions 1 to 10 and
// later), the header and every tag into a Movie. A damaged or truncated file, or one that
// claims more than it holds, raises gf::DecodeError with a message that starts "SWF: ".
// Tags outside what the player plays (buttons, ActionScript 3, video)
// are stepped over and named in Movie::skipped.
#pragma once

#include "flash/format/SwfMovie.h"

#include <QByteArrayView>

namespace gf::swf {

// Movies whose uncompressed size is above this are refused rather than unpacked.
inline constexpr std::uint32_t MaxMovieBytes = 128u << 20;

Movie ReadSwf(QByteArrayView file);

} // namespace gf::swf
