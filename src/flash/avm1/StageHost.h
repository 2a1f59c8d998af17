// What the ActionScript engine asks of the stage: clips found by name and path, their
// properties by GetProperty index, frame control, duplicating and removing sprites. The
// timeline player implements it; a clip is an Object of Kind::Clip whose `clip` refers weakly
// to the host's own state, so a reference to a removed clip reads as an empty one.
#pragma once

#include "flash/avm1/Value.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <array>
#include <optional>
#include <memory>
#include <vector>

namespace gf::swf {
class BitmapData;
struct ColorTransform;
} // namespace gf::swf

namespace gf::avm1 {

class Object;
class Marker;

// A fill or line fill of the drawing API, in the clip's pixels.
struct DrawFill {
    enum Kind { Solid, Linear, Radial, Bitmap } kind = Solid;
    QColor colour = Qt::black;
    std::vector<std::pair<double, QColor>> stops;   // ratio 0..1
    QTransform matrix;          // gradient box (-819.2..819.2) or bitmap pixels -> clip pixels
    int spread = 0;             // 0 pad, 1 reflect, 2 repeat
    int interpolation = 0;      // 0 RGB, 1 linear RGB
    double focal = 0;
    std::uint16_t bitmap = 0;   // the bitmap character
    bool repeat = true, smooth = false;
};

struct DrawLine {
    double thickness = 0;       // pixels; 0 a hairline
    QColor colour = Qt::black;
    bool noHScale = false, noVScale = false;
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    double miterLimit = 3;
};

// Drawing API calls, one at a time.
struct DrawCall {
    enum Op { Clear, MoveTo, LineTo, CurveTo, BeginFill, EndFill, LineStyle, LineFill } op = Clear;
    QPointF control, to;
    std::optional<DrawFill> fill;   // BeginFill/LineFill (none: no fill)
    std::optional<DrawLine> line;   // LineStyle (none: no line)
};

// GetProperty/SetProperty indices and their names (_x is 0, _ymouse 21).
enum class ClipProperty {
    X, Y, XScale, YScale, CurrentFrame, TotalFrames, Alpha, Visible, Width, Height, Rotation,
    Target, FramesLoaded, Name, DropTarget, Url, HighQuality, FocusRect, SoundBufTime, Quality,
    XMouse, YMouse
};
inline constexpr int ClipPropertyCount = 22;
inline constexpr const char* ClipPropertyNames[ClipPropertyCount] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
    "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};

class StageHost {
public:
    virtual ~StageHost() = default;

    virtual Object* rootClip() = 0;
    virtual Object* levelClip(int level) { return level == 0 ? rootClip() : nullptr; }
    virtual Object* parentClip(Object* clip) = 0;
    // The child clip of that instance name (compared as the movie's version compares names).
    virtual Object* childClip(Object* clip, const QString& name) = 0;
    // Instance names of the named children, for enumeration.
    virtual std::vector<QString> childNames(Object*) { return {}; }
    // "_level0.a.b" (TargetPath) and "/a/b" (_target).
    virtual QString targetPath(Object* clip) = 0;
    virtual QString slashPath(Object* clip) = 0;

    virtual Value property(Object* clip, ClipProperty p) = 0;
    virtual void setProperty(Object* clip, ClipProperty p, double number, const QString& text) = 0;

    virtual void play(Object* clip) = 0;
    virtual void stop(Object* clip) = 0;
    // 0-based frame; frames past the end go to the last.
    virtual void gotoFrame(Object* clip, int frame, bool play) = 0;
    // Answers false when there is no such label.
    virtual bool gotoLabel(Object* clip, const QString& label, bool play) = 0;
    virtual int currentFrame(Object* clip) = 0;   // 0-based
    virtual int totalFrames(Object* clip) = 0;
    virtual int labelFrame(Object* clip, const QString& label) = 0;  // -1 if none
    // The DoAction bodies of a frame, for the Call action.
    virtual std::vector<std::shared_ptr<const QByteArray>> frameScripts(Object* clip, int frame) = 0;

    // duplicateMovieClip; depth as the host keeps it. The new clip, or nullptr.
    virtual Object* cloneSprite(Object* source, const QString& name, int depth) = 0;
    virtual void removeSprite(Object* clip) = 0;
    // lockCenter: the clip's origin under the mouse; bounds in the parent's pixels.
    virtual void startDrag(Object*, bool = false, std::optional<QRectF> = std::nullopt) {}
    virtual void stopDrag() {}
    virtual void toggleQuality() {}
    virtual void stopSounds() {}

    // BitmapData.draw of a clip: the clip as it is now, drawn into the bitmap at matrix (clip
    // pixels to bitmap pixels), tinted, within area.
    virtual void drawClip(Object*, swf::BitmapData&, const QTransform&, const swf::ColorTransform&, const QRect&, bool) {}
    // BitmapData.loadBitmap: the pixels of the bitmap exported under that name; null if none.
    virtual QImage exportedImage(const QString&) { return {}; }
    // Text fields (TextFieldClass.cpp): a new one at a clip's depth (script depths, as
    // duplicateMovieClip's), bounds in twips with the field's position; its object or null.
    virtual Object* createTextField(Object*, const QString&, int, const QRectF&) { return nullptr; }
    virtual void removeTextField(Object*) {}

    // A clip object whose clip was removed: binds it to the clip now at the same target path
    // (its `primitive`), if there is one, so references by path re-resolve.
    virtual void rebind(Object*) {}

    // --- the stage's part: depths are ActionScript's (timeline depths below 0) ---
    virtual Object* attachMovie(Object*, const QString& /*exportName*/, const QString& /*name*/, int /*depth*/) { return nullptr; }
    virtual Object* createEmptyClip(Object*, const QString& /*name*/, int /*depth*/) { return nullptr; }
    virtual int depth(Object*) { return 0; }
    // Swaps with the clip at depth, or with other (same parent) when it is given.
    virtual void swapDepths(Object*, Object* /*other*/, int /*depth*/) {}
    virtual int nextHighestDepth(Object*) { return 0; }
    virtual Object* instanceAtDepth(Object*, int) { return nullptr; }
    // Bounds in space's pixels (null: nothing drawn); strokes included or not.
    virtual QRectF bounds(Object*, Object* /*space*/, bool /*strokes*/) { return {}; }
    virtual QPointF localToGlobal(Object*, QPointF p) { return p; }
    virtual QPointF globalToLocal(Object*, QPointF p) { return p; }
    virtual bool hitTestPoint(Object*, QPointF /*global*/, bool /*shape*/) { return false; }
    virtual bool hitTestClip(Object*, Object*) { return false; }
    virtual void setMask(Object*, Object*) {}
    virtual double bytesTotal(Object*) { return 0; }
    virtual void draw(Object*, const DrawCall&) {}
    // The bitmap character exported under name (0 if none) and its size in pixels.
    virtual std::uint16_t exportedBitmap(const QString&, QSize*) { return 0; }
    // Mouse, keys and stage.
    virtual QPointF mouse() { return {}; }
    virtual bool keyIsDown(int) { return false; }
    virtual int lastKey() { return 0; }
    virtual int lastAscii() { return 0; }
    virtual QSizeF stageSize() { return {}; }
    virtual void setFilters(Object*, Object*) {}
    virtual Object* filters(Object*) { return nullptr; }
    // blendMode (1 normal .. 14 hard light), cacheAsBitmap and opaqueBackground of a clip, as
    // the renderer draws them; none for a clip that is gone.
    struct ClipLook {
        int blend = 1;
        bool cacheAsBitmap = false;
        std::optional<std::uint32_t> opaqueBackground;
    };
    virtual std::optional<ClipLook> look(Object*) { return std::nullopt; }
    // MovieClip.attachBitmap: the script bitmap shown at that depth of the clip (script depths
    // as duplicateMovieClip's), smoothed or not.
    virtual void attachBitmap(Object*, std::shared_ptr<swf::BitmapData>, int, bool) {}
    virtual void setLook(Object*, const ClipLook&) {}
    // Colour transform of a clip (Color, Transform.colorTransform): mult 0..1, add 0..255.
    virtual bool colour(Object*, std::array<double, 8>&) { return false; }
    virtual void setColour(Object*, const std::array<double, 8>&) {}
    virtual QTransform matrix(Object*) { return {}; }     // in the parent's pixels
    virtual void setMatrix(Object*, const QTransform&) {}
    // Sounds by export name: the sound's id (0 if none) and its length in ms.
    virtual std::uint16_t exportedSound(const QString&, double* /*durationMs*/) { return 0; }
    virtual void startSound(std::uint16_t, double /*offsetSeconds*/, int /*loops*/) {}
    virtual void stopSound(std::uint16_t /*0: all*/) {}
    // Where SharedObject keeps this movie's objects; empty: nowhere (they last as long as it).
    virtual QString sharedObjectFolder() { return {}; }

    // The objects the host keeps alive (its clips).
    virtual void markRoots(Marker& marker) = 0;
};

} // namespace gf::avm1
