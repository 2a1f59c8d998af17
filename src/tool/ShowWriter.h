// Writes a planned show: [player program] item payloads, dialog picture, music files,
// item-record block, project record, position record, 10-byte trailer. Payloads are streamed
// from their files (never held whole, except a photo being turned upright). The show is
// written under a temporary name beside the output and renamed when complete; on an error or
// any signal that ends the process the temporary file is removed, so no half show is left; a
// temporary file of the same output left by a writer that is gone (SIGKILL) is removed by the
// next writer. The output replaces an existing file only when asked to.
#pragma once

#include "tool/Manifest.h"

#include <QString>

namespace gf::tool {

class Progress;

struct WriteReport {
    int pictures = 0, clips = 0, movies = 0, music = 0;
    int reencoded = 0; // pictures encoded again: turned without a lossless way, or imported
    qint64 size = 0; // bytes of the written file
};

// player empty: the show alone (--bare). replace: an existing output may be replaced;
// otherwise an output that exists when the show is complete is an error.
WriteReport writeShow(Plan& plan, const QString& output, const QString& player, bool replace, Progress& progress);

// The most items whose offsets are sure to fit the position record the player reads.
int maxShowItems(int musicFiles);

} // namespace gf::tool
