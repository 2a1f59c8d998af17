// Fonts for drawing show texts on a QImage. A show names Windows fonts and sizes them the
// GDI way; this turns such a description into a QFont with an explicit pixel size, so text
// measures the same on every screen and on offscreen images.
//
// Emulated: the family through fontconfig's metric-compatible stand-ins (Arial, Times New
// Roman, Courier New and their usual aliases); negative heights (character height), positive
// heights (cell height = ascent + descent), point sizes at a given resolution; bold, italic,
// underline, strike-out. Not emulated: the character set's influence on font choice (Qt falls
// back per glyph instead), GDI's font weights other than bold.
#pragma once

#include <QFont>
#include <QString>

namespace gf {

enum FontStyleFlag : int { FontBold = 1, FontItalic = 2, FontUnderline = 4, FontStrikeOut = 8 };

struct FontRequest {
    QString name;       // the Windows family name as the show gives it
    int height = 0;     // < 0 character height in pixels, > 0 cell height in pixels, 0: pointSize
    int pointSize = 0;  // used when height is 0; 8 points when this is not positive either
    int style = 0;      // FontStyleFlag set
};

// The installed family that stands in for a Windows family name; DejaVu Sans when nothing
// installed matches.
QString ResolveFontFamily(const QString& windowsName);

// A QFont for request; dpi is the resolution at which point sizes are taken.
QFont MakeFont(const FontRequest& request, int dpi = 96);

} // namespace gf
