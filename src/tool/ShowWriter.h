// Writes a planned show: [player program] item payloads, dialog picture, music files,
// item-record block, project record, position record, 10-byte trailer. Payloads are streamed
// from their files (never held whole, except a photo being turned upright). The show is
// written under a temporary name beside the output and renamed when complete; on an error or
// a signal (INT, TERM, HUP, PIPE) the temporary file is removed, so no half show is left.
#pragma once

#include "tool/Manifest.h"

#include <QString>

namespace gf::tool {

class Progress;

struct WriteReport {
    int pictures = 0, clips = 0, movies = 0, music = 0;
    qint64 size = 0; // bytes of the written file
};

// player empty: the show alone (--bare).
WriteReport writeShow(Plan& plan, const QString& output, const QString& player, Progress& progress);

} // namespace gf::tool
