// The effect state: one record that every effect routine works on, and the drawing verbs the
// effect routines are written in. The frame fills the first group of fields; each start
// routine sets every field its step routine reads, so nothing carries over between effects.
//
// All images are QImage::Format_RGB32. Rectangles are in picture coordinates (0, 0, PicWidth,
// PicHeight) unless a name says otherwise; QRect is used as (left, top, right, bottom) with
// right and bottom exclusive through the helpers exRect()/exRight()/exBottom().
// Every drawing verb adds the show-area rectangle it changed to Changed, so the run window
// repaints only that after a tick.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <any>
#include <functional>

#include "platform/Random.h"
#include "project/Drawing.h"

// A rectangle from (left, top, right, bottom) with right and bottom exclusive; empty when
// right <= left or bottom <= top.
inline QRect exRect(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}
inline int exRight(const QRect& r) { return r.x() + r.width(); }
inline int exBottom(const QRect& r) { return r.y() + r.height(); }

struct EffectState {
    // Set by the frame before the start routine runs.
    int PicLeft = 0;                 // picture's top-left corner on ShowCanvas (pixels)
    int PicTop = 0;
    QImage* ShowCanvas = nullptr;    // the visible show image (pbShow)
    const QImage* ShowSource = nullptr; // the image the effect reveals, picture coordinates
    const QImage* ShowBack = nullptr;   // what lies behind, show-area coordinates
    int StepSize = 1;                // pixels (or units) per tick
    int PicWidth = 0;                // ShowSource's size (pixels)
    int PicHeight = 0;
    bool EffectIn = true;
    // The run's random source, set by the frame: members that draw at random call Random(n)
    // (0 .. n-1), in the order their description gives, so a seeded run repeats.
    gf::RandomSource* Rng = nullptr;
    std::function<int(int)> ScriptedRandom;   // when set, draws come from here (tests)
    int Random(int n) { return ScriptedRandom ? ScriptedRandom(n) : (*Rng)(n); }
    // Runs body(random), random(n) drawing exactly as Random(n) would, from a local copy of the
    // run's source written back afterwards: a loop of many draws keeps the generator's state in
    // a register instead of reloading it around every store.
    template <class Body>
    void WithRandom(Body&& body)
    {
        if (ScriptedRandom) {
            body([this](int n) { return ScriptedRandom(n); });
            return;
        }
        gf::RandomSource local = *Rng;
        body(local);
        *Rng = local;
    }

    // The running member's own fields (its progress counters, extents, tables), a struct of
    // its family. Its start routine makes them fresh with Begin<F>(); its step routine reads
    // them with Fields<F>(). Nothing carries over from an earlier effect.
    template <class F>
    F& Begin() { return FamilyFields.emplace<F>(); }
    template <class F>
    F& Fields() { return *std::any_cast<F>(&FamilyFields); }
    template <class F>
    const F* FieldsIf() const { return std::any_cast<F>(&FamilyFields); }

    // Union of the show-area rectangles changed since the frame last cleared it.
    QRect Changed;

    // OffsetRect: picture coordinates to show-area coordinates.
    QRect OffsetRect(const QRect& r) const { return r.translated(PicLeft, PicTop); }
    QRect PictureRect() const { return QRect(0, 0, PicWidth, PicHeight); }

    // copy R: clip R to the picture and copy that part of ShowSource, pixel for pixel, to the
    // same place shifted by (PicLeft, PicTop) on ShowCanvas.
    void CopyRect(const QRect& r);
    // copy R to R': ShowSource's R (clipped to the picture) onto rectangle dst of target,
    // scaled when the sizes differ.
    void CopyRectTo(const QRect& r, QImage& target, const QRect& dst);
    // draw the picture: all of ShowSource at (PicLeft, PicTop).
    void DrawPicture() { CopyRect(PictureRect()); }
    // draw the picture through region G (picture coordinates).
    void DrawPictureThrough(const QRegion& g);
    // stretch the picture into R of target (show-area coordinates when target is ShowCanvas).
    void StretchPictureInto(QImage& target, const QRect& r);
    // erase R: put ShowBack's part behind picture rectangle R back onto ShowCanvas.
    void EraseRect(const QRect& r);
    // A blank picture-sized bitmap for one tick's scratch work.
    QImage TempBitmap() const;

    // Marks a show-area rectangle of ShowCanvas as changed (used by routines that draw
    // through their own scanline loops).
    void MarkChanged(const QRect& showRect);

    // Regions for "draw through": polygons fill by the winding rule.
    static QRegion RectRegion(const QRect& r) { return QRegion(r); }
    static QRegion EllipseRegion(const QRect& bounds) { return QRegion(bounds, QRegion::Ellipse); }
    static QRegion PolygonRegion(const QPoint* points, int count);

private:
    std::any FamilyFields;
};

