#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>

#include "shell/TicketListItemData.h"
#include "widgets/ListView.h"

namespace DorvexMobile {

// The value a row shows in colour at its top right: how the list is sorted, seen from the row.
struct SortValue {
    QString text;
    QColor colour;  // invalid: the normal text colour
};

// Looks up the titles and colours of departments, statuses and priorities in the login snapshot,
// which never waits for a synchronisation, and times against now.
SortValue SortValueOf(const TicketListItemData& row, std::uint32_t column, std::int64_t now);

// A row as a screen reader reads it: what a sighted user reads on it, in that order (creator,
// date, sort value, subject), then "new" for a bold row and the marker's meaning.
QString RowReading(const TicketListItemData& row, std::uint32_t column, std::int64_t now);

// The main window's ticket list: two-line rows with a marker icon, the creator, the creation date
// and the sort value on top, the subject below. Down on the last row wraps to the first and up on
// the first to the last; Home and End select the first and the last.
class TicketView : public dvx::ListView {
    Q_OBJECT
public:
    explicit TicketView(QWidget* parent = nullptr);

    bool Create(const dvx::ListViewParams& params) override;
    const QFont& BoldFont() const { return bold_; }
    std::uint32_t SortColumn() const { return sortColumn_; }
    void SetSortColumn(std::uint32_t column) { sortColumn_ = column; }
    TicketListItemData* Row(int index) const;
    // Selects, focuses and scrolls to a row.
    void SelectRow(int index);
    int FindRow(std::int32_t ticketid) const;

signals:
    // Press-and-hold or a right click on a selected row.
    void QuickActionsRequested(const QPoint& globalPosition);
    // Enter, or a tap on a row.
    void OpenRequested();
    // Left (-1) or Right (+1): switch departments in the tree.
    void DepartmentStepRequested(int direction);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QFont bold_;
    std::uint32_t sortColumn_ = 6;
};

}  // namespace DorvexMobile
