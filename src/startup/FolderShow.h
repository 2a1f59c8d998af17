// --folder DIR: a folder of photos, clips and music played live. What is taken and in which
// order is pack --folder's own code (FolderManifest); the show it makes holds only the records,
// naming each file where it lies (nothing is copied), and is written into the run's private
// temporary folder, so every mode plays it as a show file (/S, /P, --root, /C and --idle).
// The run window reads the folder again between rounds (RereadFolder), so new photos appear.
// Phone photos are turned upright as they are read (UprightFolderPhotos).
#pragma once

#include <QString>

namespace gf {

struct FolderPlay {
    QString Folder;
    bool Recursive = false;
    bool ByDate = false;    // --order date: date taken (else modification time), else name order
    bool Random = false;
    int HoldSeconds = 5;
    bool Captions = false;
};

// Writes the folder's show to file (replacing it). Throws gf::Error with the reason when the
// folder cannot be read or holds nothing to show.
void WriteFolderShow(const FolderPlay& play, const QString& file);

// From now on, JPEG pictures read from files outside a show are turned upright by their EXIF
// orientation, as pack stores them.
void UprightFolderPhotos();

} // namespace gf
