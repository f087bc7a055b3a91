#pragma once
#include <QWidget>
#include <functional>
#include <vector>

namespace dvx {
class Host;
}

namespace DorvexMobile {

class QueueDatabase;

// One change a page's "Update" or "Send" queues.
struct SaveStep {
    std::function<bool(QueueDatabase&)> write;  // runs off the GUI thread; null fails without writing
    const char16_t* failure;                    // the error box when it fails, unless it was refused
    std::function<void()> saved;                // on the GUI thread once written; may be null
};

// What "Update" or "Send" queues, in order. The forms gather it on the GUI thread, asking the user
// where they must; it is written off it (see QueueWrite). The first change that fails ends the save
// with its box, and those before it stay queued.
class SavePlan {
public:
    void Add(SaveStep step) { steps_.push_back(std::move(step)); }
    // The user kept a change another program queued: nothing after it is gathered, and the window
    // stays open once the changes before it are queued.
    void Stop() { stopped_ = true; }
    bool Stopped() const { return stopped_; }

    // Queues the changes; finished (on the GUI thread, at once when there are none) is told whether
    // the window may close: every change queued and none kept back.
    void Run(QWidget* window, dvx::Host& host, std::function<void(bool mayClose)> finished);

private:
    std::vector<SaveStep> steps_;
    bool stopped_ = false;
};

}  // namespace DorvexMobile
