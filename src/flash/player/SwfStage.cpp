// The player's stage for scripts: where clips are (matrices and bounds in twips), what the
// mouse is over (hit areas of buttons, shapes of clips with mouse handlers), button states and
// the mouse and key events, dragging, and the drawing API's shapes.
#include "flash/player/SwfPlayer.h"

#include "flash/avm1/Vm.h"

#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

namespace gf::swf {
namespace {

// Finds the display-list entry that shows s by going up to its parent and looking at s's depth.
// The entry counts only if it still holds this very instance, since another object may have taken
// the depth after a removal. Null for the root, for a null state and for a clip no longer in its
// parent's list. The pointer goes into the parent's map, so it must not be kept once that entry
// can be erased.
DisplayObject* displayOf(const std::shared_ptr<TimelineState>& s)
{
    const auto parent = s ? s->parent.lock() : nullptr;
    if (!parent)
        return nullptr;
    const auto it = parent->list.find(s->depth);
    return it != parent->list.end() && it->second.sprite == s ? &it->second : nullptr;
}

// Joins the boxes of fills and strokes in the layers' own coordinates. Empty paths are skipped,
// and the result is a null rectangle when nothing is drawn, which callers test for.
QRectF layersBounds(const std::vector<ShapePaths>& layers)
{
    QRectF area;
    for (const ShapePaths& layer : layers) {
        for (const QPainterPath& path : layer.fillPaths)
            if (!path.isEmpty())
                area |= path.boundingRect();
        for (std::size_t i = 0; i < layer.lines.size() && i < layer.linePaths.size(); ++i) {
            if (layer.linePaths[i].isEmpty())
                continue;
            // A stroke reaches half its width to each side and is taken as at least one pixel
            // wide: a width of 100 twips widens the box by 50, a hairline of 0 by half a pixel.
            const double reach = std::max(layer.lines[i].width, TwipsPerPixel) / 2;
            area |= layer.linePaths[i].boundingRect().adjusted(-reach, -reach, reach, reach);
        }
    }
    return area;
}

// Exact test against what is painted: inside a fill path, or inside the outline a stroker makes of
// a line. The point must be in the same twips as the layers.
bool layersContain(const std::vector<ShapePaths>& layers, QPointF point)
{
    for (const ShapePaths& layer : layers) {
        for (const QPainterPath& path : layer.fillPaths)
            if (path.contains(point))
                return true;
        for (std::size_t i = 0; i < layer.lines.size() && i < layer.linePaths.size(); ++i) {
            QPainterPathStroker stroker;
            stroker.setWidth(std::max(layer.lines[i].width, TwipsPerPixel));
            // The rectangle is tested first so that createStroke, which builds a whole outline
            // path, runs only for points near the line.
            if (layer.linePaths[i].controlPointRect().adjusted(-layer.lines[i].width, -layer.lines[i].width,
                                                               layer.lines[i].width, layer.lines[i].width).contains(point) &&
                stroker.createStroke(layer.linePaths[i]).contains(point))
                return true;
        }
    }
    return false;
}

// Events that make a clip a mouse target in wantsMouse. MouseMove, MouseDown, MouseUp and the key
// events are left out on purpose: those go to the clips wherever the mouse is.
constexpr std::uint32_t MouseEvents = ClipEvent::Press | ClipEvent::Release | ClipEvent::ReleaseOutside |
                                      ClipEvent::RollOver | ClipEvent::RollOut | ClipEvent::DragOver | ClipEvent::DragOut;

} // namespace

// Maps the clip's own twips to stage twips. Qt applies the left factor first, so the clip's matrix
// comes first and each ancestor's is multiplied on the right.
QTransform SwfPlayer::globalMatrix(const std::shared_ptr<TimelineState>& state) const
{
    QTransform m;
    int hops = 0;
    // The root has no display entry and adds nothing. The hop limit bounds the walk should the
    // chain of parents be longer than sprites may nest.
    for (auto s = state; s && hops <= MaxNesting + 1; s = s->parent.lock(), ++hops)
        if (const DisplayObject* d = displayOf(s))
            m *= d->matrix;
    return m;
}

// Bounds in the object's own coordinates, before object.matrix; localBounds applies that. Sprites
// recurse through localBounds until MaxNesting, where they count as empty. Characters without a
// case here give a null rectangle.
QRectF SwfPlayer::objectBounds(const DisplayObject& object, int nesting) const
{
    if (object.sprite)
        return nesting < MaxNesting ? localBounds(*object.sprite, nesting + 1) : QRectF();
    const Character* c = movie_->character(object.character);
    if (!c)
        return {};
    if (const auto* shape = std::get_if<Shape>(c))
        return shape->bounds;
    if (const auto* morph = std::get_if<MorphShape>(c)) {
        // Each edge moves linearly between the two shapes: with ratio 32768, t is about 0.5, so a
        // left edge going from 0 to 100 stands at about 50.
        const double t = object.ratio / 65535.0;
        const QRectF& a = morph->startBounds;
        const QRectF& b = morph->endBounds;
        return QRectF(QPointF(a.left() + (b.left() - a.left()) * t, a.top() + (b.top() - a.top()) * t),
                      QPointF(a.right() + (b.right() - a.right()) * t, a.bottom() + (b.bottom() - a.bottom()) * t));
    }
    if (const auto* text = std::get_if<Text>(c))
        return text->matrix.mapRect(text->bounds);
    // One image pixel covers one stage pixel before scaling, so a 10 by 5 image is 200 by 100
    // twips.
    if (const auto* bitmap = std::get_if<Bitmap>(c))
        return QRectF(QPointF(0, 0), QSizeF(bitmap->image.size()) * TwipsPerPixel);
    return {};
}

// Bounds of the drawing and of the children, each child's box mapped by its matrix into this
// clip's coordinates. Invisible children and masks count as well; children with null bounds add
// nothing.
QRectF SwfPlayer::localBounds(const TimelineState& state, int nesting) const
{
    QRectF area;
    if (state.drawing && !state.drawing->bounds.isNull())
        area = state.drawing->bounds;
    for (const auto& [depth, object] : state.list) {
        const QRectF inner = objectBounds(object, nesting);
        if (!inner.isNull())
            area = area.isNull() ? object.matrix.mapRect(inner) : area | object.matrix.mapRect(inner);
    }
    return area;
}

// local must already be in the object's own coordinates, with object.matrix undone by the caller.
// Without shape only the bounding box decides; with it, Shape characters are tested on their
// painted outline and other characters still by their box.
bool SwfPlayer::hitObject(const DisplayObject& object, QPointF local, bool shape, int nesting) const
{
    if (object.sprite)
        return nesting < MaxNesting && object.visible && hitState(*object.sprite, local, shape, nesting + 1);
    const Character* c = movie_->character(object.character);
    if (!c)
        return false;
    if (!shape)
        return objectBounds(object, nesting).contains(local);
    // The box check is cheap and spares most misses the walk over the paths.
    if (const auto* s = std::get_if<Shape>(c))
        return s->bounds.contains(local) && layersContain(s->layers, local);
    return objectBounds(object, nesting).contains(local);
}

// Tests the clip's drawing first, then for a button its hit records, otherwise the children from
// the top down. hitObject and this method call each other for nested sprites, nesting going up by
// one per level.
bool SwfPlayer::hitState(const TimelineState& state, QPointF local, bool shape, int nesting) const
{
    if (!shape)
        return localBounds(state, nesting).contains(local);
    if (state.drawing && state.drawing->bounds.contains(local) && layersContain(state.drawing->layers, local))
        return true;
    if (state.button) {
        // A button is hit where its hit-state characters are.
        for (const ButtonRecord& record : state.button->records) {
            // Bit 8 marks a record of the hit state; records that serve only the visible states do
            // not make the button react.
            if (!(record.states & 8))
                continue;
            DisplayObject probe;
            probe.character = record.character;
            bool ok = false;
            // A matrix that flattens its content, such as a scale of 0, has no inverse; ok then
            // stays false and the record cannot be hit.
            const QPointF at = record.matrix.inverted(&ok).map(local);
            const Character* c = movie_->character(record.character);
            // The probe has no sprite instance behind it, so hitObject would find no bounds for a
            // Sprite character. The placements of the sprite's first frame are read from its
            // definition instead.
            if (ok && c && std::holds_alternative<Sprite>(*c)) {
                // A sprite as hit area: its first frame's shapes.
                for (const DisplayCommand& command : std::get<Sprite>(*c).timeline.frames.empty()
                         ? std::vector<DisplayCommand>()
                         : std::get<Sprite>(*c).timeline.frames.front().commands)
                    if (const auto* place = std::get_if<PlaceCommand>(&command); place && place->character) {
                        DisplayObject inner;
                        inner.character = *place->character;
                        // Sprites inside the hit sprite are passed over, which keeps this search
                        // one level deep.
                        if (!movie_->character(inner.character) || std::holds_alternative<Sprite>(*movie_->character(inner.character)))
                            continue;
                        bool fine = false;
                        // A placement without a matrix stands at the sprite's origin, hence the
                        // identity as default.
                        const QPointF p = place->matrix.value_or(QTransform()).inverted(&fine).map(at);
                        if (fine && hitObject(inner, p, true, nesting + 1))
                            return true;
                    }
            } else if (ok && hitObject(probe, at, true, nesting)) {
                return true;
            }
        }
        // A button's current display list is not consulted, so its active area stays the same
        // while its look changes between up, over and down.
        return false;
    }
    for (auto it = state.list.rbegin(); it != state.list.rend(); ++it) {
        const DisplayObject& object = it->second;
        // A mask is not a target itself: one at depth 3 with clipDepth 7 is skipped, while an
        // ordinary object has clipDepth 0 and is tested.
        if (object.clipDepth > it->first)
            continue;
        bool ok = false;
        const QPointF at = object.matrix.inverted(&ok).map(local);
        if (ok && hitObject(object, at, true, nesting))
            return true;
    }
    return false;
}

// True for buttons, for clips whose placement carries one of MouseEvents, and for clips on which a
// script function is found under one of the handler names. mouseTarget asks again at each search,
// so handlers added or deleted by scripts take effect at the next mouse move.
bool SwfPlayer::wantsMouse(const std::shared_ptr<TimelineState>& state)
{
    if (state->button)
        return true;
    if (state->clipActions)
        for (const ClipAction& action : *state->clipActions)
            if (action.events & MouseEvents)
                return true;
    // Without a clip object no script has had the clip in hand to set a handler on it.
    if (!state->object)
        return false;
    static const char* const handlers[] = {"onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut",
                                           "onDragOver", "onDragOut"};
    for (const char* name : handlers) {
        const avm1::Value v = vm_->get(state->object, QString::fromLatin1(name));
        if (v.isObject() && v.asObject()->kind == avm1::Kind::Function)
            return true;
    }
    return false;
}

// Depth-first search from the top of the list down. at maps state's coordinates to stage twips.
// Only children are examined, so the root itself is never returned; null means the mouse is over
// nothing that wants it.
std::shared_ptr<TimelineState> SwfPlayer::mouseTarget(const std::shared_ptr<TimelineState>& state, const QTransform& at,
                                                      int nesting)
{
    if (nesting > MaxNesting)
        return nullptr;
    for (auto it = state->list.rbegin(); it != state->list.rend(); ++it) {
        const DisplayObject& object = it->second;
        if (!object.sprite || !object.visible || object.clipDepth > it->first)
            continue;
        // Child to parent first, then parent to stage; the inverse brings the mouse, converted
        // from pixels to twips, into the child's coordinates.
        const QTransform inner = object.matrix * at;
        bool ok = false;
        const QPointF local = inner.inverted(&ok).map(mouse_ * TwipsPerPixel);
        if (!ok)
            continue;
        // A clip with mouse handlers takes the mouse for everything inside it.
        if (wantsMouse(object.sprite)) {
            if (hitState(*object.sprite, local, true, nesting))
                return object.sprite;
            // A miss does not lead to a search inside: hitState has already tested the content,
            // and the children of such a clip are not targets of their own.
            continue;
        }
        if (auto found = mouseTarget(object.sprite, inner, nesting + 1))
            return found;
    }
    return nullptr;
}

// Delivers one mouse transition. A button first changes its look, then queues its sound and runs
// its matching actions; the clip event and handler come last for buttons and clips alike, so they
// see the new state. A null target is allowed, which lets mouseMove pass before and now unchecked.
// A negative buttonState leaves the look alone.
void SwfPlayer::mouseEvent(const std::shared_ptr<TimelineState>& target, std::uint16_t condition, std::uint32_t event,
                           const char* handler, int buttonState)
{
    if (!target || !refusal_.isEmpty())
        return;
    if (target->button) {
        if (buttonState >= 0 && buttonState != target->buttonState)
            setButtonState(target, buttonState);
        // The order is that of the button's sounds array: roll out, roll over, press, release.
        // Index i picks both the condition and the sound.
        static constexpr std::uint16_t SoundConditions[] = {ButtonCondition::OverUpToIdle, ButtonCondition::IdleToOverUp,
                                                            ButtonCondition::OverUpToOverDown, ButtonCondition::OverDownToOverUp};
        for (std::size_t i = 0; i < 4; ++i)
            if (condition & SoundConditions[i] && target->button->sounds[i] && soundStarts_.size() < MaxSoundStarts)
                soundStarts_.push_back(&*target->button->sounds[i]);
        // Button actions run in the timeline that holds the button.
        if (scriptOptions_.enabled)
            if (const auto parent = target->parent.lock())
                for (const ButtonAction& action : target->button->actions)
                    if (action.conditions & condition && ++work_ < MaxWorkPerTick)
                        vm_->runScript(action.code, clipObject(parent));
    }
    clipEvent(target, event, QString::fromLatin1(handler));
}

void SwfPlayer::mouseMove(QPointF stagePixels)
{
    if (!refusal_.isEmpty())
        return;
    // Input arrives between ticks, so its scripts get a fresh work budget.
    work_ = 0;
    mouse_ = stagePixels;
    // The dragged clip moves before the search, so mouseTarget sees it where it now stands.
    drag();
    // A hovered clip that has since been destroyed locks to null and gets no roll-out.
    const auto before = hovered_.lock();
    const auto now = mouseTarget(root_, QTransform(), 0);
    const auto pressed = pressed_.lock();
    if (now != before) {
        // While a pressed target is held it alone gets events: DragOut on leaving, DragOver on
        // coming back, and other targets nothing. A press on empty stage leaves pressed null, so
        // rolling over works as usual.
        if (mousePressed_ && pressed) {
            // When the mouse is dragged off, a button tracked as a menu item goes back to up (0),
            // while an ordinary one shows over (1) until the release.
            if (before == pressed)
                mouseEvent(pressed, ButtonCondition::OverDownToOutDown, ClipEvent::DragOut, "onDragOut",
                           pressed->button && pressed->button->trackAsMenu ? 0 : 1);
            else if (now == pressed)
                mouseEvent(pressed, ButtonCondition::OutDownToOverDown, ClipEvent::DragOver, "onDragOver", 2);
        } else {
            // The old target hears its roll-out before the new one its roll-over.
            mouseEvent(before, ButtonCondition::OverUpToIdle, ClipEvent::RollOut, "onRollOut", 0);
            mouseEvent(now, ButtonCondition::IdleToOverUp, ClipEvent::RollOver, "onRollOver", 1);
        }
        hovered_ = now;
    }
    eachClip([&](const std::shared_ptr<TimelineState>& s) { clipEvent(s, ClipEvent::MouseMove, {}); });
    broadcast("Mouse", QStringLiteral("onMouseMove"));
    // Handlers may have sent timelines to other frames; the scripts pending from that run now
    // instead of waiting for the next tick.
    runActions();
}

void SwfPlayer::mouseDown()
{
    if (!refusal_.isEmpty())
        return;
    work_ = 0;
    mousePressed_ = true;
    // The target is the one the last mouseMove found; no new search is made, so the position must
    // have been reported before the press. It is kept in pressed_ until the release, wherever the
    // mouse goes.
    const auto target = hovered_.lock();
    pressed_ = target;
    mouseEvent(target, ButtonCondition::OverUpToOverDown, ClipEvent::Press, "onPress", 2);
    eachClip([&](const std::shared_ptr<TimelineState>& s) { clipEvent(s, ClipEvent::MouseDown, {}); });
    broadcast("Mouse", QStringLiteral("onMouseDown"));
    runActions();
}

void SwfPlayer::mouseUp()
{
    if (!refusal_.isEmpty())
        return;
    work_ = 0;
    mousePressed_ = false;
    const auto pressed = pressed_.lock();
    // Cleared before the handlers run; the local shared pointer keeps the target alive through
    // them.
    pressed_.reset();
    // Released over the pressed target is a click and leaves a button in its over state (1);
    // released elsewhere is ReleaseOutside and puts it back up (0).
    if (pressed && pressed == hovered_.lock())
        mouseEvent(pressed, ButtonCondition::OverDownToOverUp, ClipEvent::Release, "onRelease", 1);
    else if (pressed)
        mouseEvent(pressed, ButtonCondition::OutDownToIdle, ClipEvent::ReleaseOutside, "onReleaseOutside", 0);
    eachClip([&](const std::shared_ptr<TimelineState>& s) { clipEvent(s, ClipEvent::MouseUp, {}); });
    broadcast("Mouse", QStringLiteral("onMouseUp"));
    runActions();
}

void SwfPlayer::keyDown(int code, int character)
{
    if (!refusal_.isEmpty())
        return;
    work_ = 0;
    // Stored before any handler runs, so scripts that ask for the last key in their handler get
    // this one.
    lastKey_ = code;
    lastAscii_ = character;
    // A held key repeats its key-down, so a code is listed once; the list stops growing at 64
    // codes.
    if (std::find(keysDown_.begin(), keysDown_.end(), code) == keysDown_.end() && keysDown_.size() < 64)
        keysDown_.push_back(code);
    eachClip([&](const std::shared_ptr<TimelineState>& s) {
        clipEvent(s, ClipEvent::KeyDown, {});
        if (s->clipActions)
            for (const ClipAction& action : *s->clipActions)
                if (action.events & ClipEvent::KeyPress && action.key && (action.key == character || action.key == code))
                    vm_->runScript(action.code, clipObject(s));
    });
    // Buttons' key-press actions (keys 1-18 are Flash's special keys, the rest characters).
    std::function<void(const std::shared_ptr<TimelineState>&, int)> buttons = [&](const std::shared_ptr<TimelineState>& s, int nesting) {
        if (nesting > MaxNesting)
            return;
        for (const auto& [depth, object] : s->list) {
            if (!object.sprite)
                continue;
            // The actions run on the timeline that holds the button, as for the mouse, and the
            // search does not go into a button's own content.
            if (object.sprite->button) {
                if (const auto parent = object.sprite->parent.lock())
                    for (const ButtonAction& action : object.sprite->button->actions)
                        if (action.keyPress && action.keyPress == character && ++work_ < MaxWorkPerTick)
                            vm_->runScript(action.code, clipObject(parent));
            } else {
                buttons(object.sprite, nesting + 1);
            }
        }
    };
    if (scriptOptions_.enabled)
        buttons(root_, 0);
    broadcast("Key", QStringLiteral("onKeyDown"));
    runActions();
}

void SwfPlayer::keyUp(int code, int character)
{
    if (!refusal_.isEmpty())
        return;
    work_ = 0;
    lastKey_ = code;
    lastAscii_ = character;
    // All entries of the code go; a release without a recorded press changes nothing.
    std::erase(keysDown_, code);
    eachClip([&](const std::shared_ptr<TimelineState>& s) { clipEvent(s, ClipEvent::KeyUp, {}); });
    broadcast("Key", QStringLiteral("onKeyUp"));
    runActions();
}

// The size is stored in every case, but scripts hear of it only when the scale mode is noScale,
// compared without regard to case. Setting the same size again does nothing.
void SwfPlayer::setViewSize(QSizeF pixels)
{
    if (pixels == view_)
        return;
    view_ = pixels;
    avm1::Object* stage = vm_->get(vm_->global(), QStringLiteral("Stage")).asObject();
    const avm1::Value mode = stage ? vm_->get(stage, QStringLiteral("scaleMode")) : avm1::Value();
    if (mode.isString() && mode.asString().compare(QLatin1String("noScale"), Qt::CaseInsensitive) == 0) {
        work_ = 0;
        broadcast("Stage", QStringLiteral("onResize"));
        runActions();
    }
}

void SwfPlayer::drag()
{
    const auto s = dragged_.lock();
    DisplayObject* d = displayOf(s);
    const auto parent = s ? s->parent.lock() : nullptr;
    if (!d || !parent)
        return;
    // The clip's translation is in its parent's coordinates, so the mouse is brought there: with a
    // parent scaled by 2, a mouse at 100 pixels is 2000 stage twips and 1000 in the parent.
    // dragOffset_ is added in that same space.
    QPointF at = globalMatrix(parent).inverted().map(mouse_ * TwipsPerPixel) + dragOffset_;
    if (dragBounds_) {
        const QRectF area(dragBounds_->topLeft() * TwipsPerPixel, dragBounds_->size() * TwipsPerPixel);
        // std::clamp needs its low end not above its high end. With left 100 and right 50 both
        // ends become 100, so the clip is pinned to the left edge.
        at = QPointF(std::clamp(at.x(), area.left(), std::max(area.left(), area.right())),
                     std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom())));
    }
    QTransform& m = d->matrix;
    // The pose is valid only while poseMatrix equals the matrix, so this must be compared before
    // the matrix changes. Updating poseMatrix afterwards keeps scale and rotation as scripts last
    // set them, since dragging changes the position alone.
    const bool keepPose = d->pose && d->poseMatrix == m;
    // Scale, rotation and skew stay; only the translation is replaced, rounded to whole twips.
    m.setMatrix(m.m11(), m.m12(), 0, m.m21(), m.m22(), 0, std::round(at.x()), std::round(at.y()), 1);
    if (keepPose)
        d->poseMatrix = m;
    // From here on the timeline's own moves leave the clip where the drag put it.
    d->scriptMoved = true;
}

// --- the drawing API ---

namespace {

// Turns a script's fill into the style the renderer uses for movie shapes. A radial gradient with
// a focal point other than 0 becomes the Focal kind; focal point and stop ratios are clamped to
// their ranges.
FillStyle fillStyle(const avm1::DrawFill& fill)
{
    FillStyle style;
    switch (fill.kind) {
    case avm1::DrawFill::Solid: style.kind = FillKind::Solid; break;
    case avm1::DrawFill::Linear: style.kind = FillKind::Linear; break;
    case avm1::DrawFill::Radial: style.kind = fill.focal != 0 ? FillKind::Focal : FillKind::Radial; break;
    case avm1::DrawFill::Bitmap: style.kind = FillKind::Bitmap; break;
    }
    style.colour = fill.colour;
    // Pixels to twips; gradient squares are 1638.4 pixels (32768 twips) on both sides.
    const QTransform& m = fill.matrix;
    // A bitmap's units are pixels, so its scale grows too: an m11 of 1 becomes 20, one bitmap
    // pixel to 20 twips. A gradient's square has the same size on both sides, so only its offset
    // is converted, 10 pixels to 200 twips.
    if (fill.kind == avm1::DrawFill::Bitmap)
        style.matrix = QTransform(m.m11() * TwipsPerPixel, m.m12() * TwipsPerPixel, m.m21() * TwipsPerPixel,
                                  m.m22() * TwipsPerPixel, m.dx() * TwipsPerPixel, m.dy() * TwipsPerPixel);
    else
        style.matrix = QTransform(m.m11(), m.m12(), m.m21(), m.m22(), m.dx() * TwipsPerPixel, m.dy() * TwipsPerPixel);
    style.gradient.spread = fill.spread;
    style.gradient.interpolation = fill.interpolation;
    style.gradient.focal = std::clamp(fill.focal, -1.0, 1.0);
    for (const auto& [ratio, colour] : fill.stops)
        style.gradient.stops.push_back({std::clamp(ratio, 0.0, 1.0), colour});
    style.bitmap = fill.bitmap;
    style.repeat = fill.repeat;
    style.smooth = fill.smooth;
    return style;
}

void finishLine(DrawnShape& d)
{
    // A path with one element is a lone moveTo and draws nothing. The style stays set, so later
    // segments go on with it.
    if (!d.line || d.linePath.elementCount() < 2) {
        d.linePath = QPainterPath();
        return;
    }
    ShapePaths layer;
    layer.lines.push_back(*d.line);
    // Inside an open fill the line is set aside, to be placed above the fill when that ends;
    // otherwise it goes straight to the finished parts.
    layer.linePaths.push_back(d.linePath);
    (d.fill ? d.linesInFill : d.done).push_back(std::move(layer));
    d.linePath = QPainterPath();
}

// Needs d.fill to be set. It works on a copy of the path, so closing it here leaves the open fill
// free to take more segments. Odd-even filling makes a subpath inside another a hole.
ShapePaths fillLayer(const DrawnShape& d)
{
    ShapePaths layer;
    layer.fills.push_back(*d.fill);
    QPainterPath path = d.fillPath;
    path.closeSubpath();
    path.setFillRule(Qt::OddEvenFill);
    layer.fillPaths.push_back(path);
    layer.fillRims.emplace_back();
    return layer;
}

void finishFill(DrawnShape& d)
{
    // Must come while d.fill is still set, so that the open line joins linesInFill and ends up
    // above the fill pushed next.
    finishLine(d);
    // A start and two segments are three elements, the least that encloses an area with straight
    // lines.
    if (d.fill && d.fillPath.elementCount() > 2)
        d.done.push_back(fillLayer(d));
    for (ShapePaths& line : d.linesInFill)
        d.done.push_back(std::move(line));
    d.linesInFill.clear();
    d.fill.reset();
    d.fillPath = QPainterPath();
}

// What the renderer draws: the finished parts, then the open fill (closed as Flash closes it
// when it draws) and the lines over it.
void publish(DrawnShape& d)
{
    // Rebuilt from copies on each call, so done and the open parts stay as they are and drawing
    // can go on.
    d.layers = d.done;
    if (d.fill && d.fillPath.elementCount() > 2)
        d.layers.push_back(fillLayer(d));
    for (const ShapePaths& line : d.linesInFill)
        d.layers.push_back(line);
    // The same line finishLine would make, but the path stays open; it is last because it was
    // drawn last.
    if (d.line && d.linePath.elementCount() >= 2) {
        ShapePaths layer;
        layer.lines.push_back(*d.line);
        layer.linePaths.push_back(d.linePath);
        d.layers.push_back(std::move(layer));
    }
    d.bounds = layersBounds(d.layers);
    ++d.generation;
}

// A drawing holds at most this many path elements; past it, calls draw nothing more.
constexpr int MaxDrawnElements = 200000;

} // namespace

// Carries out one drawing-API call: the operation changes the open and finished parts, then
// publish rebuilds what is drawn. A call turned down for its coordinates or the element limit
// returns early, leaving layers and generation unchanged.
void SwfPlayer::drawCall(TimelineState& state, const avm1::DrawCall& call)
{
    if (!state.drawing)
        state.drawing = std::make_shared<DrawnShape>();
    DrawnShape& d = *state.drawing;
    const QPointF to = call.to * TwipsPerPixel, control = call.control * TwipsPerPixel;
    // Scripts can pass any number; NaN, infinities and coordinates of 1e9 twips or more would
    // spoil the paths and their bounds.
    const auto finite = [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) < 1e9 && std::abs(p.y()) < 1e9; };
    int elements = d.fillPath.elementCount() + d.linePath.elementCount();
    for (const ShapePaths& layer : d.done)
        for (const auto& path : layer.fillPaths)
            elements += path.elementCount();
    switch (call.op) {
    case avm1::DrawCall::Clear:
    {
        // The counter outlives the clearing: from 7 it goes to 8 in publish. Starting again from 0
        // could repeat a value already used for another drawing.
        const std::uint16_t generation = d.generation;
        d = DrawnShape();
        d.generation = generation;
    }
        break;
    case avm1::DrawCall::MoveTo:
        if (!finite(to))
            return;
        // A move ends the line but not the fill, which starts a new subpath instead, so one fill
        // can have several outlines.
        finishLine(d);
        if (d.fill)
            d.fillPath.moveTo(to);
        d.pen = to;
        break;
    case avm1::DrawCall::LineTo:
    case avm1::DrawCall::CurveTo:
        if (!finite(to) || !finite(control) || elements > MaxDrawnElements)
            return;
        // The same segment goes to the fill and to the line, each only if one is active.
        for (QPainterPath* path : {&d.fillPath, &d.linePath}) {
            if ((path == &d.fillPath && !d.fill) || (path == &d.linePath && !d.line))
                continue;
            // A path starts at the pen when it is empty or ends elsewhere, for example the line
            // path that finishLine just emptied.
            if (path->elementCount() == 0 || path->currentPosition() != d.pen)
                path->moveTo(d.pen);
            if (call.op == avm1::DrawCall::LineTo)
                path->lineTo(to);
            else
                path->quadTo(control, to);
        }
        d.pen = to;
        break;
    case avm1::DrawCall::BeginFill:
        // An open fill is finished before the new one starts at the pen; with no fill given, the
        // call only ends the old one.
        finishFill(d);
        if (call.fill) {
            d.fill = fillStyle(*call.fill);
            d.fillPath.moveTo(d.pen);
        }
        break;
    case avm1::DrawCall::EndFill:
        finishFill(d);
        break;
    case avm1::DrawCall::LineStyle: {
        // The segments so far are stored with the old style before it is replaced. A call without
        // a line turns stroking off.
        finishLine(d);
        d.line.reset();
        if (call.line) {
            LineStyle line;
            // Thickness is held to 0 to 255 pixels, so at most 5100 twips.
            line.width = std::clamp(call.line->thickness, 0.0, 255.0) * TwipsPerPixel;
            line.colour = call.line->colour;
            line.cap = line.endCap = call.line->cap;
            line.join = call.line->join;
            line.miterLimit = call.line->miterLimit;
            line.noHScale = call.line->noHScale;
            line.noVScale = call.line->noVScale;
            d.line = line;
        }
        break;
    }
    case avm1::DrawCall::LineFill:
        // Earlier segments keep the fill they were drawn with. Without an active line style the
        // call sets nothing.
        finishLine(d);
        if (d.line) {
            if (call.fill)
                d.line->fill = fillStyle(*call.fill);
            else
                d.line->fill.reset();
        }
        break;
    }
    publish(d);
}

} // namespace gf::swf
