// The files the run window's players are handed. The project answers a playable file, or the
// name of an external file that the show names but that is not there; such a file is told to
// the viewer here, in the show's own words for music (Texts entry 44) and as "File not found : "
// for flash movies and clips, and the track or item is then skipped.
#pragma once

#include <QString>
#include <functional>

class TProjectInfo;

namespace gf {

using ReportFn = std::function<void(const QString&)>;

// A playable file for music file k; empty when there is none.
QString MusicFileFor(TProjectInfo& project, int k, const ReportFn& report);
// A playable file for the flash or video item Items[index]; empty when there is none.
QString MediaFileFor(TProjectInfo& project, int index, const ReportFn& report);

} // namespace gf
