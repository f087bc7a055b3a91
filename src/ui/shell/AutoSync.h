#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "core/Host.h"
#include "core/SyncRecords.h"

namespace DorvexMobile {

class SyncErrorList;
class Synchronization;

// The program's host, except during an automatic synchronisation: nobody asked for that one, so
// its boxes must not pop up over whatever the user is doing. They are kept for the error list
// instead, and a question gets the answer that changes nothing.
class QuietHost final : public dvx::Host {
public:
    explicit QuietHost(dvx::Host& host) : host_(host) {}

    // everywhere: also the calls of the user-interface thread (while it starts the
    // synchronisation); otherwise only those of other threads.
    void BeginQuiet(bool everywhere);
    void QuietOnlyWorkers() { everywhere_ = false; }
    // Ends it and hands over the texts it kept.
    std::vector<dvx::String> EndQuiet();

    dvx::MessageAnswer ShowMessage(const dvx::String& title, const dvx::String& text, dvx::MessageButtons buttons,
                                   dvx::MessageIcon icon) override;
    dvx::MessageAnswer AskDestructive(const dvx::String& title, const dvx::String& text) override;
    void BeginWaitCursor() override { host_.BeginWaitCursor(); }
    void EndWaitCursor() override { host_.EndWaitCursor(); }
    void PostToMainWindow(int userMessage) override { host_.PostToMainWindow(userMessage); }

private:
    bool Quiet() const;

    dvx::Host& host_;
    std::atomic<bool> quiet_{false};
    std::atomic<bool> everywhere_{false};
    mutable std::mutex mutex_;
    std::vector<dvx::String> kept_;
};

// Synchronises every N minutes ("autosync"; 0 is off) while the window is open and nothing modal
// (a ticket window, a dialog, a box) or a menu is open; an interval that comes up meanwhile is
// caught up as soon as that closes. The setting is read at every tick, so a change on the
// settings page or with dorvex config takes effect without a restart. What goes wrong lands in
// the error list over the lower half of the window, which takes the focus so that Escape closes
// it; a failure already listed is not added again. The next interval runs all the same.
class AutoSync : public QObject {
    Q_OBJECT
public:
    // startSync runs the Sync soft key's command. unit: one minute, shorter in tests.
    AutoSync(QWidget& window, QuietHost& host, Synchronization& sync, std::function<void()> startSync,
             std::chrono::milliseconds unit);

    // An automatic synchronisation is under way (until its errors are listed).
    bool IsRunning() const { return running_; }
    int Started() const { return started_; }
    // Every error of the automatic synchronisations since the list was last dismissed, each once.
    const std::vector<tagSYNCERROR>& Errors() const { return errors_; }
    SyncErrorList* ErrorList() const { return list_; }

signals:
    void SyncStarted();
    // ok: it completed and nothing went wrong.
    void SyncFinished(bool ok);

private:
    void Tick();
    void Poll();

    QWidget& window_;
    QuietHost& host_;
    Synchronization& sync_;
    std::function<void()> startSync_;
    QTimer tick_;
    QTimer poll_;
    std::uint32_t ticks_ = 0;
    bool running_ = false;
    int started_ = 0;
    std::vector<tagSYNCERROR> errors_;
    QPointer<SyncErrorList> list_;
};

}  // namespace DorvexMobile
