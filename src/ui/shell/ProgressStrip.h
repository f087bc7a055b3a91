#pragma once
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <atomic>
#include <functional>

#include "core/SyncView.h"

namespace DorvexMobile {

// The percentage bar: the filled part in the highlight colours, the rest in the window colours,
// the text "%d%%" centred across both.
class PercentBar : public QWidget {
    Q_OBJECT
public:
    explicit PercentBar(QWidget* parent = nullptr);
    void SetPercent(std::int64_t percent);  // the bar's "v"
    void ClearText();
    std::int64_t Percent() const { return percent_; }
    QSize sizeHint() const override { return QSize(75, 16); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::int64_t percent_ = 0;
    QString text_ = QStringLiteral("0%");
};

// The strip at the bottom of the main window while a synchronisation runs: the status line, the
// percentage bar and the Cancel key. The synchronisation decides what it shows; it calls from the
// stage threads and the strip redraws on the user-interface thread.
class ProgressStrip : public QWidget, public SyncView {
    Q_OBJECT
public:
    explicit ProgressStrip(QWidget* parent = nullptr);

    QLabel* StatusLine() const { return status_; }
    PercentBar* Bar() const { return bar_; }
    QPushButton* CancelKey() const { return cancel_; }
    // The strip's height for a font: one line and a tenth.
    static int HeightFor(const QFontMetrics& metrics);

    // SyncView
    void ShowStatus(const dvx::String& text) override;
    void ShowPercent(std::int64_t percent) override;
    void ClearPercent() override;
    void RestoreMainWindow() override;
    void EndSynchronization(const SyncReport& report) override;
    void ReloadTicketList() override;

signals:
    void CancelRequested();
    void StatusShown(const QString& text);
    void Restored();         // hide the strip, enable the command strip and the list
    // The end of a completed synchronisation, on the user-interface thread, with its own copy of
    // the report.
    void Ended(const SyncReport& report);
    void ReloadRequested();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void OnUiThread(std::function<void()> work, bool wait = false);

    QLabel* status_;
    PercentBar* bar_;
    QPushButton* cancel_;
};

}  // namespace DorvexMobile
