/*
 * Runs a gathered save plan. The steps' writes are copied into a job that QueueWrite runs against
 * the queue database; the job stops at the first write that is null or returns false and reports
 * how many were written. The steps themselves are shared with the GUI-thread callback, which runs
 * each written step's saved callback, shows the box of the step that failed, and tells finished
 * whether the window may close.
 */
#include "workspace/SavePlan.h"

#include <cstddef>
#include <memory>

#include "core/Host.h"
#include "widgets/QueueWrite.h"

namespace DorvexMobile {

void SavePlan::Run(QWidget* window, dvx::Host& host, std::function<void(bool mayClose)> finished) {
    if (steps_.empty()) return finished(!stopped_);
    auto steps = std::make_shared<std::vector<SaveStep>>(std::move(steps_));
    std::vector<std::function<bool(QueueDatabase&)>> writes;
    for (const SaveStep& step : *steps) writes.push_back(step.write);
    struct Written {
        std::size_t steps = 0;
        WriteOutcome failed;  // of the step that ended the save
    };
    QueueWrite::Start<Written>(
        window, host,
        [writes = std::move(writes)](QueueDatabase& database) {
            Written written;
            while (written.steps < writes.size() && writes[written.steps] && writes[written.steps](database))
                ++written.steps;
            // The outcome is taken after the loop, so it belongs to the write that stopped it; it
            // is shown only when a step was left unwritten.
            written.failed = WriteOutcome::Of(database, false);
            return written;
        },
        [steps, &host, stopped = stopped_, finished = std::move(finished)](std::optional<Written> written) {
            // The database could not be opened: the opener has said why.
            if (!written) return finished(false);
            for (std::size_t i = 0; i < written->steps; ++i) {
                if ((*steps)[i].saved) (*steps)[i].saved();
            }
            if (written->steps < steps->size()) {
                written->failed.ShowFailure(host, (*steps)[written->steps].failure);
                return finished(false);
            }
            finished(!stopped);
        });
}

}  // namespace DorvexMobile
