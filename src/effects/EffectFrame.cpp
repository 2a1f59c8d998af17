// The effect frame: StartEffect prepares images and state in a fixed order and calls the
// chosen number's start routine; StepEffect calls its step routine once per tick.
#include "effects/EffectFrame.h"

#include "effects/EffectTable.h"
#include "platform/Random.h"
#include "project/PictureInfo.h"
#include "project/gClass.h"

#include <QPainter>
#include <algorithm>

namespace {

// Speeds beyond any picture side behave alike; capping keeps every position sum in range.
constexpr int MaxStepSize = 1 << 24;

void ensureRgb32(QImage& image)
{
    if (!image.isNull() && image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB32);
}

// Copies the whole of src onto dst at (0, 0), as far as both reach.
QRect copyWhole(const QImage& src, QImage& dst)
{
    const QRect r = src.rect().intersected(dst.rect());
    CopyPixels(src, r, dst, r.topLeft());
    return r;
}

} // namespace

TEffectFrame::TEffectFrame(TShowImages& images, int showMode) : Images(images), ShowMode(showMode) {}

int TEffectFrame::chooseNumber(TPictureInfo& item, TSSBArray& list)
{
    const int count = list.Count();
    if (count == 0)
        return -1;
    // A number the catalogue cannot run (outside 0..160, or its family not built) is skipped
    // in favour of the next allowed one; the show cycle needs every started effect to finish.
    auto usable = [this](int n) {
        if (ShowMode == 1 && n >= 120 && n <= 128)
            n += 10;
        return EffectBuilt(n);
    };
    if (item.RandomEffects) {
        const int first = gf::Random(count);
        for (int k = 0; k < count; ++k) {
            const int n = list.NumberAt((first + k) % count);
            if (usable(n))
                return n;
        }
        return -1;
    }
    for (int k = 0; k < count; ++k) {
        const int n = list.NextNumber();
        if (usable(n))
            return n;
    }
    return -1;
}

TEffectStart TEffectFrame::StartEffect(TPictureInfo& item, TSSBArray& list, bool isIn)
{
    TEffectStart result;
    Active = false;
    FinishAtOnce = false;
    Var.Changed = QRect();
    for (QImage* image : {&Images.pbShow, &Images.imgBK, &Images.imgPicture, &Images.imgTemp,
                          &Images.imgClearPicture})
        ensureRgb32(*image);

    if (isIn) {
        Var.PicLeft = Images.PictureLeft;
        Var.PicTop = Images.PictureTop;
        result.music = item.PlayMusic ? MusicMessage::Resume : MusicMessage::Pause;
    }

    // An item whose list yields no runnable number runs as if its effects were off.
    const int chosen = item.EffectsOn ? chooseNumber(item, list) : -1;
    if (chosen < 0) {
        if (isIn) {
            result.kind = EffectStartKind::ShownAtOnce;
            if (ShowMode == 1) {
                if (Compose)
                    Compose(item, Images);
                else {
                    QPainter p(&Images.imgTemp);
                    p.drawImage(Images.PictureLeft, Images.PictureTop, Images.imgPicture);
                }
                Images.PictureLeft = 0;
                Images.PictureTop = 0;
                // The composed screen holds picture, caption and notes together.
                result.changed = copyWhole(Images.imgTemp, Images.pbShow);
            } else {
                const QRect target = QRect(QPoint(Images.PictureLeft, Images.PictureTop),
                                           Images.imgPicture.size())
                                         .intersected(Images.pbShow.rect());
                if (!target.isEmpty())
                    CopyPixels(Images.imgPicture,
                               target.translated(-Images.PictureLeft, -Images.PictureTop),
                               Images.pbShow, target.topLeft());
                result.changed = target;
            }
        } else {
            result.kind = EffectStartKind::HiddenAtOnce;
            result.changed = copyWhole(Images.imgBK, Images.pbShow);
        }
        return result;
    }

    int n = chosen;
    result.ShowTimerInterval = 10;
    Var.StepSize = std::clamp(item.EffectSpeed, 1, MaxStepSize);

    if (isIn) {
        Var.ShowCanvas = &Images.pbShow;
        if (ShowMode != 1) {
            Var.ShowSource = &Images.imgPicture;
            Var.ShowBack = &Images.imgBK;
        } else {
            if (Compose)
                Compose(item, Images);
            else {
                QPainter p(&Images.imgTemp);
                p.drawImage(Images.PictureLeft, Images.PictureTop, Images.imgPicture);
            }
            ensureRgb32(Images.imgTemp);
            Var.PicLeft = 0;
            Var.PicTop = 0;
            Var.ShowSource = &Images.imgTemp;
            Images.imgBK = Images.pbShow.copy();
            Var.ShowBack = &Images.imgBK;
            Images.PictureLeft = 0;
            Images.PictureTop = 0;
        }
        // What the picture is about to cover: the source of the later out effect. Parts
        // outside ShowBack come out black.
        const QSize size = Var.ShowSource->size();
        Images.imgClearPicture = Var.ShowBack->copy(Var.PicLeft, Var.PicTop, size.width(), size.height());
    } else {
        Images.imgClearBK = Images.pbShow.copy();
        Var.ShowCanvas = &Images.pbShow;
        Var.ShowSource = &Images.imgClearPicture;
        Var.ShowBack = &Images.imgClearBK;
    }

    Var.PicWidth = Var.ShowSource->width();
    Var.PicHeight = Var.ShowSource->height();

    if (ShowMode == 1 && n >= 120 && n <= 128)
        n += 10;
    CurrentEffect = n;
    Var.EffectIn = isIn;

    // The shrink-out variants work on the staged picture over the clean background.
    if (!isIn && n >= 120 && n <= 128) {
        Var.ShowSource = &Images.imgPicture;
        Var.ShowBack = &Images.imgBK;
    }

    const EffectRow& row = EffectRowOf(n);
    result.ShowTimerInterval = row.interval;
    const int w = Var.PicWidth;
    const int h = Var.PicHeight;
    EffectArgs args;
    switch (row.extra) {
    case EffectExtra::None: break;
    case EffectExtra::PointBottomLeft: args.StartPoint = QPoint(0, h); break;
    case EffectExtra::PointTopLeft: args.StartPoint = QPoint(0, 0); break;
    case EffectExtra::PointBottomRight: args.StartPoint = QPoint(w, h); break;
    case EffectExtra::PointTopRight: args.StartPoint = QPoint(w, 0); break;
    case EffectExtra::PointCentre: args.StartPoint = QPoint(w / 2, h / 2); break;
    case EffectExtra::PointRandom: {
        const int y = gf::Random(h);
        args.StartPoint = QPoint(gf::Random(w), y);
        break;
    }
    case EffectExtra::StripCountRows: args.StripCount = h / 10; break;
    case EffectExtra::StripCountColumns: args.StripCount = w / 10; break;
    }

    // An empty picture has nothing to reveal: its first tick finishes.
    if (w <= 0 || h <= 0)
        FinishAtOnce = true;
    else
        row.start(Var, row.params, args);
    Active = true;
    return result;
}

TEffectStep TEffectFrame::StepEffect(int n)
{
    TEffectStep step;
    Var.Changed = QRect();
    if (!Active || FinishAtOnce || !EffectBuilt(n)) {
        Active = false;
        FinishAtOnce = false;
        return step;
    }
    const EffectRow& row = EffectRowOf(n);
    step.finished = row.step(Var, row.params);
    step.changed = Var.Changed;
    if (step.finished)
        Active = false;
    return step;
}
