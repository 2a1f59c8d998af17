// Registry: the typed key store below HKEY_LOCAL_MACHINE that the viewer's settings live in.
//
// Emulated: keys (case-insensitive backslash paths), 32-bit integer values (dword) and string
// values, kept in one registry export text file ("Windows Registry Editor Version 5.00",
// "[HKEY_LOCAL_MACHINE\...]", "Name"=dword:0000000a, "Name"="text"). Not emulated: other roots,
// other value types (kept in the file untouched, read back as "Invalid data type"), deleting.
//
// Flow: OpenKey() reads and parses the file once and keeps the open key's values; reads answer
// from them; writes are staged and Commit() applies them under an exclusive flock on
// "<file>.lock": the file is read again, the staged values are merged into the key (every other
// line stays byte for byte), the result is written to "<file>.tmp", synced and renamed over the
// file (mode 0600). A killed writer therefore leaves the old or the new file, and concurrent
// writers never lose each other's keys. Lines that cannot be parsed are kept as they are; they
// raise an error only when a value that is asked for sits on such a line.
//
// Exported registry files are often UTF-16 with a byte-order mark: they are read as such, and
// the first save keeps the original as "<file>.bak" and writes the file in UTF-8.
#pragma once

#include "platform/Errors.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace gf {

// A registry value that is missing, of another type or damaged; what() names the value.
class RegistryError : public Error {
public:
    using Error::Error;
};

class Registry {
public:
    // The store at DefaultPath().
    Registry();
    explicit Registry(const QString& filePath);

    // $GLINTFORGE_REGISTRY, else $XDG_CONFIG_HOME/glintforge/registry.reg, else
    // ~/.config/glintforge/registry.reg.
    static QString DefaultPath();
    const QString& FilePath() const { return path_; }

    // True when the key (a path below HKEY_LOCAL_MACHINE, like "Software\\lumenvale\\Sunset")
    // or a key below it is in the file.
    bool KeyExists(const QString& key) const;

    // Opens key for reading and writing. Fails when the key is missing (unless canCreate), when
    // the file cannot be both read and written (or, for canCreate, created), or when the key
    // name cannot be stored in the file.
    bool OpenKey(const QString& key, bool canCreate);
    // Why the last OpenKey or Commit failed, for the viewer ("'<file>' is larger than 16 MB");
    // empty when it succeeded or only the key or the file was missing.
    const QString& Problem() const { return problem_; }
    // Drops the open key and every staged write.
    void CloseKey();
    bool HasOpenKey() const { return open_; }

    bool ValueExists(const QString& name) const;
    // The 1-based line of the file that holds the value; 0 when it is missing or only staged.
    int LineOf(const QString& name) const;
    // Throws RegistryError "Failed to get data for '%s'" when missing, "Invalid data type for
    // '%s'" when the value is not a dword, and "Damaged data for '%s'" when its line cannot be
    // read (LineOf names the line).
    qint32 ReadInteger(const QString& name) const;
    // Empty when missing; throws RegistryError when the value is not a string or is damaged.
    QString ReadString(const QString& name) const;

    // Staged until Commit(); a later write of the same name replaces an earlier one. A name or
    // text holding a line break cannot be kept in the file: the write is refused (false).
    bool WriteInteger(const QString& name, qint32 value);
    bool WriteString(const QString& name, const QString& value);

    // Writes the staged values into the file (see the top of this file). False when the file
    // could not be replaced; the old file then stands unchanged.
    bool Commit();

    // Files larger than this are treated as unreadable.
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

    // What a value line holds: a dword, a string, a value of another type (kept, not read),
    // or a line that cannot be read.
    enum class Kind { Dword, String, Other, Damaged };

private:
    struct Value {
        Kind kind = Kind::Damaged;
        qint32 number = 0;
        QString text;
        int line = 0; // 1-based line of the file, for damage reports
    };
    struct Staged {
        QString name;
        bool isString = false;
        qint32 number = 0;
        QString text;
    };

    std::optional<Value> find(const QString& name) const;
    // Takes the values of key_ from the file's text; answers whether the key is in it.
    bool takeValues(const QByteArray& text);
    // The staged writes as (name, value line), the last write of each name only.
    std::vector<std::pair<QString, QByteArray>> stagedLines() const;

    QString path_;
    QString key_;
    bool open_ = false;
    QString problem_;
    std::vector<std::pair<QString, Value>> values_; // the open key's values as read, in file order
    std::vector<Staged> staged_;
};

// Escaping of the export format: quotes and backslashes get a backslash in front.
QByteArray RegistryQuote(const QString& text);

} // namespace gf
