/*
 * Builds the images, item and one-number list that an EffectRunner needs, and drives the runner
 * through them. The constructor fills the images before the frame is made; Start then launches the
 * effect, and Tick is called until it answers finished. Restage swaps in another number on the
 * same images and frame, after which Start must be called again.
 */
#include "effects/EffectStage.h"

#include <QByteArray>
#include <QPainter>

EffectStage::EffectStage(const EffectStageOptions& options) : Item(Random), Options(options)
{
    QImage picture = options.picture.convertToFormat(QImage::Format_RGB32);
    const QSize area = options.canvasSize.isEmpty() ? picture.size() : options.canvasSize;
    // Scaling ignores the aspect ratio, so a background of another shape is stretched to fill the
    // area exactly.
    QImage back = options.background.isNull()
                      ? QImage(area, QImage::Format_RGB32)
                      : options.background.convertToFormat(QImage::Format_RGB32).scaled(area);
    // A QImage made from a size alone has uninitialised pixels.
    if (options.background.isNull())
        back.fill(Qt::black);

    Images.ShowWidth = area.width();
    Images.ShowHeight = area.height();
    Images.imgBK = back;
    Images.pbShow = back.copy();
    Images.imgTemp = back.copy();
    Images.imgPicture = picture;
    Images.PictureLeft = options.at.x();
    Images.PictureTop = options.at.y();

    Item.EffectsOn = true;
    Item.RandomEffects = false;
    Item.EffectSpeed = options.speed;
    Item.PlayMusic = true;
    List.LoadFromText(QByteArray::number(options.number) + ';');
    // The frame keeps a reference to Images, so the stage must stay at the same address while the
    // frame lives.
    Frame = std::make_unique<EffectRunner>(Images, Random, options.showMode);
}

EffectStartOutcome EffectStage::Start()
{
    if (Options.out) {
        // Bring the picture in with its effects off, then prepare what its in effect leaves
        // behind: the position and the background under the picture.
        EffectRunner& f = *Frame;
        EffectState& v = f.State();
        v.PicLeft = Images.PictureLeft;
        v.PicTop = Images.PictureTop;
        // Taken from imgBK, not pbShow, so it holds the background without the picture.
        Images.imgClearPicture = Images.imgBK.copy(v.PicLeft, v.PicTop, Images.imgPicture.width(),
                                                   Images.imgPicture.height());
        QPainter p(&Images.pbShow);
        p.drawImage(Images.PictureLeft, Images.PictureTop, Images.imgPicture);
    }
    return Frame->StartEffect(Item, List, !Options.out);
}

void EffectStage::Restage(int number, bool out, int speed)
{
    Options.number = number;
    Options.out = out;
    Options.speed = speed;
    Item.EffectSpeed = speed;
    List = TSSBArray();
    List.LoadFromText(QByteArray::number(number) + ';');
    // The copy is assigned into the existing Images, which the frame still refers to.
    Images.pbShow = Images.imgBK.copy();
}

QImage EffectTestPattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width();
    const int h = size.height();
    static const QRgb bars[] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                                0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF202020};
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // At a width of 640 each bar is 80 pixels wide; the last x, 639, gives 5112 / 640 = 7,
            // the last bar.
            QRgb c = bars[(x * 8) / std::max(w, 1)];
            // A darker lower half so vertical motion shows, and a grid every 32 pixels.
            if (y * 2 >= h)
                c = qRgb(qRed(c) * 3 / 5, qGreen(c) * 3 / 5, qBlue(c) * 3 / 5);
            if (x % 32 == 0 || y % 32 == 0)
                c = 0xFF808080;
            // Tested last, so the diagonal covers the grid. At 640x480, row 3 blackens x = 3 to 5,
            // where the difference stays below 640.
            if (std::abs(x * h - y * w) < std::max(w, h))
                c = 0xFF000000;
            line[x] = c;
        }
    }
    return image;
}
