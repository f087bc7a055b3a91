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
    QueueWrite::Start<std::size_t>(
        window, host,
        [writes = std::move(writes)](QueueDatabase& database) {
            std::size_t written = 0;
            while (written < writes.size() && writes[written] && writes[written](database)) ++written;
            return written;
        },
        [steps, &host, stopped = stopped_, finished = std::move(finished)](std::optional<std::size_t> written) {
            // The database could not be opened: the opener has said why.
            if (!written) return finished(false);
            for (std::size_t i = 0; i < *written; ++i) {
                if ((*steps)[i].saved) (*steps)[i].saved();
            }
            if (*written < steps->size()) {
                dvx::ShowError(host, (*steps)[*written].failure);
                return finished(false);
            }
            finished(!stopped);
        });
}

}  // namespace DorvexMobile
