#pragma once

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace engine {

class Node;

// Timed callbacks bound to a node and a key. Callbacks of a node tick only while the node
// runs, and all of them go when the node is destroyed.
class Scheduler {
  public:
    using Callback = std::function<void(float)>;

    // Calls `fn` every `interval` seconds (0 = every frame) after a first `delay`,
    // `repeat` + 1 times in all (kRepeatForever = without end). Replaces an entry of the same
    // node and key.
    static constexpr unsigned kRepeatForever = ~0u;
    void schedule(Node* target, const std::string& key, Callback fn, double interval,
                  unsigned repeat = kRepeatForever, double delay = 0);
    void scheduleOnce(Node* target, const std::string& key, Callback fn, double delay) {
        schedule(target, key, std::move(fn), 0, 0, delay);
    }
    void unschedule(Node* target, const std::string& key);
    void unscheduleAll(Node* target);
    bool isScheduled(const Node* target, const std::string& key) const;

    void update(double dt);
    void clear();
    std::size_t size() const;

  private:
    struct Entry {
        Node* target = nullptr;
        std::string key;
        Callback fn;
        double interval = 0;
        double delay = 0;
        double elapsed = 0;
        unsigned remaining = 0;  // further calls after the next one
        bool started = false;    // the first delay has passed
        bool alive = true;
    };
    // Marks an entry dead; it is dropped at the end of the update.
    void kill(Entry& e);
    // Drops the entries of the nodes destroyed since the last sweep.
    void sweep();

    std::vector<Entry> entries_;
    std::unordered_set<const Node*> doomed_;
    bool updating_ = false;
    bool hasDead_ = false;
};

Scheduler& scheduler();

}  // namespace engine
