#include "flash/player/SwfPlayer.h"

#include "flash/avm1/Vm.h"
#include "platform/Errors.h"
#include "platform/Random.h"

#include <algorithm>
#include <cmath>

namespace gf::swf {
namespace {

int clampFrame(const Timeline& timeline, int frame)
{
    return std::clamp(frame, 0, std::max(timeline.frameCount - 1, 0));
}

// Depths from here up belong to clips that scripts made (duplicateMovieClip's depth 0).
constexpr int ScriptDepths = 16384;

} // namespace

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

    static std::shared_ptr<TimelineState> state(avm1::Object* clip)
    {
        if (!clip || clip->kind != avm1::Kind::Clip)
            return nullptr;
        return std::static_pointer_cast<TimelineState>(clip->clip.lock());
    }

    // The display object that shows the state in its parent, if it has one.
    static DisplayObject* display(const std::shared_ptr<TimelineState>& s)
    {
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
        if (s && p_.scriptOptions_.drawClip)
            p_.scriptOptions_.drawClip(*s, bitmap, QTransform::fromScale(1 / TwipsPerPixel, 1 / TwipsPerPixel) * matrix, colour,
                                       area, smooth);
    }

    avm1::Object* parentClip(avm1::Object* clip) override
    {
        const auto s = state(clip);
        const auto parent = s ? s->parent.lock() : nullptr;
        return parent ? p_.clipObject(parent) : nullptr;
    }

    avm1::Object* childClip(avm1::Object* clip, const QString& name) override
    {
        const auto s = state(clip);
        if (!s || name.isEmpty())
            return nullptr;
        for (const auto& [depth, object] : s->list)
            if (object.sprite && sameName(object.name, name))
                return p_.clipObject(object.sprite);
        return nullptr;
    }

    std::vector<QString> childNames(avm1::Object* clip) override
    {
        std::vector<QString> names;
        if (const auto s = state(clip))
            for (const auto& [depth, object] : s->list)
                if (object.sprite && !object.name.isEmpty())
                    names.push_back(object.name);
        return names;
    }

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

    avm1::Value property(avm1::Object* clip, avm1::ClipProperty p) override
    {
        using P = avm1::ClipProperty;
        const auto s = state(clip);
        if (!s)
            return {};
        const DisplayObject* d = display(s);
        const QTransform m = d ? d->matrix : QTransform();
        switch (p) {
        case P::X: return m.dx() / TwipsPerPixel;
        case P::Y: return m.dy() / TwipsPerPixel;
        case P::XScale: return std::hypot(m.m11(), m.m12()) * 100;
        case P::YScale: return std::hypot(m.m21(), m.m22()) * 100;
        case P::Rotation: return std::atan2(m.m12(), m.m11()) * 180 / M_PI;
        case P::CurrentFrame: return s->frame + 1;
        case P::TotalFrames:
        case P::FramesLoaded: return s->timeline->frameCount;
        case P::Alpha: return d ? d->colour.mult[3] * 100 : 100.0;
        case P::Visible: return avm1::Value::boolean(d ? d->visible : true);
        case P::Width:
        case P::Height: return 0.0;   // bounds come with the stage's part of the engine
        case P::Target: return slashPath(clip);
        case P::Name: return s->name;
        case P::DropTarget:
        case P::Url: return QString();
        case P::HighQuality: return 1;
        case P::FocusRect: return avm1::Value::boolean(true);
        case P::SoundBufTime: return 5;
        case P::Quality: return QStringLiteral("HIGH");
        case P::XMouse:
        case P::YMouse: return 0.0;
        }
        return {};
    }

    void setProperty(avm1::Object* clip, avm1::ClipProperty p, double n, const QString& text) override
    {
        using P = avm1::ClipProperty;
        const auto s = state(clip);
        DisplayObject* d = display(s);
        if (!d) {
            return;
        }
        QTransform& m = d->matrix;
        const bool finite = std::isfinite(n);
        const double sx = std::hypot(m.m11(), m.m12()), sy = std::hypot(m.m21(), m.m22());
        const double angle = std::atan2(m.m12(), m.m11());
        auto compose = [&](double xs, double ys, double a) {
            m.setMatrix(xs * std::cos(a), xs * std::sin(a), 0, -ys * std::sin(a), ys * std::cos(a), 0, m.dx(), m.dy(), 1);
        };
        switch (p) {
        case P::X:
            if (finite)
                m.setMatrix(m.m11(), m.m12(), 0, m.m21(), m.m22(), 0, std::round(n * TwipsPerPixel), m.dy(), 1);
            break;
        case P::Y:
            if (finite)
                m.setMatrix(m.m11(), m.m12(), 0, m.m21(), m.m22(), 0, m.dx(), std::round(n * TwipsPerPixel), 1);
            break;
        case P::XScale:
            if (finite)
                compose(n / 100, sy, angle);
            break;
        case P::YScale:
            if (finite)
                compose(sx, n / 100, angle);
            break;
        case P::Rotation:
            if (finite)
                compose(sx, sy, std::fmod(n, 360) * M_PI / 180);
            break;
        case P::Alpha:
            if (finite)
                d->colour.mult[3] = n / 100;
            break;
        case P::Visible: d->visible = finite ? n != 0 : false; break;
        case P::Name:
            d->name = text;
            s->name = text;
            break;
        default: break;
        }
    }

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

    void cloneSprite(avm1::Object* source, const QString& name, int depth) override
    {
        const auto s = state(source);
        const auto parent = s ? s->parent.lock() : nullptr;
        const DisplayObject* d = display(s);
        if (!parent || !d || depth < 0 || depth > 0xFFFF || *p_.objects_ >= MaxDisplayObjects ||
            parent->list.size() >= std::size_t(MaxObjectsPerTimeline))
            return; // past the display budgets a script makes no more clips
        DisplayObject copy = *d;
        copy.name = name;
        copy.scripted = true;
        copy.sprite = p_.instantiate(copy.character, parent, std::uint16_t(depth));
        if (copy.sprite)
            copy.sprite->name = name;
        const auto [at, added] = parent->list.insert_or_assign(std::uint16_t(depth), std::move(copy));
        *p_.objects_ += added ? 1 : 0;
    }

    void removeSprite(avm1::Object* clip) override
    {
        const auto s = state(clip);
        const auto parent = s ? s->parent.lock() : nullptr;
        if (parent && display(s) && s->depth >= ScriptDepths)
            *p_.objects_ -= long(parent->list.erase(s->depth));
    }

    void rebind(avm1::Object* clip) override
    {
        if (!clip->primitive.isString())
            return;
        const QStringList names = clip->primitive.asString().split(QLatin1Char('.'));
        std::shared_ptr<TimelineState> s = p_.root_;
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

    void markRoots(avm1::Marker& marker) override
    {
        auto& states = p_.withObjects_;
        std::erase_if(states, [](const std::weak_ptr<TimelineState>& w) { return w.expired(); });
        for (const auto& w : states)
            if (const auto s = w.lock())
                marker.mark(s->object);
    }

private:
    SwfPlayer& p_;
};

SwfPlayer::SwfPlayer(std::shared_ptr<const Movie> movie, ScriptOptions scripts)
    : movie_(std::move(movie)), scriptOptions_(std::move(scripts))
{
    root_ = std::make_shared<TimelineState>();
    root_->timeline = &movie_->root;
    root_->playing = false;
    root_->objects = objects_;
    bridge_ = std::make_unique<StageBridge>(*this);
    avm1::VmOptions options;
    options.version = movie_->header.version;
    options.trace = scriptOptions_.trace;
    options.diagnostic = scriptOptions_.diagnostic;
    const double rate = movie_->header.frameRate > 0 ? movie_->header.frameRate : 12;
    options.clock = scriptOptions_.clock ? scriptOptions_.clock : [this, rate] { return double(tick_) * 1000.0 / rate; };
    options.seed = RunSeed();
    if (scriptOptions_.scriptTimeLimitMs > 0)
        options.scriptTimeLimitMs = scriptOptions_.scriptTimeLimitMs;
    options.abort = scriptOptions_.abort;
    vm_ = std::make_unique<avm1::Vm>(std::move(options), bridge_.get());
    apply(*root_, 0);
    if (const Frame* first = movie_->root.frame(0))
        enter(root_, *first);
    runActions();
    if (!refusal_.isEmpty())
        throw DecodeError(refusal_.toStdString());
}

void SwfPlayer::refuse(const QString& why)
{
    if (refusal_.isEmpty())
        refusal_ = "SWF: " + why;
    root_->playing = false;
    pending_.clear();
}

void SwfPlayer::clearList(TimelineState& state)
{
    *objects_ -= long(state.list.size());
    state.list.clear();
}

SwfPlayer::~SwfPlayer() = default;

avm1::Object* SwfPlayer::clipObject(const std::shared_ptr<TimelineState>& state)
{
    if (!state)
        return nullptr;
    if (!state->object) {
        state->object = vm_->newClip(state);
        // The path it was made for, to find the clip again once this one is gone.
        state->object->primitive = bridge_->targetPath(state->object);
        withObjects_.push_back(state);
    }
    return state->object;
}

void SwfPlayer::play()
{
    const bool keep = !started_ && rootSettled_;
    started_ = true;
    if (!keep)
        root_->playing = true;
}

std::shared_ptr<TimelineState> SwfPlayer::instantiate(std::uint16_t character, const std::shared_ptr<TimelineState>& parent,
                                                      std::uint16_t depth)
{
    const Character* c = movie_->character(character);
    const auto* sprite = c ? std::get_if<Sprite>(c) : nullptr;
    const int nesting = parent->nesting + 1;
    if (!sprite || nesting > MaxNesting || *live_ >= MaxSprites)
        return nullptr;
    auto state = std::make_shared<TimelineState>();
    state->timeline = &sprite->timeline;
    state->nesting = nesting;
    state->bornTick = tick_;
    state->live = live_;
    state->objects = objects_;
    state->parent = parent;
    state->depth = depth;
    ++*live_;
    apply(*state, 0);
    if (const Frame* first = sprite->timeline.frame(0))
        enter(state, *first);
    return state;
}

void SwfPlayer::place(TimelineState& state, const PlaceCommand& command)
{
    auto it = state.list.find(command.depth);
    const auto self = state.shared_from_this();
    if (!command.move || it == state.list.end()) {
        if (!command.character)
            return; // nothing there to change
        if (it == state.list.end()) {
            if (state.list.size() >= std::size_t(MaxObjectsPerTimeline))
                return refuse(QString("more than %1 display objects on one timeline").arg(MaxObjectsPerTimeline));
            if (*objects_ >= MaxDisplayObjects)
                return refuse(QString("more than %1 display objects in all").arg(MaxDisplayObjects));
        }
        DisplayObject object;
        object.character = *command.character;
        object.sprite = instantiate(object.character, self, command.depth);
        if (!refusal_.isEmpty())
            return;
        const auto [at, added] = state.list.insert_or_assign(command.depth, std::move(object));
        *objects_ += added ? 1 : 0;
        it = at;
    } else if (command.character && *command.character != it->second.character) {
        it->second.character = *command.character;
        it->second.sprite = instantiate(it->second.character, self, command.depth);
    }
    DisplayObject& object = it->second;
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
    if (object.sprite)
        object.sprite->name = object.name;
}

void SwfPlayer::apply(TimelineState& state, int frame)
{
    const Frame* f = state.timeline->frame(frame);
    if (!f)
        return;
    // Each command is work: past the tick's budget the rest waits for a later rebuild.
    for (const DisplayCommand& command : f->commands) {
        if (++work_ >= MaxWorkPerTick || !refusal_.isEmpty())
            return;
        if (const auto* p = std::get_if<PlaceCommand>(&command))
            place(state, *p);
        else
            *objects_ -= long(state.list.erase(std::get<RemoveCommand>(command).depth));
    }
}

void SwfPlayer::goTo(const std::shared_ptr<TimelineState>& state, int frame)
{
    frame = clampFrame(*state->timeline, frame);
    if (frame == state->frame)
        return;
    int from = state->frame + 1;
    if (frame < state->frame) {
        *objects_ -= long(std::erase_if(state->list, [](const auto& entry) { return !entry.second.scripted; }));
        apply(*state, 0);
        from = 1;
    }
    for (int f = from; f <= frame; ++f)
        apply(*state, f);
    state->frame = frame;
    if (const Frame* reached = state->timeline->frame(frame))
        enter(state, *reached);
}

void SwfPlayer::enter(const std::shared_ptr<TimelineState>& state, const Frame& frame)
{
    if (!frame.scripts.empty() || !frame.initScripts.empty())
        pending_.push_back({state, &frame});
    for (const SoundStart& start : frame.sounds)
        if (soundStarts_.size() < MaxSoundStarts)
            soundStarts_.push_back(&start);
}

void SwfPlayer::gotoFrame(int frame)
{
    if (!refusal_.isEmpty())
        return;
    work_ = 0;
    goTo(root_, frame);
    runActions();
}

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
    ++tick_;
    work_ = 0;
    advanceTimeline(root_, true, loop);
    runEnterFrame();
    runActions();
    runTimersAndCollect();
}

// onEnterFrame of every clip that scripts know, before the frame scripts, as Flash runs them.
void SwfPlayer::runEnterFrame()
{
    if (!scriptOptions_.enabled || vm_->disabled())
        return;
    std::vector<std::shared_ptr<TimelineState>> states;
    for (const auto& w : withObjects_)
        if (auto s = w.lock())
            states.push_back(std::move(s));
    static const QString name = QStringLiteral("onEnterFrame");
    for (const auto& s : states)
        if (s->object && (s == root_ || StageBridge::display(s)))
            vm_->runHandler(s->object, name);
}

void SwfPlayer::runActions()
{
    for (std::size_t i = 0; i < pending_.size() && work_ < MaxWorkPerTick; ++i) {
        const Pending pending = pending_[i];
        const auto state = pending.state.lock();
        if (!state || !scriptOptions_.enabled)
            continue;
        for (const InitScript& init : pending.frame->initScripts) {
            if (std::find(initialised_.begin(), initialised_.end(), init.sprite) != initialised_.end())
                continue;
            initialised_.push_back(init.sprite);
            ++work_;
            vm_->runScript(init.code, clipObject(root_));
        }
        for (const ActionCode& code : pending.frame->scripts) {
            if (++work_ >= MaxWorkPerTick || !refusal_.isEmpty())
                break;
            vm_->runScript(code, clipObject(state));
        }
    }
    pending_.clear();
}

void SwfPlayer::runTimersAndCollect()
{
    if (!scriptOptions_.enabled)
        return;
    vm_->runTimers();
    runActions();
    vm_->maybeCollect();
}

} // namespace gf::swf
