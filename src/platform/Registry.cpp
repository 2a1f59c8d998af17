/*
 * Keeps named integers and strings under one key of a text file in the Windows .reg format.
 * OpenKey takes a snapshot of the file, writes are staged in memory, and find looks in the staged
 * writes first and the snapshot second. Commit takes a lock, reads the file afresh, edits it line
 * by line and replaces it by a rename. Values can be read and written after a successful OpenKey,
 * and CloseKey discards what has not been committed. The parser keeps the physical lines as they
 * were, so lines it does not understand survive a save.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gf {

namespace {

constexpr char kRoot[] = "HKEY_LOCAL_MACHINE\\";
constexpr char kHeader[] = "Windows Registry Editor Version 5.00";

// Names and keys must pass this before they are used: a line break inside one would split its line
// in the file and change how the rest parses.
bool hasLineBreakOrControl(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// Dropping '\r' here lets files with CRLF line ends parse like those with LF, since parse splits
// at '\n'.
QByteArray rstrip(QByteArray s)
{
    while (!s.isEmpty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.chop(1);
    return s;
}

QByteArray lstrip(const QByteArray& s)
{
    qsizetype i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return s.mid(i);
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
std::optional<QByteArray> readQuoted(const QByteArray& s, qsizetype& pos)
{
    if (pos >= s.size() || s[pos] != '"')
        return std::nullopt;
    QByteArray out;
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        const char c = s[i];
        // A backslash yields the next byte whatever it is, which undoes RegistryQuote. Working on
        // bytes is enough, because the bytes of a multi-byte UTF-8 character never equal a quote
        // or a backslash.
        if (c == '\\') {
            if (i + 1 >= s.size())
                return std::nullopt;
            out += s[++i];
        } else if (c == '"') {
            pos = i + 1;
            return out;
        } else {
            out += c;
        }
    }
    // Without a closing quote pos stays where it was and the caller treats the line as not
    // understood.
    return std::nullopt;
}

// One logical line of the file: a key header, a value entry, or anything else (kept as is).
struct Entry {
    enum class Type { Other, Header, Value } type = Type::Other;
    int firstLine = 0;  // index of its first physical line
    int lineCount = 1;  // hex values may continue over several lines
    QString key;        // Header: path below the root; empty for other roots and deletions
    bool ownRoot = false;
    QString name;       // Value
    // Set for an entry written as name=-, which cancels the values of that name above it.
    bool deleted = false;
    int kind = 0;       // 0 dword, 1 string, 2 other type, 3 damaged
    qint32 number = 0;
    QString text;
};

// entries and section run in parallel. lines holds the original bytes, with any '\r' and byte
// order mark, so that Commit can write them back unchanged.
struct Parsed {
    std::vector<QByteArray> lines;
    std::vector<Entry> entries;
    std::vector<int> section; // for each entry: index of its header entry, or -1
};

Parsed parse(const QByteArray& data)
{
    Parsed p;
    const qsizetype from = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype start = from;
    while (start < data.size()) {
        qsizetype nl = data.indexOf('\n', start);
        if (nl < 0)
            nl = data.size();
        p.lines.push_back(data.mid(start, nl - start));
        start = nl + 1;
    }
    if (from > 0 && !p.lines.empty())
        p.lines.front().prepend("\xEF\xBB\xBF");

    int current = -1;
    for (int i = 0; i < static_cast<int>(p.lines.size()); ++i) {
        Entry e;
        e.firstLine = i;
        QByteArray line = lstrip(rstrip(i == 0 && from ? p.lines[i].mid(3) : p.lines[i]));
        if (line.startsWith('[')) {
            e.type = Entry::Type::Header;
            const qsizetype close = line.lastIndexOf(']');
            if (close == line.size() - 1 && close > 0) {
                const QString path = QString::fromUtf8(line.mid(1, close - 1));
                // A header under another root, or a deletion such as [-HKEY_LOCAL_MACHINE\A],
                // still starts a section with ownRoot false, so the values below it are not
                // counted to the key above.
                if (path.startsWith(QLatin1String(kRoot), Qt::CaseInsensitive)) {
                    e.ownRoot = true;
                    // sizeof includes the terminating zero, hence the minus one:
                    // HKEY_LOCAL_MACHINE\A\B leaves A\B.
                    e.key = path.mid(static_cast<qsizetype>(sizeof kRoot) - 1);
                }
            }
            p.entries.push_back(e);
            current = static_cast<int>(p.entries.size()) - 1;
            p.section.push_back(current);
            continue;
        }
        if (line.startsWith('"') || line.startsWith('@')) {
            qsizetype pos = 0;
            std::optional<QByteArray> name;
            if (line.startsWith('@')) {
                // The default value of a key, written as @, is known by the empty name.
                name = QByteArray();
                pos = 1;
            } else {
                name = readQuoted(line, pos);
            }
            if (name) {
                e.type = Entry::Type::Value;
                e.name = QString::fromUtf8(*name);
                QByteArray rest = lstrip(line.mid(pos));
                // Damaged until one of the branches below recognises the data.
                e.kind = 3;
                if (rest.startsWith('=')) {
                    QByteArray value = lstrip(rest.mid(1));
                    // Binary values continue over lines that end with a backslash.
                    if (value.startsWith("hex")) {
                        // A value of "hex:01,\" followed by a line "02" becomes "hex:01,02" with
                        // lineCount 2, and the end of the outer loop then steps over the second
                        // line.
                        while (value.endsWith('\\') && e.firstLine + e.lineCount < static_cast<int>(p.lines.size())) {
                            value.chop(1);
                            value += lstrip(rstrip(p.lines[e.firstLine + e.lineCount]));
                            ++e.lineCount;
                        }
                    }
                    if (value == "-") {
                        e.deleted = true;
                    } else if (value.startsWith('"')) {
                        qsizetype vpos = 0;
                        // Text after the closing quote leaves the entry damaged.
                        if (auto text = readQuoted(value, vpos); text && vpos == value.size()) {
                            e.kind = 1;
                            e.text = QString::fromUtf8(*text);
                        }
                    } else if (value.toLower().startsWith("dword:")) {
                        const QByteArray digits = value.mid(6);
                        // One to eight hex digits are required, so the number fits 32 bits. It is
                        // parsed unsigned and then taken as signed: dword:ffffffff reads as -1.
                        bool ok = digits.size() >= 1 && digits.size() <= 8;
                        for (char c : digits)
                            ok = ok && std::isxdigit(static_cast<unsigned char>(c));
                        if (ok) {
                            e.kind = 0;
                            e.number = static_cast<qint32>(digits.toUInt(nullptr, 16));
                        }
                    } else {
                        // Other data counts as sound but of another type when letters, digits or
                        // parentheses stand before a colon, as in hex(2):. The readers then report
                        // a wrong type instead of damage.
                        const qsizetype colon = value.indexOf(':');
                        bool typed = colon > 0;
                        for (qsizetype k = 0; typed && k < colon; ++k) {
                            const char c = value[k];
                            typed = std::isalnum(static_cast<unsigned char>(c)) || c == '(' || c == ')';
                        }
                        if (typed)
                            e.kind = 2;
                    }
                }
            }
        }
        p.entries.push_back(e);
        // A header is its own section, so inKey matches it along with its values. Entries above
        // the first header get -1 and belong to no key.
        p.section.push_back(e.type == Entry::Type::Header ? static_cast<int>(p.entries.size()) - 1 : current);
        i += e.lineCount - 1;
    }
    return p;
}

bool sameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// One key may have several headers in the file; entries below any of them match, and letter case
// is ignored.
bool inKey(const Parsed& p, size_t entry, const QString& key)
{
    const int s = p.section[entry];
    return s >= 0 && p.entries[s].ownRoot && sameKey(p.entries[s].key, key);
}

// Reads the whole file; nullopt when it cannot be read or is too large. A missing file reads
// as empty with missing = true.
std::optional<QByteArray> readFile(const QString& path, bool* missing)
{
    *missing = false;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            *missing = true;
            return QByteArray();
        }
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > Registry::MaxFileBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buffer, n);
        // Checked again while reading, since the file may have grown after fstat gave its size.
        if (data.size() > Registry::MaxFileBytes) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return data;
}

// write may take fewer bytes than it was given, so the loop goes on from done until the whole
// buffer is out.
bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Numbers are written as eight hex digits of the unsigned form, the reverse of what parse does: 10
// gives dword:0000000a and -1 gives dword:ffffffff.
QByteArray valueLine(const QString& name, bool isString, qint32 number, const QString& text)
{
    QByteArray line = RegistryQuote(name) + '=';
    if (isString)
        line += RegistryQuote(text);
    else
        line += "dword:" + QByteArray::number(static_cast<quint32>(number), 16).rightJustified(8, '0');
    return line;
}

} // namespace

// Puts a backslash before quotes and backslashes: C:\a becomes "C:\\a". Line breaks are not
// escaped, so names, keys and texts holding them are refused before they get here.
QByteArray RegistryQuote(const QString& text)
{
    QByteArray out = "\"";
    for (char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

Registry::Registry() : path_(DefaultPath()) {}

Registry::Registry(const QString& filePath) : path_(filePath) {}

QString Registry::DefaultPath()
{
    const QString explicitPath = qEnvironmentVariable("GLINTFORGE_REGISTRY");
    if (!explicitPath.isEmpty())
        return explicitPath;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask; otherwise the
    // file would depend on the working directory.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + "/.config";
    return config + "/glintforge/registry.reg";
}

bool Registry::KeyExists(const QString& key) const
{
    bool missing = false;
    const auto data = readFile(path_, &missing);
    if (!data || missing)
        return false;
    const Parsed p = parse(*data);
    // A key also exists when just a key below it has a header: [HKEY_LOCAL_MACHINE\A\B] makes A
    // exist. The added backslash keeps AB from passing for a child of A.
    const QString below = key + '\\';
    for (const Entry& e : p.entries)
        if (e.type == Entry::Type::Header && e.ownRoot
            && (sameKey(e.key, key) || e.key.startsWith(below, Qt::CaseInsensitive)))
            return true;
    return false;
}

// Any key opened before is closed first, and its staged writes are lost even when this call fails.
// The members are set after the last check, so a failure leaves the registry closed. With
// canCreate a new key is accepted here, but its header reaches the file in Commit.
bool Registry::OpenKey(const QString& key, bool canCreate)
{
    CloseKey();
    if (key.isEmpty() || hasLineBreakOrControl(key))
        return false;
    bool missing = false;
    const auto data = readFile(path_, &missing);
    if (!data)
        return false;
    const QByteArray native = QFile::encodeName(path_);
    QString folder = QFileInfo(path_).absolutePath();
    if (missing) {
        if (!canCreate || !QDir().mkpath(folder))
            return false;
    } else if (::access(native.constData(), R_OK | W_OK) != 0) {
        return false;
    }
    // Saving replaces the file by a rename, which needs a writable folder.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return false;
    if (!canCreate && !KeyExists(key))
        return false;
    key_ = key;
    snapshot_ = *data;
    open_ = true;
    return true;
}

void Registry::CloseKey()
{
    open_ = false;
    key_.clear();
    snapshot_.clear();
    staged_.clear();
}

std::optional<Registry::Value> Registry::find(const QString& name) const
{
    if (!open_)
        return std::nullopt;
    // A staged write is what the key holds now.
    for (auto it = staged_.rbegin(); it != staged_.rend(); ++it)
        if (sameKey(it->name, name)) {
            Value v;
            v.kind = it->isString ? Kind::String : Kind::Dword;
            v.number = it->number;
            v.text = it->text;
            return v;
        }
    const Parsed p = parse(snapshot_);
    // The search runs to the end because the last entry of a name counts. For a=1, then a=-, then
    // a=2 the answer is 2; without the third line it is nothing.
    std::optional<Value> found;
    for (size_t i = 0; i < p.entries.size(); ++i) {
        const Entry& e = p.entries[i];
        if (e.type != Entry::Type::Value || !inKey(p, i, key_) || !sameKey(e.name, name))
            continue;
        if (e.deleted) {
            found.reset();
            continue;
        }
        Value v;
        v.kind = e.kind == 0 ? Kind::Dword : e.kind == 1 ? Kind::String : e.kind == 2 ? Kind::Other : Kind::Damaged;
        v.number = e.number;
        v.text = e.text;
        // Counted from 1, for the error messages; a staged value has no line and cannot be
        // damaged.
        v.line = e.firstLine + 1;
        found = v;
    }
    return found;
}

bool Registry::ValueExists(const QString& name) const { return find(name).has_value(); }

qint32 Registry::ReadInteger(const QString& name) const
{
    const auto v = find(name);
    if (!v)
        throw RegistryError(QString("Failed to get data for '%1'").arg(name).toStdString());
    if (v->kind == Kind::Damaged)
        throw RegistryError(QString("Damaged data for '%1' in %2, line %3")
                                .arg(name, path_).arg(v->line).toStdString());
    if (v->kind != Kind::Dword)
        throw RegistryError(QString("Invalid data type for '%1'").arg(name).toStdString());
    return v->number;
}

// A missing value reads as an empty string, whereas ReadInteger throws for it. Damage and a wrong
// type throw in both.
QString Registry::ReadString(const QString& name) const
{
    const auto v = find(name);
    if (!v)
        return QString();
    if (v->kind == Kind::Damaged)
        throw RegistryError(QString("Damaged data for '%1' in %2, line %3")
                                .arg(name, path_).arg(v->line).toStdString());
    if (v->kind != Kind::String)
        throw RegistryError(QString("Invalid data type for '%1'").arg(name).toStdString());
    return v->text;
}

// Stages the value in memory; reads see it at once, the file after Commit.
bool Registry::WriteInteger(const QString& name, qint32 value)
{
    if (!open_ || hasLineBreakOrControl(name))
        return false;
    staged_.push_back({name, false, value, QString()});
    return true;
}

bool Registry::WriteString(const QString& name, const QString& value)
{
    // Unlike a name, the text may hold tabs and other control characters. Line breaks are refused
    // because a string must fit on one line of the file.
    if (!open_ || hasLineBreakOrControl(name) || value.contains('\n') || value.contains('\r'))
        return false;
    staged_.push_back({name, true, 0, value});
    return true;
}

// When it answers false the staged writes are still there, so the call can be repeated. After a
// success the key stays open.
bool Registry::Commit()
{
    if (!open_)
        return false;
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    // The lock is on a file of its own because the save replaces the registry file: a lock on the
    // old file would not hold back a process that opens the new one.
    const QByteArray lockPath = QFile::encodeName(path_ + ".lock");
    const int lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return false;
    while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(lockFd);
            return false;
        }
    }
    // From here on every return closes lockFd, which drops the lock.
    struct LockGuard {
        int fd;
        ~LockGuard() { ::close(fd); }
    } guard{lockFd};

    // Merge into the file as it is now, so keys saved meanwhile by others are kept.
    bool missing = false;
    const auto current = readFile(path_, &missing);
    if (!current)
        return false;
    Parsed p = parse(*current);

    // Last write of each name wins.
    std::vector<Staged> values;
    // Going backwards meets the newest write of a name first, and inserting at the front restores
    // the order. Writes a=1, b=2, a=3 leave b=2, a=3.
    for (auto it = staged_.rbegin(); it != staged_.rend(); ++it) {
        bool seen = false;
        for (const Staged& s : values)
            seen = seen || sameKey(s.name, it->name);
        if (!seen)
            values.insert(values.begin(), *it);
    }

    const size_t lineCount = p.lines.size();
    std::vector<std::optional<QByteArray>> replace(lineCount); // new text of a physical line
    std::vector<bool> drop(lineCount, false);
    int lastLineOfKey = -1;
    bool keyFound = false;
    for (size_t i = 0; i < p.entries.size(); ++i) {
        if (!inKey(p, i, key_))
            continue;
        keyFound = true;
        const Entry& e = p.entries[i];
        // Blank lines do not move the insertion point, so added values go below the key's last
        // filled line and the gap before the next header stays.
        if (e.type == Entry::Type::Header || !lstrip(rstrip(p.lines[e.firstLine])).isEmpty())
            lastLineOfKey = e.firstLine + e.lineCount - 1;
    }
    std::vector<QByteArray> added;
    for (const Staged& s : values) {
        const QByteArray line = valueLine(s.name, s.isString, s.number, s.text);
        bool placed = false;
        for (size_t i = 0; i < p.entries.size(); ++i) {
            const Entry& e = p.entries[i];
            if (e.type != Entry::Type::Value || !inKey(p, i, key_) || !sameKey(e.name, s.name))
                continue;
            // Every entry of this name gets the new line, so that no later duplicate or deletion
            // overrides it. The continuation lines of an old hex value are dropped, or they would
            // be left as stray text.
            replace[e.firstLine] = line;
            for (int k = 1; k < e.lineCount; ++k)
                drop[e.firstLine + k] = true;
            placed = true;
        }
        if (!placed)
            added.push_back(line);
    }

    QByteArray out;
    if (p.lines.empty() || (p.lines.size() == 1 && p.lines[0].isEmpty()))
        out = QByteArray(kHeader) + "\n";
    for (size_t i = 0; i < lineCount; ++i) {
        if (i + 1 == lineCount && p.lines[i].isEmpty())
            break; // the empty piece after the final line break
        if (!drop[i])
            out += (replace[i] ? *replace[i] : p.lines[i]) + '\n';
        if (static_cast<int>(i) == lastLineOfKey)
            for (const QByteArray& line : added)
                out += line + '\n';
    }
    // A key that is not in the file is appended with its header, even when no value was staged.
    if (!keyFound) {
        out += "\n[" + QByteArray(kRoot) + key_.toUtf8() + "]\n";
        for (const QByteArray& line : added)
            out += line + '\n';
    }

    const QByteArray native = QFile::encodeName(path_);
    // The temporary file lies in the same folder, since a rename cannot cross file systems. The
    // lock keeps other commits away from it, and O_TRUNC empties one left by an interrupted save.
    const QByteArray tmpPath = native + ".tmp";
    const int fd = ::open(tmpPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // fchmod is needed because open applies its mode just to a file it creates. fsync comes before
    // the rename, or a crash could leave the new name on incomplete data.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, out) && ::fsync(fd) == 0;
    // close stands first in the condition so that fd is closed even when writing failed.
    if (::close(fd) != 0 || !written || ::rename(tmpPath.constData(), native.constData()) != 0) {
        ::unlink(tmpPath.constData());
        return false;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported, because the new file is already in place.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    // Later reads see the merged file, including what others saved since OpenKey.
    snapshot_ = out;
    staged_.clear();
    return true;
}

} // namespace gf
