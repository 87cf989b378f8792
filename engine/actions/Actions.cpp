/*
 * Implements the concrete actions: moves, scales, rotations and fades, callbacks, picture
 * animations, and wrappers that combine or ease other actions. Starting an action records the
 * state of the target, and update(t) computes the new state from that record and the progress.
 * Sequence, Spawn, Repeat and EaseAction drive their children through update() with progress they
 * work out themselves, so a child's own clock does not run there. RepeatForever has no end and
 * steps its child by time instead. Stopping a wrapper stops its children too.
 */
#include "engine/actions/Actions.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace engine {

namespace {
// Progress outside 0 to 1 extrapolates, which lets eased actions swing past either end.
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
}  // namespace

void MoveTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    // Read at the start, not at construction, so a move inside a sequence begins where the
    // previous action left the node.
    from_ = target->getPosition();
}

void MoveTo::update(float t) {
    // Exactly 1 lands on the target; eased progress beyond 1 overshoots it.
    target_->setPosition(t == 1.0f ? to_ : Vec2(lerp(from_.x, to_.x, t), lerp(from_.y, to_.y, t)));
}

void MoveBy::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    from_ = target->getPosition();
}

void MoveBy::update(float t) {
    // Computed from the start position, not added to the current one, so rounding does not build
    // up over the frames. A position set by other code in the meantime is overwritten.
    target_->setPosition(from_ + delta_ * t);
}

void ScaleTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    fromX_ = target->getScaleX();
    fromY_ = target->getScaleY();
}

void ScaleTo::update(float t) {
    // The interpolation can miss the target by a rounding error at 1, so the exact values are set.
    if (t == 1.0f) {
        target_->setScale(toX_, toY_);
    } else {
        target_->setScale(lerp(fromX_, toX_, t), lerp(fromY_, toY_, t));
    }
}

void RotateTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    fromX_ = target->getRotationX();
    fromY_ = target->getRotationY();
}

void RotateTo::update(float t) {
    if (t == 1.0f) {
        target_->setRotation(toX_, toY_);
    } else {
        target_->setRotation(lerp(fromX_, toX_, t), lerp(fromY_, toY_, t));
    }
}

void FadeTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    from_ = target->getOpacity();
}

void FadeTo::update(float t) {
    // Unlike a move, a fade does not follow eased progress beyond 1; it stays at its target.
    if (t >= 1.0f) {
        target_->setOpacity(to_);
        return;
    }
    // Truncated, so a fade from 254 to 255 reaches 255 only at its end: the game uses such
    // fades as busy timers.
    const float v = lerp(static_cast<float>(from_), static_cast<float>(to_), t);
    target_->setOpacity(static_cast<int>(v));
}

void Call::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    // Cleared at each start, so a Call inside a Repeat fires once per round.
    called_ = false;
}

void Call::update(float) {
    if (!called_) {
        // Set before the call, so an update that re-enters from the callback does not fire it
        // again.
        called_ = true;
        if (fn_) {
            fn_();
        }
    }
}

void InstantAction::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    applied_ = false;
}

// Fires once per start like Call, but hands the target to the function, which must not be empty.
void InstantAction::update(float) {
    if (!applied_) {
        applied_ = true;
        fn_(target_);
    }
}

ActionPtr Show::create() {
    return std::make_unique<InstantAction>([](Node* n) { n->setVisible(true); });
}
ActionPtr Hide::create() {
    return std::make_unique<InstantAction>([](Node* n) { n->setVisible(false); });
}
ActionPtr Place::create(Vec2 p) {
    return std::make_unique<InstantAction>([p](Node* n) { n->setPosition(p); });
}
ActionPtr RemoveSelf::create() {
    return std::make_unique<InstantAction>([](Node* n) { n->removeFromParent(); });
}

namespace {
double totalDuration(const std::vector<ActionPtr>& actions) {
    double sum = 0;
    for (const auto& a : actions) {
        sum += a->getDuration();
    }
    return sum;
}
double longestDuration(const std::vector<ActionPtr>& actions) {
    double longest = 0;
    for (const auto& a : actions) {
        longest = std::max(longest, a->getDuration());
    }
    return longest;
}
}  // namespace

// The base is initialised first, so totalDuration reads the list before it is moved away.
// Durations 1, 0 and 2 give starts 0, 1 and 1 and a total of 3.
Sequence::Sequence(std::vector<ActionPtr> actions)
    : FiniteTimeAction(totalDuration(actions)), actions_(std::move(actions)) {
    double start = 0;
    for (const auto& a : actions_) {
        starts_.push_back(start);
        start += a->getDuration();
    }
}

// Children are not started here but when their turn comes, so each one reads the state its
// predecessor left.
void Sequence::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    current_ = 0;
    currentStarted_ = false;
}

// One call can finish several children. With children of 1 s and 2 s, t = 0.5 is 1.5 s: the first
// gets update(1) and the second starts and gets (1.5 - 1) / 2 = 0.25. The loop tests stopped_ each
// time because a child's callback may stop the sequence.
void Sequence::update(float t) {
    const double now = static_cast<double>(t) * getDuration();
    while (current_ < actions_.size() && !stopped_) {
        FiniteTimeAction& child = *actions_[current_];
        if (!currentStarted_) {
            child.startWithTarget(target_);
            currentStarted_ = true;
        }
        const double begin = starts_[current_];
        const double end = begin + child.getDuration();
        // At t = 1 every remaining child is completed, whatever rounding did to the times.
        if (t >= 1.0f || end <= now + 1e-6) {
            child.update(1.0f);
            ++current_;
            currentStarted_ = false;
            continue;
        }
        const double local = child.getDuration() > 0 ? (now - begin) / child.getDuration() : 1.0;
        // A child may complete up to 1e-6 s early, which puts `now` just before the next one's
        // begin; the max keeps that from becoming negative progress.
        child.update(static_cast<float>(std::max(0.0, local)));
        break;
    }
}

void Sequence::stop() {
    for (auto& a : actions_) {
        a->stop();
    }
    FiniteTimeAction::stop();
}

Spawn::Spawn(std::vector<ActionPtr> actions)
    : FiniteTimeAction(longestDuration(actions)), actions_(std::move(actions)) {}

// All children start together, so each records its start before any of them has changed the
// target.
void Spawn::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    finished_.assign(actions_.size(), false);
    for (auto& a : actions_) {
        a->startWithTarget(target);
    }
}

// Shorter children finish early and are then skipped. With 1 s and 2 s, t = 0.75 is 1.5 s: the
// first gets its final update(1) and the second gets 0.75.
void Spawn::update(float t) {
    const double now = static_cast<double>(t) * getDuration();
    for (std::size_t i = 0; i < actions_.size() && !stopped_; ++i) {
        if (finished_[i]) {
            continue;
        }
        FiniteTimeAction& child = *actions_[i];
        const double d = child.getDuration();
        // The test for d <= 0 also keeps the division below from dividing by zero.
        if (t >= 1.0f || d <= 0 || now >= d - 1e-6) {
            finished_[i] = true;
            child.update(1.0f);
        } else {
            child.update(static_cast<float>(now / d));
        }
    }
}

void Spawn::stop() {
    for (auto& a : actions_) {
        a->stop();
    }
    FiniteTimeAction::stop();
}

// The duration is read from `inner` before the member takes ownership, since the base is
// initialised first. `inner` must not be null.
Repeat::Repeat(ActionPtr inner, unsigned times)
    : FiniteTimeAction(inner->getDuration() * times), inner_(std::move(inner)), times_(times) {}

void Repeat::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    count_ = 0;
    innerStarted_ = false;
}

// `done` counts rounds: with 4 times, t = 0.6 gives 2.4, so two rounds are complete and the third
// is at 0.4. Each round restarts the inner action, so a repeated MoveBy continues from where the
// last round ended.
void Repeat::update(float t) {
    const double done = static_cast<double>(t) * times_;
    while (count_ < times_ && !stopped_) {
        if (!innerStarted_) {
            inner_->startWithTarget(target_);
            innerStarted_ = true;
        }
        if (t >= 1.0f || done >= count_ + 1 - 1e-6) {
            inner_->update(1.0f);
            ++count_;
            innerStarted_ = false;
            continue;
        }
        inner_->update(static_cast<float>(std::max(0.0, done - count_)));
        break;
    }
}

void Repeat::stop() {
    inner_->stop();
    FiniteTimeAction::stop();
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::step(double dt) {
    inner_->step(dt);
    // Carry the time past the end into the next round, so the loop keeps its period.
    int rounds = 0;
    // With a 0.1 s inner action and a step of 0.35 s, the carry goes 0.25, 0.15, 0.05, and the
    // last round stays unfinished. The cap bounds the work of one huge step. If the inner action's
    // callback stops the loop, stopped_ prevents a restart.
    while (inner_->isDone() && !stopped_ && rounds++ < 1000) {
        const double carry = inner_->overshoot();
        inner_->startWithTarget(target_);
        // An inner action without duration would finish again at once, so it gets only one round
        // per step.
        if (carry <= 0 || inner_->getDuration() <= 0) {
            break;
        }
        inner_->step(carry);
    }
}

void RepeatForever::stop() {
    inner_->stop();
    Action::stop();
}

FrameAnimation::FrameAnimation(std::vector<std::string> pictures, double delayPerFrame,
                               bool restoreOriginal)
    : FiniteTimeAction(delayPerFrame * static_cast<double>(pictures.size())),
      pictures_(std::move(pictures)),
      restoreOriginal_(restoreOriginal) {}

void FrameAnimation::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    // No index matches -1, so the first update always sets a picture.
    shown_ = -1;
    if (auto* sprite = dynamic_cast<Sprite*>(target)) {
        original_ = sprite->getPicture();
    }
}

// With 4 pictures, t = 0.5 shows index 2. At t = 1 the floor gives 4, which the clamp brings back
// to the last picture, 3; negative eased progress shows the first. A target that is not a Sprite
// is left alone.
void FrameAnimation::update(float t) {
    auto* sprite = dynamic_cast<Sprite*>(target_);
    if (sprite == nullptr || pictures_.empty()) {
        return;
    }
    const int n = static_cast<int>(pictures_.size());
    const int index = std::clamp(static_cast<int>(std::floor(t * static_cast<float>(n))), 0, n - 1);
    if (index != shown_) {
        shown_ = index;
        sprite->setPicture(pictures_[static_cast<std::size_t>(index)]);
    }
    if (t >= 1.0f && restoreOriginal_) {
        sprite->setPicture(original_);
    }
}

void FrameAnimation::stop() {
    // Must come before the base stop(), which sets done_. If the action was never started, target_
    // is null and the cast yields null.
    if (restoreOriginal_ && !done_) {
        if (auto* sprite = dynamic_cast<Sprite*>(target_)) {
            sprite->setPicture(original_);
        }
    }
    FiniteTimeAction::stop();
}

void EaseAction::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    inner_->startWithTarget(target);
}

void EaseAction::update(float t) {
    // The end bypasses the curve, so the inner action receives exactly 1 and lands on its target.
    inner_->update(t >= 1.0f ? 1.0f : curve_(t));
}

void EaseAction::stop() {
    inner_->stop();
    FiniteTimeAction::stop();
}

namespace easing {

namespace {
// A period that is not positive (it divides) takes the usual 0.3.
float usablePeriod(float period) {
    return period > 0.0f && std::isfinite(period) ? period : 0.3f;
}
// A rate that is not positive (t^(1/rate) or t^rate would be infinite at 0) is linear.
float usableRate(float rate) {
    return rate > 0.0f && std::isfinite(rate) ? rate : 1.0f;
}
}  // namespace

// A sine wave that grows towards the end. The shift of a quarter period makes the formula meet 1
// at t = 1: the angle is -pi/2, its sine -1, and the minus sign turns that into 1. Near t = 0 it
// only comes close to 0, so the ends are returned directly.
float elasticIn(float t, float period) {
    if (t <= 0.0f || t >= 1.0f) {
        return t;
    }
    period = usablePeriod(period);
    const float s = period / 4.0f;
    const float u = t - 1.0f;
    return -std::pow(2.0f, 10.0f * u) * std::sin((u - s) * 2.0f * kPi / period);
}

// The mirror image of elasticIn, 1 - elasticIn(1 - t): the swing is largest at the start and dies
// out around 1.
float elasticOut(float t, float period) {
    if (t <= 0.0f || t >= 1.0f) {
        return t;
    }
    period = usablePeriod(period);
    const float s = period / 4.0f;
    return std::pow(2.0f, -10.0f * t) * std::sin((t - s) * 2.0f * kPi / period) + 1.0f;
}

// Rises past 1 and comes back: t = 0.5 gives about 1.088, while 0 and 1 map to themselves up to
// rounding.
float backOut(float t) {
    constexpr float kOvershoot = 1.70158f;
    const float u = t - 1.0f;
    return u * u * ((kOvershoot + 1.0f) * u + kOvershoot) + 1.0f;
}

// Fast first, then slow, for a rate above 1: with rate 2, t = 0.25 gives 0.5.
float easeOut(float t, float rate) {
    return std::pow(t, 1.0f / usableRate(rate));
}

// The inverse of easeOut at the same rate: with rate 2, t = 0.5 gives 0.25.
float easeIn(float t, float rate) {
    return std::pow(t, usableRate(rate));
}

}  // namespace easing

// The wrapper takes ownership of `inner`, and the curve keeps its own copy of the period. An
// unusable period is replaced when the curve is evaluated, not here.
ActionPtr EaseElasticIn::create(ActionPtr inner, float period) {
    return std::make_unique<EaseAction>(std::move(inner),
                                        [period](float t) { return easing::elasticIn(t, period); });
}
ActionPtr EaseElasticOut::create(ActionPtr inner, float period) {
    return std::make_unique<EaseAction>(
        std::move(inner), [period](float t) { return easing::elasticOut(t, period); });
}
ActionPtr EaseBackOut::create(ActionPtr inner) {
    return std::make_unique<EaseAction>(std::move(inner),
                                        [](float t) { return easing::backOut(t); });
}
ActionPtr EaseOut::create(ActionPtr inner, float rate) {
    return std::make_unique<EaseAction>(std::move(inner),
                                        [rate](float t) { return easing::easeOut(t, rate); });
}
ActionPtr EaseIn::create(ActionPtr inner, float rate) {
    return std::make_unique<EaseAction>(std::move(inner),
                                        [rate](float t) { return easing::easeIn(t, rate); });
}

}  // namespace engine
