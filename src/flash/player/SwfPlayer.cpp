#include "flash/player/SwfPlayer.h"

#include "platform/Errors.h"

#include <algorithm>

namespace gf::swf {
namespace {

int clampFrame(const Timeline& timeline, int frame)
{
    return std::clamp(frame, 0, std::max(timeline.frameCount - 1, 0));
}

} // namespace

TimelineState::~TimelineState()
{
    if (live)
        --*live;
    if (objects)
        *objects -= long(list.size());
}

SwfPlayer::SwfPlayer(std::shared_ptr<const Movie> movie) : movie_(std::move(movie))
{
    root_ = std::make_shared<TimelineState>();
    root_->timeline = &movie_->root;
    root_->playing = false;
    root_->objects = objects_;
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

std::shared_ptr<TimelineState> SwfPlayer::instantiate(std::uint16_t character, int nesting)
{
    const Character* c = movie_->character(character);
    const auto* sprite = c ? std::get_if<Sprite>(c) : nullptr;
    if (!sprite || nesting > MaxNesting || *live_ >= MaxSprites)
        return nullptr;
    auto state = std::make_shared<TimelineState>();
    state->timeline = &sprite->timeline;
    state->nesting = nesting;
    state->bornTick = tick_;
    state->live = live_;
    state->objects = objects_;
    ++*live_;
    apply(*state, 0);
    if (const Frame* first = sprite->timeline.frame(0))
        enter(state, *first);
    return state;
}

void SwfPlayer::place(TimelineState& state, const PlaceCommand& command)
{
    auto it = state.list.find(command.depth);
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
        object.sprite = instantiate(object.character, state.nesting + 1);
        if (!refusal_.isEmpty())
            return;
        const auto [at, added] = state.list.insert_or_assign(command.depth, std::move(object));
        *objects_ += added ? 1 : 0;
        it = at;
    } else if (command.character && *command.character != it->second.character) {
        it->second.character = *command.character;
        it->second.sprite = instantiate(it->second.character, state.nesting + 1);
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
        clearList(*state);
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
    pending_.push_back({state, &frame.actions});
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
        else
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
    runActions();
}

void SwfPlayer::execute(const std::shared_ptr<TimelineState>& state, const Action& action)
{
    switch (action.kind) {
    case Action::Play:
        state->playing = true;
        break;
    case Action::Stop:
        state->playing = false;
        break;
    case Action::NextFrame:
    case Action::PreviousFrame:
        goTo(state, state->frame + (action.kind == Action::NextFrame ? 1 : -1));
        state->playing = false;
        break;
    case Action::GotoFrame:
        goTo(state, action.frame);
        state->playing = action.play;
        break;
    case Action::GotoLabel: {
        const int frame = state->timeline->labelFrame(action.label);
        if (frame >= 0)
            goTo(state, frame);
        state->playing = action.play;
        break;
    }
    }
}

void SwfPlayer::runActions()
{
    for (std::size_t i = 0; i < pending_.size() && work_ < MaxWorkPerTick; ++i) {
        const Pending pending = pending_[i];
        const auto state = pending.state.lock();
        if (!state)
            continue;
        for (const Action& action : *pending.actions) {
            if (++work_ >= MaxWorkPerTick || !refusal_.isEmpty())
                break;
            execute(state, action);
        }
    }
    pending_.clear();
}

} // namespace gf::swf
