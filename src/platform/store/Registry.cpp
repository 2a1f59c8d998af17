#include "platform/store/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gf {

namespace {

constexpr char kRoot[] = "HKEY_LOCAL_MACHINE\\";
constexpr char kHeader[] = "Windows Registry Editor Version 5.00";

bool hasLineBreakOrControl(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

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

bool isIndented(const QByteArray& line) { return line.startsWith(' ') || line.startsWith('\t'); }

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
std::optional<QByteArray> readQuoted(const QByteArray& s, qsizetype& pos)
{
    if (pos >= s.size() || s[pos] != '"')
        return std::nullopt;
    QByteArray out;
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        const char c = s[i];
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
    bool deleted = false;
    Registry::Kind kind = Registry::Kind::Damaged;
    qint32 number = 0;
    QString text;
};

struct Parsed {
    std::vector<QByteArray> lines;
    std::vector<Entry> entries;
    std::vector<int> section; // for each entry: index of its header entry, or -1
};

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// The physical lines without their line breaks. A UTF-8 byte-order mark stays at the front of
// the first line, so that saving writes it back.
std::vector<QByteArray> splitLines(const QByteArray& data, bool utf8Mark)
{
    std::vector<QByteArray> lines;
    const qsizetype from = utf8Mark ? 3 : 0;
    qsizetype start = from;
    while (start < data.size()) {
        qsizetype nl = data.indexOf('\n', start);
        if (nl < 0)
            nl = data.size();
        lines.push_back(data.mid(start, nl - start));
        start = nl + 1;
    }
    if (utf8Mark && !lines.empty())
        lines.front().prepend(kUtf8Mark);
    return lines;
}

// "[HKEY_LOCAL_MACHINE\...]": a key of our root; any other header starts a section we skip.
Entry headerEntry(const QByteArray& line, int index)
{
    Entry e;
    e.type = Entry::Type::Header;
    e.firstLine = index;
    const qsizetype close = line.lastIndexOf(']');
    if (close == line.size() - 1 && close > 0) {
        const QString path = QString::fromUtf8(line.mid(1, close - 1));
        if (path.startsWith(QLatin1String(kRoot), Qt::CaseInsensitive)) {
            e.ownRoot = true;
            e.key = path.mid(static_cast<qsizetype>(sizeof kRoot) - 1);
        }
    }
    return e;
}

// Binary values continue over lines that end with a backslash, onto indented lines (as
// exports write them): a value line that follows, a saved one included, never becomes part of
// such a value.
QByteArray withContinuations(const std::vector<QByteArray>& lines, QByteArray value, Entry& e)
{
    while (value.endsWith('\\') && e.firstLine + e.lineCount < static_cast<int>(lines.size())
           && isIndented(lines[e.firstLine + e.lineCount])) {
        value.chop(1);
        value += lstrip(rstrip(lines[e.firstLine + e.lineCount]));
        ++e.lineCount;
    }
    return value;
}

bool isDword(const QByteArray& value) { return value.toLower().startsWith("dword:"); }

// The number of "dword:" and one to eight hex digits; nothing when the digits are damaged.
std::optional<qint32> dwordOf(const QByteArray& value)
{
    const QByteArray digits = value.mid(6);
    bool ok = digits.size() >= 1 && digits.size() <= 8;
    for (char c : digits)
        ok = ok && std::isxdigit(static_cast<unsigned char>(c));
    return ok ? std::optional<qint32>(static_cast<qint32>(digits.toUInt(nullptr, 16))) : std::nullopt;
}

// Data of a type this store keeps but does not read: "hex:...", "hex(7):...", ...
bool isOtherType(const QByteArray& value)
{
    const qsizetype colon = value.indexOf(':');
    bool typed = colon > 0;
    for (qsizetype k = 0; typed && k < colon; ++k) {
        const char c = value[k];
        typed = std::isalnum(static_cast<unsigned char>(c)) || c == '(' || c == ')';
    }
    return typed;
}

// What the data after '=' holds: a deletion ("-"), a string, a dword, another type, or damage.
void readData(const QByteArray& value, Entry& e)
{
    e.kind = Registry::Kind::Damaged;
    if (value == "-") {
        e.deleted = true;
    } else if (value.startsWith('"')) {
        qsizetype pos = 0;
        if (auto text = readQuoted(value, pos); text && pos == value.size()) {
            e.kind = Registry::Kind::String;
            e.text = QString::fromUtf8(*text);
        }
    } else if (isDword(value)) {
        if (const auto number = dwordOf(value)) {
            e.kind = Registry::Kind::Dword;
            e.number = *number;
        }
    } else if (isOtherType(value)) {
        e.kind = Registry::Kind::Other;
    }
}

// "Name"=data or @=data (the default value); a line whose name cannot be read is kept as is.
Entry valueEntry(const std::vector<QByteArray>& lines, const QByteArray& line, int index)
{
    Entry e;
    e.firstLine = index;
    qsizetype pos = 0;
    std::optional<QByteArray> name;
    if (line.startsWith('@')) {
        name = QByteArray();
        pos = 1;
    } else {
        name = readQuoted(line, pos);
    }
    if (!name)
        return e;
    e.type = Entry::Type::Value;
    e.name = QString::fromUtf8(*name);
    const QByteArray rest = lstrip(line.mid(pos));
    if (!rest.startsWith('='))
        return e; // damaged
    QByteArray value = lstrip(rest.mid(1));
    if (value.startsWith("hex"))
        value = withContinuations(lines, value, e);
    readData(value, e);
    return e;
}

Parsed parse(const QByteArray& data)
{
    Parsed p;
    const bool utf8Mark = data.startsWith(kUtf8Mark);
    p.lines = splitLines(data, utf8Mark);
    int current = -1;
    for (int i = 0; i < static_cast<int>(p.lines.size()); ++i) {
        const QByteArray line = lstrip(rstrip(i == 0 && utf8Mark ? p.lines[i].mid(3) : p.lines[i]));
        Entry e;
        e.firstLine = i;
        if (line.startsWith('['))
            e = headerEntry(line, i);
        else if (line.startsWith('"') || line.startsWith('@'))
            e = valueEntry(p.lines, line, i);
        p.entries.push_back(e);
        if (e.type == Entry::Type::Header)
            current = static_cast<int>(p.entries.size()) - 1;
        p.section.push_back(current);
        i += e.lineCount - 1;
    }
    return p;
}

bool sameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool inKey(const Parsed& p, size_t entry, const QString& key)
{
    const int s = p.section[entry];
    return s >= 0 && p.entries[s].ownRoot && sameKey(p.entries[s].key, key);
}

// The file as read: its bytes, the same text in UTF-8, and why it could not be read.
struct FileText {
    enum class State { Read, Missing, Failed } state = State::Read;
    QByteArray raw;
    QByteArray utf8;
    bool utf16 = false;
    QString problem; // State::Failed
};

QString quoted(const QString& path) { return "'" + path + "'"; }

// UTF-16 files (with their byte-order mark) become UTF-8 text; everything else is taken as is.
QByteArray textOf(const QByteArray& raw, bool* utf16)
{
    const bool little = raw.startsWith("\xFF\xFE");
    *utf16 = little || raw.startsWith("\xFE\xFF");
    if (!*utf16)
        return raw;
    QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    const QString text = decoder(QByteArrayView(raw).sliced(2));
    return text.toUtf8();
}

// Reads the whole file; files larger than MaxFileBytes and things that are no regular file fail.
FileText readFile(const QString& path)
{
    FileText file;
    const auto failed = [&](const QString& why) {
        file.state = FileText::State::Failed;
        file.problem = quoted(path) + " " + why;
        return file;
    };
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            file.state = FileText::State::Missing;
            return file;
        }
        return failed("cannot be read: " + QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return failed("is not a regular file");
    const QString tooLarge = QStringLiteral("is larger than %1 MB").arg(Registry::MaxFileBytes >> 20);
    if (st.st_size > Registry::MaxFileBytes)
        return failed(tooLarge);
    file.raw.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed("cannot be read: " + QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (n == 0)
            break;
        file.raw.append(buffer, n);
        if (file.raw.size() > Registry::MaxFileBytes)
            return failed(tooLarge);
    }
    file.utf8 = textOf(file.raw, &file.utf16);
    return file;
}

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

QByteArray valueLine(const QString& name, bool isString, qint32 number, const QString& text)
{
    QByteArray line = RegistryQuote(name) + '=';
    if (isString)
        line += RegistryQuote(text);
    else
        line += "dword:" + QByteArray::number(static_cast<quint32>(number), 16).rightJustified(8, '0');
    return line;
}

// Replaces path by data through "<path>.tmp": written, synced, renamed, then the folder synced,
// so a crash leaves the old or the new file. Answers why it failed, or an empty text.
QString replaceFile(const QString& path, const QByteArray& data)
{
    const QByteArray native = QFile::encodeName(path);
    const QByteArray tmpPath = native + ".tmp";
    const int fd = ::open(tmpPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return quoted(path) + " cannot be written: " + QString::fromLocal8Bit(std::strerror(errno));
    bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(tmpPath.constData(), native.constData()) != 0) {
        const int why = written ? errno : writeErrno;
        ::unlink(tmpPath.constData());
        return quoted(path) + " cannot be written: " + QString::fromLocal8Bit(std::strerror(why));
    }
    const int dirFd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return QString();
}

} // namespace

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
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + "/.config";
    return config + "/glintforge/registry.reg";
}

namespace {

bool hasKey(const Parsed& p, const QString& key)
{
    const QString below = key + '\\';
    for (const Entry& e : p.entries)
        if (e.type == Entry::Type::Header && e.ownRoot
            && (sameKey(e.key, key) || e.key.startsWith(below, Qt::CaseInsensitive)))
            return true;
    return false;
}

} // namespace

bool Registry::KeyExists(const QString& key) const
{
    const FileText file = readFile(path_);
    return file.state == FileText::State::Read && hasKey(parse(file.utf8), key);
}

bool Registry::OpenKey(const QString& key, bool canCreate)
{
    CloseKey();
    problem_.clear();
    if (key.isEmpty() || hasLineBreakOrControl(key))
        return false;
    const FileText file = readFile(path_);
    if (file.state == FileText::State::Failed) {
        problem_ = file.problem;
        return false;
    }
    const QByteArray native = QFile::encodeName(path_);
    QString folder = QFileInfo(path_).absolutePath();
    const auto unwritable = [&](const QString& what) {
        problem_ = quoted(what) + " cannot be written: " + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    if (file.state == FileText::State::Missing) {
        if (!canCreate)
            return false;
        if (!QDir().mkpath(folder)) {
            problem_ = quoted(folder) + " cannot be made";
            return false;
        }
    } else if (::access(native.constData(), R_OK | W_OK) != 0) {
        return unwritable(path_);
    }
    // Saving replaces the file by a rename, which needs a writable folder.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return unwritable(folder);
    key_ = key;
    if (!takeValues(file.utf8) && !canCreate) {
        CloseKey();
        return false;
    }
    open_ = true;
    return true;
}

bool Registry::takeValues(const QByteArray& text)
{
    values_.clear();
    const Parsed p = parse(text);
    for (size_t i = 0; i < p.entries.size(); ++i) {
        const Entry& e = p.entries[i];
        if (e.type != Entry::Type::Value || !inKey(p, i, key_))
            continue;
        if (e.deleted) {
            std::erase_if(values_, [&](const auto& v) { return sameKey(v.first, e.name); });
            continue;
        }
        Value v;
        v.kind = e.kind;
        v.number = e.number;
        v.text = e.text;
        v.line = e.firstLine + 1;
        values_.emplace_back(e.name, std::move(v));
    }
    return hasKey(p, key_);
}

void Registry::CloseKey()
{
    open_ = false;
    key_.clear();
    values_.clear();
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
    // The last entry of a name is the one that counts.
    for (auto it = values_.rbegin(); it != values_.rend(); ++it)
        if (sameKey(it->first, name))
            return it->second;
    return std::nullopt;
}

int Registry::LineOf(const QString& name) const
{
    const auto v = find(name);
    return v ? v->line : 0;
}

bool Registry::ValueExists(const QString& name) const { return find(name).has_value(); }

qint32 Registry::ReadInteger(const QString& name) const
{
    const auto v = find(name);
    if (!v)
        throw RegistryError(QString("Failed to get data for '%1'").arg(name).toStdString());
    if (v->kind == Kind::Damaged)
        throw RegistryError(QString("Damaged data for '%1'").arg(name).toStdString());
    if (v->kind != Kind::Dword)
        throw RegistryError(QString("Invalid data type for '%1'").arg(name).toStdString());
    return v->number;
}

QString Registry::ReadString(const QString& name) const
{
    const auto v = find(name);
    if (!v)
        return QString();
    if (v->kind == Kind::Damaged)
        throw RegistryError(QString("Damaged data for '%1'").arg(name).toStdString());
    if (v->kind != Kind::String)
        throw RegistryError(QString("Invalid data type for '%1'").arg(name).toStdString());
    return v->text;
}

bool Registry::WriteInteger(const QString& name, qint32 value)
{
    if (!open_ || hasLineBreakOrControl(name))
        return false;
    staged_.push_back({name, false, value, QString()});
    return true;
}

bool Registry::WriteString(const QString& name, const QString& value)
{
    if (!open_ || hasLineBreakOrControl(name) || value.contains('\n') || value.contains('\r'))
        return false;
    staged_.push_back({name, true, 0, value});
    return true;
}

namespace {

// Where the key's lines end in the file: its last line that is not blank, or -1 when the key
// is not in the file.
int lastLineOfKey(const Parsed& p, const QString& key)
{
    int last = -1;
    for (size_t i = 0; i < p.entries.size(); ++i) {
        const Entry& e = p.entries[i];
        if (inKey(p, i, key) && (e.type == Entry::Type::Header || !lstrip(rstrip(p.lines[e.firstLine])).isEmpty()))
            last = e.firstLine + e.lineCount - 1;
    }
    return last;
}

bool keyInFile(const Parsed& p, const QString& key)
{
    for (size_t i = 0; i < p.entries.size(); ++i)
        if (inKey(p, i, key))
            return true;
    return false;
}

// The file text with the value lines merged into key: a value already there is replaced on
// its own line, a new one follows the key's last line, a missing key is appended.
QByteArray merged(const Parsed& p, const QString& key, const std::vector<std::pair<QString, QByteArray>>& values)
{
    const size_t lineCount = p.lines.size();
    std::vector<std::optional<QByteArray>> replace(lineCount); // new text of a physical line
    std::vector<bool> drop(lineCount, false);
    std::vector<QByteArray> added;
    for (const auto& [name, line] : values) {
        bool placed = false;
        for (size_t i = 0; i < p.entries.size(); ++i) {
            const Entry& e = p.entries[i];
            if (e.type != Entry::Type::Value || !inKey(p, i, key) || !sameKey(e.name, name))
                continue;
            replace[e.firstLine] = line;
            for (int k = 1; k < e.lineCount; ++k)
                drop[e.firstLine + k] = true;
            placed = true;
        }
        if (!placed)
            added.push_back(line);
    }

    const int addAfter = lastLineOfKey(p, key);
    QByteArray out;
    if (p.lines.empty() || (p.lines.size() == 1 && p.lines[0].isEmpty()))
        out = QByteArray(kHeader) + "\n";
    for (size_t i = 0; i < lineCount; ++i) {
        if (i + 1 == lineCount && p.lines[i].isEmpty())
            break; // the empty piece after the final line break
        if (!drop[i])
            out += (replace[i] ? *replace[i] : p.lines[i]) + '\n';
        if (static_cast<int>(i) == addAfter)
            for (const QByteArray& line : added)
                out += line + '\n';
    }
    if (!keyInFile(p, key)) {
        out += "\n[" + QByteArray(kRoot) + key.toUtf8() + "]\n";
        for (const QByteArray& line : added)
            out += line + '\n';
    }
    return out;
}

// An exclusive flock on "<file>.lock", held while the object lives.
class StoreLock {
public:
    explicit StoreLock(const QString& path) : path_(path + ".lock")
    {
        fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            problem_ = quoted(path_) + " cannot be opened: " + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                problem_ = quoted(path_) + " cannot be locked: " + QString::fromLocal8Bit(std::strerror(errno));
                return;
            }
        }
    }
    ~StoreLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // drops the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // Why the lock could not be taken; empty when it is held.
    const QString& Problem() const { return problem_; }

private:
    QString path_;
    int fd_ = -1;
    QString problem_;
};

// Replaces the file (read as current) by text. The UTF-16 original is kept once, as
// "<file>.bak", before the file becomes UTF-8. Answers why it failed, or an empty text.
QString replaceStore(const QString& path, const FileText& current, const QByteArray& text)
{
    if (current.utf16) {
        if (const QString why = replaceFile(path + ".bak", current.raw); !why.isEmpty())
            return why;
    }
    return replaceFile(path, text);
}

} // namespace

std::vector<std::pair<QString, QByteArray>> Registry::stagedLines() const
{
    // The last write of each name wins; the lines follow the order of those last writes.
    std::vector<std::pair<QString, QByteArray>> values;
    for (auto it = staged_.rbegin(); it != staged_.rend(); ++it) {
        const bool seen = std::any_of(values.begin(), values.end(),
                                      [&](const auto& v) { return sameKey(v.first, it->name); });
        if (!seen)
            values.insert(values.begin(), {it->name, valueLine(it->name, it->isString, it->number, it->text)});
    }
    return values;
}

bool Registry::Commit()
{
    if (!open_)
        return false;
    problem_.clear();
    const auto fail = [this](const QString& why) {
        problem_ = why;
        return false;
    };
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(quoted(folder) + " cannot be made");
    const StoreLock lock(path_);
    if (!lock.Problem().isEmpty())
        return fail(lock.Problem());
    // Merge into the file as it is now, so keys saved meanwhile by others are kept.
    const FileText current = readFile(path_);
    if (current.state == FileText::State::Failed)
        return fail(current.problem);
    const QByteArray out = merged(parse(current.utf8), key_, stagedLines());
    if (const QString why = replaceStore(path_, current, out); !why.isEmpty())
        return fail(why);
    staged_.clear();
    takeValues(out);
    return true;
}

} // namespace gf
