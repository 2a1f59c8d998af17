// glintforge-tool info SHOW [--manifest] [--codepage NAME]: the show's records as one JSON
// object, or (--manifest) as a manifest that pack takes again. Texts are read in the show's
// code page, or in NAME.
#include "platform/text/CodePages.h"
#include "project/ProjectInfo.h"
#include "tool/ShowManifest.h"
#include "tool/ToolCommand.h"

#include <QJsonDocument>
#include <cstdio>

namespace {

using gf::tool::UsageError;

// Reads all arguments before touching the show, so options may stand before or after its name and
// a usage error comes before the file is opened.
int runInfo(const QStringList& args)
{
    QString show;
    bool manifest = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--codepage") {
            const QString name = gf::tool::optionValue(args, i);
            const int codePage = gf::CodePageFromName(name);
            // A result of 0 counts as an unknown name.
            if (!codePage)
                throw UsageError("unknown code page '" + name.toStdString() + "'");
            // Set on the class, not on one project, and before the project below is constructed,
            // so its texts are decoded with the forced page.
            TProjectInfo::ForceCodePage(codePage);
        } else if (args[i] == "--manifest") {
            manifest = true;
        } else if (show.isEmpty() && !args[i].startsWith('-')) {
            // Only the first word without a leading '-' is the show; a second one falls through to
            // the error. A file named -x has to be given as ./-x.
            show = args[i];
        } else {
            throw UsageError("unexpected argument '" + args[i].toStdString() + "'");
        }
    }
    if (show.isEmpty())
        throw UsageError("which show?");
    // Runs ahead of the reading, so a show it refuses by throwing yields no JSON.
    gf::tool::checkShowTrailer(show);
    TProjectInfo project(show);
    project.ReadProjectRecord();
    project.ReadItemRecords();
    const QJsonObject json = manifest ? gf::tool::showManifest(project) : gf::tool::showReport(project);
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Indented);
    // Written by length as the UTF-8 bytes toJson returns, with no conversion to the locale's
    // encoding.
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return 0;
}

} // namespace

GLINTFORGE_TOOL_COMMAND(info, "info", "info SHOW [--manifest] [--codepage NAME]   the show's records as JSON", runInfo,
                        "info SHOW [--manifest] [--codepage NAME]\n"
                        "Prints the show's records as JSON: the position record, every project field and\n"
                        "every item field as the player reads them.\n"
                        "  --manifest       print a manifest that pack takes again instead: the fields the\n"
                        "                   show holds, each item's file by its stored name\n"
                        "  --codepage NAME  read the texts in code page NAME instead of the show's own\n");
