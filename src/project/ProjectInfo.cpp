// TProjectInfo: creation (position record), the project record, the item-record block and
// the payload operations. Every read goes through the one ShowFile handle by offset; buffers
// are never larger than what the file holds at that offset.
#include "project/ProjectInfo.h"

#include "platform/Errors.h"
#include "platform/MessageBox.h"
#include "platform/ShowFile.h"
#include "platform/TempFolder.h"
#include "project/RecordFields.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {
constexpr qint64 CopyChunkBytes = 409600;

// Writes stream as a new file; the private temporary folder is ours alone.
bool saveStream(const QString& name, const QByteArray& stream)
{
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(stream) != stream.size()) {
        out.close();
        out.remove();
        return false;
    }
    if (!out.flush()) {
        out.close();
        out.remove();
        return false;
    }
    return true;
}

QString decodeWindows1252(QByteArrayView text)
{
    QStringDecoder decoder("windows-1252");
    if (!decoder.isValid())
        return QString::fromLatin1(text);
    return decoder(text);
}
} // namespace

TProjectInfo::TProjectInfo(const QString& programFile, const QString& tempFolder)
    : Position(std::make_unique<TInfoPosition>()),
      FileHandle(std::make_unique<gf::ShowFile>(programFile)),
      TempPath(tempFolder) // empty: the run's private folder, made on the first extraction
{
    if (!TempPath.isEmpty() && !TempPath.endsWith(QLatin1Char('/')))
        TempPath += QLatin1Char('/');
    ShowMessage = [](const QString& text) { gf::ShowErrorMessage(text); };
    if (FileHandle->IsOpen())
        Position->Read(*FileHandle);
}

TProjectInfo::~TProjectInfo()
{
    if (!TempFile.isEmpty() && QFile::exists(TempFile))
        QFile::remove(TempFile);
}

bool TProjectInfo::IsOpen() const { return FileHandle && FileHandle->IsOpen(); }

void TProjectInfo::ReadProjectRecord()
{
    const qint64 length = qint64(Position->PositionStart) - Position->ProjectStart;
    if (!IsOpen() || length <= 0 || Position->ProjectStart < 0)
        return;
    if (length > MaxRecordBytes)
        throw gf::ContainerError("Project record too long (" + std::to_string(length) + " bytes)");
    QByteArray record;
    if (FileHandle->ReadAt(Position->ProjectStart, length, record) <= 0)
        return;
    ApplyProjectRecord(gf::records::untilZero(record));
}

void TProjectInfo::ApplyProjectRecord(QByteArrayView record)
{
    gf::records::forEachField(record, [this](int tag, QByteArrayView value) {
        if (tag >= gf::records::FirstTextTag && tag < gf::records::FirstTextTag + gf::records::TextCount)
            Texts[static_cast<size_t>(tag - gf::records::FirstTextTag)] = value.toByteArray();
        else
            gf::records::applyField(gf::records::projectFields(), *this, tag, value);
    });
}

void TProjectInfo::ReadItemRecords()
{
    const qint64 length = qint64(Position->ProjectStart) - Position->ItemsStart;
    if (!IsOpen() || length <= 0 || Position->ItemsStart < 0)
        return;
    // The block's size is bounded by what the file holds (ReadAt), not by a fixed buffer:
    // shows with many items need more than one record's worth. A single record is capped.
    QByteArray block;
    if (FileHandle->ReadAt(Position->ItemsStart, length, block) <= 0)
        return;
    QByteArrayView text = gf::records::untilZero(block);
    qsizetype end;
    while ((end = text.indexOf(gf::records::RecordSeparator)) >= 0) {
        if (end > MaxRecordBytes)
            throw gf::ContainerError("Item record too long (" + std::to_string(end) + " bytes)");
        auto item = std::make_unique<TPictureInfo>();
        item->ApplyRecord(text.first(end));
        Items.push_back(std::move(item));
        text = text.sliced(end + 1);
    }
}

bool CopyFileRange(gf::ShowFile& file, qint64 offset, qint64 size, QByteArray& stream)
{
    if (offset < 0 || size < 0)
        return false;
    qint64 copied = 0;
    QByteArray chunk;
    while (copied < size) {
        const qint64 n = file.ReadAt(offset + copied, CopyChunkBytes, chunk);
        if (n <= 0)
            return false;
        if (copied + n > size) {
            stream.append(chunk.constData(), static_cast<qsizetype>(size - copied));
            return true;
        }
        stream.append(chunk);
        copied += n;
    }
    return true;
}

QString TProjectInfo::LocalFileName(QByteArrayView storedName)
{
    // Shows name external files as Windows paths; the name as given wins, then the same name
    // with its backslashes taken as separators.
    const QString given = QFile::decodeName(storedName.toByteArray());
    if (given.isEmpty() || QFileInfo(given).isFile())
        return given;
    QString slashed = given;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(slashed).isFile() ? slashed : given;
}

bool TProjectInfo::GetItemStream(int index, QByteArray& stream, int& type)
{
    if (index < 0 || static_cast<size_t>(index) >= Items.size())
        throw gf::ListIndexError(index);
    const TPictureInfo& item = *Items[static_cast<size_t>(index)];
    if (PicturesEmbedded) {
        type = item.PictureType;
        // A damaged position record without this entry: no payload rather than a crash.
        if (static_cast<size_t>(index) >= Position->PayloadOffsets.size() || !IsOpen())
            return false;
        const bool ok = CopyFileRange(*FileHandle, Position->PayloadOffsets[static_cast<size_t>(index)],
                                      item.PayloadSize, stream);
        return ok;
    }
    const QString name = LocalFileName(item.FileName);
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return false;
    QFile in(name);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    type = PictureTypeOf(item.FileName);
    stream = in.readAll();
    return true;
}

bool TProjectInfo::GetDialogPicture(QByteArray& stream, int& type)
{
    type = PictureTypeOf(DialogPictureName);
    const auto& offsets = Position->PayloadOffsets;
    if (offsets.size() < 2 || !IsOpen())
        return false;
    const qint64 from = offsets[offsets.size() - 2];
    const qint64 to = offsets[offsets.size() - 1];
    return CopyFileRange(*FileHandle, from, to - from, stream);
}

bool TProjectInfo::GetMusicStream(int k, QByteArray& stream)
{
    if (k < 0 || static_cast<size_t>(k) >= MusicFiles.size())
        throw gf::ListIndexError(k);
    const auto& offsets = Position->MusicOffsets;
    const size_t index = static_cast<size_t>(k);
    if (index >= offsets.size() || !IsOpen())
        return false;
    const qint64 from = offsets[index];
    qint64 to;
    if (index + 1 == MusicFiles.size())
        to = Position->ItemsStart;
    else if (index + 1 < offsets.size())
        to = offsets[index + 1];
    else
        return false;
    return CopyFileRange(*FileHandle, from, to - from, stream);
}

void TProjectInfo::DeleteTempFile()
{
    if (!TempFile.isEmpty() && QFile::exists(TempFile))
        QFile::remove(TempFile); // a file still in use may refuse; that is ignored
}

QString TProjectInfo::TempNameFor(QByteArrayView storedName) const
{
    const QString folder = TempPath.isEmpty() ? gf::TempFolder() : TempPath;
    if (folder.isEmpty())
        return QString();
    return folder + QStringLiteral("zem") + QString::fromLatin1(StoredExtension(storedName));
}

QString TProjectInfo::ExtractMusic(int k)
{
    if (k < 0 || static_cast<size_t>(k) >= MusicFiles.size())
        throw gf::ListIndexError(k);
    const QByteArray& stored = MusicFiles[static_cast<size_t>(k)];
    if (MediaEmbedded) {
        DeleteTempFile();
        TempFile.clear();
        const QString name = TempNameFor(stored);
        QByteArray stream;
        // A copy cut short is not a playable file: nothing is written, the track is skipped.
        if (name.isEmpty() || !GetMusicStream(k, stream) || !saveStream(name, stream))
            return QString();
        TempFile = name;
        return name;
    }
    const QString name = LocalFileName(stored);
    if (!QFileInfo(name).isFile()) {
        QString pattern = decodeWindows1252(Texts[44]);
        if (pattern.isEmpty())
            pattern = QStringLiteral("File not found : %s");
        const qsizetype at = pattern.indexOf(QLatin1String("%s"));
        if (at >= 0)
            pattern.replace(at, 2, decodeWindows1252(stored));
        if (ShowMessage)
            ShowMessage(pattern);
        return QString();
    }
    return name;
}

QString TProjectInfo::ExtractMedia(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= Items.size())
        throw gf::ListIndexError(index);
    const QByteArray stored = Items[static_cast<size_t>(index)]->FileName;
    if (MediaEmbedded) {
        DeleteTempFile();
        TempFile.clear();
        const QString name = TempNameFor(stored);
        QByteArray stream;
        int type = 0;
        // No player is ever handed a name that was not fully written.
        const bool ok = !name.isEmpty() && GetItemStream(index, stream, type) && saveStream(name, stream);
        if (ok)
            TempFile = name;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        return ok ? name : QString();
    }
    const QString name = LocalFileName(stored);
    if (!QFileInfo(name).isFile()) {
        if (ShowMessage)
            ShowMessage(QStringLiteral("File not found : ") + decodeWindows1252(stored));
        return QString();
    }
    return name;
}

namespace gf::records {

const std::vector<FieldDef<TProjectInfo>>& projectFields()
{
    using P = TProjectInfo;
    using K = FieldKind;
    using Ref = FieldDef<P>::Ref;
    static const std::vector<FieldDef<P>> table = {
        {1, "MusicFiles", K::TextList, [](P& p) -> Ref { return &p.MusicFiles; }},
        {2, nullptr, K::Int, nullptr},
        {3, "RandomPosition", K::Bool, [](P& p) -> Ref { return &p.RandomPosition; }},
        {4, "RandomOrder", K::Bool, [](P& p) -> Ref { return &p.RandomOrder; }},
        {5, "HoldTime", K::Int, [](P& p) -> Ref { return &p.HoldTime; }, 0, 0, 2000000},
        {6, "LoopMusic", K::Bool, [](P& p) -> Ref { return &p.LoopMusic; }},
        {7, "MusicPause", K::Int, [](P& p) -> Ref { return &p.MusicPause; }, 0, 0},
        {8, "RandomMusic", K::Bool, [](P& p) -> Ref { return &p.RandomMusic; }},
        {9, "HasDialogPicture", K::Bool, [](P& p) -> Ref { return &p.HasDialogPicture; }},
        {14, nullptr, K::Int, nullptr},
        {15, "ShowAuthorInfo", K::Bool, [](P& p) -> Ref { return &p.ShowAuthorInfo; }},
        {16, "AuthorName", K::Text, [](P& p) -> Ref { return &p.AuthorName; }},
        {17, "ShowWebSite", K::Bool, [](P& p) -> Ref { return &p.ShowWebSite; }},
        {18, "WebSite", K::Text, [](P& p) -> Ref { return &p.WebSite; }},
        {19, "ShowEMail", K::Bool, [](P& p) -> Ref { return &p.ShowEMail; }},
        {20, "EMail", K::Text, [](P& p) -> Ref { return &p.EMail; }},
        {21, nullptr, K::Bool, nullptr},
        {22, nullptr, K::Int, nullptr},
        {23, nullptr, K::Text, nullptr},
        {24, "ShowHelpMenu", K::Bool, [](P& p) -> Ref { return &p.ShowHelpMenu; }},
        {25, nullptr, K::Int, nullptr},
        {26, "Version", K::Text, [](P& p) -> Ref { return &p.Version; }},
        {27, "CopyrightHolder", K::Text, [](P& p) -> Ref { return &p.CopyrightHolder; }},
        {28, "ShowDescription", K::Bool, [](P& p) -> Ref { return &p.ShowDescription; }},
        {29, "Description", K::Text, [](P& p) -> Ref { return &p.Description; }},
        {30, "ProjectName", K::Text, [](P& p) -> Ref { return &p.ProjectName; }},
        {31, "DialogPictureName", K::Text, [](P& p) -> Ref { return &p.DialogPictureName; }},
        {32, nullptr, K::Text, nullptr},
        {33, nullptr, K::Bool, nullptr},
        {34, "RightClickMenu", K::Int, [](P& p) -> Ref { return &p.RightClickMenu; }},
        {35, nullptr, K::Bool, nullptr},
        {36, nullptr, K::Int, nullptr},
        {37, nullptr, K::Bool, nullptr},
        {38, "PicturesEmbedded", K::Bool, [](P& p) -> Ref { return &p.PicturesEmbedded; }},
        {39, "MediaEmbedded", K::Bool, [](P& p) -> Ref { return &p.MediaEmbedded; }},
        {40, "ShowMode", K::Int, [](P& p) -> Ref { return &p.ShowMode; }},
        {41, "PictureSizeMode", K::Int, [](P& p) -> Ref { return &p.PictureSizeMode; }, 0, 1, 3},
    };
    return table;
}

} // namespace gf::records
