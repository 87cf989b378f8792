/*
 * Steps the actions of registered nodes and turns elapsed time into progress for those with a
 * duration. Callbacks may add or remove nodes and actions in the middle of a step, so a removed
 * node leaves a null hole in the list, and finished actions are parked in a retired list. Both are
 * cleaned up when the step is over.
 */
#include "engine/actions/Action.h"

#include <algorithm>

#include "engine/scene/Node.h"

namespace engine {

namespace {
// Progress within this distance of the end counts as the end (fixed steps of 1/60 s do not
// add up to whole seconds exactly).
constexpr double kEndTolerance = 1e-6;
}  // namespace

void Action::startWithTarget(Node* target) {
    target_ = target;
    done_ = false;
    stopped_ = false;
}

void Action::stop() {
    stopped_ = true;
    done_ = true;
}

void FiniteTimeAction::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
}

void FiniteTimeAction::step(double dt) {
    if (done_) {
        return;
    }
    elapsed_ += dt;
    // Sixty steps of 1/60 s may add up to slightly under 1, which still finishes a one-second
    // action in that step.
    const bool finished = elapsed_ >= duration_ - kEndTolerance;
    const float t = (finished || duration_ <= 0) ? 1.0f : static_cast<float>(elapsed_ / duration_);
    update(t);
    // done_ is set only after the last update, so a stop() called from inside it still sees an
    // unfinished action.
    if (finished && !stopped_) {
        done_ = true;
    }
}

void ActionManager::add(Node* node) {
    if (!node->registeredForActions_) {
        node->registeredForActions_ = true;
        node->actionSlot_ = nodes_.size();
        nodes_.push_back(node);
    }
}

void ActionManager::remove(Node* node) {
    if (!node->registeredForActions_) {
        return;
    }
    node->registeredForActions_ = false;
    if (node->actionSlot_ < nodes_.size() && nodes_[node->actionSlot_] == node) {
        // Erasing here would shift the indices that update() is walking.
        nodes_[node->actionSlot_] = nullptr;
        hasHoles_ = true;
    }
}

void ActionManager::update(double dt) {
    stepping_ = true;
    ++step_;
    // Nodes added during the step land past this count and wait for the next one.
    const std::size_t nodeCount = nodes_.size();
    for (std::size_t i = 0; i < nodeCount; ++i) {
        Node* node = nodes_[i];
        if (node == nullptr || !node->isRunning()) {
            continue;
        }
        auto& actions = node->actions_;
        const std::size_t count = actions.size();
        // `count` leaves out actions appended meanwhile; the second bound covers a list that
        // shrank.
        for (std::size_t j = 0; j < count && j < actions.size(); ++j) {
            Action* action = actions[j].get();
            if (action == nullptr || action->isDone()) {
                continue;
            }
            if (action->runDuringStep_ == step_) {
                continue;
            }
            action->step(dt);
            // A node removed and added again has a new slot, so it also stops here.
            if (!node->isRunning() || nodes_[i] != node) {
                break;
            }
        }
        if (nodes_[i] == node) {
            std::erase_if(actions, [this](std::unique_ptr<Action>& a) {
                if (a == nullptr) {
                    return true;
                }
                if (a->isDone()) {
                    retired_.push_back(std::move(a));
                    return true;
                }
                return false;
            });
            if (actions.empty()) {
                node->registeredForActions_ = false;
                nodes_[i] = nullptr;
                hasHoles_ = true;
            }
        }
    }
    if (hasHoles_) {
        std::erase(nodes_, nullptr);
        // Compacting moved the nodes, so remove() needs fresh slots.
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            nodes_[i]->actionSlot_ = i;
        }
        hasHoles_ = false;
    }
    stepping_ = false;
    retired_.clear();
}

void ActionManager::clear() {
    for (Node* node : nodes_) {
        if (node != nullptr) {
            node->registeredForActions_ = false;
        }
    }
    nodes_.clear();
    retired_.clear();
    hasHoles_ = false;
}

}  // namespace engine
