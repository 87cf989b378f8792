/*
 * Keeps the scene tree: ownership, drawing order, transforms, actions and the running state. A
 * parent owns its children and they point back to it without owning. Entering and leaving the
 * stage spread down from a node to its children, and attaching to a running parent enters the
 * child at once. Sorting and transforms are put off until needed and guarded by childrenSorted_
 * and transformValid_. Removed nodes go to the director and stopped actions to the action manager
 * instead of being destroyed on the spot.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/Action.h"
#include "engine/events/EventDispatcher.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/Scheduler.h"

namespace engine {

namespace {
std::uint64_t nextArrival() {
    static std::uint64_t counter = 0;
    return ++counter;
}
}  // namespace

Node::Node() : orderOfArrival_(nextArrival()) {}

// The managers hold plain pointers to this node, so it unregisters before its members go. The
// children are destroyed after this body, and clearing their parent pointer keeps them from
// reaching a half-destroyed parent.
Node::~Node() {
    actionManager().remove(this);
    scheduler().unscheduleAll(this);
    eventDispatcher().removeEventListenersForNode(this);
    for (auto& child : children_) {
        child->parent_ = nullptr;
    }
}

void Node::attachChild(std::unique_ptr<Node> child, int localZOrder) {
    if (!child) {
        return;
    }
    child->parent_ = this;
    child->localZOrder_ = localZOrder;
    // A child attached again counts as newest and goes after siblings of equal z.
    child->orderOfArrival_ = nextArrival();
    Node* raw = child.get();
    children_.push_back(std::move(child));
    childrenSorted_ = false;
    // Comes last, so that onEnter() finds the parent set and the child already in the list.
    if (running_) {
        raw->onEnter();
    }
}

// Hands ownership to the caller, or returns null when the pointer is not a direct child.
std::unique_ptr<Node> Node::detachChild(Node* child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const auto& c) { return c.get() == child; });
    if (it == children_.end()) {
        return nullptr;
    }
    std::unique_ptr<Node> owned = std::move(*it);
    // Erased before onExit(), which may itself change the list and invalidate the iterator; the
    // parent pointer stays set until onExit() has returned.
    children_.erase(it);
    if (owned->running_) {
        owned->onExit();
    }
    owned->parent_ = nullptr;
    return owned;
}

const std::vector<std::unique_ptr<Node>>& Node::getChildren() const {
    sortChildren();
    return children_;
}

void Node::sortChildren() const {
    if (childrenSorted_) {
        return;
    }
    // Sorts by z, then by arrival: (z 0, arrival 6), (z -1, arrival 7), (z 0, arrival 5) become
    // arrivals 7, 5, 6.
    std::stable_sort(children_.begin(), children_.end(), [](const auto& a, const auto& b) {
        if (a->localZOrder_ != b->localZOrder_) {
            return a->localZOrder_ < b->localZOrder_;
        }
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenSorted_ = true;
}

// Searches direct children only and does not sort first, so with duplicate tags the result depends
// on the list's current order.
Node* Node::getChildByTag(int tag) const {
    for (const auto& c : children_) {
        if (c->tag_ == tag) {
            return c.get();
        }
    }
    return nullptr;
}

void Node::removeFromParent() {
    if (parent_ != nullptr) {
        parent_->removeChild(this);
    }
}

void Node::removeChild(Node* child) {
    if (auto owned = detachChild(child)) {
        director().retire(std::move(owned));
    }
}

void Node::removeAllChildren() {
    // Runs until the list is empty, so children added by an onExit() on the way are removed too.
    while (!children_.empty()) {
        removeChild(children_.back().get());
    }
}

void Node::setLocalZOrder(int z) {
    if (z == localZOrder_) {
        return;
    }
    localZOrder_ = z;
    // A changed z also renews the arrival, which puts the node after siblings already at that z.
    orderOfArrival_ = nextArrival();
    if (parent_ != nullptr) {
        parent_->childrenSorted_ = false;
    }
}

// The result is cached, so whatever changes position, rotation, scale, anchor or content size must
// clear transformValid_.
Affine Node::nodeToParentTransform() const {
    if (transformValid_) {
        return transform_;
    }
    const float rx = degreesToRadians(rotationX_);
    const float ry = degreesToRadians(rotationY_);
    // Columns: where the node's x and y axes point in the parent (clockwise angles).
    Affine m;
    // At 90 degrees and scale 1 the x axis becomes (0, -1) and the y axis (1, 0), a clockwise turn
    // with y up. Unequal angles skew the node.
    m.a = std::cos(rx) * scaleX_;
    m.b = -std::sin(rx) * scaleX_;
    m.c = std::sin(ry) * scaleY_;
    m.d = std::cos(ry) * scaleY_;
    const Vec2 anchorInPoints(anchor_.x * contentSize_.width, anchor_.y * contentSize_.height);
    Vec2 origin = position_;
    if (ignoresAnchorForPosition_) {
        origin += anchorInPoints;
    }
    // Shifts the origin so that the anchor point lands on the position. Size 100 x 40, anchor 0.5,
    // scale 2 and position (200, 100) give turned = (100, 40) and a translation of (100, 60).
    const Vec2 turned = m.applyVector(anchorInPoints);
    m.tx = origin.x - turned.x;
    m.ty = origin.y - turned.y;
    transform_ = m;
    transformValid_ = true;
    return m;
}

Affine Node::nodeToWorldTransform() const {
    Affine m = nodeToParentTransform();
    for (const Node* p = parent_; p != nullptr; p = p->parent_) {
        // The parent's matrix goes on the left, so a point passes through the innermost transform
        // first.
        m = p->nodeToParentTransform() * m;
    }
    return m;
}

Rect Node::getBoundingBox() const {
    return nodeToParentTransform().applyRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    return worldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const {
    return nodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(Vec2 worldPoint) const {
    return convertToNodeSpace(worldPoint) -
           Vec2(anchor_.x * contentSize_.width, anchor_.y * contentSize_.height);
}

Vec2 Node::convertToWorldSpaceAR(Vec2 nodePoint) const {
    return convertToWorldSpace(
        nodePoint + Vec2(anchor_.x * contentSize_.width, anchor_.y * contentSize_.height));
}

// The node keeps ownership; the returned pointer is only for reference.
Action* Node::runAction(std::unique_ptr<Action> action) {
    if (!action) {
        return nullptr;
    }
    Action* raw = action.get();
    action->startWithTarget(this);
    action->runDuringStep_ = actionManager().currentStep();
    actions_.push_back(std::move(action));
    actionManager().add(this);
    return raw;
}

void Node::stopAllActions() {
    for (auto& a : actions_) {
        if (a) {
            a->stop();
            actionManager().retire(std::move(a));
        }
    }
    actions_.clear();
}

void Node::stopAction(Action* action) {
    for (auto& a : actions_) {
        if (a && a.get() == action) {
            a->stop();
            actionManager().retire(std::move(a));
        }
    }
    // Slots are emptied in the loop and erased here, since erasing inside would invalidate the
    // iteration.
    std::erase(actions_, nullptr);
}

void Node::stopActionByTag(int tag) {
    for (auto& a : actions_) {
        if (a && a->getTag() == tag && !a->isDone()) {
            stopAction(a.get());
            // Must return at once, because stopAction() has just erased from the vector this loop
            // walks.
            return;
        }
    }
}

// Unlike stopActionByTag(), takes finished actions with the tag as well.
void Node::stopAllActionsByTag(int tag) {
    for (auto& a : actions_) {
        if (a && a->getTag() == tag) {
            a->stop();
            actionManager().retire(std::move(a));
        }
    }
    std::erase(actions_, nullptr);
}

Action* Node::getActionByTag(int tag) const {
    for (const auto& a : actions_) {
        if (a && a->getTag() == tag && !a->isDone()) {
            return a.get();
        }
    }
    return nullptr;
}

std::size_t Node::getNumberOfRunningActions() const {
    return static_cast<std::size_t>(std::count_if(actions_.begin(), actions_.end(),
                                                  [](const auto& a) { return a && !a->isDone(); }));
}

void Node::onEnter() {
    // Set before the loop, so a child attached meanwhile is entered by attachChild(); the check
    // below then keeps it from entering twice.
    running_ = true;
    sortChildren();
    // Index loop: onEnter of a child may add children here.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (!children_[i]->running_) {
            children_[i]->onEnter();
        }
    }
}

void Node::onExit() {
    running_ = false;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i]->running_) {
            children_[i]->onExit();
        }
    }
}

void Node::visit(Renderer& renderer, const Affine& parentToCanvas) {
    if (!visible_) {
        return;
    }
    const Affine m = parentToCanvas * nodeToParentTransform();
    sortChildren();
    std::size_t i = 0;
    // Children with negative z are drawn behind the node, the rest in front: z -2, -1, 0, 3 gives
    // -2, -1, the node, 0, 3. The second loop continues from the same index.
    for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i) {
        children_[i]->visit(renderer, m);
    }
    draw(renderer, m);
    for (; i < children_.size(); ++i) {
        children_[i]->visit(renderer, m);
    }
}

// A plain node draws nothing and serves to group and place its children.
void Node::draw(Renderer&, const Affine&) {}

}  // namespace engine
