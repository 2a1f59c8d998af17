// ShowFile: the one read-only handle on the program file (or --show file) that carries a show.
// Reads are positioned (pread), so nothing ever reads the file whole.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace gf {

class ShowFile {
public:
    // Opens path read-only. IsOpen() tells whether it worked.
    explicit ShowFile(const QString& path);
    ~ShowFile();
    ShowFile(const ShowFile&) = delete;
    ShowFile& operator=(const ShowFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    const QString& Path() const { return path_; }
    // File size in bytes; -1 when it cannot be queried.
    std::int64_t Size() const;
    // Reads up to length bytes at offset into out (replacing its content). Answers the number
    // of bytes read, 0 at or past the end, -1 on an error or a negative offset.
    std::int64_t ReadAt(std::int64_t offset, std::int64_t length, QByteArray& out) const;

private:
    QString path_;
    int fd_ = -1;
};

} // namespace gf
