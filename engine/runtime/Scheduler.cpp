#include "engine/runtime/Scheduler.h"

#include <algorithm>

#include "engine/scene/Node.h"

namespace engine {

namespace {
constexpr double kTolerance = 1e-6;
}

void Scheduler::kill(Entry& e) {
    e.alive = false;
    --e.target->scheduledEntries_;
    hasDead_ = true;
}

void Scheduler::schedule(Node* target, const std::string& key, Callback fn, double interval,
                         unsigned repeat, double delay) {
    sweep();
    unschedule(target, key);
    Entry e;
    e.target = target;
    e.key = key;
    e.fn = std::move(fn);
    e.interval = interval < 0 ? 0 : interval;
    e.delay = delay < 0 ? 0 : delay;
    e.remaining = repeat;
    ++target->scheduledEntries_;
    entries_.push_back(std::move(e));
}

void Scheduler::unschedule(Node* target, const std::string& key) {
    if (target->scheduledEntries_ == 0) {
        return;
    }
    for (auto& e : entries_) {
        if (e.alive && e.target == target && e.key == key) {
            kill(e);
        }
    }
}

void Scheduler::unscheduleAll(Node* target) {
    if (target->scheduledEntries_ == 0) {
        return;
    }
    // Marked now, swept at the next call that looks at the entries, so that destroying many
    // nodes costs one pass. A node made later at the same address cannot schedule before the
    // sweep, since schedule() sweeps first.
    target->scheduledEntries_ = 0;
    doomed_.insert(target);
}

void Scheduler::sweep() {
    if (doomed_.empty()) {
        return;
    }
    for (auto& e : entries_) {
        if (e.alive && doomed_.contains(e.target)) {
            e.alive = false;  // the node is gone: no count to keep
            hasDead_ = true;
        }
    }
    doomed_.clear();
}

bool Scheduler::isScheduled(const Node* target, const std::string& key) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.alive && e.target == target && e.key == key && !doomed_.contains(e.target);
    });
}

std::size_t Scheduler::size() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [this](const Entry& e) { return e.alive && !doomed_.contains(e.target); }));
}

void Scheduler::update(double dt) {
    sweep();
    updating_ = true;
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!entries_[i].alive || !entries_[i].target->isRunning()) {
            continue;
        }
        entries_[i].elapsed += dt;
        // Index access throughout: a callback may schedule more entries and grow the vector.
        while (entries_[i].alive) {
            Entry& e = entries_[i];
            const double due = e.started ? e.interval : (e.delay > 0 ? e.delay : e.interval);
            if (e.elapsed < due - kTolerance) {
                break;
            }
            e.elapsed = std::max(0.0, e.elapsed - due);
            e.started = true;
            const bool last = e.remaining == 0;
            if (!last && e.remaining != kRepeatForever) {
                --e.remaining;
            }
            if (last) {
                kill(e);
            }
            Callback fn = e.fn;  // the entry may be replaced or the vector grow inside the call
            fn(static_cast<float>(dt));
            if (entries_[i].interval <= 0) {
                break;  // every-frame entries run once a frame
            }
        }
    }
    updating_ = false;
    if (hasDead_) {
        std::erase_if(entries_, [](const Entry& e) { return !e.alive; });
        hasDead_ = false;
    }
}

void Scheduler::clear() {
    entries_.clear();
    doomed_.clear();
    hasDead_ = false;
}

}  // namespace engine
