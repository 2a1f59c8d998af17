// What a file is to the packer: clips, flash movies and music by their extension, pictures by
// their content. A picture is checked before it is packed, so a show never carries one the
// player cannot draw: a JPEG by its header and its structure (segments, picture data, end
// marker: what the player's reader fails on; decoding every photo would make packing
// CPU-bound), any other format by decoding it whole with the player's own reader.
#pragma once

#include <QString>

struct stat;

namespace gf::tool {

// What tells that a file changed: its size, modification time and status-change time (the
// last catches a file made readable). All -1 for a file that cannot be looked at.
struct FileStamp {
    qint64 size = -1, modified = -1, changed = -1;
    static FileStamp Of(const QString& path);
    static FileStamp Of(const struct stat& info);
    bool operator==(const FileStamp&) const = default;
};

enum class MediaKind { None, Video, Flash, Music };

// By extension (any case): .mp4 .mkv .webm .avi .mov .mpg .wmv .3gp .m4v .mts are clips, .swf
// is a flash movie, .mp3 .ogg .oga .flac .wav .mid .midi .rmi .m4a .aac .opus .wma are music.
MediaKind mediaKindOf(const QString& fileName);

struct PictureCheck {
    int type = 255;   // picture type code; 255 when the file is no picture we can tell
    QString problem;  // empty when the player can draw it
    bool imported = false; // a HEIF, AVIF or WebP photo: stored as type (JPEG or PNG) when packed
    qint64 jpegBytes = -1; // a motion photo: the still's own bytes, before its movie; -1: all
};

// type 0: find the type from the content (formats without a signature by their extension;
// HEIF, AVIF and WebP photos, which the player does not read, as imported).
PictureCheck checkPicture(const QString& path, int type = 0);

} // namespace gf::tool
