/*
 * Keeps the registered listeners and the touches in progress, and delivers touches and keys to
 * listeners under the root node. Each dispatch asks listenersFor for a front-to-back list of raw
 * pointers and walks it until a listener stops the event or, for a new touch, swallows it.
 * Callbacks may remove listeners during that walk, so removal only marks an entry dead, and
 * compact erases it once no dispatch is running. Touches are tracked even while delivery is
 * switched off.
 */
#include "engine/events/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/scene/Node.h"

namespace engine {

void EventDispatcher::addListener(const std::shared_ptr<EventListener>& listener, Node* node) {
    // A listener belongs to one node at a time: adding it again before it is removed has no
    // effect.
    if (!listener || listener->registered_ || node == nullptr) {
        return;
    }
    listener->registered_ = true;
    listener->alive_ = true;
    listener->node_ = node;
    // The count lets removeEventListenersForNode return at once for a node that has no listeners.
    ++node->listenerCount_;
    listeners_.push_back(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    for (auto& l : listeners_) {
        if (l.get() == listener && l->alive_) {
            // Marked and not erased: a dispatch further up the stack may still hold a raw pointer
            // to this listener, and erasing could destroy it while its own callback runs.
            l->alive_ = false;
            l->registered_ = false;
            if (l->node_ != nullptr) {
                --l->node_->listenerCount_;
            }
            hasDead_ = true;
        }
    }
    compact();
}

void EventDispatcher::removeEventListenersForNode(Node* node) {
    if (node->listenerCount_ == 0) {
        return;
    }
    node->listenerCount_ = 0;
    for (auto& l : listeners_) {
        if (l->node_ == node && l->alive_) {
            l->alive_ = false;
            l->registered_ = false;
            // Drops the link to the node, so getNode returns null from here on and no later
            // dispatch can follow it.
            l->node_ = nullptr;
            hasDead_ = true;
        }
    }
    compact();
}

void EventDispatcher::compact() {
    // dispatching_ is a counter and not a flag because a callback may dispatch another event; only
    // the outermost one may erase.
    if (dispatching_ == 0 && hasDead_) {
        std::erase_if(listeners_, [](const auto& l) { return !l->alive_; });
        hasDead_ = false;
    }
}

void EventDispatcher::clear() {
    for (auto& l : listeners_) {
        // Others may still share ownership of a listener, so its flags are reset as well, and it
        // can be added again later.
        l->alive_ = false;
        l->registered_ = false;
        l->node_ = nullptr;
    }
    listeners_.clear();
    touches_.clear();
    enabled_ = true;
    blocked_ = false;
    root_ = nullptr;
    hasDead_ = false;
}

// Collects listeners in drawing order and then reverses the list, so the front-most node comes
// first. If a node has listeners 1 and 2 and its child with z 0 has listener 3, drawOrder is 2, 1,
// 3 and the result is 3, 1, 2.
std::vector<EventListener*> EventDispatcher::listenersFor(Node* root) const {
    std::vector<EventListener*> result;
    if (root == nullptr) {
        return result;
    }
    // Grouping by node first means the tree is walked once, however many listeners there are.
    // Listeners on nodes outside the subtree are never looked up.
    std::unordered_map<const Node*, std::vector<EventListener*>> byNode;
    for (const auto& l : listeners_) {
        if (l->alive_ && l->node_ != nullptr) {
            byNode[l->node_].push_back(l.get());
        }
    }
    if (byNode.empty()) {
        return result;
    }
    // Drawing order: children below (negative z), the node, the other children.
    std::vector<EventListener*> drawOrder;
    auto visit = [&](auto&& self, const Node* node) -> void {
        const auto& children = node->getChildren();
        std::size_t i = 0;
        // Relies on getChildren listing the negative z values first; the loop stops at the first
        // child with z of 0 or more, and the second loop takes the rest.
        for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) {
            self(self, children[i].get());
        }
        if (auto it = byNode.find(node); it != byNode.end()) {
            // Listeners of one node: the first registered hears first.
            drawOrder.insert(drawOrder.end(), it->second.rbegin(), it->second.rend());
        }
        for (; i < children.size(); ++i) {
            self(self, children[i].get());
        }
    };
    visit(visit, root);
    result.assign(drawOrder.rbegin(), drawOrder.rend());
    return result;
}

std::vector<TouchListener*> EventDispatcher::touchListenersFor(Node* root) const {
    std::vector<TouchListener*> result;
    for (EventListener* l : listenersFor(root)) {
        if (auto* t = dynamic_cast<TouchListener*>(l)) {
            result.push_back(t);
        }
    }
    return result;
}

void EventDispatcher::dispatchTouch(TouchPhase phase, int id, Vec2 view, Vec2 world) {
    auto found = std::find_if(touches_.begin(), touches_.end(),
                              [id](const auto& t) { return t->id_ == id; });
    Touch* touch = nullptr;
    if (phase == TouchPhase::Began) {
        if (found != touches_.end()) {
            touches_.erase(found);  // a new touch with a stale id replaces the old one
        }
        auto t = std::make_unique<Touch>();
        t->id_ = id;
        // A new touch has not moved yet, so its previous and current points are equal.
        t->view_ = t->previousView_ = view;
        t->world_ = t->previousWorld_ = world;
        touch = t.get();
        touches_.push_back(std::move(t));
    } else {
        if (found == touches_.end()) {
            return;  // no such touch in progress
        }
        touch = found->get();
        // The old points must be saved before the new ones overwrite them, or every move would
        // look like no move.
        touch->previousView_ = touch->view_;
        touch->previousWorld_ = touch->world_;
        touch->view_ = view;
        touch->world_ = world;
    }
    // Keep the touch alive for the whole dispatch even if a listener ends it.
    std::unique_ptr<Touch> finished;
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        auto it = std::find_if(touches_.begin(), touches_.end(),
                               [touch](const auto& t) { return t.get() == touch; });
        finished = std::move(*it);
        touches_.erase(it);
    }

    // Tested only after the touch list is updated, so touches that begin or end while events are
    // blocked are still recorded.
    const bool deliver = enabled_ && !blocked_ && root_ != nullptr;
    ++dispatching_;
    if (deliver) {
        Event event;
        for (TouchListener* l : touchListenersFor(root_)) {
            // Tested again for each listener, because a callback earlier in this loop may have
            // removed or disabled it or stopped its node.
            if (!l->alive_ || !l->isEnabled() || !l->node_ || !l->node_->isRunning()) {
                continue;
            }
            auto claim = std::find(l->claimed_.begin(), l->claimed_.end(), id);
            if (phase == TouchPhase::Began) {
                // Without an onTouchBegan a listener cannot claim the touch, so its other touch
                // callbacks are not called either.
                const bool claimed = l->onTouchBegan && l->onTouchBegan(touch, &event);
                if (claimed) {
                    if (claim == l->claimed_.end()) {
                        l->claimed_.push_back(id);
                    }
                    // Leaving the loop is enough to keep the whole touch from the listeners
                    // behind: they never claim it, so its later phases pass them by.
                    if (l->swallow_) {
                        break;
                    }
                }
            } else if (claim != l->claimed_.end()) {
                // The claim ends before the callback runs, even if there is no callback for this
                // phase.
                if (phase != TouchPhase::Moved) {
                    l->claimed_.erase(claim);
                }
                auto& fn = phase == TouchPhase::Moved   ? l->onTouchMoved
                           : phase == TouchPhase::Ended ? l->onTouchEnded
                                                        : l->onTouchCancelled;
                if (fn) {
                    fn(touch, &event);
                }
            }
            if (event.isStopped()) {
                break;
            }
        }
    }
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // The touch is over for everyone, whether or not they heard its end.
        for (auto& l : listeners_) {
            if (auto* t = dynamic_cast<TouchListener*>(l.get())) {
                // A listener that was disabled at the end keeps its claim until here. Left in
                // place, it would pass moves of a later touch with the same id to a listener that
                // had refused it.
                std::erase(t->claimed_, id);
            }
        }
    }
    --dispatching_;
    compact();
}

// Keys have no claims: each enabled key listener under the root hears the press or release,
// front-most first, until one stops the event.
void EventDispatcher::dispatchKey(KeyCode code, bool pressed) {
    if (!enabled_ || blocked_ || root_ == nullptr) {
        return;
    }
    ++dispatching_;
    Event event;
    for (EventListener* l : listenersFor(root_)) {
        // listenersFor returns listeners of every kind; the cast gives null for those that do not
        // listen to keys.
        auto* k = dynamic_cast<KeyListener*>(l);
        if (k == nullptr || !k->alive_ || !k->isEnabled() || !k->getNode() ||
            !k->getNode()->isRunning()) {
            continue;
        }
        auto& fn = pressed ? k->onKeyPressed : k->onKeyReleased;
        if (fn) {
            fn(code, &event);
        }
        if (event.isStopped()) {
            break;
        }
    }
    --dispatching_;
    compact();
}

}  // namespace engine
