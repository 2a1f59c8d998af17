// pack --folder: the manifest a viewer would write for a folder of photos, clips and music.
// Pictures are every file the player can draw (told by content), clips and flash movies by
// their extension, music files become the playlist. Hidden files and folders are passed over;
// a link is followed only when it leads to a place inside the folder. A name that is not UTF-8
// is packed under a name with '?' in its place. Every other file is skipped with one line that
// names it and says why.
#pragma once

#include <QDir>
#include <QJsonObject>
#include <QString>

namespace gf::tool {

class Progress;

struct FolderOptions {
    QString folder;
    bool recursive = false;
    QString name;              // ProjectName; the folder's name when empty
    bool captions = false;     // each picture captioned with its file name
    int holdSeconds = 5;
    bool byDate = false;       // date taken (EXIF, else modification time) instead of name order
    bool random = false;       // shuffled at play time
    bool forManifest = false;  // the manifest is written out: every file must be named in it
};

struct FolderManifest {
    QJsonObject manifest;
    int skipped = 0;
};

// Paths in the manifest are relative to base. Throws InputError when the folder cannot be
// read or holds nothing to show.
FolderManifest manifestOfFolder(const FolderOptions& options, const QDir& base, Progress& log);

} // namespace gf::tool
