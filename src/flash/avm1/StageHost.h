// What the ActionScript engine asks of the stage: clips found by name and path, their
// properties by GetProperty index, frame control, duplicating and removing sprites. The
// timeline player implements it; a clip is an Object of Kind::Clip whose `clip` refers weakly
// to the host's own state, so a reference to a removed clip reads as an empty one.
#pragma once

#include "flash/avm1/Value.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QTransform>
#include <memory>
#include <vector>

namespace gf::swf {
class BitmapData;
struct ColorTransform;
} // namespace gf::swf

namespace gf::avm1 {

class Object;
class Marker;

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

    virtual void cloneSprite(Object* source, const QString& name, int depth) = 0;
    virtual void removeSprite(Object* clip) = 0;
    virtual void startDrag(Object*) {}
    virtual void stopDrag() {}
    virtual void toggleQuality() {}
    virtual void stopSounds() {}

    // BitmapData.draw of a clip: the clip as it is now, drawn into the bitmap at matrix (clip
    // pixels to bitmap pixels), tinted, within area.
    virtual void drawClip(Object*, swf::BitmapData&, const QTransform&, const swf::ColorTransform&, const QRect&, bool) {}
    // BitmapData.loadBitmap: the bitmap exported under that name, as a script bitmap.
    virtual std::unique_ptr<swf::BitmapData> exportedBitmap(const QString& name);  // default: none

    // A clip object whose clip was removed: binds it to the clip now at the same target path
    // (its `primitive`), if there is one, so references by path re-resolve.
    virtual void rebind(Object*) {}

    // The objects the host keeps alive (its clips).
    virtual void markRoots(Marker& marker) = 0;
};

} // namespace gf::avm1
