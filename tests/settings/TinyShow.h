// Writes a minimal show container: a stand-in program image, an optional dialog picture, an
// empty item block, the project record, the position record and the 10-byte trailer.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <map>

struct TinyShow {
    std::map<int, QByteArray> Fields; // project record: tag -> value
    QByteArray DialogPicture;         // empty: none

    bool Write(const QString& path) const
    {
        QByteArray file = "stand-in program image\n";
        QByteArray position;
        auto field = [](char tag, const QByteArray& value) { return tag + value + '\x80'; };
        if (!DialogPicture.isEmpty()) {
            position += field('1', QByteArray::number(file.size()));
            file += DialogPicture;
            position += field('1', QByteArray::number(file.size()));
        }
        position += field('5', QByteArray::number(file.size()));
        position += field('6', QByteArray::number(file.size()));
        for (const auto& [tag, value] : Fields)
            file += field(static_cast<char>(tag), value);
        file += position;
        file += QByteArray::number(position.size()).leftJustified(10, ' ');
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(file) == file.size();
    }
};
