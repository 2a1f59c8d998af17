// TProjectInfo: the show as read from the tail of a program file. Creation opens the file
// (one read-only handle kept until destruction) and reads the position record; the project
// record and the item records are read on request. Payloads are copied out on demand by
// seeking; the file is never read whole.
#pragma once

#include "project/PictureInfo.h"
#include "project/struPosition.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QSize>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace gf {
class RandomSource;
class ShowFile;
} // namespace gf

// The 51 interface texts a show carries (project tags 42 to 92).
using TSettingRes = std::array<QByteArray, 51>;

// Longest position record, project record or item record accepted.
inline constexpr int MaxRecordBytes = 102400;
// Most items a show may hold; a show with more is refused before any item is made.
inline constexpr int MaxItems = 100000;

// What the media extractors answer: a playable file, or the stored name of an external file
// that the show names but that is not there, for the caller to report. Neither: nothing to
// play (a payload that cannot be copied or written).
struct ExtractedMedia {
    QString Path;
    std::optional<QByteArray> Missing;
};

class TProjectInfo {
public:
    // Opens programFile and reads its position record (HasPositionRecord tells whether there
    // was one; without it the show reads as empty). tempFolder is where media payloads are
    // written (default: the run's private temporary folder). Throws the reading errors of
    // TInfoPosition::Read.
    explicit TProjectInfo(const QString& programFile, const QString& tempFolder = QString());
    ~TProjectInfo();
    TProjectInfo(const TProjectInfo&) = delete;
    TProjectInfo& operator=(const TProjectInfo&) = delete;

    void ReadProjectRecord();
    // Applies the fields of a project-record text (what ReadProjectRecord reads from the file).
    void ApplyProjectRecord(QByteArrayView record);
    // Reads the item-record block; every record is an item, an empty record one with all the
    // defaults. Throws
    // gf::ContainerError for more than MaxItems items or a record longer than MaxRecordBytes.
    // The items draw their random defaults from random, the run's source.
    void ReadItemRecords(gf::RandomSource& random);
    // For readers outside a run (tools): the random defaults come from a source of their own,
    // the same on every read.
    void ReadItemRecords();

    // Payload access.
    bool GetItemStream(int index, QByteArray& stream, int& type);
    bool GetDialogPicture(QByteArray& stream, int& type);
    // A playable file for music file k, or the name of the missing external file.
    ExtractedMedia ExtractMusic(int k);
    // A playable file for the flash or video item Items[index], or the missing file's name.
    ExtractedMedia ExtractMedia(int index);
    // The bytes of music file k (up to the next music file, or ItemsStart for the last one).
    bool GetMusicStream(int k, QByteArray& stream);

    // A file named by the show (a Windows path as bytes) as a local file name: the name as
    // given when such a file exists, else the name with backslashes taken as '/'.
    static QString LocalFileName(QByteArrayView storedName);
    // TempPath (else the run's private folder) + "zem" + the stored name's extension; empty
    // without a temporary folder.
    QString TempNameFor(QByteArrayView storedName) const;

    // The Windows code page of the show's texts: the one forced for this run (ForceCodePage),
    // else the one the project record names, else the first character set of an item font
    // that names another code page than Windows-1252, else 1252.
    int TextCodePage() const;
    // One of the show's texts as the viewer reads it.
    QString DecodeText(QByteArrayView bytes) const;
    // Every show of this run reads its texts in codePage (0: each show's own rule).
    static void ForceCodePage(int codePage);
    // Every picture read from a file outside the show passes through filter (stream, type)
    // first (a live folder turns its phone photos upright); none by default.
    static void SetExternalPictureFilter(std::function<void(QByteArray&, int)> filter);

    // True when the program file could be opened.
    bool IsOpen() const;
    // True when the file ends in a position record, which was read: the file carries a show.
    bool HasPositionRecord() const { return positionRead_; }
    gf::ShowFile* File() const { return FileHandle.get(); }

    // The texts for a missing external file, for whoever tells the viewer: "File not found : "
    // and the stored name, in the show's code page ...
    QString FileNotFoundMessage(QByteArrayView stored) const;
    // ... or the show's own text for it (Texts entry 44, %s the name), else the above.
    QString MissingFileMessage(QByteArrayView stored) const;

private:
    static std::function<void(QByteArray&, int)>& externalPictureFilter();
    void DeleteTempFile();
    QString WriteTempFile(QByteArrayView storedName, const std::function<bool(QByteArray&)>& fill);
    QString WithFileName(QString pattern, QByteArrayView stored) const;
    int ItemFontCodePage() const;

    bool positionRead_ = false;
    mutable int fontCodePage_ = 0; // ItemFontCodePage, once worked out

public:

    std::unique_ptr<TInfoPosition> Position;
    std::unique_ptr<gf::ShowFile> FileHandle;
    QString TempPath;   // with a trailing separator
    QString TempFile;   // the one temporary media file that exists now, or empty
    TSettingRes Texts;
    int RightClickMenu = 0;
    std::vector<std::unique_ptr<TPictureInfo>> Items;
    QByteArray ProjectName;
    std::vector<QByteArray> MusicFiles;
    bool RandomPosition = true;
    bool RandomOrder = true;
    int HoldTime = 5;
    bool LoopMusic = true;
    int MusicPause = 5;
    bool RandomMusic = true;
    bool HasDialogPicture = false;
    QByteArray DialogPictureName;
    bool ShowAuthorInfo = false;
    QByteArray AuthorName;
    bool ShowWebSite = false;
    QByteArray WebSite;
    bool ShowEMail = false;
    QByteArray EMail;
    bool ShowHelpMenu = false;
    QByteArray Version = "1.0";
    QByteArray CopyrightHolder;
    bool ShowDescription = false;
    QByteArray Description;
    bool PicturesEmbedded = true;
    bool MediaEmbedded = true;
    int ShowMode = 1;
    int PictureSizeMode = 1;
    int RecordedCodePage = 0; // from the record's code-page tag; 0: none, or not one we know
};

// Copies size bytes from offset of the program file into stream (appending), in chunks of
// 409,600 bytes. False on a read error or an early end; stream keeps what was copied.
bool CopyFileRange(gf::ShowFile& file, qint64 offset, qint64 size, QByteArray& stream);

// Picture type code (1..15, 255) from a file name's extension.
int PictureTypeOf(QByteArrayView fileName);

// The extension of a stored (Windows) file name: from the first '.' of its last component
// (after the last '\\', ':' or '/') to its end; empty without a dot. Never holds a separator.
QByteArray StoredExtension(QByteArrayView storedName);

// Decodes a picture stream of the given type into bitmap (Format_RGB32). Type -1 answers
// false; types without a decoder leave bitmap as it is. Throws gf::DecodeError on bad data.
bool DecodePicture(const QByteArray& stream, QImage& bitmap, int type);

// What the player spends on one picture: it decodes no more than it draws.
struct PictureBudget {
    // The size the picture will be drawn at, from its full size; a JPEG far larger is decoded
    // reduced (DCT scaling). Empty: full size.
    std::function<QSize(QSize)> DrawnSize;
    // A picture still larger than this after that is refused (8192 x 8192).
    std::int64_t MaxPixels = std::int64_t(64) << 20;
};

// DecodePicture under a budget, as the player decodes: a picture over budget.MaxPixels raises
// gf::DecodeError ("GIF: image too large (16384x16384)") like any damaged picture.
bool DecodePicture(const QByteArray& stream, QImage& bitmap, int type, const PictureBudget& budget);
