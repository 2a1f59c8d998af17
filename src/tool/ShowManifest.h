// A show read back as JSON, with the field names of the pack manifest: info's report of the
// records (position, project, items, every field with the value the player reads), and the
// manifest form that pack takes again (info --manifest, pack --manifest-out). The manifest
// form carries only the fields the show's records hold, so a field the player fills at
// random stays random when the manifest is packed again; each item names its file by the
// name stored for it.
#pragma once

#include <QJsonObject>
#include <QString>

class TProjectInfo;

namespace gf::tool {

// Opens a show for reading its records; "not a Glintforge show (no show trailer)" when the
// file does not end the way every show ends.
void checkShowTrailer(const QString& path);

// The project and item records must have been read.
QJsonObject showReport(TProjectInfo& project);
QJsonObject showManifest(TProjectInfo& project);

} // namespace gf::tool
