// The effect frame: StartEffect prepares images and state in a fixed order and calls the
// chosen number's start routine; StepEffect calls its step routine once per tick.
#include "effects/EffectFrame.h"

#include "effects/EffectTable.h"
#include "project/PictureInfo.h"
#include "project/gClass.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Speeds beyond any picture side behave alike; capping keeps every position sum in range.
constexpr int MaxStepSize = 1 << 24;

// Shows were made where timers never fire more often than every 10 ms; members listed at
// 1 ms would otherwise be over in a few dozen milliseconds.
constexpr int MinTickInterval = 10;

void ensureRgb32(QImage& image)
{
    if (!image.isNull() && image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB32);
}

} // namespace

EffectRunner::EffectRunner(ShowImages& images, gf::RandomSource& random, int showMode)
    : Images(images), ShowMode(showMode)
{
    Var.Rng = &random;
}

int EffectRunner::runnableNumber(int n) const
{
    if (!EffectBuilt(n))
        return -1;
    const int standIn = EffectRowOf(n).rules.modeOneNumber;
    return ShowMode == 1 && standIn >= 0 ? standIn : n;
}

int EffectRunner::chooseNumber(TPictureInfo& item, TSSBArray& list)
{
    const int count = list.Count();
    if (count == 0)
        return -1;
    // A number the catalogue cannot run (outside 0..160) is passed over: the show cycle needs
    // every started effect to finish. A random choice is drawn evenly among the entries that
    // can run, so no entry inherits the chances of unrunnable neighbours.
    if (item.RandomEffects) {
        std::vector<int> runnable;
        runnable.reserve(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k)
            if (runnableNumber(list.Numbers[static_cast<size_t>(k)]) >= 0)
                runnable.push_back(k);
        if (runnable.empty())
            return -1;
        const int index = runnable[static_cast<size_t>(Var.Random(static_cast<int>(runnable.size())))];
        return list.NumberAt(index);
    }
    for (int k = 0; k < count; ++k) {
        const int n = list.NextNumber();
        if (runnableNumber(n) >= 0)
            return n;
    }
    return -1;
}

void EffectRunner::composeScreen(TPictureInfo& item)
{
    if (Compose) {
        Compose(item, Images);
        return;
    }
    QPainter p(&Images.imgTemp);
    p.drawImage(Images.PictureLeft, Images.PictureTop, Images.imgPicture);
}

EffectStartOutcome EffectRunner::showWithoutEffect(TPictureInfo& item, bool isIn)
{
    EffectStartOutcome result;
    if (!isIn) {
        result.kind = EffectStartKind::HiddenAtOnce;
        result.changed = CopyWhole(Images.imgBK, Images.pbShow);
        return result;
    }
    result.kind = EffectStartKind::ShownAtOnce;
    if (ShowMode == 1) {
        composeScreen(item);
        Images.PictureLeft = 0;
        Images.PictureTop = 0;
        // The composed screen holds picture, caption and notes together.
        result.changed = CopyWhole(Images.imgTemp, Images.pbShow);
        return result;
    }
    const QRect target =
        QRect(QPoint(Images.PictureLeft, Images.PictureTop), Images.imgPicture.size()).intersected(Images.pbShow.rect());
    if (!target.isEmpty())
        CopyPixels(Images.imgPicture, target.translated(-Images.PictureLeft, -Images.PictureTop), Images.pbShow,
                   target.topLeft());
    result.changed = target;
    return result;
}

void EffectRunner::prepareInImages(TPictureInfo& item)
{
    Var.ShowCanvas = &Images.pbShow;
    if (ShowMode != 1) {
        Var.ShowSource = &Images.imgPicture;
        Var.ShowBack = &Images.imgBK;
    } else {
        composeScreen(item);
        ensureRgb32(Images.imgTemp);
        Var.PicLeft = 0;
        Var.PicTop = 0;
        Var.ShowSource = &Images.imgTemp;
        CopyPartInto(Images.pbShow, Images.pbShow.rect(), Images.imgBK);
        Var.ShowBack = &Images.imgBK;
        Images.PictureLeft = 0;
        Images.PictureTop = 0;
    }
    // What the picture is about to cover: the source of the later out effect. Parts outside
    // ShowBack come out black.
    const QSize size = Var.ShowSource->size();
    CopyPartInto(*Var.ShowBack, QRect(QPoint(Var.PicLeft, Var.PicTop), size), Images.imgClearPicture);
}

void EffectRunner::prepareOutImages()
{
    CopyPartInto(Images.pbShow, Images.pbShow.rect(), Images.imgClearBK);
    Var.ShowCanvas = &Images.pbShow;
    Var.ShowSource = &Images.imgClearPicture;
    Var.ShowBack = &Images.imgClearBK;
}

EffectArgs EffectRunner::extraArgs(EffectExtra extra)
{
    const int w = Var.PicWidth;
    const int h = Var.PicHeight;
    EffectArgs args;
    switch (extra) {
    case EffectExtra::None: break;
    case EffectExtra::PointBottomLeft: args.StartPoint = QPoint(0, h); break;
    case EffectExtra::PointTopLeft: args.StartPoint = QPoint(0, 0); break;
    case EffectExtra::PointBottomRight: args.StartPoint = QPoint(w, h); break;
    case EffectExtra::PointTopRight: args.StartPoint = QPoint(w, 0); break;
    case EffectExtra::PointCentre: args.StartPoint = QPoint(w / 2, h / 2); break;
    case EffectExtra::PointRandom: {
        const int y = Var.Random(h);
        args.StartPoint = QPoint(Var.Random(w), y);
        break;
    }
    case EffectExtra::StripCountRows: args.StripCount = h / 10; break;
    case EffectExtra::StripCountColumns: args.StripCount = w / 10; break;
    }
    return args;
}

EffectStartOutcome EffectRunner::StartEffect(TPictureInfo& item, TSSBArray& list, bool isIn)
{
    Active = false;
    FinishAtOnce = false;
    Var.Changed = QRect();
    for (QImage* image : {&Images.pbShow, &Images.imgBK, &Images.imgPicture, &Images.imgTemp,
                          &Images.imgClearPicture})
        ensureRgb32(*image);

    if (isIn) {
        Var.PicLeft = Images.PictureLeft;
        Var.PicTop = Images.PictureTop;
    }

    // An item whose list yields no runnable number runs as if its effects were off.
    const int chosen = item.EffectsOn ? chooseNumber(item, list) : -1;
    if (chosen < 0)
        return showWithoutEffect(item, isIn);

    EffectStartOutcome result;
    Var.StepSize = std::clamp(item.EffectSpeed, 1, MaxStepSize);
    if (isIn)
        prepareInImages(item);
    else
        prepareOutImages();
    Var.PicWidth = Var.ShowSource->width();
    Var.PicHeight = Var.ShowSource->height();

    const int n = runnableNumber(chosen);
    CurrentEffect = n;
    Var.EffectIn = isIn;
    const EffectRow& row = EffectRowOf(n);

    // Members with an out variant shrink the staged picture over the clean background.
    UseOutVariant = !isIn && row.hasOutVariant();
    if (UseOutVariant) {
        Var.ShowSource = &Images.imgPicture;
        Var.ShowBack = &Images.imgBK;
    }

    result.CatalogueInterval = row.rules.interval;
    result.ShowTimerInterval = std::max(row.rules.interval, MinTickInterval);
    const EffectArgs args = extraArgs(row.rules.extra);
    // An empty picture has nothing to reveal: its first tick finishes.
    if (Var.PicWidth <= 0 || Var.PicHeight <= 0)
        FinishAtOnce = true;
    else
        (UseOutVariant ? row.rules.startOut : row.start)(Var, row.params, args);
    Active = true;
    return result;
}

EffectStepOutcome EffectRunner::StepEffect(int n)
{
    EffectStepOutcome step;
    Var.Changed = QRect();
    if (!Active || FinishAtOnce || !EffectBuilt(n)) {
        Active = false;
        FinishAtOnce = false;
        return step;
    }
    const EffectRow& row = EffectRowOf(n);
    step.finished = (UseOutVariant ? row.rules.stepOut : row.step)(Var, row.params);
    if (step.finished) {
        completeFinish();
        Active = false;
    }
    step.changed = Var.Changed;
    return step;
}

// A member whose last drawing tick leaves the picture incomplete (a speed that jumps past
// the end, rounding, a band a member never reaches) must not leave it torn: the finishing tick
// puts the rows that still differ from the final screen in place. Intermediate ticks are
// untouched, and a complete picture costs one comparison per row.
void EffectRunner::completeFinish()
{
    if (!Var.ShowCanvas)
        return;
    QImage& canvas = *Var.ShowCanvas;
    const QRect area = QRect(Var.PicLeft, Var.PicTop, Var.PicWidth, Var.PicHeight).intersected(canvas.rect());
    // An in effect ends on the picture, an out effect on the background it covered; an out
    // variant that shrinks the picture ends on the staged background.
    const QImage* final = UseOutVariant ? Var.ShowBack : Var.ShowSource;
    const QPoint origin = UseOutVariant ? QPoint(0, 0) : QPoint(Var.PicLeft, Var.PicTop);
    if (!final || area.isEmpty())
        return;
    const QRect target = area.intersected(final->rect().translated(origin));
    const size_t bytes = static_cast<size_t>(target.width()) * 4;
    for (int y = target.top(); y <= target.bottom(); ++y) {
        const uchar* want = final->constScanLine(y - origin.y()) + (target.left() - origin.x()) * 4;
        uchar* have = canvas.scanLine(y) + target.left() * 4;
        if (std::memcmp(have, want, bytes) != 0) {
            std::memcpy(have, want, bytes);
            Var.MarkChanged(QRect(target.left(), y, target.width(), 1));
        }
    }
}
