/*
 * Both functions ask the project for a file, pass the name of a missing one to report if that is
 * set, and return the path in either case.
 */
#include "show/MediaFiles.h"

#include "project/ProjectInfo.h"

namespace gf {

QString MusicFileFor(TProjectInfo& project, int k, const ReportFn& report)
{
    const ExtractedMedia file = project.ExtractMusic(k);
    if (file.Missing && report)
        report(project.MissingFileMessage(*file.Missing));
    return file.Path;
}

QString MediaFileFor(TProjectInfo& project, int index, const ReportFn& report)
{
    const ExtractedMedia file = project.ExtractMedia(index);
    if (file.Missing && report)
        report(project.FileNotFoundMessage(*file.Missing));
    return file.Path;
}

} // namespace gf
