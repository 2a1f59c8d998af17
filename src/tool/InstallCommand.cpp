// glintforge-tool install SAVER [--name NAME] [--prefix DIR | --user] [--force]
// glintforge-tool uninstall NAME [--prefix DIR | --user]
//
// Installs a packed saver where the Linux desktops look for screen savers:
//   PREFIX/lib/glintforge/NAME                           the saver program itself
//   PREFIX/lib/mate-screensaver/mate-screensaver/NAME    a link to it: MATE runs savers only
//                                                        from its own hack folders
//   PREFIX/share/applications/screensavers/NAME.desktop  MATE's saver entry, written as
//                                                        Debian's own hacks write theirs
//   PREFIX/share/xscreensaver/config/NAME.xml            xscreensaver's description of it
// and prints the line to add to the programs: list of ~/.xscreensaver. The prefix is
// /usr/local, or ~/.local with --user; the desktops read their folders under /usr. Nothing is
// written outside the prefix, and an existing file is replaced only with --force. Every file
// written carries a marker line (the link points at the program), so uninstall removes only
// what install wrote. An install is whole or nothing: every file is written under a temporary
// name beside its place first, then all are renamed into place; a failure on the way (a
// folder that cannot be written, a full disk) takes back what was done, replaced files
// included, and leaves no folder it made.
#include "project/ProjectInfo.h"
#include "tool/ToolCommand.h"
#include "tool/AutostartEntry.h"
#include "tool/FolderSaver.h"

#include "platform/Errors.h"
#include "platform/store/ShowFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QByteArray Marker = "Written by glintforge-tool install";

struct Places {
    QString program, mateLink, desktop, config;
};

// Where Debian's mate-screensaver runs savers from, below the prefix.
const QString MateHackFolder = QStringLiteral("lib/mate-screensaver/mate-screensaver/");

Places placesFor(const QString& prefix, const QString& name)
{
    const QDir root(prefix);
    return {root.filePath("lib/glintforge/" + name), root.filePath(MateHackFolder + name),
            root.filePath("share/applications/screensavers/" + name + ".desktop"),
            root.filePath("share/xscreensaver/config/" + name + ".xml")};
}

// The link's target, relative so that a tree installed into a staging folder stays whole.
QString mateLinkTarget(const QString& name) { return QStringLiteral("../../glintforge/") + name; }

bool exists(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

// --prefix DIR or --user (taken out of args); /usr/local by default.
QString takePrefix(QStringList& args)
{
    QString prefix = QStringLiteral("/usr/local");
    const qsizetype p = args.indexOf(QStringLiteral("--prefix"));
    const qsizetype u = args.indexOf(QStringLiteral("--user"));
    if (p >= 0 && u >= 0)
        throw gf::tool::UsageError("--prefix and --user exclude each other");
    if (p >= 0) {
        if (p + 1 >= args.size())
            throw gf::tool::UsageError("--prefix needs a folder");
        prefix = QFileInfo(args[p + 1]).absoluteFilePath();
        args.remove(p, 2);
    } else if (u >= 0) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            throw gf::Error("--user needs $HOME");
        prefix = QDir(home).filePath(".local");
        args.remove(u);
    }
    return prefix;
}

std::optional<QString> takeOption(QStringList& args, const QString& option)
{
    const qsizetype i = args.indexOf(option);
    if (i < 0)
        return std::nullopt;
    if (i + 1 >= args.size())
        throw gf::tool::UsageError((option + " needs a value").toStdString());
    const QString value = args[i + 1];
    args.remove(i, 2);
    return value;
}

// A saver's name becomes file names and a desktop entry's key: letters, digits, '-', '_', '.'.
void checkName(const QString& name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    if (!allowed.match(name).hasMatch())
        throw gf::tool::UsageError("the saver name '" + name.toStdString() +
                             "' may hold only letters, digits, '-', '_' and '.'");
}

QString xmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// A desktop entry's value: one line, with the escapes the format defines.
QString desktopValue(QString text)
{
    text.replace('\\', "\\\\").replace('\n', "\\n").replace('\r', "").replace('\t', "\\t");
    return text;
}

std::string systemError(const QString& what)
{
    return (what + ": " + QString::fromLocal8Bit(std::strerror(errno))).toStdString();
}

// The files of one install, written as a whole or not at all.
class InstallFiles {
public:
    InstallFiles() = default;
    InstallFiles(const InstallFiles&) = delete;
    InstallFiles& operator=(const InstallFiles&) = delete;
    ~InstallFiles() { rollBack(); }

    void AddFile(const QString& path, const QByteArray& bytes, bool executable)
    {
        Entry e;
        e.path = path;
        e.bytes = bytes;
        e.executable = executable;
        entries_.push_back(std::move(e));
    }
    void AddLink(const QString& path, const QString& target)
    {
        Entry e;
        e.path = path;
        e.linkTarget = target;
        entries_.push_back(std::move(e));
    }

    // Refuses before anything is written when a place is taken and force is not given.
    void CheckPlaces(bool force) const
    {
        for (const Entry& e : entries_)
            if (exists(e.path) && !force)
                throw gf::Error("'" + e.path.toStdString() + "' exists already (use --force to replace it)");
    }

    void Commit()
    {
        for (Entry& e : entries_)
            stage(e);
        for (Entry& e : entries_) {
            const QByteArray place = QFile::encodeName(e.path);
            if (exists(e.path)) {
                e.backup = sideName(e.path, "old");
                if (::rename(place.constData(), QFile::encodeName(e.backup).constData()) != 0)
                    throw gf::Error(systemError("cannot replace '" + e.path + "'"));
            }
            if (::rename(QFile::encodeName(e.staged).constData(), place.constData()) != 0)
                throw gf::Error(systemError("cannot write '" + e.path + "'"));
            e.staged.clear();
            e.placed = true;
        }
        for (Entry& e : entries_)
            if (!e.backup.isEmpty())
                ::unlink(QFile::encodeName(e.backup).constData());
        entries_.clear();
        made_.clear();
    }

private:
    struct Entry {
        QString path;
        QByteArray bytes;
        QString linkTarget; // a link when not empty
        bool executable = false;
        QString staged, backup; // the temporary name; the replaced file, kept until the end
        bool placed = false;
    };

    // A name beside path that no other file has.
    static QString sideName(const QString& path, const char* what)
    {
        const QFileInfo info(path);
        QByteArray pattern = QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".install-" + what + "-XXXXXX");
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw gf::Error(systemError("cannot write in the folder of '" + path + "'"));
        ::close(fd);
        return QFile::decodeName(pattern);
    }

    void makeFolder(const QString& folder)
    {
        QStringList missing;
        for (QString f = QDir::cleanPath(folder); !QFileInfo::exists(f); f = QFileInfo(f).absolutePath())
            missing.prepend(f);
        for (const QString& f : missing) {
            if (::mkdir(QFile::encodeName(f).constData(), 0755) != 0)
                throw gf::Error(systemError("cannot make the folder '" + f + "'"));
            made_.push_back(f);
        }
    }

    void stage(Entry& e)
    {
        makeFolder(QFileInfo(e.path).absolutePath());
        e.staged = sideName(e.path, "new");
        const QByteArray staged = QFile::encodeName(e.staged);
        if (!e.linkTarget.isEmpty()) {
            if (::unlink(staged.constData()) != 0 || ::symlink(QFile::encodeName(e.linkTarget).constData(), staged.constData()) != 0)
                throw gf::Error(systemError("cannot make the link '" + e.path + "'"));
            return;
        }
        QFile file(e.staged);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(e.bytes) != e.bytes.size() || !file.flush() ||
            ::fsync(file.handle()) != 0)
            throw gf::Error("cannot write '" + e.path.toStdString() + "': " + file.errorString().toStdString());
        ::fchmod(file.handle(), e.executable ? 0755 : 0644);
    }

    // Takes back what a failed install did: files in place are removed and the ones they
    // replaced come back; temporary files and folders made go.
    void rollBack()
    {
        for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
            const QByteArray place = QFile::encodeName(e->path);
            if (e->placed)
                ::unlink(place.constData());
            if (!e->backup.isEmpty())
                ::rename(QFile::encodeName(e->backup).constData(), place.constData());
            if (!e->staged.isEmpty())
                ::unlink(QFile::encodeName(e->staged).constData());
        }
        for (auto f = made_.rbegin(); f != made_.rend(); ++f)
            ::rmdir(QFile::encodeName(*f).constData());
    }

    std::vector<Entry> entries_;
    std::vector<QString> made_; // folders this install made, outermost first
};

int installSaver(const QString& name, QString label, const QString& description, const QByteArray& bytes,
                 const QString& prefix, bool force, const gf::tool::AutostartRequest& autostart, int holdSeconds);

// The hold time slider of xscreensaver's settings: at the saver's own hold, which passes no
// argument (xscreensaver leaves out a setting at its default), elsewhere "--hold S".
QString holdSlider(int holdSeconds)
{
    const int hold = std::clamp(holdSeconds, 0, 3600);
    return QString("  <number id=\"hold\" type=\"slider\" arg=\"--hold %\" _label=\"Hold time\"\n"
                   "          _low-label=\"%1 s\" _high-label=\"%2 s\" low=\"%1\" high=\"%2\" default=\"%3\"/>\n")
        .arg(std::min(1, hold)).arg(std::max(60, hold)).arg(hold);
}

// The hold a folder's saver plays with: its --hold, else the folder's default.
int folderHold(const gf::tool::FolderSaver& folder)
{
    const qsizetype at = folder.options.indexOf(QStringLiteral("--hold"));
    bool ok = false;
    const int hold = at >= 0 && at + 1 < folder.options.size() ? folder.options[at + 1].toInt(&ok) : 0;
    return ok ? hold : 5;
}

int runInstall(const QStringList& arguments)
{
    QStringList args = arguments;
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    const QString prefix = takePrefix(args);
    const std::optional<QString> named = takeOption(args, QStringLiteral("--name"));
    const gf::tool::AutostartRequest autostart = gf::tool::takeAutostart(args);
    const std::optional<gf::tool::FolderSaver> folder = gf::tool::takeFolderSaver(args);
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--")))
        throw gf::tool::UsageError("needs one SAVER");
    const QString saver = args[0];
    const QString name = named ? *named : QFileInfo(saver).fileName();
    checkName(name);
    if (folder)
        return installSaver(name, QFileInfo(folder->folder).fileName(), "The photos of " + folder->folder,
                            gf::tool::folderSaverScript(*folder, Marker), prefix, force, autostart, folderHold(*folder));

    TProjectInfo project(saver);
    if (!project.IsOpen())
        throw gf::Error("cannot open '" + saver.toStdString() + "'");
    project.ReadProjectRecord();
    QString label = project.DecodeText(project.ProjectName).trimmed();
    if (label.isEmpty())
        label = name;
    const QString description = project.DecodeText(project.Description).trimmed();

    QFile program(saver);
    if (!program.open(QIODevice::ReadOnly))
        throw gf::Error("cannot read '" + saver.toStdString() + "'");
    return installSaver(name, label, description, program.readAll(), prefix, force, autostart, project.HoldTime);
}

int installSaver(const QString& name, QString label, const QString& description, const QByteArray& bytes,
                 const QString& prefix, bool force, const gf::tool::AutostartRequest& autostart, int holdSeconds)
{

    const Places at = placesFor(prefix, name);
    InstallFiles files;
    files.AddFile(at.program, bytes, true);
    files.AddLink(at.mateLink, mateLinkTarget(name));
    // A Comment that only repeats the Name is noise to the desktop's validator.
    const QString comment = description.isEmpty() || description == label ? QString() : "Comment=" + desktopValue(description) + "\n";
    const QString desktop = QString("[Desktop Entry]\n# %1\nType=Application\nName=%2\n%3"
                                    "TryExec=%4\nExec=%4 --root\nStartupNotify=false\nTerminal=false\n"
                                    "Categories=Screensaver;\nOnlyShowIn=MATE;\n")
                                .arg(QString::fromLatin1(Marker), desktopValue(label), comment, at.mateLink);
    files.AddFile(at.desktop, desktop.toUtf8(), false);
    const QString config = QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- %1 -->\n"
                                   "<screensaver name=\"%2\" _label=\"%3\">\n  <command arg=\"--root\"/>\n"
                                   "  <boolean id=\"showfps\" _label=\"Show frame rate\" arg-set=\"--fps\"/>\n"
                                   "%5"
                                   "  <_description>\n%4\n  </_description>\n</screensaver>\n")
                               .arg(QString::fromLatin1(Marker), xmlEscaped(name), xmlEscaped(label),
                                    xmlEscaped(description.isEmpty() ? label : description), holdSlider(holdSeconds));
    files.AddFile(at.config, config.toUtf8(), false);
    QString entryPath;
    if (autostart.wanted) {
        const gf::tool::AutostartEntry entry = gf::tool::autostartEntry(name, label, at.program, {}, autostart.minutes);
        files.AddFile(entry.path, entry.text, false);
        entryPath = entry.path;
    }
    files.CheckPlaces(force);
    files.Commit();

    std::printf("installed %s\n  %s\n  %s\n  %s\n  %s\n", qPrintable(name), qPrintable(at.program),
                qPrintable(at.mateLink), qPrintable(at.desktop), qPrintable(at.config));
    if (autostart.wanted)
        std::printf("  %s (the idle watcher, at login)\n", qPrintable(entryPath));
    if (QDir::cleanPath(prefix) != QLatin1String("/usr"))
        std::printf("MATE and xscreensaver's settings list savers only from /usr: install with --prefix /usr "
                    "(as root) for them\n");
    std::printf("for xscreensaver, add this line to the programs: list of ~/.xscreensaver:\n"
                "  \"%s\" %s --root \\n\\\n", qPrintable(label.replace('"', '\'')), qPrintable(at.program));
    return 0;
}

// Removes one file install wrote: the program when it still carries a show, the others when
// they carry the marker line.
bool removeOurs(const QString& path, bool program)
{
    if (!QFileInfo::exists(path))
        return false;
    bool ours = false;
    if (program) {
        const gf::ShowFile file(path);
        QFile script(path); // a folder's saver is a script with the marker
        ours = TInfoPosition::HasPositionRecord(file) || (script.open(QIODevice::ReadOnly) && script.read(4096).contains(Marker));
    } else {
        QFile file(path);
        ours = file.open(QIODevice::ReadOnly) && file.read(4096).contains(Marker);
    }
    if (!ours)
        throw gf::Error("'" + path.toStdString() + "' was not written by glintforge-tool install; left alone");
    if (!QFile::remove(path))
        throw gf::Error("cannot remove '" + path.toStdString() + "'");
    std::printf("removed %s\n", qPrintable(path));
    return true;
}

// Removes the MATE link when it still points at the saver install put beside it.
bool removeLink(const QString& link, const QString& name)
{
    const QFileInfo info(link);
    const QString ours = QDir::cleanPath(info.absolutePath() + "/" + mateLinkTarget(name));
    if (!info.isSymLink() && !info.exists())
        return false;
    if (!info.isSymLink() || QDir::cleanPath(info.symLinkTarget()) != ours)
        throw gf::Error("'" + link.toStdString() + "' was not written by glintforge-tool install; left alone");
    if (!QFile::remove(link))
        throw gf::Error("cannot remove '" + link.toStdString() + "'");
    std::printf("removed %s\n", qPrintable(link));
    return true;
}

int runUninstall(const QStringList& arguments)
{
    QStringList args = arguments;
    const QString prefix = takePrefix(args);
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--")))
        throw gf::tool::UsageError("needs one NAME");
    const QString name = QFileInfo(args[0]).fileName();
    checkName(name);
    const Places at = placesFor(prefix, name);
    int removed = 0;
    if (gf::tool::removeAutostartEntry(name, Marker))
        std::printf("removed the autostart entry of %s\n", qPrintable(name)), ++removed;
    removed += removeOurs(at.desktop, false);
    removed += removeOurs(at.config, false);
    removed += removeLink(at.mateLink, name);
    removed += removeOurs(at.program, true);
    if (removed == 0)
        throw gf::Error("no saver named '" + name.toStdString() + "' is installed under " + prefix.toStdString());
    return 0;
}

} // namespace

GLINTFORGE_TOOL_COMMAND(install, "install",
                        "install SAVER [--name NAME] [--prefix DIR | --user] [--autostart] [--force]   install a saver for the desktop",
                        runInstall,
                        "install SAVER [--name NAME] [--prefix DIR | --user] [--autostart [--idle MINUTES]] [--force]\n"
                        "       glintforge-tool install NAME --folder DIR [folder options] [--prefix DIR | --user]\n"
                        "                               [--autostart [--idle MINUTES]] [--force]\n"
                        "Installs a packed saver where the desktops look for screen savers:\n"
                        "  PREFIX/lib/glintforge/NAME                             the saver program\n"
                        "  PREFIX/lib/mate-screensaver/mate-screensaver/NAME      a link MATE runs it through\n"
                        "  PREFIX/share/applications/screensavers/NAME.desktop    MATE's entry\n"
                        "  PREFIX/share/xscreensaver/config/NAME.xml              xscreensaver's settings\n"
                        "and prints the line to add to the programs: list of ~/.xscreensaver. All of it or\n"
                        "nothing: a failure on the way leaves no file behind.\n"
                        "  --prefix DIR     install under DIR (default /usr/local)\n"
                        "  --user           install under ~/.local\n"
                        "  --name NAME      the saver's name (default: SAVER's file name)\n"
                        "  --autostart      also start the saver's idle watcher at login (Wayland and\n"
                        "                   desktops without a saver daemon): the XDG autostart entry\n"
                        "                   ~/.config/autostart/glintforge-NAME.desktop runs NAME --idle MINUTES\n"
                        "  --idle MINUTES   with --autostart: the idle time before the show plays (default 10)\n"
                        "  --folder DIR     instead of a packed saver, a small script that plays DIR live\n"
                        "                   (glintforge --folder DIR), nothing packed; with --recursive,\n"
                        "                   --order name|date, --random, --hold SECONDS and --captions as\n"
                        "                   glintforge takes them\n"
                        "  --force          replace files that exist already\n");
GLINTFORGE_TOOL_COMMAND(uninstall, "uninstall", "uninstall NAME [--prefix DIR | --user]   remove what install wrote",
                        runUninstall,
                        "uninstall NAME [--prefix DIR | --user]\n"
                        "Removes the saver NAME that install wrote under the same prefix: the program (only\n"
                        "while it still carries a show) and the files that carry install's marker line.\n"
                        "Anything else at those places is left alone and reported.\n"
                        "  --prefix DIR   the prefix given to install (default /usr/local)\n"
                        "  --user         ~/.local\n");
