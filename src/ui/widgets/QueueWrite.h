#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace dvx {
class Host;
}

namespace DorvexMobile {

class QueueDatabase;

// A change queued from a window. Its write runs on a worker thread with a connection of its own,
// so the window never waits for the database, which a synchronisation writing the tickets holds
// for seconds. Meanwhile the window takes no input and cannot be closed (what it shows is what is
// being written), keeps painting, and says so while a synchronisation keeps the write waiting.
// The answer comes back on the GUI thread; the GUI thread never waits for the worker.
class QueueWrite {
public:
    // write runs on the worker with the configured database open and must not touch widgets; a
    // write that throws answers Result{}, as a failed one. done runs on the GUI thread with the
    // result, or with nothing when the database could not be opened (a box has said why). Should
    // the window be gone by then, the change has been written all the same and done is not run.
    template <typename Result, typename Write, typename Done>
    static void Start(QWidget* window, dvx::Host& host, Write write, Done done);

    // Changes of this process whose answer has not been handed on yet.
    static int Running();

private:
    static void Run(QWidget* window, dvx::Host& host, std::function<void(QueueDatabase&)> write,
                    std::function<void(bool opened)> done);
};

template <typename Result, typename Write, typename Done>
void QueueWrite::Start(QWidget* window, dvx::Host& host, Write write, Done done) {
    auto result = std::make_shared<Result>();
    Run(
        window, host, [result, write = std::move(write)](QueueDatabase& database) mutable { *result = write(database); },
        [result, done = std::move(done)](bool opened) mutable {
            done(opened ? std::optional<Result>(std::move(*result)) : std::nullopt);
        });
}

}  // namespace DorvexMobile
