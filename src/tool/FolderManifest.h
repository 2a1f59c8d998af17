// pack --folder: the manifest a viewer would write for a folder of photos, clips and music.
// Pictures are every file the player can draw (told by content), clips and flash movies by
// their extension, music files become the playlist. Hidden files and folders are passed over;
// a link is followed only when it leads to a place inside the folder. A name that is not UTF-8
// is packed under a name with '?' in its place. Every other file is skipped with one line that
// names it and says why.
#pragma once

#include "tool/PictureProbe.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QJsonObject>
#include <QString>
#include <map>
#include <vector>

namespace gf::tool {

class Progress;

// What a live folder learnt of its files between readings, by path and FileStamp: a file read
// again unchanged is not probed again (its check, date taken and live-photo mark are kept), so
// only new or changed files cost their probe, and a skipped file is reported once, when it is
// probed. Files that went are forgotten. One reading at a time.
struct FolderMemory {
    FolderMemory() = default;
    ~FolderMemory(); // closes the aliases
    FolderMemory(const FolderMemory&) = delete;
    FolderMemory& operator=(const FolderMemory&) = delete;

    struct Known {
        FileStamp stamp;        // as the file was when it was probed
        bool probed = false;
        PictureCheck check;     // a picture's check; a clip's or music file's problem in check.problem
        QString said;           // what the log last said of the file (a skip is said once)
        QDateTime taken;        // --order date
        int liveClip = -1;      // a .mov: whether it is a live photo's moving part; -1: not looked at
        int alias = -1;         // a name Qt cannot carry: the O_PATH descriptor that stands for it
        unsigned reading = 0;   // the last reading that found the file
    };
    std::map<QByteArray, Known> files; // by the path's bytes
    unsigned reading = 0;
    int probes = 0;                    // files probed (clips and music: opened) so far
};

struct FolderOptions {
    QString folder;
    bool recursive = false;
    QString name;              // ProjectName; the folder's name when empty
    bool captions = false;     // each picture captioned with its file name
    int holdSeconds = 5;
    bool byDate = false;       // date taken (EXIF, else modification time) instead of name order
    bool random = false;       // shuffled at play time
    bool forManifest = false;  // the manifest is written out: every file must be named in it
    FolderMemory* memory = nullptr; // a folder read again and again (the player's --folder)
};

// One item of the manifest as found: where it can be opened and what it is.
struct FolderItem {
    QString path;           // as Qt opens it
    int type = 255;         // a picture's type code (as it is stored when imported); 255 otherwise
    bool imported = false;  // a HEIF, AVIF or WebP photo: converted when packed
    bool picture = false;
};

struct FolderManifest {
    QJsonObject manifest;
    std::vector<FolderItem> items; // Items' order
    int skipped = 0;
};

// Paths in the manifest are relative to base. Throws InputError when the folder cannot be
// read or holds nothing to show.
FolderManifest manifestOfFolder(const FolderOptions& options, const QDir& base, Progress& log);

} // namespace gf::tool
