#pragma once
#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <map>
#include <vector>

#include "app/NewActivity.h"
#include "desktop/NewsTray.h"
#include "desktop/NotificationService.h"

namespace DorvexMobile {

// Tells the desktop what the window's synchronisations brought: one notification per
// synchronisation with new activity (the ticket's subject when it is one ticket), whose
// activation asks for that ticket or the list, and the tray icon with the counts. Both only while
// "Notify me of new activity" is on and the notification service answers. The database is read on
// a thread of its own, one reading at a time; nothing here waits on the user-interface thread.
class DesktopNews : public QObject {
    Q_OBJECT
public:
    explicit DesktopNews(std::chrono::milliseconds busDeadline = std::chrono::seconds(2), QObject* parent = nullptr);
    // Waits for a reading under way.
    ~DesktopNews() override;

    // A synchronisation in the window ended: what is new since the last reading is told.
    void SyncEnded();
    // The counts may have moved (a ticket opened, a change queued).
    void Refresh();
    // The settings may have changed: the setting, or the database whose news are told.
    void SettingsChanged();

    bool IsOn() const;
    NotificationService& Service() { return service_; }
    NewsTray& Tray() { return tray_; }
    // Readings asked for and not yet taken in.
    int Pending() const { return pending_; }

signals:
    void OpenTicketRequested(int ticketid);
    void OpenListRequested();
    void SyncRequested();
    // A reading was taken in (tests wait for it).
    void Read();

private:
    enum class Reading { Counts, Baseline, AfterSync };
    void StartReading(Reading reading);
    void TakeIn(Reading reading, bool ok, const NewsState& state);
    void Tell(const std::vector<NewTicket>& news);
    void UpdateTray();
    // Asks the service again when the setting is on; shows or hides the tray.
    void Recheck();

    NotificationService service_;
    NewsTray tray_;
    QThreadPool pool_;  // after everything its readings hand results to
    NewsState known_;
    std::map<quint32, std::vector<std::int32_t>> shown_;  // notification → its tickets
    int pending_ = 0;
};

}  // namespace DorvexMobile
