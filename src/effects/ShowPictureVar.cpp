// Drawing verbs of the effect state. Rectangle copies go row by row (CopyPixels) on RGB32;
// only scaled copies go through QPainter.
#include "effects/ShowPictureVar.h"

#include <QPainter>
#include <QPolygon>

void EffectState::MarkChanged(const QRect& showRect)
{
    if (!showRect.isEmpty())
        Changed |= showRect;
}

void EffectState::CopyRect(const QRect& r)
{
    // An inverted rectangle is empty; QRect::intersected would flip it into a real one.
    if (!ShowCanvas || !ShowSource || r.isEmpty())
        return;
    // Clip to the picture, then to the part of the canvas the picture lands on.
    QRect pr = r.intersected(PictureRect()).intersected(ShowSource->rect());
    QRect sr = OffsetRect(pr).intersected(ShowCanvas->rect());
    if (sr.isEmpty())
        return;
    CopyPixels(*ShowSource, sr.translated(-PicLeft, -PicTop), *ShowCanvas, sr.topLeft());
    MarkChanged(sr);
}

void EffectState::CopyRectTo(const QRect& r, QImage& target, const QRect& dst)
{
    if (!ShowSource || r.isEmpty() || dst.isEmpty())
        return;
    const QRect sr = r.intersected(PictureRect()).intersected(ShowSource->rect());
    if (sr.isEmpty() || dst.isEmpty())
        return;
    if (sr.size() == dst.size()) {
        QRect d = dst.intersected(target.rect());
        if (d.isEmpty())
            return;
        CopyPixels(*ShowSource, d.translated(sr.topLeft() - dst.topLeft()), target, d.topLeft());
        if (&target == ShowCanvas)
            MarkChanged(d);
        return;
    }
    {
        QPainter p(&target);
        p.drawImage(dst, *ShowSource, sr);
    }
    if (&target == ShowCanvas)
        MarkChanged(dst.intersected(target.rect()));
}

void EffectState::DrawPictureThrough(const QRegion& g)
{
    if (!ShowCanvas || !ShowSource)
        return;
    // The region's rectangles do not overlap, so each is one plain copy.
    const QRegion clipped = g.intersected(PictureRect());
    for (const QRect& r : clipped)
        CopyRect(r);
}

void EffectState::StretchPictureInto(QImage& target, const QRect& r)
{
    if (!ShowSource || r.isEmpty())
        return;
    if (r.size() == ShowSource->size()) {
        CopyRectTo(ShowSource->rect(), target, r);
        return;
    }
    {
        QPainter p(&target);
        p.drawImage(r, *ShowSource);
    }
    if (&target == ShowCanvas)
        MarkChanged(r.intersected(target.rect()));
}

void EffectState::EraseRect(const QRect& r)
{
    if (!ShowCanvas || !ShowBack || r.isEmpty())
        return;
    QRect sr = OffsetRect(r.intersected(PictureRect()))
                   .intersected(ShowCanvas->rect())
                   .intersected(ShowBack->rect());
    if (sr.isEmpty())
        return;
    CopyPixels(*ShowBack, sr, *ShowCanvas, sr.topLeft());
    MarkChanged(sr);
}

QImage EffectState::TempBitmap() const
{
    return QImage(qMax(PicWidth, 0), qMax(PicHeight, 0), QImage::Format_RGB32);
}

QRegion EffectState::PolygonRegion(const QPoint* points, int count)
{
    QPolygon polygon;
    polygon.reserve(count);
    for (int i = 0; i < count; ++i)
        polygon << points[i];
    return QRegion(polygon, Qt::WindingFill);
}
