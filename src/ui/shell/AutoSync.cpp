/*
 * QuietHost forwards to the real host except while quiet. Then message boxes become kept texts and
 * fixed answers. AutoSync counts one tick per unit up to the configured minutes; when due and
 * nothing blocks, it makes the host quiet everywhere, starts the synchronisation, then narrows the
 * quiet to worker threads. A 50 ms poll waits for the synchronisation to stop, then ends the quiet
 * and merges the kept texts with the report's errors. New ones go to the error list.
 */
#include "shell/AutoSync.h"

#include <QApplication>
#include <QThread>
#include <algorithm>

#include "app/Synchronization.h"
#include "core/Settings.h"
#include "shell/SyncErrorList.h"

namespace DorvexMobile {

void QuietHost::BeginQuiet(bool everywhere) {
    std::lock_guard lock(mutex_);
    // Texts left over from an earlier round are dropped.
    kept_.clear();
    everywhere_ = everywhere;
    quiet_ = true;
}

std::vector<dvx::String> QuietHost::EndQuiet() {
    std::lock_guard lock(mutex_);
    quiet_ = false;
    everywhere_ = false;
    return std::move(kept_);
}

bool QuietHost::Quiet() const {
    // Reads only the atomic flags, with no lock. When not everywhere, calls from the
    // user-interface thread go on to the real host.
    return quiet_ && (everywhere_ || QThread::currentThread() != QCoreApplication::instance()->thread());
}

dvx::MessageAnswer QuietHost::ShowMessage(const dvx::String& title, const dvx::String& text,
                                          dvx::MessageButtons buttons, dvx::MessageIcon icon) {
    if (!Quiet()) return host_.ShowMessage(title, text, buttons, icon);
    {
        std::lock_guard lock(mutex_);
        kept_.push_back(text);
    }
    // Only the text is kept; the title and icon are dropped. Ok answers Ok, YesNo answers No and
    // any other buttons answer Cancel.
    return buttons == dvx::MessageButtons::Ok      ? dvx::MessageAnswer::Ok
           : buttons == dvx::MessageButtons::YesNo ? dvx::MessageAnswer::No
                                                   : dvx::MessageAnswer::Cancel;
}

dvx::MessageAnswer QuietHost::AskDestructive(const dvx::String& title, const dvx::String& text) {
    if (!Quiet()) return host_.AskDestructive(title, text);
    // A destructive question asked while quiet is answered No.
    return ShowMessage(title, text, dvx::MessageButtons::YesNo, dvx::MessageIcon::Question);
}

AutoSync::AutoSync(QWidget& window, QuietHost& host, Synchronization& sync, std::function<void()> startSync,
                   std::chrono::milliseconds unit)
    : QObject(&window), window_(window), host_(host), sync_(sync), startSync_(std::move(startSync)) {
    tick_.setInterval(unit);
    connect(&tick_, &QTimer::timeout, this, &AutoSync::Tick);
    tick_.start();
    // Only Tick starts the poll timer.
    poll_.setInterval(50);
    connect(&poll_, &QTimer::timeout, this, &AutoSync::Poll);
}

void AutoSync::Tick() {
    const std::uint32_t minutes = dvx::Settings::ReadAutoSync();
    // Turning the setting off resets the count, so turning it back on waits a full interval.
    if (minutes == 0) {
        ticks_ = 0;
        return;
    }
    // The count stops at minutes, so an interval that was due but blocked stays due. With 5
    // minutes, blocked at the fifth tick, the first tick after the dialog closes starts the
    // synchronisation.
    if (ticks_ < minutes) ++ticks_;
    if (ticks_ < minutes || running_) return;
    // The user is in the middle of something; the interval waits for it to end.
    if (!window_.isVisible() || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        sync_.IsRunning()) {
        return;
    }
    ticks_ = 0;
    running_ = true;
    ++started_;
    host_.BeginQuiet(true);
    startSync_();
    // Called after startSync returns, so prompts the user-interface thread shows from then on
    // reach the user.
    host_.QuietOnlyWorkers();
    emit SyncStarted();
    poll_.start();
}

void AutoSync::Poll() {
    if (sync_.IsRunning()) return;
    poll_.stop();
    // The synchronisation has finished: every box its stages showed was kept before that, and its
    // report was taken.
    std::vector<dvx::String> texts = host_.EndQuiet();
    const SyncReport report = sync_.LastReport();
    // The list was closed and its widget deleted, so errors from earlier rounds start over.
    if (list_.isNull()) errors_.clear();
    std::vector<tagSYNCERROR> found;
    // Kept texts are listed with the ticket "n/a" and kResultOther.
    for (dvx::String& text : texts) found.push_back({u"n/a", std::move(text), kResultOther});
    found.insert(found.end(), report.errorList.begin(), report.errorList.end());
    // failed also counts errors that are already listed.
    const bool failed = !found.empty();
    // The same failure at every interval is listed once.
    bool added = false;
    for (tagSYNCERROR& error : found) {
        // Two errors count as the same when the ticket id and message match. The check covers
        // earlier rounds and earlier entries of this round.
        const bool listed = std::any_of(errors_.begin(), errors_.end(), [&](const tagSYNCERROR& e) {
            return e.ticketdisplayid == error.ticketdisplayid && e.message == error.message;
        });
        if (listed) continue;
        errors_.push_back(std::move(error));
        added = true;
    }
    if (added) {
        if (list_.isNull()) {
            list_ = new SyncErrorList(&window_);
            list_->CoverLowerHalf(window_);
        }
        list_->Fill(errors_);
        list_->show();
        list_->raise();
        list_->activateWindow();
    }
    running_ = false;
    // ok needs no errors at all and a Completed end.
    emit SyncFinished(!failed && sync_.LastEnd() == SyncEnd::Completed);
}

}  // namespace DorvexMobile
