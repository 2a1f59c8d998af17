// TProjectInfo: creation (position record), the project record, the item-record block and
// the payload operations. Every read goes through the one ShowFile handle by offset; buffers
// are never larger than what the file holds at that offset.
#include "project/ProjectInfo.h"

#include "platform/text/CodePages.h"
#include "platform/Errors.h"
#include "platform/Random.h"
#include "platform/store/ShowFile.h"
#include "platform/store/TempFolder.h"
#include "project/RecordFields.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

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

int forcedCodePage = 0;

// A record value as a number, or nothing when it is not a decimal 32-bit integer.
std::optional<int> numberIn(QByteArrayView value)
{
    try {
        return gf::records::toInt(value);
    } catch (const gf::ConvertError&) {
        return std::nullopt;
    }
}
} // namespace

TProjectInfo::TProjectInfo(const QString& programFile, const QString& tempFolder)
    : Position(std::make_unique<TInfoPosition>()),
      FileHandle(std::make_unique<gf::ShowFile>(programFile)),
      TempPath(tempFolder) // empty: the run's private folder, made on the first extraction
{
    if (!TempPath.isEmpty() && !TempPath.endsWith(QLatin1Char('/')))
        TempPath += QLatin1Char('/');
    positionRead_ = FileHandle->IsOpen() && Position->Read(*FileHandle);
}

TProjectInfo::~TProjectInfo() { DeleteTempFile(); }

bool TProjectInfo::IsOpen() const { return FileHandle && FileHandle->IsOpen(); }

void TProjectInfo::ReadProjectRecord()
{
    const qint64 length = qint64(Position->PositionStart) - Position->ProjectStart;
    if (!positionRead_ || length <= 0 || Position->ProjectStart < 0)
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
        if (tag >= gf::records::FirstTextTag && tag < gf::records::FirstTextTag + gf::records::TextCount) {
            Texts[static_cast<size_t>(tag - gf::records::FirstTextTag)] = value.toByteArray();
        } else if (tag == gf::records::CodePageTag) {
            // An unknown or damaged value is ignored, never an error: the show reads as before.
            const std::optional<int> codePage = numberIn(value);
            RecordedCodePage = codePage && gf::IsSupportedCodePage(*codePage) ? *codePage : 0;
        } else {
            gf::records::applyField(gf::records::projectFields(), *this, tag, value);
        }
    });
}

namespace {

// Calls onRecord(record) for each record of an item-record block (the text before each 0x7F).
template <class OnRecord>
void forEachItemRecord(QByteArrayView text, OnRecord&& onRecord)
{
    qsizetype end;
    while ((end = text.indexOf(gf::records::RecordSeparator)) >= 0) {
        if (end > MaxRecordBytes)
            throw gf::ContainerError("Item record too long (" + std::to_string(end) + " bytes)");
        onRecord(text.first(end));
        text = text.sliced(end + 1);
    }
}

} // namespace

void TProjectInfo::ForceCodePage(int codePage) { forcedCodePage = codePage; }

int TProjectInfo::TextCodePage() const
{
    if (forcedCodePage)
        return forcedCodePage;
    if (RecordedCodePage)
        return RecordedCodePage;
    if (fontCodePage_ == 0)
        fontCodePage_ = ItemFontCodePage();
    return fontCodePage_;
}

QString TProjectInfo::DecodeText(QByteArrayView bytes) const
{
    return gf::DecodeCodePage(bytes, TextCodePage());
}

// Shows made before the code page was recorded were typed in the code page of their fonts.
// The item block is scanned for the two font character sets without reading the items, so
// the settings dialog (which never reads them) decides as the run window does; a damaged
// value there is not this question's error and is passed over.
int TProjectInfo::ItemFontCodePage() const
{
    int found = 0;
    auto consider = [&found](std::optional<int> charset) {
        if (!found && charset && gf::CodePageOfCharset(*charset) != 1252)
            found = gf::CodePageOfCharset(*charset);
    };
    for (const auto& item : Items) {
        consider(item->CaptionFont.Charset);
        consider(item->NotesFont.Charset);
    }
    const qint64 length = qint64(Position->ProjectStart) - Position->ItemsStart;
    QByteArray block;
    if (Items.empty() && positionRead_ && length > 0 && Position->ItemsStart >= 0 &&
        FileHandle->ReadAt(Position->ItemsStart, length, block) > 0) {
        QByteArrayView text = gf::records::untilZero(block);
        for (qsizetype end; (end = text.indexOf(gf::records::RecordSeparator)) >= 0; text = text.sliced(end + 1)) {
            std::optional<int> caption, notes; // the caption font first, as with read items
            gf::records::forEachField(text.first(end), [&](int tag, QByteArrayView value) {
                if (tag == 9)
                    caption = numberIn(value);
                else if (tag == 19)
                    notes = numberIn(value);
            });
            consider(caption);
            consider(notes);
        }
    }
    return found ? found : 1252;
}

void TProjectInfo::ReadItemRecords()
{
    gf::RandomSource ownSource;
    ReadItemRecords(ownSource);
}

void TProjectInfo::ReadItemRecords(gf::RandomSource& random)
{
    const qint64 length = qint64(Position->ProjectStart) - Position->ItemsStart;
    if (!positionRead_ || length <= 0 || Position->ItemsStart < 0)
        return;
    // The block's size is bounded by what the file holds (ReadAt), not by a fixed buffer:
    // shows with many items need more than one record's worth. A single record is capped.
    QByteArray block;
    if (FileHandle->ReadAt(Position->ItemsStart, length, block) <= 0)
        return;
    const QByteArrayView text = gf::records::untilZero(block);
    // Counted first, so a show with too many items costs no item at all. Every record is an
    // item, an empty one with all defaults.
    qint64 count = 0;
    forEachItemRecord(text, [&count](QByteArrayView) { ++count; });
    if (count > MaxItems)
        throw gf::ContainerError("The show has " + std::to_string(count) + " items; at most "
                                 + std::to_string(MaxItems) + " can be shown");
    Items.reserve(static_cast<size_t>(count));
    forEachItemRecord(text, [this, &random](QByteArrayView record) {
        auto item = std::make_unique<TPictureInfo>(random);
        item->ApplyRecord(record);
        Items.push_back(std::move(item));
    });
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
    QString name = LocalFileName(item.FileName);
    // Shows name their files in their own code page too.
    if (!name.isEmpty() && !QFileInfo(name).isFile())
        name = LocalFileName(DecodeText(item.FileName).toLocal8Bit());
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return false;
    QFile in(name);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    type = PictureTypeOf(item.FileName);
    stream = in.readAll();
    if (externalPictureFilter())
        externalPictureFilter()(stream, type);
    return true;
}

std::function<void(QByteArray&, int)>& TProjectInfo::externalPictureFilter()
{
    static std::function<void(QByteArray&, int)> filter;
    return filter;
}

void TProjectInfo::SetExternalPictureFilter(std::function<void(QByteArray&, int)> filter)
{
    externalPictureFilter() = std::move(filter);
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

QString TProjectInfo::WriteTempFile(QByteArrayView storedName, const std::function<bool(QByteArray&)>& fill)
{
    DeleteTempFile();
    TempFile.clear();
    const QString name = TempNameFor(storedName);
    QByteArray stream;
    // A copy cut short is not a playable file: no player is handed a name not fully written.
    if (name.isEmpty() || !fill(stream) || !saveStream(name, stream))
        return QString();
    TempFile = name;
    return name;
}

namespace {

// An external file as the show names it, or its name when it is not there.
ExtractedMedia externalFile(QByteArrayView stored)
{
    const QString name = TProjectInfo::LocalFileName(stored);
    if (!QFileInfo(name).isFile())
        return {QString(), stored.toByteArray()};
    return {name, std::nullopt};
}

} // namespace

ExtractedMedia TProjectInfo::ExtractMusic(int k)
{
    if (k < 0 || static_cast<size_t>(k) >= MusicFiles.size())
        throw gf::ListIndexError(k);
    const QByteArray& stored = MusicFiles[static_cast<size_t>(k)];
    if (!MediaEmbedded)
        return externalFile(stored);
    return {WriteTempFile(stored, [&](QByteArray& stream) { return GetMusicStream(k, stream); }), std::nullopt};
}

ExtractedMedia TProjectInfo::ExtractMedia(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= Items.size())
        throw gf::ListIndexError(index);
    const QByteArray stored = Items[static_cast<size_t>(index)]->FileName;
    if (!MediaEmbedded)
        return externalFile(stored);
    const auto fill = [&](QByteArray& stream) {
        int type = 0;
        return GetItemStream(index, stream, type);
    };
    return {WriteTempFile(stored, fill), std::nullopt};
}

QString TProjectInfo::WithFileName(QString pattern, QByteArrayView stored) const
{
    // %s is replaced as text, so a show's texts are never used as a format.
    const qsizetype at = pattern.indexOf(QLatin1String("%s"));
    return at >= 0 ? pattern.replace(at, 2, DecodeText(stored)) : pattern;
}

QString TProjectInfo::FileNotFoundMessage(QByteArrayView stored) const
{
    return WithFileName(QStringLiteral("File not found : %s"), stored);
}

QString TProjectInfo::MissingFileMessage(QByteArrayView stored) const
{
    const QString pattern = DecodeText(Texts[44]);
    return pattern.isEmpty() ? FileNotFoundMessage(stored) : WithFileName(pattern, stored);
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
        {5, "HoldTime", K::Int, [](P& p) -> Ref { return &p.HoldTime; }, 0, 0, 86400},
        {6, "LoopMusic", K::Bool, [](P& p) -> Ref { return &p.LoopMusic; }},
        {7, "MusicPause", K::Int, [](P& p) -> Ref { return &p.MusicPause; }, 0, 0, 86400},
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
        {34, "RightClickMenu", K::Int, [](P& p) -> Ref { return &p.RightClickMenu; }, 0, 0, 1},
        {35, nullptr, K::Bool, nullptr},
        {36, nullptr, K::Int, nullptr},
        {37, nullptr, K::Bool, nullptr},
        {38, "PicturesEmbedded", K::Bool, [](P& p) -> Ref { return &p.PicturesEmbedded; }},
        {39, "MediaEmbedded", K::Bool, [](P& p) -> Ref { return &p.MediaEmbedded; }},
        {40, "ShowMode", K::Int, [](P& p) -> Ref { return &p.ShowMode; }, 0, 1, 2},
        {41, "PictureSizeMode", K::Int, [](P& p) -> Ref { return &p.PictureSizeMode; }, 0, 1, 3},
    };
    return table;
}

} // namespace gf::records
