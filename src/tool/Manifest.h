// The pack manifest: a JSON object whose keys are the record fields' names, checked whole
// into a Plan before anything is written. Every key must be known, every value of its field's
// type and range, every text within its field's length, in the show's code page and free of
// the record's separator bytes, every embedded file present and of a kind the player plays.
// Errors name the key, and for an item its file: "manifest: 'Items[3].EffectList' (a.jpg): ...".
#pragma once

#include <QByteArray>
#include <QDir>
#include <QJsonObject>
#include <QString>
#include <map>
#include <vector>

namespace gf::tool {

struct PlannedItem {
    QString path;             // payload to embed; empty when the item's file stays outside
    bool jpegPicture = false; // an embedded JPEG picture: stored upright
    bool imported = false;    // a HEIF, AVIF or WebP photo: stored as JPEG or PNG
    qint64 stillBytes = -1;   // a motion photo's JPEG: only its first bytes (the still) go in
    int kind = 0;             // ItemKind
    std::map<int, QByteArray> fields; // tag -> value; PayloadIndex and PayloadSize come at writing
};

struct Plan {
    std::vector<PlannedItem> items;
    QByteArray dialogPicture;          // JPEG bytes to embed; empty: none
    QString dialogPicturePath;         // the file they come from
    std::vector<QString> musicPaths;   // embedded music, playlist order
    std::vector<QByteArray> musicNames;
    std::map<int, QByteArray> projectFields; // texts and the code page included
};

// Reads a JSON object from a file; a syntax error names its line and column.
QJsonObject readJsonFile(const QString& path);

// Checks a manifest whose paths are relative to base.
Plan planShow(const QJsonObject& manifest, const QDir& base);

} // namespace gf::tool
