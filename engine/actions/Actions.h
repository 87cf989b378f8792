/*
 * Declares the actions that change a Node over a run, and the wrappers that order, repeat or
 * re-time them. The create functions hand back owning pointers, so a whole tree is built by
 * nesting create calls, and each wrapper owns what it wraps. Finite actions work through
 * startWithTarget and update(t), and keep the state of their run in their own members.
 * RepeatForever stands apart: it derives from Action directly and overrides step(dt) in place of
 * update.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/core/Geometry.h"

namespace engine {

using ActionPtr = std::unique_ptr<FiniteTimeAction>;

// The constructor takes only the duration and the end point. from_ is (0, 0) on a new object, so
// the start point belongs to a run and not to the description of the move.
class MoveTo : public FiniteTimeAction {
  public:
    MoveTo(double duration, Vec2 to) : FiniteTimeAction(duration), to_(to) {}
    static ActionPtr create(double duration, Vec2 to) {
        return std::make_unique<MoveTo>(duration, to);
    }
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    Vec2 from_, to_;
};

// Stores an offset where MoveTo stores an end point, so the description names no fixed place.
class MoveBy : public FiniteTimeAction {
  public:
    MoveBy(double duration, Vec2 delta) : FiniteTimeAction(duration), delta_(delta) {}
    static ActionPtr create(double duration, Vec2 delta) {
        return std::make_unique<MoveBy>(duration, delta);
    }
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    Vec2 from_, delta_;
};

// Each axis has its own start and end value, so the two may scale by different amounts.
class ScaleTo : public FiniteTimeAction {
  public:
    ScaleTo(double duration, float sx, float sy) : FiniteTimeAction(duration), toX_(sx), toY_(sy) {}
    // One factor for both axes: create(2, 1.5f) stores 1.5 in toX_ and toY_, the same as create(2,
    // 1.5f, 1.5f).
    static ActionPtr create(double duration, float s) {
        return std::make_unique<ScaleTo>(duration, s, s);
    }
    static ActionPtr create(double duration, float sx, float sy) {
        return std::make_unique<ScaleTo>(duration, sx, sy);
    }
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    // Only the from values have defaults; a new constructor must set toX_ and toY_ itself or they
    // stay uninitialised.
    float fromX_ = 1, fromY_ = 1, toX_, toY_;
};

// Turns straight from the current angles to the given ones.
class RotateTo : public FiniteTimeAction {
  public:
    RotateTo(double duration, float ax, float ay)
        : FiniteTimeAction(duration), toX_(ax), toY_(ay) {}
    // One angle for both axes: create(1, 90) stores 90 in toX_ and in toY_.
    static ActionPtr create(double duration, float a) {
        return std::make_unique<RotateTo>(duration, a, a);
    }
    static ActionPtr create(double duration, float ax, float ay) {
        return std::make_unique<RotateTo>(duration, ax, ay);
    }
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    float fromX_ = 0, fromY_ = 0, toX_, toY_;
};

// The goal is kept as the int that was passed, with no clamping in the constructor. FadeIn and
// FadeOut use 255 and 0.
class FadeTo : public FiniteTimeAction {
  public:
    FadeTo(double duration, int opacity) : FiniteTimeAction(duration), to_(opacity) {}
    static ActionPtr create(double duration, int opacity) {
        return std::make_unique<FadeTo>(duration, opacity);
    }
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    int from_ = 255, to_;
};

// Only a factory: the object it returns is a FadeTo aimed at 255, so a change to FadeTo changes
// this as well.
struct FadeIn {
    static ActionPtr create(double duration) { return FadeTo::create(duration, 255); }
};
struct FadeOut {
    static ActionPtr create(double duration) { return FadeTo::create(duration, 0); }
};

// Takes up time and nothing else: the duration goes to the base class and the empty update leaves
// the target as it is.
class Delay : public FiniteTimeAction {
  public:
    explicit Delay(double duration) : FiniteTimeAction(duration) {}
    static ActionPtr create(double duration) { return std::make_unique<Delay>(duration); }
    void update(float) override {}
};

// Calls a function once, taking no time.
class Call : public FiniteTimeAction {
  public:
    // The duration is fixed at 0. The function is taken by value and moved in, so the action holds
    // its captures for as long as it lives.
    explicit Call(std::function<void()> fn) : FiniteTimeAction(0), fn_(std::move(fn)) {}
    static ActionPtr create(std::function<void()> fn) {
        return std::make_unique<Call>(std::move(fn));
    }
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    std::function<void()> fn_;
    // False on a new object and kept apart from the duration, since a zero length gives no
    // progress to judge by.
    bool called_ = false;
};

// Changes a value of the node at once (visibility, position, ...).
class InstantAction : public FiniteTimeAction {
  public:
    // The function is handed a Node*, so the same lambda can serve different nodes without
    // capturing one.
    explicit InstantAction(std::function<void(Node*)> fn)
        : FiniteTimeAction(0), fn_(std::move(fn)) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    std::function<void(Node*)> fn_;
    bool applied_ = false;
};

// Show, Hide, Place and RemoveSelf are stateless factories that return a plain ActionPtr, so
// callers do not depend on the concrete class behind it.
struct Show {
    static ActionPtr create();
};
struct Hide {
    static ActionPtr create();
};
struct Place {
    static ActionPtr create(Vec2 p);
};
struct RemoveSelf {
    static ActionPtr create();
};

// Owns its children. current_ and currentStarted_ describe one run, so a single object cannot keep
// track of two runs at the same time.
class Sequence : public FiniteTimeAction {
  public:
    explicit Sequence(std::vector<ActionPtr> actions);
    // Takes any number of ActionPtr values. A unique_ptr cannot be copied, so a named pointer must
    // be passed with std::move or the push_back does not compile.
    template <class... A>
    static ActionPtr create(A&&... actions) {
        // The comma fold pushes from left to right, so create(a, b, c) gives the list a, b, c. A
        // braced list would not do, because its elements can only be copied.
        std::vector<ActionPtr> list;
        (list.push_back(std::forward<A>(actions)), ...);
        return std::make_unique<Sequence>(std::move(list));
    }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

  private:
    std::vector<ActionPtr> actions_;
    std::vector<double> starts_;
    std::size_t current_ = 0;
    bool currentStarted_ = false;
};

// Owns its children as Sequence does, but keeps a flag for each child in finished_ where Sequence
// keeps one index, so several children can be under way together.
class Spawn : public FiniteTimeAction {
  public:
    explicit Spawn(std::vector<ActionPtr> actions);
    template <class... A>
    static ActionPtr create(A&&... actions) {
        // With no arguments the fold does nothing and the constructor receives an empty list.
        std::vector<ActionPtr> list;
        (list.push_back(std::forward<A>(actions)), ...);
        return std::make_unique<Spawn>(std::move(list));
    }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

  private:
    std::vector<ActionPtr> actions_;
    std::vector<bool> finished_;
};

// Owns a single inner action and not one copy per round, so count_ and innerStarted_ have to tell
// where the run stands.
class Repeat : public FiniteTimeAction {
  public:
    Repeat(ActionPtr inner, unsigned times);
    static ActionPtr create(ActionPtr inner, unsigned times) {
        return std::make_unique<Repeat>(std::move(inner), times);
    }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

  private:
    ActionPtr inner_;
    unsigned times_;
    unsigned count_ = 0;
    bool innerStarted_ = false;
};

// An ActionPtr points to a FiniteTimeAction, which this class is not, so the compiler rejects a
// RepeatForever as a child of Sequence, Spawn, Repeat or EaseAction. It can only be the outermost
// action.
class RepeatForever : public Action {
  public:
    explicit RepeatForever(ActionPtr inner) : inner_(std::move(inner)) {}
    // Returns its own type because the pointer would not convert to ActionPtr.
    static std::unique_ptr<RepeatForever> create(ActionPtr inner) {
        return std::make_unique<RepeatForever>(std::move(inner));
    }
    void startWithTarget(Node* target) override;
    void step(double dt) override;
    void stop() override;

  private:
    ActionPtr inner_;
};

// Shows a list of pictures one after another on a sprite, each for `delayPerFrame` seconds.
class FrameAnimation : public FiniteTimeAction {
  public:
    FrameAnimation(std::vector<std::string> pictures, double delayPerFrame,
                   bool restoreOriginal = false);
    static ActionPtr create(std::vector<std::string> pictures, double delayPerFrame,
                            bool restoreOriginal = false) {
        return std::make_unique<FrameAnimation>(std::move(pictures), delayPerFrame,
                                                restoreOriginal);
    }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

  private:
    std::vector<std::string> pictures_;
    bool restoreOriginal_;
    std::string original_;
    // -1 is no index into pictures_, so even the first picture, index 0, differs from it on a new
    // object.
    int shown_ = -1;
};

// Time-warping wrapper around another action.
class EaseAction : public FiniteTimeAction {
  public:
    // inner must not be null, since its duration is read here. The base class is initialised
    // before the members, so getDuration runs while inner still holds the action; after the move
    // it would be null.
    EaseAction(ActionPtr inner, std::function<float(float)> curve)
        : FiniteTimeAction(inner->getDuration()),
          inner_(std::move(inner)),
          curve_(std::move(curve)) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

  private:
    ActionPtr inner_;
    std::function<float(float)> curve_;
};

namespace easing {
// Plain functions on floats, usable without a node or an action. The period or rate is a second
// argument, so it has to be bound before one of these fits the one-argument curve of EaseAction.
float elasticIn(float t, float period);
float elasticOut(float t, float period);
float backOut(float t);
float easeOut(float t, float rate);
float easeIn(float t, float rate);
}  // namespace easing

struct EaseElasticIn {
    static ActionPtr create(ActionPtr inner, float period = 0.3f);
};
struct EaseElasticOut {
    static ActionPtr create(ActionPtr inner, float period = 0.3f);
};
struct EaseBackOut {
    static ActionPtr create(ActionPtr inner);
};
struct EaseOut {
    static ActionPtr create(ActionPtr inner, float rate);
};
struct EaseIn {
    static ActionPtr create(ActionPtr inner, float rate);
};

}  // namespace engine
