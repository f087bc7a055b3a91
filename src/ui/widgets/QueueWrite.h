#pragma once
#include <sys/types.h>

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

// What a write that may be refused answers: whether it was made, and otherwise the process whose
// synchronisation is sending the queued row it would have replaced or removed (ChangesBeingSent).
struct WriteOutcome {
    bool written = false;
    pid_t refusedBy = 0;

    // Read on the worker once the write has run.
    static WriteOutcome Of(const QueueDatabase& database, bool written);
    // The box for a write not made: the refusal's text when it was refused, else failure.
    void ShowFailure(dvx::Host& host, const char16_t* failure) const;
};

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
