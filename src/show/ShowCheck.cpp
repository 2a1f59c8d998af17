/*
 * Opens the file, then looks for its position record, and words a message for whichever check
 * fails first; RunShow reports that text and returns 1 before building the run window.
 */
#include "show/ShowCheck.h"

#include "platform/store/ShowFile.h"
#include "project/struPosition.h"

namespace gf {

QString ShowFileProblem(const QString& path)
{
    ShowFile file(path);
    if (!file.IsOpen())
        return QString("Cannot open %1").arg(path);
    if (TInfoPosition::HasPositionRecord(file))
        return QString();
    return QString("This program carries no show (%1 has no show data at its end). Make one with "
                   "\"glintforge-tool pack MANIFEST.json -o SHOW\" and run SHOW, or play a show "
                   "file with \"glintforge --show SHOW\".").arg(path);
}

} // namespace gf
