/*
 * Plays a parsed movie: frame commands build the display lists, each tick moves the timelines on,
 * and ActionScript runs at set points in between. Commands go through apply, place and removeAt,
 * while entering a frame merely queues its scripts and sounds; runActions later drains the queues
 * of scripts, loads and unloads. StageBridge shows the same state to the script engine and reaches
 * clips through weak pointers, so a clip that is gone reads as missing. Shared counts of sprites
 * and display objects, a work budget per tick and a sticky refusal bound what a movie can cost.
 */
#include "flash/player/SwfPlayer.h"

#include "flash/avm1/Builtins.h"
#include "flash/avm1/ScriptFilters.h"
#include "flash/avm1/TextFieldClass.h"
#include "flash/avm1/Vm.h"
#include "flash/render/SwfTextField.h"
#include "platform/Errors.h"
#include "platform/Random.h"

#include <algorithm>
#include <cmath>

namespace gf::swf {
namespace {

// A timeline of no frames gives 0. The inner max keeps the upper bound from going below the lower
// one, which std::clamp does not allow.
int clampFrame(const Timeline& timeline, int frame)
{
    return std::clamp(frame, 0, std::max(timeline.frameCount - 1, 0));
}

// Depths from here up belong to clips that scripts made (duplicateMovieClip's depth 0);
// ActionScript counts depths from there, the timeline's below 0.
constexpr int ScriptDepths = 16384;
constexpr int MaxScriptDepth = 1048575;   // removeMovieClip removes clips up to here

// An ActionScript depth as the display list keys it (it holds 65536 depths: beyond, the
// nearest it has).
std::uint16_t listDepth(double asDepth)
{
    // Depth -16384 maps to key 0, depth 0 to 16384 and 49151 to 65535. Fractions are floored and
    // non-finite values land on key 0.
    return std::uint16_t(std::clamp(std::isfinite(asDepth) ? std::floor(asDepth) + ScriptDepths : 0.0, 0.0, 65535.0));
}

// Flash keeps colour multipliers in 8.8 fixed point: _alpha = 30 reads 29.6875.
double fixed88(double factor)
{
    // Cuts toward zero: 0.3 * 256 = 76.8 becomes 76, and 76 / 256 is 0.296875. The clamp keeps
    // factors within -128 to 128.
    return std::trunc(std::clamp(factor, -128.0, 128.0) * 256) / 256;
}

// One shared frame without commands, used by buttons and by clips that scripts create empty, so
// that code reading a state's timeline needs no null check.
const Timeline& emptyTimeline()
{
    static const Timeline timeline = [] {
        Timeline t;
        t.frameCount = 1;
        return t;
    }();
    return timeline;
}

} // namespace

// Gives back this clip's share of both counters. Lists nested in a dropped clip are returned here
// as their states die, so removeAt has just the one removed entry to count. The root has no live
// counter and is not counted as a sprite.
TimelineState::~TimelineState()
{
    if (live)
        --*live;
    if (objects)
        *objects -= long(list.size());
}

// The player as the ActionScript engine's stage: clips by name and path, their properties,
// frame control, duplicating and removing.
class StageBridge : public avm1::StageHost {
public:
    explicit StageBridge(SwfPlayer& player) : p_(player) {}

    // Null for anything that is not a clip, text fields included, and for a clip whose state has
    // been freed. The methods below rest on this test, then treat null as a quiet no-op or a
    // default value.
    static std::shared_ptr<TimelineState> state(avm1::Object* clip)
    {
        if (!clip || clip->kind != avm1::Kind::Clip)
            return nullptr;
        return std::static_pointer_cast<TimelineState>(clip->clip.lock());
    }

    // The display object that shows the state in its parent, if it has one.
    static DisplayObject* display(const std::shared_ptr<TimelineState>& s)
    {
        // The entry at the clip's depth must hold this very sprite, as another may have taken the
        // depth since. The root and removed clips give null. The pointer is good only while that
        // entry stays in the list.
        const auto parent = s ? s->parent.lock() : nullptr;
        if (!parent)
            return nullptr;
        const auto it = parent->list.find(s->depth);
        return it != parent->list.end() && it->second.sprite == s ? &it->second : nullptr;
    }

    bool sameName(const QString& a, const QString& b) const
    {
        return a.compare(b, p_.vm_->caseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
    }

    avm1::Object* rootClip() override { return p_.clipObject(p_.root_); }

    void drawClip(avm1::Object* clip, BitmapData& bitmap, const QTransform& matrix, const ColorTransform& colour,
                  const QRect& area, bool smooth) override
    {
        const auto s = state(clip);
        // The scale comes first in the product, so it is applied first: clip coordinates in twips
        // become pixels before the caller's matrix sees them.
        if (s && p_.scriptOptions_.drawClip)
            p_.scriptOptions_.drawClip(*s, bitmap, QTransform::fromScale(1 / TwipsPerPixel, 1 / TwipsPerPixel) * matrix, colour,
                                       area, smooth);
    }

    avm1::Object* parentClip(avm1::Object* clip) override
    {
        // A text field is not of the Clip kind and state() would give null for it, so it is tried
        // first.
        if (const auto field = avm1::textFieldOf(clip)) {
            const auto parent = field->parent.lock();
            return parent ? p_.clipObject(parent) : nullptr;
        }
        const auto s = state(clip);
        const auto parent = s ? s->parent.lock() : nullptr;
        return parent ? p_.clipObject(parent) : nullptr;
    }

    avm1::Object* childClip(avm1::Object* clip, const QString& name) override
    {
        const auto s = state(clip);
        if (!s || name.isEmpty())
            return nullptr;
        // The list runs from the lowest depth up, so of several children with one name the lowest
        // is found. Shapes and attached bitmaps are passed over.
        for (const auto& [depth, object] : s->list) {
            if (object.sprite && sameName(object.name, name))
                return p_.clipObject(object.sprite);
            if (object.text && sameName(object.name, name))
                return p_.fieldObject(object.text);
        }
        return nullptr;
    }

    std::vector<QString> childNames(avm1::Object* clip) override
    {
        std::vector<QString> names;
        if (const auto s = state(clip))
            for (const auto& [depth, object] : s->list)
                if ((object.sprite || object.text) && !object.name.isEmpty())
                    names.push_back(object.name);
        return names;
    }

    // Names from the first level below the root down to s, gathered upwards and then reversed. The
    // root adds no name, so its own chain is empty. The hop limit bounds the climb.
    std::vector<QString> chain(std::shared_ptr<TimelineState> s)
    {
        std::vector<QString> names;
        for (int hops = 0; s && hops < 64; ++hops) {
            auto parent = s->parent.lock();
            if (!parent)
                break;
            names.push_back(s->name);
            s = parent;
        }
        std::reverse(names.begin(), names.end());
        return names;
    }

    QString targetPath(avm1::Object* clip) override
    {
        const auto s = state(clip);
        if (!s)
            return {};
        QString path = QStringLiteral("_level0");
        for (const QString& name : chain(s))
            path += QLatin1Char('.') + name;
        return path;
    }

    // The root is "/", and a clip b inside a is "/a/b".
    QString slashPath(avm1::Object* clip) override
    {
        const auto s = state(clip);
        if (!s)
            return {};
        QString path;
        for (const QString& name : chain(s))
            path += QLatin1Char('/') + name;
        return path.isEmpty() ? QStringLiteral("/") : path;
    }

    // _xscale, _yscale, _rotation (degrees) of a display object: as last set while its matrix
    // holds, else read from the matrix (skew kept aside: y's angle follows x's).
    static std::array<double, 3> pose(DisplayObject& d)
    {
        // A matrix cannot give back all that was set: with both scales at 0 the rotation is lost.
        // The remembered values are therefore used for as long as the matrix is the one they were
        // stored with.
        if (d.pose && d.poseMatrix == d.matrix)
            return *d.pose;
        const QTransform& m = d.matrix;
        // The scales are the lengths of the transformed x and y axes; the rotation is the angle of
        // the x axis alone.
        const double sx = std::hypot(m.m11(), m.m12()), sy = std::hypot(m.m21(), m.m22());
        double rotation = std::atan2(m.m12(), m.m11()) * 180 / M_PI;
        // A mirrored matrix reads as a negative y scale.
        const double det = m.m11() * m.m22() - m.m12() * m.m21();
        d.pose = std::array<double, 3>{sx * 100, (det < 0 ? -sy : sy) * 100, rotation};
        d.poseMatrix = d.matrix;
        return *d.pose;
    }

    // Rebuilds the matrix from scales and rotation while the translation stays. From an untouched
    // clip, {200, 100, 90} gives m11 = 0, m12 = 2, m21 = -1 and m22 = 0.
    static void setPose(DisplayObject& d, std::array<double, 3> next)
    {
        // Has to be read before the matrix changes, since the turn is the difference between the
        // old and the new rotation.
        const std::array<double, 3> now = pose(d);
        QTransform& m = d.matrix;
        // The y axis keeps its angle to the x axis (skew) as x turns.
        const double xAngle = std::atan2(m.m12(), m.m11());
        // The y axis is stored as (-sy sin, sy cos), so the sign of m21 is turned to get its angle
        // back.
        double yAngle = std::atan2(-m.m21(), m.m22());
        const double det = m.m11() * m.m22() - m.m12() * m.m21();
        // A mirrored matrix is read by pose() as a negative y scale. Both signs are flipped here
        // so that the angle fits that negative scale; otherwise the mirroring would be applied
        // twice and vanish.
        if (det < 0)
            yAngle = std::atan2(m.m21(), -m.m22());
        const double turn = (next[2] - now[2]) * M_PI / 180;
        const double ax = xAngle + turn, ay = yAngle + turn;
        const double sx = next[0] / 100, sy = next[1] / 100;
        m.setMatrix(sx * std::cos(ax), sx * std::sin(ax), 0, -sy * std::sin(ay), sy * std::cos(ay), 0, m.dx(), m.dy(), 1);
        d.pose = next;
        d.poseMatrix = m;
        // From now on the timeline's move commands leave this object's matrix and colour alone;
        // see place().
        d.scriptMoved = true;
    }

    // Brings an angle into -180 to 180: 270 becomes -90, -190 becomes 170, and 540 becomes 180.
    static double normalAngle(double degrees)
    {
        degrees = std::fmod(degrees, 360);
        if (degrees > 180)
            degrees -= 360;
        else if (degrees < -180)
            degrees += 360;
        return degrees;
    }

    avm1::Value property(avm1::Object* clip, avm1::ClipProperty p) override
    {
        using P = avm1::ClipProperty;
        const auto s = state(clip);
        if (!s)
            return {};
        // Null for the root and for clips off the display list. They answer with the values of an
        // untransformed, opaque, visible object.
        DisplayObject* d = display(s);
        const QTransform m = d ? d->matrix : QTransform();
        switch (p) {
        case P::X: return m.dx() / TwipsPerPixel;
        case P::Y: return m.dy() / TwipsPerPixel;
        case P::XScale: return d ? pose(*d)[0] : 100.0;
        case P::YScale: return d ? pose(*d)[1] : 100.0;
        case P::Rotation: return d ? pose(*d)[2] : 0.0;
        // Frames count from 0 inside the player and from 1 in scripts.
        case P::CurrentFrame: return s->frame + 1;
        case P::TotalFrames:
        case P::FramesLoaded: return s->timeline->frameCount;
        case P::Alpha: return d ? d->colour.mult[3] * 100 : 100.0;
        case P::Visible: return avm1::Value::boolean(d ? d->visible : true);
        case P::Width:
        case P::Height: {
            // The size is that of the box around the clip in its parent's space, so turning a clip
            // changes it. Rounding is done in twips, before the division into pixels.
            const QRectF area = m.mapRect(p_.localBounds(*s));
            return std::round((p == P::Width ? area.width() : area.height())) / TwipsPerPixel;
        }
        case P::Target: return slashPath(clip);
        case P::Name: return s->name;
        case P::DropTarget:
        case P::Url: return QString();
        case P::HighQuality: return s->quality == QLatin1String("LOW") ? 0 : s->quality == QLatin1String("BEST") ? 2 : 1;
        case P::FocusRect: return avm1::Value::boolean(true);
        case P::SoundBufTime: return 5;
        case P::Quality: return s->quality;
        case P::XMouse:
        case P::YMouse: {
            // The mouse is held in stage pixels. It goes to twips, through the inverse of the
            // clip's global matrix, and back to pixels.
            const QPointF local = p_.globalMatrix(s).inverted().map(p_.mouse_ * TwipsPerPixel) / TwipsPerPixel;
            return std::round(p == P::XMouse ? local.x() : local.y());
        }
        }
        return {};
    }

    void setProperty(avm1::Object* clip, avm1::ClipProperty p, double n, const QString& text) override
    {
        using P = avm1::ClipProperty;
        const auto s = state(clip);
        if (!s)
            return;
        // Handled ahead of the display test, because the root has no display object and still must
        // accept a quality.
        if (p == P::Quality || p == P::HighQuality) {
            static const char* const names[] = {"LOW", "HIGH", "BEST"};
            // Numbers 0, 1 and 2 pick LOW, HIGH and BEST. Values outside are clamped and a
            // non-finite one picks HIGH.
            if (p == P::HighQuality)
                s->quality = QString::fromLatin1(names[std::isfinite(n) ? std::clamp(int(n), 0, 2) : 1]);
            else if (const QString q = text.toUpper(); q == "LOW" || q == "MEDIUM" || q == "HIGH" || q == "BEST")
                s->quality = q;
            // One quality for the whole movie, as the player has.
            p_.root_->quality = s->quality;
            return;
        }
        DisplayObject* d = display(s);
        if (!d)
            return;
        QTransform& m = d->matrix;
        const bool finite = std::isfinite(n);
        switch (p) {
        case P::X:
        case P::Y:
            if (finite) {
                // Positions are kept in whole twips: 10.03 is 200.6 twips, becomes 201 and reads
                // back as 10.05.
                const double twips = std::round(std::clamp(n, -1e8, 1e8) * TwipsPerPixel);
                // Moving leaves scale and rotation as they are, but pose() compares whole
                // matrices. Without storing the moved matrix beside the pose, the values last set
                // would be dropped and worked out afresh.
                const bool keepPose = d->pose && d->poseMatrix == m;
                if (p == P::X)
                    m.setMatrix(m.m11(), m.m12(), 0, m.m21(), m.m22(), 0, twips, m.dy(), 1);
                else
                    m.setMatrix(m.m11(), m.m12(), 0, m.m21(), m.m22(), 0, m.dx(), twips, 1);
                if (keepPose)
                    d->poseMatrix = m;
                d->scriptMoved = true;
            }
            break;
        case P::XScale:
        case P::YScale:
        case P::Rotation:
            if (finite) {
                // Starts from the current triple, so that setting one of the three keeps the other
                // two.
                auto next = pose(*d);
                if (p == P::Rotation)
                    next[2] = normalAngle(n);
                else
                    next[p == P::XScale ? 0 : 1] = std::clamp(n, -1e7, 1e7);
                setPose(*d, next);
            }
            break;
        case P::Width:
        case P::Height:
            if (finite && n >= 0) {
                // Scales the clip so that its bounds in the parent take that size.
                const QRectF inner = p_.localBounds(*s);
                const QRectF area = m.mapRect(inner);
                const double now = p == P::Width ? area.width() : area.height();
                // A clip without extent in this direction has no factor that could give it a size,
                // and dividing by 0 is avoided.
                if (now > 0) {
                    auto next = pose(*d);
                    // Scales by the ratio of wanted to present size: 50 asked of a clip 100 wide
                    // turns an _xscale of 100 into 50.
                    next[p == P::Width ? 0 : 1] *= n * TwipsPerPixel / now;
                    setPose(*d, next);
                }
            }
            break;
        case P::Alpha:
            if (finite) {
                d->colour.mult[3] = fixed88(n / 100);
                d->scriptMoved = true;
            }
            break;
        // Zero and non-finite values hide the clip; other numbers show it.
        case P::Visible: d->visible = finite ? n != 0 : false; break;
        case P::Name:
            // The name is held twice: the display object's copy serves lookups by name, the
            // state's copy builds paths. Both must change together or a clip's path would not lead
            // back to it.
            d->name = text;
            s->name = text;
            break;
        default: break;
        }
    }

    // Remembers that a script told the root to play or stop before the host first called play().
    // The constructor already runs frame 0, and play() then lets that choice stand.
    void noteRoot(const std::shared_ptr<TimelineState>& s)
    {
        if (s == p_.root_ && !p_.started_)
            p_.rootSettled_ = true;
    }

    void play(avm1::Object* clip) override
    {
        if (const auto s = state(clip)) {
            s->playing = true;
            noteRoot(s);
        }
    }

    void stop(avm1::Object* clip) override
    {
        if (const auto s = state(clip)) {
            s->playing = false;
            noteRoot(s);
        }
    }

    void gotoFrame(avm1::Object* clip, int frame, bool play) override
    {
        if (const auto s = state(clip)) {
            // goTo merely queues the reached frame's scripts; they run in a later runActions pass,
            // not inside this call.
            p_.goTo(s, frame);
            s->playing = play;
            noteRoot(s);
        }
    }

    bool gotoLabel(avm1::Object* clip, const QString& label, bool play) override
    {
        const auto s = state(clip);
        if (!s)
            return false;
        const int frame = s->timeline->labelFrame(label);
        // An unknown label moves nothing and leaves the playing flag as it was.
        if (frame < 0)
            return false;
        p_.goTo(s, frame);
        s->playing = play;
        noteRoot(s);
        return true;
    }

    int currentFrame(avm1::Object* clip) override
    {
        const auto s = state(clip);
        return s ? s->frame : 0;
    }

    int totalFrames(avm1::Object* clip) override
    {
        const auto s = state(clip);
        return s ? s->timeline->frameCount : 0;
    }

    int labelFrame(avm1::Object* clip, const QString& label) override
    {
        const auto s = state(clip);
        return s ? s->timeline->labelFrame(label) : -1;
    }

    std::vector<std::shared_ptr<const QByteArray>> frameScripts(avm1::Object* clip, int frame) override
    {
        const auto s = state(clip);
        const Frame* f = s ? s->timeline->frame(frame) : nullptr;
        return f ? f->scripts : std::vector<std::shared_ptr<const QByteArray>>();
    }

    avm1::Object* cloneSprite(avm1::Object* source, const QString& name, int depth) override
    {
        const auto s = state(source);
        const auto parent = s ? s->parent.lock() : nullptr;
        const DisplayObject* d = display(s);
        // The depth here is already a display list key, 0 to 65535, unlike in attachMovie, which
        // converts an ActionScript depth.
        if (!parent || !d || depth < 0 || depth > 0xFFFF)
            return nullptr;
        // A copy, because makeClip changes this list and, when the target depth is the source's
        // own, removes the entry that d points at.
        const DisplayObject copy = *d;
        const auto made = p_.makeClip(s->character, parent, std::uint16_t(depth), name);
        if (!made)
            return nullptr;
        DisplayObject& placed = parent->list[std::uint16_t(depth)];
        placed.matrix = copy.matrix;
        placed.colour = copy.colour;
        placed.visible = copy.visible;
        placed.ratio = copy.ratio;
        placed.pose = copy.pose;
        placed.poseMatrix = copy.poseMatrix;
        made->clipActions = s->clipActions;
        // The clone gets a drawing of its own; with a shared one, drawing into either clip would
        // show in both.
        if (s->drawing)
            made->drawing = std::make_shared<DrawnShape>(*s->drawing);
        if (made->clipActions)
            p_.clipObject(made);
        // Runs after the clip is placed and has its look, so a registered constructor sees and can
        // change its final properties.
        p_.construct(made);
        return p_.clipObject(made);
    }

    void removeSprite(avm1::Object* clip) override
    {
        const auto s = state(clip);
        const auto parent = s ? s->parent.lock() : nullptr;
        // Clips at timeline depths stay; only those at key 16384 and above can be removed this
        // way.
        if (parent && display(s) && s->depth >= ScriptDepths)
            p_.removeAt(*parent, s->depth);
    }

    avm1::Object* attachMovie(avm1::Object* clip, const QString& exportName, const QString& name, int depth) override
    {
        const auto parent = state(clip);
        const std::uint16_t id = p_.movie_->exported(exportName);
        const Character* c = p_.movie_->character(id);
        // Just sprites can be attached by export name. Other exported symbols, such as bitmaps and
        // sounds, have their own calls.
        if (!parent || !c || !std::holds_alternative<Sprite>(*c))
            return nullptr;
        const auto made = p_.makeClip(id, parent, listDepth(depth), name);
        if (!made)
            return nullptr;
        p_.construct(made);
        return p_.clipObject(made);
    }

    void attachBitmap(avm1::Object* clip, std::shared_ptr<BitmapData> bitmap, int depth, bool smoothing) override
    {
        const auto parent = state(clip);
        if (!parent || !bitmap)
            return;
        const std::uint16_t at = listDepth(depth);
        // The budgets matter for a free depth only. Replacing an object takes one away before
        // adding one, so the count ends where it was.
        if (!parent->list.count(at) &&
            (*p_.objects_ >= MaxDisplayObjects || parent->list.size() >= std::size_t(MaxObjectsPerTimeline)))
            return;
        if (parent->list.count(at))
            p_.removeAt(*parent, at);
        DisplayObject object;
        object.scripted = true;
        object.bitmap = std::move(bitmap);
        object.smoothing = smoothing;
        parent->list.insert_or_assign(at, std::move(object));
        ++*p_.objects_;
    }

    avm1::Object* createEmptyClip(avm1::Object* clip, const QString& name, int depth) override
    {
        const auto parent = state(clip);
        // Character 0 stands for a clip with no symbol behind it: it gets the empty timeline, and
        // having no export name it needs no construct().
        const auto made = parent ? p_.makeClip(0, parent, listDepth(depth), name) : nullptr;
        return made ? p_.clipObject(made) : nullptr;
    }

    int depth(avm1::Object* clip) override
    {
        const auto s = state(clip);
        // Turns the key back into an ActionScript depth: key 1 reads as -16383 and key 16384 as 0.
        // The root reports -16384.
        return s && s != p_.root_ ? int(s->depth) - ScriptDepths : -ScriptDepths;
    }

    // When another clip is given, its depth replaces asDepth, and it must share the parent. With
    // no other clip, whatever object stands at the target depth changes places with this one.
    void swapDepths(avm1::Object* clip, avm1::Object* other, int asDepth) override
    {
        const auto s = state(clip);
        const auto parent = s ? s->parent.lock() : nullptr;
        if (!parent || !display(s))
            return;
        std::uint16_t to = listDepth(asDepth);
        if (other) {
            const auto o = state(other);
            if (!o || o->parent.lock() != parent || !display(o))
                return;
            to = o->depth;
        }
        const std::uint16_t from = s->depth;
        if (from == to)
            return;
        auto& list = parent->list;
        // Both entries are taken out before either goes back in, so neither overwrites the other
        // while keys are exchanged.
        DisplayObject moving = std::move(list.at(from));
        list.erase(from);
        moving.scriptMoved = true;
        moving.placedFrame = -1;    // the timeline no longer owns it
        if (const auto at = list.find(to); at != list.end()) {
            DisplayObject displaced = std::move(at->second);
            list.erase(at);
            displaced.scriptMoved = true;
            displaced.placedFrame = -1;
            if (displaced.sprite)
                displaced.sprite->depth = from;
            list.emplace(from, std::move(displaced));
        }
        // The sprite's depth must equal its key, as display() finds the clip by it. A stale value
        // would make the clip look removed.
        moving.sprite->depth = to;
        list.insert_or_assign(to, std::move(moving));
    }

    int nextHighestDepth(avm1::Object* clip) override
    {
        const auto s = state(clip);
        if (!s || s->list.empty())
            return 0;
        // One above the highest key in use: key 16386 gives 3. With timeline content alone the sum
        // is negative or 0, and the answer is 0.
        return std::max(0, int(s->list.rbegin()->first) - ScriptDepths + 1);
    }

    avm1::Object* instanceAtDepth(avm1::Object* clip, int asDepth) override
    {
        const auto s = state(clip);
        if (!s)
            return nullptr;
        const auto it = s->list.find(listDepth(asDepth));
        return it != s->list.end() && it->second.sprite ? p_.clipObject(it->second.sprite) : nullptr;
    }

    QRectF bounds(avm1::Object* clip, avm1::Object* space, bool) override
    {
        const auto s = state(clip);
        if (!s)
            return {};
        const QRectF inner = p_.localBounds(*s);
        if (inner.isNull())
            return {};
        const auto target = state(space);
        // Goes from the clip to the stage, then through the inverse of the other clip's matrix
        // into its space. Without a usable space the result stays in stage coordinates.
        QTransform to = p_.globalMatrix(s);
        if (target)
            to *= p_.globalMatrix(target).inverted();
        const QRectF area = to.mapRect(inner);
        return QRectF(area.topLeft() / TwipsPerPixel, area.size() / TwipsPerPixel);
    }

    QPointF localToGlobal(avm1::Object* clip, QPointF point) override
    {
        const auto s = state(clip);
        return s ? p_.globalMatrix(s).map(point * TwipsPerPixel) / TwipsPerPixel : point;
    }

    QPointF globalToLocal(avm1::Object* clip, QPointF point) override
    {
        const auto s = state(clip);
        return s ? p_.globalMatrix(s).inverted().map(point * TwipsPerPixel) / TwipsPerPixel : point;
    }

    bool hitTestPoint(avm1::Object* clip, QPointF global, bool shape) override
    {
        const auto s = state(clip);
        if (!s)
            return false;
        const QTransform m = p_.globalMatrix(s);
        // Without the shape flag: the clip's bounds on the stage.
        if (!shape)
            return m.mapRect(p_.localBounds(*s)).contains(global * TwipsPerPixel);
        // The shape test works in the clip's own space, so the point is taken there through the
        // inverse matrix.
        return p_.hitState(*s, m.inverted().map(global * TwipsPerPixel), true, 0);
    }

    bool hitTestClip(avm1::Object* clip, avm1::Object* other) override
    {
        // Both boxes are measured in the root's space to be comparable. This tests bounding boxes,
        // not outlines, and a clip without extent hits nothing.
        const QRectF a = bounds(clip, rootClip(), true), b = bounds(other, rootClip(), true);
        return !a.isNull() && !b.isNull() && a.intersects(b);
    }

    void setMask(avm1::Object* clip, avm1::Object* mask) override
    {
        if (const auto s = state(clip))
            s->mask = state(mask);
    }

    double bytesTotal(avm1::Object* clip) override
    {
        return state(clip) ? double(p_.movie_->header.fileLength) : 0.0;
    }

    void draw(avm1::Object* clip, const avm1::DrawCall& call) override
    {
        if (const auto s = state(clip))
            p_.drawCall(*s, call);
    }

    QImage exportedImage(const QString& name) override
    {
        const Character* c = p_.movie_->character(p_.movie_->exported(name));
        const auto* bitmap = c ? std::get_if<Bitmap>(c) : nullptr;
        return bitmap ? bitmap->image : QImage();
    }

    std::uint16_t exportedBitmap(const QString& name, QSize* size) override
    {
        const std::uint16_t id = p_.movie_->exported(name);
        const Character* c = p_.movie_->character(id);
        const auto* bitmap = c ? std::get_if<Bitmap>(c) : nullptr;
        if (!bitmap)
            return 0;
        if (size)
            *size = bitmap->image.size();
        return id;
    }

    QPointF mouse() override { return p_.mouse_; }
    QString sharedObjectFolder() override { return p_.scriptOptions_.sharedObjects; }
    bool keyIsDown(int code) override
    {
        return std::find(p_.keysDown_.begin(), p_.keysDown_.end(), code) != p_.keysDown_.end();
    }
    int lastKey() override { return p_.lastKey_; }
    int lastAscii() override { return p_.lastAscii_; }
    QSizeF stageSize() override { return p_.view_.isEmpty() ? p_.movie_->stageSize() : p_.view_; }

    void setFilters(avm1::Object* clip, avm1::Object* filters) override
    {
        const auto s = state(clip);
        if (!s)
            return;
        // The script's own object is kept for reading back, and markRoots keeps it alive. The
        // converted filters on the display object are a separate result, so later changes to the
        // script's object need another call here.
        s->filters = filters;
        if (DisplayObject* d = display(s))
            d->filters = avm1::filtersOf(*p_.vm_, filters);
    }

    std::optional<ClipLook> look(avm1::Object* clip) override
    {
        const DisplayObject* d = display(state(clip));
        if (!d)
            return std::nullopt;
        return ClipLook{int(d->blend), d->cacheAsBitmap, d->opaqueBackground};
    }

    void setLook(avm1::Object* clip, const ClipLook& look) override
    {
        if (DisplayObject* d = display(state(clip))) {
            // Blend numbers outside 1 to 14 become Normal. The background colour has its alpha
            // forced to full: 0x00FF0000 is stored as 0xFFFF0000.
            d->blend = look.blend >= 1 && look.blend <= 14 ? BlendMode(look.blend) : BlendMode::Normal;
            d->cacheAsBitmap = look.cacheAsBitmap;
            d->opaqueBackground = look.opaqueBackground ? std::optional<QRgb>(*look.opaqueBackground | 0xFF000000u) : std::nullopt;
        }
    }
    avm1::Object* filters(avm1::Object* clip) override
    {
        const auto s = state(clip);
        return s ? s->filters : nullptr;
    }

    bool colour(avm1::Object* clip, std::array<double, 8>& out) override
    {
        const DisplayObject* d = display(state(clip));
        // The identity transform is written out even for a clip without a display object, so out
        // is filled in either case; the return value tells the two apart.
        const ColorTransform c = d ? d->colour : ColorTransform();
        for (int i = 0; i < 4; ++i) {
            out[std::size_t(i)] = c.mult[std::size_t(i)];
            out[std::size_t(i) + 4] = c.add[std::size_t(i)];
        }
        return d != nullptr;
    }
    void setColour(avm1::Object* clip, const std::array<double, 8>& in) override
    {
        if (DisplayObject* d = display(state(clip))) {
            for (std::size_t i = 0; i < 4; ++i) {
                // The array holds four multipliers and then four offsets. Multipliers are cut to
                // steps of 1/256, offsets rounded to whole numbers from -255 to 255.
                d->colour.mult[i] = fixed88(in[i]);
                d->colour.add[i] = std::clamp(std::round(in[i + 4]), -255.0, 255.0);
            }
            d->scriptMoved = true;
        }
    }
    QTransform matrix(avm1::Object* clip) override
    {
        const DisplayObject* d = display(state(clip));
        if (!d)
            return {};
        const QTransform& m = d->matrix;
        return QTransform(m.m11(), m.m12(), m.m21(), m.m22(), m.dx() / TwipsPerPixel, m.dy() / TwipsPerPixel);
    }
    void setMatrix(avm1::Object* clip, const QTransform& m) override
    {
        if (DisplayObject* d = display(state(clip))) {
            d->matrix = QTransform(m.m11(), m.m12(), m.m21(), m.m22(), std::round(m.dx() * TwipsPerPixel),
                                   std::round(m.dy() * TwipsPerPixel));
            // The remembered scale and rotation no longer describe the clip. Clearing them makes
            // pose() derive them from the new matrix.
            d->pose.reset();
            d->scriptMoved = true;
        }
    }

    std::uint16_t exportedSound(const QString& name, double* durationMs) override
    {
        const std::uint16_t id = p_.movie_->exported(name);
        const auto it = p_.movie_->sounds.find(id);
        if (it == p_.movie_->sounds.end())
            return 0;
        if (durationMs) {
            // Bits 2 and 3 of the format byte index this table. With 44100 samples, index 2 means
            // 22050 a second, so the duration is 2000 ms.
            static constexpr double Rates[] = {5512.5, 11025, 22050, 44100};
            *durationMs = std::round(it->second.sampleCount / Rates[(it->second.format.byte >> 2) & 3] * 1000);
        }
        return id;
    }
    void startSound(std::uint16_t id, double offsetSeconds, int loops) override
    {
        if (p_.soundStarts_.size() >= SwfPlayer::MaxSoundStarts)
            return;
        SoundStart start;
        start.sound = id;
        start.loops = std::clamp(loops, 1, 1000);
        // The start point counts samples at 44100 a second whatever the sound's own rate: 1.5
        // seconds gives 66150. The cap of one hour keeps the product within 32 bits.
        if (offsetSeconds > 0 && std::isfinite(offsetSeconds))
            start.in = std::uint32_t(std::min(offsetSeconds, 3600.0) * 44100);
        // scriptSounds_ owns the record and soundStarts_ points into it. The container must
        // therefore keep the addresses of its elements when it grows at the back or shrinks at the
        // front.
        p_.scriptSounds_.push_back(start);
        if (p_.scriptSounds_.size() > SwfPlayer::MaxSoundStarts * 2)
            p_.scriptSounds_.pop_front();   // its start was taken long ago
        p_.soundStarts_.push_back(&p_.scriptSounds_.back());
    }
    void stopSound(std::uint16_t id) override
    {
        // Id 0 asks for all sounds to stop, which queues one stop record for each sound in the
        // movie.
        if (id == 0) {
            stopSounds();
            return;
        }
        SoundStart stop;
        stop.sound = id;
        stop.stop = true;
        p_.scriptSounds_.push_back(stop);
        if (p_.soundStarts_.size() < SwfPlayer::MaxSoundStarts)
            p_.soundStarts_.push_back(&p_.scriptSounds_.back());
    }
    void stopSounds() override
    {
        for (const auto& [id, sound] : p_.movie_->sounds)
            stopSound(id);
    }

    void startDrag(avm1::Object* clip, bool lockCenter, std::optional<QRectF> area) override
    {
        const auto s = state(clip);
        if (!s || !display(s))
            return;
        p_.dragged_ = s;
        p_.dragLock_ = lockCenter;
        p_.dragBounds_ = area;
        const auto parent = s->parent.lock();
        // The parent exists here, since display(s) found the clip in its list. The mouse is taken
        // into the parent's space because the clip's own translation is measured there.
        const QPointF mouse = p_.globalMatrix(parent).inverted().map(p_.mouse_ * TwipsPerPixel);
        const QTransform& m = display(s)->matrix;
        // Keeps the grabbed point under the mouse: a clip at (100, 100) caught at (120, 110) gets
        // the offset (-20, -10). With lockCenter the clip's origin jumps to the mouse.
        p_.dragOffset_ = lockCenter ? QPointF() : QPointF(m.dx(), m.dy()) - mouse;
        p_.drag();
    }
    void stopDrag() override { p_.dragged_.reset(); }

    avm1::Object* createTextField(avm1::Object* clip, const QString& name, int depth, const QRectF& bounds) override
    {
        const auto s = state(clip);
        if (!s || depth < 0 || depth > 0xFFFF || *p_.objects_ >= MaxDisplayObjects ||
            s->list.size() >= std::size_t(MaxObjectsPerTimeline))
            return nullptr;
        DisplayObject object;
        object.name = name;
        object.scripted = true;
        // The position goes into the matrix and the field itself gets a rectangle starting at 0,
        // 0. Passing the full bounds as well would shift the field twice.
        object.matrix = QTransform::fromTranslate(bounds.left(), bounds.top());
        object.text = p_.makeField(nullptr, s, std::uint16_t(depth), QRectF(QPointF(), bounds.size()));
        // Held separately because object is moved into the list on the next line.
        const auto field = object.text;
        const auto [at, added] = s->list.insert_or_assign(std::uint16_t(depth), std::move(object));
        *p_.objects_ += added ? 1 : 0;
        return p_.fieldObject(field);
    }

    void removeTextField(avm1::Object* field) override
    {
        const auto f = avm1::textFieldOf(field);
        const auto parent = f ? f->parent.lock() : nullptr;
        // erase returns how many entries went, 1 or 0, which keeps the object count right. Fields
        // at timeline depths are left alone.
        if (parent && f->display() && f->depth >= ScriptDepths)
            *p_.objects_ -= long(parent->list.erase(f->depth));
    }

    // Points a script object whose clip has gone at the clip now found under the same path. The
    // path is the one clipObject stored when the object was made, such as "_level0.a.b".
    void rebind(avm1::Object* clip) override
    {
        if (!clip->primitive.isString())
            return;
        const QStringList names = clip->primitive.asString().split(QLatin1Char('.'));
        std::shared_ptr<TimelineState> s = p_.root_;
        // Starts at 1 because the first part names the root. A missing step leaves s null and ends
        // the walk, and the object then keeps its old reference.
        for (qsizetype i = 1; i < names.size() && s; ++i) {
            std::shared_ptr<TimelineState> next;
            for (const auto& [depth, object] : s->list)
                if (object.sprite && sameName(object.name, names[i])) {
                    next = object.sprite;
                    break;
                }
            s = next;
        }
        if (s && names.size() > 1)
            clip->clip = s;
    }

    // Tells the collector which script objects the player still holds: those of living clips,
    // their filters and those of text fields. An object left unmarked could be freed while a state
    // still points to it. Expired entries are dropped on the way.
    void markRoots(avm1::Marker& marker) override
    {
        auto& states = p_.withObjects_;
        std::erase_if(states, [](const std::weak_ptr<TimelineState>& w) { return w.expired(); });
        for (const auto& w : states)
            if (const auto s = w.lock()) {
                marker.mark(s->object);
                marker.mark(s->filters);
            }
        std::erase_if(p_.fields_, [](const std::weak_ptr<TextField>& w) { return w.expired(); });
        for (const auto& w : p_.fields_)
            if (const auto f = w.lock())
                marker.mark(f->object);
    }

private:
    SwfPlayer& p_;
};

SwfPlayer::SwfPlayer(std::shared_ptr<const Movie> movie, ScriptOptions scripts)
    : movie_(std::move(movie)), scriptOptions_(std::move(scripts))
{
    // The root has no parent and stands in no display list. display() gives null for it, which is
    // why the clip loops test for root_ separately.
    root_ = std::make_shared<TimelineState>();
    root_->timeline = &movie_->root;
    // The root stands still until the host calls play(), although its first frame is built and its
    // scripts run below.
    root_->playing = false;
    root_->objects = objects_;
    bridge_ = std::make_unique<StageBridge>(*this);
    avm1::VmOptions options;
    options.version = movie_->header.version;
    options.trace = scriptOptions_.trace;
    options.diagnostic = scriptOptions_.diagnostic;
    const double rate = movie_->header.frameRate > 0 ? movie_->header.frameRate : 12;
    // Without a clock from the host, script time follows the ticks: at 12 frames a second, tick 24
    // is 2000 ms. Runs then do not depend on real time.
    options.clock = scriptOptions_.clock ? scriptOptions_.clock : [this, rate] { return double(tick_) * 1000.0 / rate; };
    options.seed = RunSeed();
    if (scriptOptions_.scriptTimeLimitMs > 0)
        options.scriptTimeLimitMs = scriptOptions_.scriptTimeLimitMs;
    options.abort = scriptOptions_.abort;
    vm_ = std::make_unique<avm1::Vm>(std::move(options), bridge_.get());
    // Frame 0 is applied directly, since goTo does nothing when asked for the frame a timeline is
    // already on.
    apply(*root_, 0);
    if (const Frame* first = movie_->root.frame(0))
        enter(root_, *first);
    runActions();
    syncTextFields();
    // A refusal during construction is thrown, so no half-built player comes into being. A later
    // one stops playback and turns advance() and gotoFrame() into no-ops.
    if (!refusal_.isEmpty())
        throw DecodeError(refusal_.toStdString());
}

// The first reason is kept, as later ones tend to follow from it. Queued frame scripts are dropped
// so that they do not run on a partly built display list.
void SwfPlayer::refuse(const QString& why)
{
    if (refusal_.isEmpty())
        refusal_ = "SWF: " + why;
    root_->playing = false;
    pending_.clear();
}

// Takes the direct entries off the shared count before clearing; nested ones are returned by their
// states' destructors. No unload events are queued here.
void SwfPlayer::clearList(TimelineState& state)
{
    *objects_ -= long(state.list.size());
    state.list.clear();
}

SwfPlayer::~SwfPlayer() = default;

// Script objects are made on first need, so a clip no script has touched has none. Having one also
// enters the clip in withObjects_, the list that eachClip and markRoots go through.
avm1::Object* SwfPlayer::clipObject(const std::shared_ptr<TimelineState>& state)
{
    if (!state)
        return nullptr;
    if (!state->object) {
        // Must be stored before targetPath is asked, which reaches the state through this object.
        state->object = vm_->newClip(state);
        // The path it was made for, to find the clip again once this one is gone.
        state->object->primitive = bridge_->targetPath(state->object);
        withObjects_.push_back(state);
    }
    return state->object;
}

void SwfPlayer::play()
{
    // Applies to the first call only: if a script of frame 0 has already stopped or started the
    // root, that stands. Later calls set the root playing in any case.
    const bool keep = !started_ && rootSettled_;
    started_ = true;
    if (!keep)
        root_->playing = true;
}

// Makes the state for a sprite, a button or, with character 0, an empty clip. Null is an ordinary
// answer for shapes and other characters, and callers place them without a sprite. The new state
// is not yet in the parent's list; the caller puts it there.
std::shared_ptr<TimelineState> SwfPlayer::instantiate(std::uint16_t character, const std::shared_ptr<TimelineState>& parent,
                                                      std::uint16_t depth)
{
    const Character* c = movie_->character(character);
    const auto* sprite = c ? std::get_if<Sprite>(c) : nullptr;
    const auto* button = c ? std::get_if<Button>(c) : nullptr;
    const int nesting = parent->nesting + 1;
    // Building a sprite applies its first frame, which can build more sprites. The nesting limit
    // ends that recursion for a symbol that contains itself, and the live limit bounds symbols
    // that branch widely.
    if ((character != 0 && !sprite && !button) || nesting > MaxNesting || *live_ >= MaxSprites)
        return nullptr;
    auto state = std::make_shared<TimelineState>();
    state->timeline = sprite ? &sprite->timeline : &emptyTimeline();
    state->character = character;
    state->button = button;
    state->nesting = nesting;
    // Keeps advanceTimeline from moving the clip on in the tick that made it, so its first frame
    // is shown.
    state->bornTick = tick_;
    state->live = live_;
    state->objects = objects_;
    state->parent = parent;
    state->depth = depth;
    // Paired with the destructor, which counts down through state->live. Both are set past the
    // last test, so a refused clip changes nothing.
    ++*live_;
    if (button) {
        setButtonState(state, 0);
        return state;
    }
    // Queued before the first frame is applied, so a clip's constructor comes ahead of those of
    // the clips inside it.
    if (sprite && !movie_->exportName(character).isEmpty())
        events_.push_back({state, Task::Construct});
    apply(*state, 0);
    // Its first frame's scripts run after its load event, once the scripts of the frame that
    // placed it have run.
    if (const Frame* first = state->timeline->frame(0))
        enter(state, *first, false);
    // Queued after the first frame is applied, so the clips inside have their load events before
    // this one.
    events_.push_back({state, Task::Load});
    return state;
}

std::shared_ptr<TimelineState> SwfPlayer::makeClip(std::uint16_t character, const std::shared_ptr<TimelineState>& parent,
                                                   std::uint16_t depth, const QString& name)
{
    if (*objects_ >= MaxDisplayObjects || parent->list.size() >= std::size_t(MaxObjectsPerTimeline))
        return nullptr;   // past the display budgets a script makes no more clips
    const std::size_t queued = events_.size();
    // Made before the old object at this depth is removed, so a failed attempt leaves the display
    // list untouched.
    auto made = instantiate(character, parent, depth);
    if (!made)
        return nullptr;
    // Attached clips are built now (construct() runs their class), not with the frame's tasks.
    std::erase_if(events_, [&](const Event& e) { return e.task == Task::Construct && e.state.lock() == made; });
    (void)queued;
    made->name = name;
    if (parent->list.count(depth))
        removeAt(*parent, depth);
    DisplayObject object;
    object.character = character;
    object.name = name;
    object.scripted = true;
    object.sprite = made;
    parent->list.insert_or_assign(depth, std::move(object));
    ++*objects_;
    return made;
}

// The class registered (Object.registerClass) for the clip's exported symbol: the clip takes its
// prototype and its constructor runs on it.
void SwfPlayer::construct(const std::shared_ptr<TimelineState>& state)
{
    if (!scriptOptions_.enabled || vm_->disabled() || state->character == 0)
        return;
    const QString name = movie_->exportName(state->character);
    if (name.isEmpty())
        return;
    // The registry is an ordinary script object found by name, so it may be absent or hold
    // anything. Each step is tested, and a missing class leaves the clip as a plain one.
    avm1::Object* registry = vm_->get(vm_->global(), QStringLiteral("__registeredClasses")).asObject();
    const avm1::Value ctor = registry ? vm_->get(registry, name) : avm1::Value();
    avm1::Object* f = ctor.asObject();
    if (!f || f->kind != avm1::Kind::Function)
        return;
    avm1::Object* clip = clipObject(state);
    // The prototype is set first, so that the constructor can already use the class's methods
    // through this.
    const avm1::Value proto = vm_->get(f, QStringLiteral("prototype"));
    if (proto.isObject())
        clip->proto = proto.asObject();
    vm_->callFromHost(ctor, clip);
}

// Rebuilds the button's list from the records whose mask has this state's bit: state 0 tests 1,
// state 2 tests 4. The former children are dropped without unload events. Of several records at
// one depth the first wins, and past the object budget the rest are left out.
void SwfPlayer::setButtonState(const std::shared_ptr<TimelineState>& state, int buttonState)
{
    if (!state->button)
        return;
    state->buttonState = buttonState;
    clearList(*state);
    const int bit = 1 << buttonState;
    for (const ButtonRecord& record : state->button->records) {
        if (!(record.states & bit) || state->list.count(record.depth) || *objects_ >= MaxDisplayObjects)
            continue;
        DisplayObject object;
        object.character = record.character;
        object.matrix = record.matrix;
        object.colour = record.colour;
        object.sprite = instantiate(record.character, state, record.depth);
        state->list.emplace(record.depth, std::move(object));
        ++*objects_;
    }
}

void SwfPlayer::removeAt(TimelineState& state, std::uint16_t depth)
{
    const auto it = state.list.find(depth);
    if (it == state.list.end())
        return;
    // Comes before the erase, because unloading_ then holds the state and keeps it alive until its
    // unload event has run.
    if (it->second.sprite)
        unloadTree(it->second.sprite);
    state.list.erase(it);
    --*objects_;
}

// A removed clip's unload events run once the scripts of the moment are done; clips inside it
// that scripts know get theirs too.
void SwfPlayer::unloadTree(const std::shared_ptr<TimelineState>& state)
{
    if (!state || unloading_.size() >= std::size_t(MaxSprites))
        return;
    if (state->object || state->clipActions)
        unloading_.push_back(state);
    // The parent is queued before its children, so its unload event runs first. Clips without a
    // script object or clip actions are not queued, but the walk still looks inside them.
    for (const auto& [depth, object] : state->list)
        if (object.sprite)
            unloadTree(object.sprite);
    // A clip that leaves the stage stops being dragged.
    if (dragged_.lock() == state)
        dragged_.reset();
}

// Carries out one place command in one of four ways: refresh an instance met again while going
// back, put a new one down, exchange the character of a standing one, or change its look. A
// refusal leaves early, before the new object enters the list.
void SwfPlayer::place(TimelineState& state, const PlaceCommand& command, int frame, bool rewinding)
{
    auto it = state.list.find(command.depth);
    const auto self = state.shared_from_this();
    if (rewinding && it != state.list.end()) {
        // Going back: the instance standing here was placed at placedFrame; commands of frames
        // before it belong to instances it replaced.
        const int placed = it->second.placedFrame;
        // Going back to frame 5 replays from frame 0. For an instance placed at frame 3, commands
        // of frames 0 to 2 are skipped, the placement at 3 refreshes its look, and later moves
        // apply as usual. The instance and its script variables survive.
        if (placed > frame)
            return;
        if (placed == frame && !command.move) {
            if (!it->second.scriptMoved)
                applyPlace(it->second, command);
            return;
        }
    }
    if (!command.move || it == state.list.end()) {
        if (!command.character)
            return; // nothing there to change
        // Only a free depth adds to the counts and is tested against the limits. An occupied one
        // is emptied first, with its unload events.
        if (it == state.list.end()) {
            if (state.list.size() >= std::size_t(MaxObjectsPerTimeline))
                return refuse(QString("more than %1 display objects on one timeline").arg(MaxObjectsPerTimeline));
            if (*objects_ >= MaxDisplayObjects)
                return refuse(QString("more than %1 display objects in all").arg(MaxDisplayObjects));
        } else {
            removeAt(state, command.depth);
        }
        DisplayObject object;
        object.character = *command.character;
        object.placedFrame = frame;
        object.sprite = instantiate(object.character, self, command.depth);
        if (const auto* edit = std::get_if<EditText>(movie_->character(object.character)))
            object.text = makeField(edit, self, command.depth);
        // Building the sprite runs its own placements, and one of those may have refused the
        // movie.
        if (!refusal_.isEmpty())
            return;
        if (object.sprite && command.clipActions) {
            object.sprite->clipActions = command.clipActions;
            // Clip actions need the clip in withObjects_, or runEnterFrame would pass it by.
            // Making the script object enters it.
            clipObject(object.sprite);
        }
        // The earlier iterator is not used again: the entry may have been absent or just erased,
        // so it is taken anew from the insertion.
        it = state.list.insert_or_assign(command.depth, std::move(object)).first;
        ++*objects_;
    } else if (command.character && *command.character != it->second.character) {
        // Exchanges the character in place: matrix, colour and name stay unless the command
        // carries new ones, and the object count does not change. The old sprite still gets its
        // unload event.
        if (it->second.sprite)
            unloadTree(it->second.sprite);
        it->second.character = *command.character;
        it->second.placedFrame = frame;
        it->second.scriptMoved = false;
        it->second.sprite = instantiate(it->second.character, self, command.depth);
        const auto* edit = std::get_if<EditText>(movie_->character(it->second.character));
        it->second.text = edit ? makeField(edit, self, command.depth) : nullptr;
    } else if (it->second.scriptMoved) {
        // A clip a script moved keeps its place, scale, turn and colour.
        if (command.ratio)
            it->second.ratio = *command.ratio;
        return;
    }
    applyPlace(it->second, command);
}

// A field missing from the command keeps its present value, so a move that names a matrix alone
// leaves colour, name and the rest in place.
void SwfPlayer::applyPlace(DisplayObject& object, const PlaceCommand& command)
{
    if (command.matrix)
        object.matrix = *command.matrix;
    if (command.colour)
        object.colour = *command.colour;
    if (command.ratio)
        object.ratio = *command.ratio;
    if (command.name)
        object.name = *command.name;
    if (command.clipDepth)
        object.clipDepth = *command.clipDepth;
    if (command.filters)
        object.filters = *command.filters;
    if (command.blend)
        object.blend = *command.blend;
    if (command.cacheAsBitmap)
        object.cacheAsBitmap = *command.cacheAsBitmap;
    if (command.visible)
        object.visible = *command.visible;
    if (command.opaqueBackground)
        object.opaqueBackground = *command.opaqueBackground;
    // Keeps the sprite's copy of the name, from which paths are built, equal to the display
    // object's.
    if (object.sprite)
        object.sprite->name = object.name;
}

void SwfPlayer::apply(TimelineState& state, int frame, bool rewinding)
{
    const Frame* f = state.timeline->frame(frame);
    if (!f)
        return;
    // Each command is work: past the tick's budget the rest waits for a later rebuild.
    for (const DisplayCommand& command : f->commands) {
        if (++work_ >= MaxWorkPerTick || !refusal_.isEmpty())
            return;
        if (const auto* p = std::get_if<PlaceCommand>(&command)) {
            place(state, *p, frame, rewinding);
            continue;
        }
        const std::uint16_t depth = std::get<RemoveCommand>(command).depth;
        const auto it = state.list.find(depth);
        // The timeline removes only what it placed, and going back, not an instance placed later.
        if (it != state.list.end() && it->second.placedFrame >= 0 && !(rewinding && it->second.placedFrame > frame))
            removeAt(state, depth);
    }
}

// Moves a timeline to a frame and queues that frame's scripts and sounds. Frames passed on the way
// add their display commands but run no scripts. Asking for the present frame does nothing, so its
// scripts do not run again.
void SwfPlayer::goTo(const std::shared_ptr<TimelineState>& state, int frame)
{
    frame = clampFrame(*state->timeline, frame);
    if (frame == state->frame)
        return;
    // Going forward continues from the next frame: from 2 to 5, frames 3, 4 and 5 are applied.
    int from = state->frame + 1;
    bool rewinding = false;
    if (frame < state->frame) {
        // What the timeline placed after the frame goes; what stands from before stays.
        std::vector<std::uint16_t> later;
        // Depths are gathered first, because removing while walking the map would invalidate the
        // iterator.
        for (const auto& [depth, object] : state->list)
            if (object.placedFrame > frame)
                later.push_back(depth);
        for (const std::uint16_t depth : later)
            removeAt(*state, depth);
        from = 0;
        rewinding = true;
    }
    for (int f = from; f <= frame; ++f)
        apply(*state, f, rewinding);
    // Set before the frame is entered and before any queued script can ask for the current frame.
    state->frame = frame;
    if (const Frame* reached = state->timeline->frame(frame))
        enter(state, *reached);
}

void SwfPlayer::enter(const std::shared_ptr<TimelineState>& state, const Frame& frame, bool scripts)
{
    // The queue points at a frame inside the movie, which the player shares ownership of, so the
    // pointer lasts. Initial entry of a nested clip passes scripts as false, and runActions queues
    // them after the load event.
    if (scripts && (!frame.scripts.empty() || !frame.initScripts.empty()))
        pending_.push_back({state, &frame});
    for (const SoundStart& start : frame.sounds)
        if (soundStarts_.size() < MaxSoundStarts)
            soundStarts_.push_back(&start);
}

void SwfPlayer::gotoFrame(int frame)
{
    if (!refusal_.isEmpty())
        return;
    // A jump asked for by the host gets a full work budget and runs the reached frame's scripts
    // before returning.
    work_ = 0;
    goTo(root_, frame);
    runActions();
    syncTextFields();
}

// Moves one timeline on by a frame, then the clips inside it, whether or not it is playing itself.
// At the end the root stops unless looping is asked for, nested clips go back to frame 0, and a
// timeline of one frame stays.
void SwfPlayer::advanceTimeline(const std::shared_ptr<TimelineState>& state, bool isRoot, bool loop)
{
    if (state->playing) {
        const int total = state->timeline->frameCount;
        if (state->frame + 1 < total)
            goTo(state, state->frame + 1);
        else if (isRoot && !loop)
            state->playing = false;
        else if (total > 1)
            goTo(state, 0);
    }
    // Taken after this timeline has moved, so clips it just removed are not advanced. The list
    // holds owners, so the children outlive changes to the display list.
    std::vector<std::shared_ptr<TimelineState>> children;
    for (const auto& [depth, object] : state->list)
        if (object.sprite && object.sprite->bornTick != tick_)
            children.push_back(object.sprite);
    for (const auto& child : children)
        advanceTimeline(child, false, true);
}

void SwfPlayer::advance(bool loop)
{
    if (!refusal_.isEmpty())
        return;
    // Raised before anything else, as clips made from here on carry this number and are passed
    // over by advanceTimeline for the rest of the tick.
    ++tick_;
    work_ = 0;
    advanceTimeline(root_, true, loop);
    runEnterFrame();
    runActions();
    runTimersAndCollect();
    syncTextFields();
}

// Collects the displayed clips first, since f runs scripts that can create clips and so change
// withObjects_. The second test skips those that an earlier call took off the stage.
void SwfPlayer::eachClip(const std::function<void(const std::shared_ptr<TimelineState>&)>& f)
{
    std::vector<std::shared_ptr<TimelineState>> states;
    for (const auto& w : withObjects_)
        if (auto s = w.lock())
            if (s == root_ || StageBridge::display(s))
                states.push_back(std::move(s));
    for (const auto& s : states)
        if (s == root_ || StageBridge::display(s))
            f(s);
}

void SwfPlayer::clipEvent(const std::shared_ptr<TimelineState>& state, std::uint32_t event, const QString& handler)
{
    if (!scriptOptions_.enabled || vm_->disabled())
        return;
    // Clip actions run before the handler method. Each matching action costs ScriptRunWork and is
    // left out once the tick's budget is spent.
    if (state->clipActions)
        for (const ClipAction& action : *state->clipActions)
            if (action.events & event && (work_ += ScriptRunWork) < MaxWorkPerTick)
                vm_->runScript(action.code, clipObject(state));
    // A clip without a script object cannot have had a handler set on it, so none is made just to
    // look.
    if (!handler.isEmpty() && state->object)
        vm_->runHandler(state->object, handler);
}

// Sends an event to the listeners of a global object such as one named by name. If scripts have
// removed that object or its _listeners, nothing is called.
void SwfPlayer::broadcast(const char* name, const QString& event, std::span<const avm1::Value> args)
{
    if (!scriptOptions_.enabled || vm_->disabled())
        return;
    avm1::Object* source = vm_->get(vm_->global(), QString::fromLatin1(name)).asObject();
    avm1::Object* listeners = source ? vm_->get(source, QStringLiteral("_listeners")).asObject() : nullptr;
    if (!listeners)
        return;
    // A copy: handlers may add or remove listeners.
    for (const avm1::Value& listener : avm1::arrayItems(*vm_, listeners))
        if (listener.isObject())
            vm_->runHandler(listener.asObject(), event, args);
}

// onEnterFrame and enterFrame clip events of every clip that scripts know, before the frame
// scripts, as Flash runs them.
void SwfPlayer::runEnterFrame()
{
    if (!scriptOptions_.enabled || vm_->disabled())
        return;
    static const QString name = QStringLiteral("onEnterFrame");
    eachClip([&](const std::shared_ptr<TimelineState>& s) { clipEvent(s, ClipEvent::EnterFrame, name); });
}

// Each round: unload events of removed clips, then init actions, constructors of placed clips
// (their registered classes), frame scripts in the order the frames were entered, then load
// events (after which a new clip's first frame scripts run, in the next round).
void SwfPlayer::runActions()
{
    static const QString onLoad = QStringLiteral("onLoad"), onUnload = QStringLiteral("onUnload");
    // Scripts can place clips whose own scripts place more. The round limit ends such a chain, and
    // anything still queued is dropped below.
    for (int round = 0; round < 64 && (!pending_.empty() || !events_.empty() || !unloading_.empty()); ++round) {
        // The queue is swapped out before it is walked, so removals made by these scripts go to
        // the next round and do not change the list in use.
        const auto unloading = std::exchange(unloading_, {});
        for (const auto& state : unloading)
            if (++work_ < MaxWorkPerTick)
                clipEvent(state, ClipEvent::Unload, onUnload);
        const auto pending = std::exchange(pending_, {});
        if (scriptOptions_.enabled)
            for (const Pending& next : pending)
                for (const InitScript& init : next.frame->initScripts) {
                    // An init script runs once for its sprite in the player's lifetime, however
                    // often its frame is entered. It is noted as done before it runs.
                    if (std::find(initialised_.begin(), initialised_.end(), init.sprite) != initialised_.end())
                        continue;
                    initialised_.push_back(init.sprite);
                    work_ += ScriptRunWork;
                    vm_->runScript(init.code, clipObject(root_));
                }
        auto events = std::exchange(events_, {});
        // Gives the clip only if it is still on the stage, as scripts earlier in the round may
        // have removed it, and charges one unit of work for the attempt.
        const auto live = [&](const Event& event) {
            const auto state = event.state.lock();
            return state && (state == root_ || StageBridge::display(state)) && ++work_ < MaxWorkPerTick ? state : nullptr;
        };
        for (const Event& event : events)
            if (event.task == Task::Construct)
                if (const auto state = live(event))
                    construct(state);
        for (std::size_t i = 0; i < pending.size() && work_ < MaxWorkPerTick; ++i) {
            // The queue does not keep clips alive; one freed since its frame was entered is
            // skipped.
            const auto state = pending[i].state.lock();
            if (!state || !scriptOptions_.enabled)
                continue;
            for (const ActionCode& code : pending[i].frame->scripts) {
                if ((work_ += ScriptRunWork) >= MaxWorkPerTick || !refusal_.isEmpty())
                    break;
                vm_->runScript(code, clipObject(state));
            }
        }
        for (const Event& event : events) {
            if (event.task != Task::Load)
                continue;
            const auto state = live(event);
            if (!state)
                continue;
            clipEvent(state, ClipEvent::Load, onLoad);
            // A load handler may already have sent the clip to another frame, which queued that
            // frame's scripts. The first frame's are added only if the clip is still on it, and
            // they run in the next round.
            if (const Frame* first = state->timeline->frame(0); first && state->frame == 0)
                if (!first->scripts.empty() || !first->initScripts.empty())
                    pending_.push_back({state, first});
        }
    }
    // Leftovers from the round limit are discarded rather than carried into the next tick.
    pending_.clear();
    events_.clear();
    unloading_.clear();
}

// edit is null for fields that scripts create, which take their rectangle from bounds. The player
// keeps a weak reference, so the display object decides how long a field lives.
std::shared_ptr<TextField> SwfPlayer::makeField(const EditText* edit, const std::shared_ptr<TimelineState>& parent,
                                                std::uint16_t depth, const QRectF& bounds)
{
    auto field = std::make_shared<TextField>(*movie_, edit, bounds);
    field->parent = parent;
    field->depth = depth;
    // Sweeps out dead references as the list passes 1023, 2047 and so on, so that the cost is
    // spread over many fields and the list does not fill with expired ones.
    if (fields_.size() % 1024 == 1023)
        std::erase_if(fields_, [](const std::weak_ptr<TextField>& w) { return w.expired(); });
    fields_.push_back(field);
    return field;
}

avm1::Object* SwfPlayer::fieldObject(const std::shared_ptr<TextField>& field)
{
    // Made on first request, like clip objects, and the same object is returned from then on.
    if (!field->object)
        field->object = avm1::newTextFieldObject(*vm_, field);
    return field->object;
}

void SwfPlayer::syncTextFields()
{
    if (!scriptOptions_.enabled)
        return;
    // Bound variables may be getters that make fields: walk a copy.
    const auto fields = fields_;
    for (const auto& w : fields) {
        const auto field = w.lock();
        const auto parent = field ? field->parent.lock() : nullptr;
        // Just fields that name a variable and are on display are matched with it. The name is
        // looked up from the clip that holds the field.
        if (parent && !field->variable.isEmpty() && field->display())
            avm1::syncBoundField(*vm_, clipObject(parent), *field);
    }
}

void SwfPlayer::runTimersAndCollect()
{
    if (!scriptOptions_.enabled)
        return;
    vm_->runTimers();
    // Timer callbacks can jump to frames or attach clips. Their scripts and load events are run
    // here, in this tick, and not left for the next one.
    runActions();
    // Collection comes last, when the timers and the queued scripts have finished.
    vm_->maybeCollect();
}

} // namespace gf::swf
