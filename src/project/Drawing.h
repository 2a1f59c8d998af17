// The drawing routines that picture staging uses: fit and fill sizes, the transparent-colour
// composite, the twelve gradient backgrounds, the random pick from a ';' list and tiling.
// They keep no state. Images are QImage::Format_RGB32; colours are ColorRef (0x00BBGGRR).
#pragma once

#include "project/PictureInfo.h"

#include <QByteArrayView>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

// Rounds to the nearest integer, halves to the even neighbour.
int RoundHalfEven(double value);

// Shrinks pw x ph to fit into bw x bh keeping its proportions; never enlarges.
QSize FitSize(int pw, int ph, int bw, int bh);

// The source rectangle at the picture's top-left corner with the area's aspect ratio; it keeps
// the picture's width (portrait or square) or height (landscape) and may exceed the other.
QSize FillSize(int pw, int ph, int aw, int ah);

// Every pixel of picture whose colour equals its pixel (0, 0) takes the colour of the canvas
// pixel beneath it, with the picture's top-left corner at (x, y) on canvas. Pixels that lie
// beyond the canvas keep their own colour.
void DrawTransparent(QImage& picture, const QImage& canvas, int x, int y);

// Paints gradient style 0..11 from colour from to colour to over the whole target; other
// styles draw nothing.
void PaintGradient(ColorRef from, ColorRef to, int style, QImage& target);

// One of the integers of a ';'-terminated list, picked with one draw from random; 0 (and no
// draw) for a list with no piece. Throws gf::ConvertError for a piece that is not a decimal
// integer.
int PickFromList(QByteArrayView text, gf::RandomSource& random);

// Copies the rows of src's rectangle sr onto dst at dstTopLeft; sr is already clipped to both.
void CopyPixels(const QImage& src, const QRect& sr, QImage& dst, QPoint dstTopLeft);

// Copies src onto dst with their top-left corners together, as far as both reach; answers the
// rectangle copied (empty when either image is null).
QRect CopyWhole(const QImage& src, QImage& dst);

// dst becomes src.copy(part) (Format_RGB32; what part holds beyond src is 0), in dst's own
// memory when it already has part's size, else in a new screen image: a fresh screen-sized
// buffer costs two thousand page faults on every item.
void CopyPartInto(const QImage& src, const QRect& part, QImage& dst);

// Covers target with copies of tile from its top-left corner.
void TileBitmap(QImage& target, const QImage& tile);

// A filled ellipse inside (left, top, right, bottom), right and bottom exclusive, as GDI draws
// a filled and outlined ellipse with a one-pixel pen of the fill colour. Clipped to target.
void FillEllipse(QImage& target, int left, int top, int right, int bottom, ColorRef color);
