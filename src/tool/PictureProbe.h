// What a file is to the packer: clips, flash movies and music by their extension, pictures by
// their content. A picture is checked before it is packed, so a show never carries one the
// player cannot draw: a JPEG by its header and its structure (segments, picture data, end
// marker: what the player's reader fails on; decoding every photo would make packing
// CPU-bound), any other format by decoding it whole with the player's own reader.
#pragma once

#include <QString>

namespace gf::tool {

enum class MediaKind { None, Video, Flash, Music };

// By extension (any case): .mp4 .mkv .webm .avi .mov .mpg .wmv are clips, .swf is a flash
// movie, .mp3 .ogg .oga .flac .wav .mid .midi .rmi are music.
MediaKind mediaKindOf(const QString& fileName);

struct PictureCheck {
    int type = 255;   // picture type code; 255 when the file is no picture we can tell
    QString problem;  // empty when the player can draw it
};

// type 0: find the type from the content (formats without a signature by their extension).
PictureCheck checkPicture(const QString& path, int type = 0);

} // namespace gf::tool
