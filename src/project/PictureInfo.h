// TPictureInfo: one show item (picture, flash movie or video clip) with its caption,
// notes, background and effect settings, built from its defaults and then one item record.
// Texts are kept as the stored 8-bit bytes; they are decoded only where they are shown.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>

namespace gf { class RandomSource; }

// Colours are 0x00BBGGRR: red in the lowest byte.
using ColorRef = std::uint32_t;

enum FontStyleBit : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A font as the show describes it. Height follows the usual GDI convention: negative is the
// character height in pixels, positive the cell height, 0 means "use PointSize".
struct FontInfo {
    QByteArray Name = "Arial";
    int Height = 0;
    int PointSize = 0;   // points, used while Height is 0
    ColorRef Color = 0;
    int Charset = 1;     // 0 ANSI, 1 default, 128 Shift-JIS (CP932), ... see platform/CodePages
    int Style = 0;       // FontStyleBit set
};

enum ItemKindValue : int { ikPicture = 0, ikFlash = 1, ikVideo = 2 };

class TPictureInfo {
public:
    // Fills every default; the random defaults are drawn from random in this order: caption
    // font colour, notes font colour, BackColor, the GradientPairs entry, TileCount.
    explicit TPictureInfo(gf::RandomSource& random);

    // Applies one item record (the text before its 0x7F). Throws gf::ConvertError on a bad int;
    // fields before it keep their effect.
    void ApplyRecord(QByteArrayView record);

    int PayloadIndex = 0;
    QByteArray FileName;                 // short text of 255
    int PictureType = 2;
    int PayloadSize = 0;
    bool Transparent = false;
    bool PlayMusic = true;
    bool ShowCaption = true;
    QByteArray Caption;                  // short text of 100
    int CaptionPos = 0;
    int CaptionX = 0, CaptionY = 0;
    // The caption sized to the show area, bottom centre inside it with a margin, in a band of
    // its own that the picture stays above (folder shows). Older readers skip the tag.
    bool CaptionFit = false;
    bool ShowNotes = true;
    QByteArray Notes;                    // up to 4096
    int NotesPos = 3;
    int NotesX = 0, NotesY = 0;
    QByteArray BackKinds = "0;1;2;";     // short text of 10
    ColorRef BackColor = 0;
    ColorRef GradientFrom = 0, GradientTo = 0;
    QByteArray GradientStyles = " 0; 1; 2; 3; 4; 5; 6; 7; 8; 9; 10; 11;"; // short text of 50
    int GradientStyle = 0;               // chosen per showing by the show engine
    bool EffectsOn = true;
    bool RandomEffects = true;
    int EffectSpeed = 25;
    QByteArray EffectList;               // up to 1024; default "0;1;...;160;"
    int ItemKind = ikPicture;
    ColorRef FlashBackColor = 0;
    int FlashAlignMode = 0;
    int FlashScaleMode = 0;
    int VideoSize = 0;
    QByteArray BackPictureSources = "1;"; // short text of 10
    QByteArray BackPictureChoices;       // up to 300
    bool RandomGradient = true;
    bool RandomBackColor = true;
    int BackPictureLayout = 2;
    int TileCount = 20;
    bool BackgroundOnly = false;
    bool RandomTileCount = true;
    FontInfo CaptionFont;
    FontInfo NotesFont;
};

// Built-in default of Notes for an item whose record carries none.
extern const QByteArray DefaultNotes;

// The 13 show colours and 13 gradient pairs that random defaults and backgrounds draw from.
struct GradientPair {
    ColorRef From;
    ColorRef To;
};
extern const std::array<ColorRef, 13> ShowPalette;
extern const std::array<GradientPair, 13> GradientPairs;

constexpr ColorRef RGBColor(int r, int g, int b)
{
    return static_cast<ColorRef>(r & 0xFF) | (static_cast<ColorRef>(g & 0xFF) << 8) |
           (static_cast<ColorRef>(b & 0xFF) << 16);
}
