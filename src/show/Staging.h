// PictureStaging: prepares a picture item on the run window's hidden images before its in effect.
// It paints the item's background on imgBK (colour, captured desktop, a show or background
// picture, or a gradient), draws caption and notes, decodes, sizes and places the picture on
// imgPicture and sets PictureLeft/PictureTop in ShowImages. It knows nothing of the window
// itself: the run window hands it the project, the images, its two item lists and a way to
// show a message, and owns the timers (PreparePicture answers the hold interval).
#pragma once

#include "effects/ShowImages.h"
#include "project/PictureInfo.h"
#include "project/ProjectInfo.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QPoint>
#include <QString>
#include <functional>
#include <future>
#include <set>
#include <vector>

class TProjectInfo;

class PictureStaging {
public:
    // Shows a message to the viewer modally (a missing picture file).
    using MessageFn = std::function<void(const QString&)>;

    // All references must outlive the staging object. ShowWidth/ShowHeight are read from
    // images on every call, so the run window may resize the images at any time. Every random
    // choice draws from random, the run's source.
    PictureStaging(TProjectInfo& project, ShowImages& images, std::vector<TPictureInfo*>& showList,
             std::vector<TPictureInfo*>& backList, gf::RandomSource& random, bool preview,
             MessageFn showMessage);

    bool Preview() const { return PreviewMode; }
    void SetPreview(bool preview) { PreviewMode = preview; }

    // Stages ShowList[index] (a picture item): background, caption and notes (show mode other
    // than 1), the picture, then copies imgBK onto imgTemp (show mode 1) or pbShow. Answers the
    // ShowOutEffectTimer interval in milliseconds (HoldIntervalMs).
    int PreparePicture(int index);

    // Show mode 1: called when the in effect starts. Puts imgPicture at (PictureLeft,
    // PictureTop) on imgTemp, then caption and notes over it, so imgTemp is the whole new frame.
    void CompleteShowModeOne(const TPictureInfo& item);

    // Paints the item's background over the whole of imgBK; sets item.GradientStyle when a
    // gradient is chosen.
    void PaintBackground(TPictureInfo& item);

    // A random picture item of ShowList (ItemKind 0) that has not failed, or nullptr.
    TPictureInfo* PickShowPicture();
    // A random BackList entry among those the item's BackPictureChoices name and that have
    // not failed, or nullptr.
    TPictureInfo* PickChosenBackPicture(const TPictureInfo& item);
    // Draws picture (or black for nullptr) over imgBK: layout 0 stretch, 1 centred, 2 tiled,
    // 3 one of those at random. A picture that cannot be decoded is reported once and draws
    // nothing: imgBK keeps what it held.
    void PaintBackPicture(const TPictureInfo* picture, int layout, bool randomTileCount,
                          int tileCount);

    // Decodes, sizes, places and (if Transparent) merges the item's picture into imgPicture.
    void LoadPicture(const TPictureInfo& item);

    // Starts decoding and sizing ShowList[index]'s picture on a worker thread, for the show
    // area as it is now; LoadPicture of that item takes the result if the area has not changed
    // since. The run window asks for the first item's picture while its window comes up.
    // Reading the payload stays on this thread; a missing or failing picture is reported when
    // the item is staged, as without the prefetch.
    void PrefetchPicture(int index);

    // Caption (one line) and notes (one or more lines) on image, placed on the show area.
    void DrawCaption(const TPictureInfo& item, QImage& image);
    void DrawNotes(const TPictureInfo& item, QImage& image);

    // Top-left corner of a w x h text block for placement pos (0..9) on the show area.
    QPoint PlaceBlock(int pos, int w, int h, int x9, int y9) const;

    // A caption fitted to the show area (CaptionFit): its font, sized to the area's height and
    // narrowed to its width, and its block, bottom centre with a margin. Empty rect: none.
    struct FittedCaption {
        QFont font;
        QRect rect;
        int margin = 0;
    };
    FittedCaption FitCaption(const TPictureInfo& item) const;
    // Where the item's picture is sized and centred: the show area, above a fitted caption.
    QSize PictureArea(const TPictureInfo& item) const;

    // Items whose picture cannot be decoded, or whose start failed in the cycle: reported
    // once, then neither chosen nor drawn as a background again. MarkFailed answers true the
    // first time, when the failure is to be reported.
    bool MarkFailed(const TPictureInfo& item) { return FailedItems.insert(&item).second; }
    bool Failed(const TPictureInfo& item) const { return FailedItems.count(&item) != 0; }

private:
    void FillImage(QImage& image, ColorRef color);
    void Message(const QString& text);
    // Gives imgBK the show area's size (black) when it has another one.
    void EnsureBackground();
    bool LoadItemBitmap(const TPictureInfo& item, QImage& bitmap, const QString& missingMessage,
                        const PictureBudget& budget);
    // The item's payload; false (after the message, when there is one) for a file that is missing.
    bool ReadItemStream(const TPictureInfo& item, QByteArray& stream, int& type, const QString& missingMessage);
    // The picture of item for the stage, from the prefetch when it was made for this item and area.
    QImage StagedPicture(const TPictureInfo& item);

    struct Prefetch {
        const TPictureInfo* item = nullptr;
        QSize area;
        bool preview = false;
        std::future<QImage> picture;
    };

    TProjectInfo& Project;
    ShowImages& Images;
    std::vector<TPictureInfo*>& ShowList;
    std::vector<TPictureInfo*>& BackList;
    gf::RandomSource& Random;
    bool PreviewMode;
    MessageFn ShowMessage;
    std::set<const TPictureInfo*> FailedItems;
    Prefetch Prefetched;
};
