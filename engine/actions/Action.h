#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Node;

// Something that changes a node over time. Actions are owned by the node that runs them.
class Action {
  public:
    virtual ~Action() = default;

    // Binds the action to its node and resets it to its beginning.
    virtual void startWithTarget(Node* target);
    // Advances by dt seconds.
    virtual void step(double dt) = 0;
    // Stops the action where it is; it will do nothing more.
    virtual void stop();

    bool isDone() const { return done_; }
    bool isStopped() const { return stopped_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

  protected:
    Node* target_ = nullptr;
    bool done_ = false;
    bool stopped_ = false;

  private:
    friend class ActionManager;
    friend class Node;
    int tag_ = -1;
    // The action step during which the action was run (0: outside any): it takes its first
    // step in the next one.
    std::uint64_t runDuringStep_ = 0;
};

// An action with a fixed duration, driven by its progress t from 0 to 1.
class FiniteTimeAction : public Action {
  public:
    explicit FiniteTimeAction(double duration) : duration_(duration < 0 ? 0 : duration) {}

    double getDuration() const { return duration_; }
    // Time stepped past the end, once done.
    double overshoot() const { return elapsed_ > duration_ ? elapsed_ - duration_ : 0.0; }

    void startWithTarget(Node* target) override;
    void step(double dt) override;
    // Sets the state at progress t (0 to 1; eased progress may leave that range).
    virtual void update(float t) = 0;

  private:
    double duration_;
    double elapsed_ = 0;
};

// Steps the actions of every running node, once a frame.
class ActionManager {
  public:
    void update(double dt);
    // Counts action steps; nonzero while one is in progress.
    std::uint64_t currentStep() const { return stepping_ ? step_ : 0; }
    // Drops everything (used when the engine is reset).
    void clear();

  private:
    friend class Node;
    void add(Node* node);
    void remove(Node* node);
    // Stopped actions live until the end of the step, so a callback can stop the action that
    // is calling it.
    void retire(std::unique_ptr<Action> action) { retired_.push_back(std::move(action)); }

    std::vector<Node*> nodes_;
    std::vector<std::unique_ptr<Action>> retired_;
    std::uint64_t step_ = 0;
    bool stepping_ = false;
    bool hasHoles_ = false;
};

ActionManager& actionManager();

}  // namespace engine
