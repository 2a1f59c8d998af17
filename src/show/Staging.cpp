// Picture staging: PreparePicture paints the background, caption and notes, loads the picture
// and puts the new background on screen (or on imgTemp in show mode 1); the effect frame then
// reveals imgPicture at (PictureLeft, PictureTop). Random draws happen in the order the show
// cycle has always used, so a fixed seed replays the same backgrounds and positions.
#include "show/Staging.h"

#include "platform/text/CodePages.h"
#include "platform/ScreenImage.h"
#include "platform/Errors.h"
#include "platform/text/Fonts.h"
#include "platform/Random.h"
#include "project/Drawing.h"
#include "project/ProjectInfo.h"
#include "show/Intervals.h"
#include "platform/Trace.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr QRgb black = 0xFF000000u;

// ColorRef holds red in its lowest byte and QRgb holds blue there, so the bytes are taken apart
// and reassembled: 0x00FF8000 becomes red 0, green 128, blue 255. qRgb sets the alpha to opaque.
QRgb toRgb(ColorRef color)
{
    return qRgb(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

// An image already in Format_RGB32 comes back as is, sharing its pixels with the argument; a
// caller that needs separate memory must copy, as makeCopyOf does.
QImage rgb32(const QImage& image)
{
    return image.format() == QImage::Format_RGB32 ? image
                                                  : image.convertToFormat(QImage::Format_RGB32);
}

// Copies src onto dst with its top-left corner at (x, y), clipped to dst.
void copyOnto(QImage& dst, const QImage& srcAny, int x, int y)
{
    // src is converted to 32-bit pixels below but dst is not: the row copy casts its scan lines to
    // QRgb, so the caller must pass a 32-bit dst.
    if (dst.isNull() || srcAny.isNull())
        return;
    const QImage src = rgb32(srcAny);
    // The four bounds are in src coordinates. With x = -10, a src 100 wide and a dst 50 wide, sx0
    // is 10 and sx1 is min(100, 60) = 60, so 50 columns land on dst columns 0 to 49. An empty
    // overlap returns before any row is touched.
    const int sx0 = std::max(0, -x);
    const int sy0 = std::max(0, -y);
    const int sx1 = std::min(src.width(), dst.width() - x);
    const int sy1 = std::min(src.height(), dst.height() - y);
    if (sx1 <= sx0 || sy1 <= sy0)
        return;
    for (int j = sy0; j < sy1; ++j)
        std::memcpy(reinterpret_cast<QRgb*>(dst.scanLine(y + j)) + x + sx0,
                    reinterpret_cast<const QRgb*>(src.constScanLine(j)) + sx0,
                    static_cast<size_t>(sx1 - sx0) * sizeof(QRgb));
}

// dst becomes a copy of src, in its own memory when the sizes agree.
void makeCopyOf(QImage& dst, const QImage& src)
{
    // copy() is needed because rgb32 may hand back src itself, and dst would then share its
    // pixels.
    if (dst.size() != src.size())
        dst = rgb32(src).copy();
    else
        CopyWhole(rgb32(src), dst);
}

QImage stretched(const QImage& image, int w, int h)
{
    return rgb32(image.scaled(std::max(w, 1), std::max(h, 1), Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation));
}

// The font's name is stored as bytes in the font's own charset, so it is decoded before a font is
// looked up by it.
QFont fontOf(const FontInfo& info)
{
    gf::FontRequest request;
    request.name = gf::DecodeCharset(info.Name, info.Charset);
    request.height = info.Height;
    request.pointSize = info.PointSize;
    request.style = info.Style;
    return gf::MakeFont(request);
}

// Lines of a notes text: breaks are CR, LF or CR LF; a break at the very end adds no line.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(current);
            current.clear();
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            current += c;
        }
    }
    // "a\r\nb\n" gives "a" and "b", while an empty text gives one empty line. The list therefore
    // has at least one entry, which DrawNotes relies on when it calls first().
    if (!current.isEmpty() || lines.isEmpty())
        lines.append(current);
    return lines;
}

// The size LoadPicture draws a picture of the given full size at, by size mode, on a show area
// of sw x sh; what is decoded beyond it is never seen.
QSize drawnSize(QSize full, int sizeMode, bool preview, int sw, int sh)
{
    // The margin is the total for both sides: on a 1920 x 1080 area the picture is fitted into
    // 1870 x 1030 at full screen and into 1916 x 1076 in the preview.
    const int margin = preview ? 4 : 50;
    switch (sizeMode) {
    case 1: return FitSize(full.width(), full.height(), std::max(sw - margin, 1), std::max(sh - margin, 1));
    case 2: {
        // The fill region is stretched over the whole area: the picture grows with it.
        const QSize region = FillSize(full.width(), full.height(), sw, sh);
        // The larger of the two ratios wins, so neither side is decoded too small. Where a 960 x
        // 720 picture has a 960 x 540 region on a 1920 x 1080 area, the scale is 2 and the result
        // 1920 x 1440. The max with 1 keeps an empty region from dividing by zero.
        const double scale = std::max(double(sw) / std::max(region.width(), 1), double(sh) / std::max(region.height(), 1));
        return QSize(int(std::ceil(full.width() * scale)), int(std::ceil(full.height() * scale)));
    }
    case 3: return QSize(sw, sh);
    default: return full;
    }
}

// The picture in stream as Format_RGB32; null for a type without a decoder.
QImage decodedRgb32(const QByteArray& stream, int type, const PictureBudget& budget)
{
    // Exceptions from DecodePicture pass through here; PaintBackPicture catches them for
    // backgrounds, and for a prefetched picture the future carries them to StagedPicture.
    QImage decoded;
    DecodePicture(stream, decoded, type, budget);
    if (decoded.isNull() || decoded.width() <= 0 || decoded.height() <= 0)
        return QImage();
    return rgb32(decoded);
}

// The item's picture decoded and sized for a sw x sh show area by the picture size mode;
// null for a type without a decoder. Pure, so it can run on a worker thread.
QImage picturePrepared(const QByteArray& stream, int type, int sizeMode, bool preview, QSize area)
{
    const int sw = area.width();
    const int sh = area.height();
    PictureBudget budget;
    budget.DrawnSize = [&](QSize full) { return drawnSize(full, sizeMode, preview, sw, sh); };
    QImage bitmap = decodedRgb32(stream, type, budget);
    if (bitmap.isNull())
        return bitmap;
    // The steps below measure the decoded bitmap, not the file's full size, because the budget may
    // have let the decoder return fewer pixels.
    switch (sizeMode) {
    case 1: {
        const QSize fit = drawnSize(bitmap.size(), 1, preview, sw, sh);
        if (fit != bitmap.size())
            bitmap = stretched(bitmap, fit.width(), fit.height());
        break;
    }
    case 2: {
        // The region is cut from the top-left corner of the picture and stretched to exactly sw x
        // sh, so LoadPicture later finds no space left over and centres it at (0, 0).
        const QSize region = FillSize(bitmap.width(), bitmap.height(), sw, sh);
        // The region can reach beyond the picture along one side; that part is black.
        QImage part(std::max(region.width(), 1), std::max(region.height(), 1), QImage::Format_RGB32);
        part.fill(black);
        copyOnto(part, bitmap, 0, 0);
        bitmap = stretched(part, sw, sh);
        break;
    }
    case 3:
        bitmap = stretched(bitmap, sw, sh);
        break;
    default:
        break;
    }
    return bitmap;
}

} // namespace

// Nothing is read from the lists here: FormCreate builds the staging first, and SplitItems fills
// ShowList and BackList afterwards, on the way through SetupMode. The project and the images must
// outlive this object, which is why FreeShow resets Staging before Project.
PictureStaging::PictureStaging(TProjectInfo& project, ShowImages& images,
                   std::vector<TPictureInfo*>& showList, std::vector<TPictureInfo*>& backList,
                   gf::RandomSource& random, bool preview, MessageFn showMessage)
    : Project(project),
      Images(images),
      ShowList(showList),
      BackList(backList),
      Random(random),
      PreviewMode(preview),
      ShowMessage(std::move(showMessage))
{
}

void PictureStaging::FillImage(QImage& image, ColorRef color)
{
    image.fill(toRgb(color));
}

// Without a message function the text is dropped and staging goes on.
void PictureStaging::Message(const QString& text)
{
    if (ShowMessage)
        ShowMessage(text);
}

// A matching imgBK is kept with its pixels, so painting steps that leave early show what was there
// before. The format is checked as well as the size because copyOnto writes 32-bit pixels into it.
void PictureStaging::EnsureBackground()
{
    const QSize area(std::max(Images.ShowWidth, 1), std::max(Images.ShowHeight, 1));
    if (Images.imgBK.size() != area || Images.imgBK.format() != QImage::Format_RGB32)
        Images.imgBK = gf::NewScreenImage(area);
}

// Stages one item of ShowList and answers how long to hold it, in milliseconds. An index outside
// the list throws before anything is painted. The background must come before LoadPicture: a
// transparent picture is worked out against imgBK, and the random draws for the background precede
// those for the position.
int PictureStaging::PreparePicture(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= ShowList.size())
        throw gf::ListIndexError(index);
    TPictureInfo& item = *ShowList[static_cast<size_t>(index)];
    const bool composeWhole = Project.ShowMode == 1;

    PaintBackground(item);
    // Outside show mode 1 the texts belong to the background, so the picture comes in over them.
    // In mode 1 they wait for CompleteShowModeOne, which draws them over the picture.
    if (!composeWhole) {
        DrawCaption(item, Images.imgBK);
        DrawNotes(item, Images.imgBK);
    }
    LoadPicture(item);
    if (Images.imgPicture.isNull()) {
        // The very first picture could not be loaded, so there is no earlier one to stage
        // again: the background itself becomes the picture, placed over the whole area, and
        // the in effect reveals the background alone.
        Images.imgPicture = Images.imgBK.copy();
        Images.PictureLeft = 0;
        Images.PictureTop = 0;
    }

    // In show mode 1 pbShow is left alone, so the previous screen stays in it while the next one
    // is built up in imgTemp. In the other modes the new background replaces it here.
    makeCopyOf(composeWhole ? Images.imgTemp : Images.pbShow, Images.imgBK);
    return gf::HoldIntervalMs(Project.HoldTime);
}

// Finishes the next screen for show mode 1, called through the hook that FormCreate gives to
// EffectRunner. It needs the picture and position that PreparePicture left in Images, and draws in
// the order picture, caption, notes so that the texts end up on top.
void PictureStaging::CompleteShowModeOne(const TPictureInfo& item)
{
    if (Images.imgTemp.isNull())
        makeCopyOf(Images.imgTemp, Images.imgBK);
    copyOnto(Images.imgTemp, Images.imgPicture, Images.PictureLeft, Images.PictureTop);
    DrawCaption(item, Images.imgTemp);
    DrawNotes(item, Images.imgTemp);
}

// Picks one of the item's background kinds at random and paints it on imgBK: 0 a plain colour, 1 a
// picture, 2 a gradient. Another kind paints nothing and imgBK keeps its content. The number and
// order of the Random calls depend on the branch taken, so moving one changes what a fixed seed
// replays.
void PictureStaging::PaintBackground(TPictureInfo& item)
{
    EnsureBackground();
    const int kind = PickFromList(item.BackKinds, Random);
    switch (kind) {
    case 0: {
        // The draw indexes the table with 0 to 12, so ShowPalette needs at least 13 entries. A
        // fixed colour takes no draw.
        const ColorRef color = item.RandomBackColor ? ShowPalette[static_cast<size_t>(Random(13))]
                                                  : item.BackColor;
        FillImage(Images.imgBK, color);
        break;
    }
    case 1: {
        const int source = PickFromList(item.BackPictureSources, Random);
        if (source == 0) {
            // The desktop image is null when CaptureDesktop found that the show does not use it.
            // ShowUsesDesktop tests for this same pair, kind 1 with source 0, so a change to these
            // numbers must be made there too.
            if (Images.imgDesktop.isNull()) {
                Images.imgBK.fill(black);
            } else if (PreviewMode) {
                // The preview shows the whole desktop shrunk to its small window. Elsewhere it is
                // copied pixel for pixel from the top-left corner and clipped.
                copyOnto(Images.imgBK, stretched(Images.imgDesktop, Images.ShowWidth, Images.ShowHeight),
                         0, 0);
            } else {
                copyOnto(Images.imgBK, Images.imgDesktop, 0, 0);
            }
        } else if (source == 1) {
            PaintBackPicture(PickShowPicture(), item.BackPictureLayout, item.RandomTileCount,
                             item.TileCount);
        } else if (source == 2) {
            PaintBackPicture(PickChosenBackPicture(item), item.BackPictureLayout,
                             item.RandomTileCount, item.TileCount);
        }
        break;
    }
    case 2: {
        const int style = PickFromList(item.GradientStyles, Random);
        // The style drawn is written back to the item, which is why this method takes it as
        // non-const.
        item.GradientStyle = style;
        ColorRef from = item.GradientFrom;
        ColorRef to = item.GradientTo;
        // A random gradient replaces both colours with a matching pair from the table. This draw
        // follows the one for the style.
        if (item.RandomGradient) {
            const GradientPair& pair = GradientPairs[static_cast<size_t>(Random(13))];
            from = pair.From;
            to = pair.To;
        }
        PaintGradient(from, to, style, Images.imgBK);
        break;
    }
    default:
        break;
    }
}

// The candidates are the pictures of the show itself, the item being staged included, less those
// that count as failed. With none left the answer is null, no random number is drawn and
// PaintBackPicture paints black.
TPictureInfo* PictureStaging::PickShowPicture()
{
    std::vector<TPictureInfo*> pictures;
    for (TPictureInfo* entry : ShowList)
        if (entry && entry->ItemKind == ikPicture && !Failed(*entry))
            pictures.push_back(entry);
    if (pictures.empty())
        return nullptr;
    return pictures[static_cast<size_t>(Random(static_cast<int>(pictures.size())))];
}

TPictureInfo* PictureStaging::PickChosenBackPicture(const TPictureInfo& item)
{
    if (BackList.empty())
        return nullptr;
    std::vector<size_t> candidates;
    for (size_t n = 0; n < BackList.size(); ++n) {
        // The choices are text in which each index stands between a space and a semicolon.
        // Searching with both keeps index 1 from matching inside " 11;". The index counts BackList
        // entries, so it depends on the order in which SplitItems fills that list.
        const QByteArray key = ' ' + QByteArray::number(static_cast<qulonglong>(n)) + ';';
        if (item.BackPictureChoices.contains(key) && !Failed(*BackList[n]))
            candidates.push_back(n);
    }
    if (candidates.empty())
        return nullptr;
    return BackList[candidates[static_cast<size_t>(Random(static_cast<int>(candidates.size())))]];
}

// Answers false just when the read fails and the pictures are not embedded, after giving the
// message. A failed read of an embedded picture is left for the decoder to deal with. type starts
// as the item's own and is handed to GetItemStream along with the stream.
bool PictureStaging::ReadItemStream(const TPictureInfo& item, QByteArray& stream, int& type, const QString& missingMessage)
{
    type = item.PictureType;
    if (!Project.GetItemStream(item.PayloadIndex, stream, type) && !Project.PicturesEmbedded) {
        Message(missingMessage);
        return false;
    }
    return true;
}

// false covers two cases: the file could not be read, which has been reported, and a type without
// a decoder, which passes silently. A decoding error is thrown instead.
bool PictureStaging::LoadItemBitmap(const TPictureInfo& item, QImage& bitmap, const QString& missingMessage,
                              const PictureBudget& budget)
{
    QByteArray stream;
    int type = 0;
    if (!ReadItemStream(item, stream, type, missingMessage))
        return false;
    bitmap = decodedRgb32(stream, type, budget);
    return !bitmap.isNull();  // null: a type without a decoder, nothing to draw
}

// Paints another item's picture on imgBK by layout: 0 stretched over the whole area, 1 centred on
// black, 2 tiled, 3 one of these at random. No picture gives black, but one that cannot be loaded
// leaves imgBK as it was.
void PictureStaging::PaintBackPicture(const TPictureInfo* picture, int layout, bool randomTileCount,
                                int tileCount)
{
    EnsureBackground();
    QImage& bk = Images.imgBK;
    if (!picture) {
        bk.fill(black);
        return;
    }

    const QString missing = Project.MissingFileMessage(picture->FileName);
    QImage bitmap;
    try {
        // No drawn size is passed to the decoder, because the layout that decides it may not be
        // drawn until after the load.
        if (!LoadItemBitmap(*picture, bitmap, missing, PictureBudget{}))
            return;
    } catch (const std::exception& error) {
        // The error stops here, so a bad background does not keep the item's own picture from
        // being staged. MarkFailed's answer decides whether the viewer is told.
        if (MarkFailed(*picture))
            Message(QString::fromLocal8Bit(error.what()));
        return;
    }
    const int bw = bitmap.width();
    const int bh = bitmap.height();

    // This draw comes after the load, so a background that fails to load uses up no random number
    // here.
    if (layout == 3)
        layout = Random(3);
    switch (layout) {
    case 0:
        copyOnto(bk, stretched(bitmap, bk.width(), bk.height()), 0, 0);
        break;
    case 1: {
        bk.fill(black);
        // A picture that fits keeps its own size: 300 x 200 on 1920 x 1080 goes to (810, 440).
        // Just the larger ones are shrunk.
        QSize size(bw, bh);
        if (bw > bk.width() || bh > bk.height())
            size = FitSize(bw, bh, bk.width(), bk.height());
        copyOnto(bk, stretched(bitmap, size.width(), size.height()),
                 (bk.width() - size.width()) / 2, (bk.height() - size.height()) / 2);
        break;
    }
    case 2: {
        // A tile count below 1 would divide by zero; it tiles as one picture across.
        const int tiles = std::max(tileCount, 1);
        // With a random count, 1 to tiles pictures go across the area; the added pixel makes up
        // for rounding down, so 7 across 1920 are 275 wide and cover 1925. Without it the
        // picture's own width is divided: 800 with a count of 4 gives 201.
        int tileWidth = randomTileCount
                            ? RoundHalfEven(static_cast<double>(bk.width()) / (Random(tiles) + 1)) + 1
                            : RoundHalfEven(static_cast<double>(bw) / tiles) + 1;
        // The lower limit keeps a narrow picture or a high count from filling the area with a huge
        // number of tiny tiles.
        if (tileWidth < 16)
            tileWidth = 16;
        // The height follows the picture's proportions: 800 x 600 at a tile width of 201 gives
        // 150.75, rounded to 151.
        const int tileHeight =
            std::max(1, RoundHalfEven(static_cast<double>(bh) * tileWidth / bw));
        TileBitmap(bk, stretched(bitmap, tileWidth, tileHeight));
        break;
    }
    default:
        break;
    }
}

// Starts decoding a picture ahead of its turn; StagedPicture collects the result. The stream is
// read here on the calling thread and the worker gets just the bytes. A bad index, another item
// kind or a failed read returns quietly, since StagedPicture reads the item again and does the
// reporting.
void PictureStaging::PrefetchPicture(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= ShowList.size())
        return;
    const TPictureInfo& item = *ShowList[static_cast<size_t>(index)];
    QByteArray stream;
    int type = item.PictureType;
    if (item.ItemKind != 0 || !Project.GetItemStream(item.PayloadIndex, stream, type))
        return;
    const QSize area = PictureArea(item);
    const int sizeMode = Project.PictureSizeMode;
    const bool preview = PreviewMode;
    // The item, area and mode are kept with the future so that StagedPicture can tell whether the
    // result still applies.
    Prefetched.item = &item;
    Prefetched.area = area;
    Prefetched.preview = preview;
    // Everything is captured by value, so the worker touches neither the project nor the images. A
    // future from std::async waits for its task when it is replaced or destroyed, so a second
    // prefetch, or the end of this object, blocks until a running decode is done.
    Prefetched.picture = std::async(std::launch::async, [stream = std::move(stream), type, sizeMode, preview, area] {
        return picturePrepared(stream, type, sizeMode, preview, area);
    });
}

QImage PictureStaging::StagedPicture(const TPictureInfo& item)
{
    const QSize area = PictureArea(item);
    // A prefetch for another item is left in place and this item is decoded directly.
    if (Prefetched.picture.valid() && Prefetched.item == &item) {
        // The slot is emptied before get(), which may throw; a later attempt at the same item then
        // decodes afresh instead of meeting a used future.
        Prefetch taken = std::move(Prefetched);
        Prefetched = Prefetch();
        QImage picture = taken.picture.get();  // rethrows what the decoder threw
        // A resize or a change of mode since the prefetch makes the result the wrong size, so it
        // is dropped and the picture is decoded again below.
        if (taken.area == area && taken.preview == PreviewMode)
            return picture;
    }
    QByteArray stream;
    int type = 0;
    if (!ReadItemStream(item, stream, type, Project.FileNotFoundMessage(item.FileName)))
        return QImage();
    return picturePrepared(stream, type, Project.PictureSizeMode, PreviewMode, area);
}

// Puts the item's picture and position into Images. It needs imgBK painted first, because of the
// transparent case at the end. Decoding errors are not caught here and reach the caller of
// PreparePicture.
void PictureStaging::LoadPicture(const TPictureInfo& item)
{
    const int sw = std::max(Images.ShowWidth, 1);
    const int sh = PictureArea(item).height(); // above a fitted caption
    const QImage bitmap = StagedPicture(item);
    if (bitmap.isNull())
        return;  // imgPicture, PictureLeft and PictureTop keep the previous picture

    Images.imgPicture = bitmap;
    const int pw = bitmap.width();
    const int ph = bitmap.height();
    if (Project.RandomPosition) {
        // A picture larger than the area gets Random(0 or less) = 0: its top-left corner.
        Images.PictureLeft = Random(sw - pw);
        Images.PictureTop = Random(sh - ph);
    } else {
        // A picture larger than the area gets a negative position, which cuts it evenly on both
        // sides: 1200 wide on 1000 starts at -100, and copyOnto clips it.
        Images.PictureLeft = (sw - pw) / 2;
        Images.PictureTop = (sh - ph) / 2;
    }
    gf::Trace(QString("picture placed: %1x%2 at (%3,%4)").arg(pw).arg(ph).arg(Images.PictureLeft).arg(Images.PictureTop));
    // This has to follow the placement, since it is given the spot on imgBK where the picture will
    // lie.
    if (item.Transparent)
        DrawTransparent(Images.imgPicture, Images.imgBK, Images.PictureLeft, Images.PictureTop);
}

// Answers the top-left corner for a w x h block of text. Positions on the right keep 20 pixels
// from the edge: a block 200 wide on an area 800 wide starts at 580, and a centred one at 300.
// Position 9 takes the caller's own coordinates; 1 and unlisted values go to the top-left corner.
QPoint PictureStaging::PlaceBlock(int pos, int w, int h, int x9, int y9) const
{
    const int W = Images.ShowWidth;
    const int H = Images.ShowHeight;
    const int centreX = (W - w) / 2;
    const int rightX = W - w - 20;
    const int bottomY = H - h;
    const int middleY = (H - h) / 2;
    switch (pos) {
    case 0: return {centreX, 0};
    case 2: return {rightX, 0};
    case 3: return {centreX, bottomY};
    case 4: return {0, bottomY};
    case 5: return {rightX, bottomY};
    case 6: return {centreX, middleY};
    case 7: return {0, middleY};
    case 8: return {rightX, middleY};
    case 9: return {x9, y9};
    default: return {0, 0};
    }
}

// Lays out a caption sized to the screen, on one centred line at the bottom. An empty rect means
// that the caption is not fitted, and the callers test for that. PictureArea and DrawCaption each
// call this anew, so the result must depend on just the item and the show size; otherwise the text
// would not match the room kept for it.
PictureStaging::FittedCaption PictureStaging::FitCaption(const TPictureInfo& item) const
{
    FittedCaption fitted;
    if (!item.CaptionFit || !item.ShowCaption || item.Caption.isEmpty())
        return fitted;
    const int W = std::max(Images.ShowWidth, 1);
    const int H = std::max(Images.ShowHeight, 1);
    // A twentieth of the height for the text, a fortieth around it: 24 and 12 pixels at
    // 640 x 480, 108 and 54 at 3840 x 2160.
    fitted.margin = std::max(2, H / 40);
    gf::FontRequest request;
    request.name = gf::DecodeCharset(item.CaptionFont.Name, item.CaptionFont.Charset);
    request.height = std::max(6, H / 20); // the cell: ascent + descent
    request.style = item.CaptionFont.Style;
    fitted.font = gf::MakeFont(request);
    const QString text = gf::DecodeCharset(item.Caption, item.CaptionFont.Charset);
    const int room = std::max(1, W - 2 * fitted.margin);
    int width = QFontMetrics(fitted.font).horizontalAdvance(text);
    if (width > room) { // a long name: smaller, so it stays whole on the screen
        // The size is scaled by room over width, rounded down: on a 640 x 480 area the room is
        // 616, so a text 1232 wide in a 20 pixel font drops to 10. The width is then measured
        // again, because glyphs do not shrink exactly in proportion.
        fitted.font.setPixelSize(std::max(1, fitted.font.pixelSize() * room / width));
        width = QFontMetrics(fitted.font).horizontalAdvance(text);
    }
    const QFontMetrics metrics(fitted.font);
    const int height = metrics.ascent() + metrics.descent();
    fitted.rect = QRect((W - width) / 2, H - fitted.margin - height, width, height);
    return fitted;
}

// The part of the show area left for the picture. On 640 x 480 a fitted caption with a 24 pixel
// cell has its top at 480 - 12 - 24 = 444; less another margin of 12, the picture gets 640 x 432.
// Prefetching, decoding and placing all take the area from here, so they agree.
QSize PictureStaging::PictureArea(const TPictureInfo& item) const
{
    const QSize area(std::max(Images.ShowWidth, 1), std::max(Images.ShowHeight, 1));
    const FittedCaption caption = FitCaption(item);
    if (caption.rect.isEmpty())
        return area;
    return QSize(area.width(), std::max(1, caption.rect.top() - caption.margin));
}

// Draws on whichever image the mode calls for: imgBK from PreparePicture, or imgTemp from
// CompleteShowModeOne. A fitted caption ignores the item's position and font height but keeps its
// font name, style and colour.
void PictureStaging::DrawCaption(const TPictureInfo& item, QImage& image)
{
    if (!item.ShowCaption || item.Caption.isEmpty() || image.isNull())
        return;
    if (const FittedCaption fitted = FitCaption(item); !fitted.rect.isEmpty()) {
        QPainter painter(&image);
        painter.setFont(fitted.font);
        painter.setPen(QColor(toRgb(item.CaptionFont.Color)));
        // drawText takes the baseline, not the top of the text, so the ascent is added to the top
        // edge.
        painter.drawText(fitted.rect.left(), fitted.rect.top() + QFontMetrics(fitted.font).ascent(),
                         gf::DecodeCharset(item.Caption, item.CaptionFont.Charset));
        return;
    }
    const QString text = gf::DecodeCharset(item.Caption, item.CaptionFont.Charset);
    const QFont font = fontOf(item.CaptionFont);
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.ascent() + metrics.descent();
    const QPoint at = PlaceBlock(item.CaptionPos, w, h, item.CaptionX, item.CaptionY);

    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(toRgb(item.CaptionFont.Color)));
    painter.drawText(at.x(), at.y() + metrics.ascent(), text);
}

void PictureStaging::DrawNotes(const TPictureInfo& item, QImage& image)
{
    if (!item.ShowNotes || item.Notes.isEmpty() || image.isNull())
        return;
    const QStringList lines = splitLines(gf::DecodeCharset(item.Notes, item.NotesFont.Charset));
    const QFont font = fontOf(item.NotesFont);
    const QFontMetrics metrics(font);
    // Every line is as high as the text "Afjh", that is the font's cell (ascent + descent),
    // whatever the line holds.
    const int lineHeight = metrics.ascent() + metrics.descent();
    // The first line's width stands for the whole block when it is centred or set to the right.
    // The lines below start at the same x, whatever their length.
    const int w = metrics.horizontalAdvance(lines.first());
    // The height counts empty lines too: three lines of 18 pixels make a block of 54, which the
    // middle and bottom positions are worked out from.
    const int h = static_cast<int>(lines.size()) * lineHeight;
    const QPoint at = PlaceBlock(item.NotesPos, w, h, item.NotesX, item.NotesY);

    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(toRgb(item.NotesFont.Color)));
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(at.x(), at.y() + static_cast<int>(i) * lineHeight + metrics.ascent(),
                         lines[i]);
}
