/*
 * Drives the ticket list's sort from the stored settings. The menu takes its check marks from the
 * stored column and direction. ChooseColumn and ChooseDirection write a setting only when it
 * differs, and sort only then. Sort reads both settings back, so the settings stay the one source
 * of the order that the list, the strip caption and the menu all show.
 */
#include "shell/SortControl.h"

#include <QActionGroup>
#include <QMenu>
#include <QToolButton>
#include <tuple>

#include "app/ListOrder.h"
#include "core/AutoWaitCursor.h"
#include "core/Settings.h"
#include "core/TicketListRecords.h"
#include "shell/CommandStrip.h"
#include "shell/Ids.h"
#include "shell/TicketView.h"

namespace DorvexMobile {

namespace {

// Pairs each Sort menu command with its column; ColumnOfCommand searches it in order.
constexpr struct {
    int command;
    std::uint32_t column;
} kSortCommands[] = {
    {Command::SortCreationDate, kSortCreationDate}, {Command::SortCreatorName, kSortCreatorName},
    {Command::SortDepartment, kSortDepartment},     {Command::SortStatus, kSortStatus},
    {Command::SortPriority, kSortPriority},         {Command::SortDueDate, kSortDueDate},
    {Command::SortLastActivity, kSortLastActivity}, {Command::SortLastReplier, kSortLastReplier},
};

}  // namespace

std::uint32_t SortControl::ColumnOfCommand(int command) {
    for (const auto& entry : kSortCommands)
        if (entry.command == command) return entry.column;
    // Any other command, including 0 from a dismissed menu, falls back to last activity.
    return kSortLastActivity;
}

SortControl::SortControl(dvx::Host& host, TicketView& list, CommandStrip& strip)
    : host_(host), list_(list), strip_(strip) {}

dvx::AutoMenuPtr SortControl::BuildMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("menu%1").arg(Resource::SortMenu));
    const std::uint32_t stored = dvx::Settings::ReadSortColumn();
    // A stored value above kSortLastReplier checks the due date item instead of none.
    const std::uint32_t column = stored > kSortLastReplier ? kSortDueDate : stored;
    const std::uint32_t direction = dvx::Settings::ReadSortDirection();
    auto* columns = new QActionGroup(menu.get());
    for (int command : {Command::SortDueDate, Command::SortCreationDate, Command::SortLastActivity, Command::SortStatus,
                        Command::SortPriority, Command::SortDepartment, Command::SortCreatorName,
                        Command::SortLastReplier}) {
        // The item's column goes through SortColumnOf before it is compared with the stored
        // column.
        const std::uint32_t key = SortColumnOf(ColumnOfCommand(command));
        QAction* action = menu->addAction(QString::fromUtf16(SortLabelOf(key)));
        action->setData(command);
        action->setCheckable(true);
        action->setChecked(key == column);
        columns->addAction(action);
    }
    menu->addSeparator();
    auto* directions = new QActionGroup(menu.get());
    for (const auto& [command, text, value] :
         {std::tuple{Command::SortAscending, "Ascending", 0u}, std::tuple{Command::SortDescending, "Descending", 1u}}) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setData(command);
        action->setCheckable(true);
        // Any stored direction other than 1 counts as ascending.
        action->setChecked((direction == 1 ? 1u : 0u) == value);
        directions->addAction(action);
    }
    return menu;
}

// The button stays checked while the menu is open, and 0 is returned when the menu closes without
// a choice.
int SortControl::ChooseFromMenu() {
    QToolButton* button = strip_.SortButton();
    button->setChecked(true);
    dvx::AutoMenuPtr menu = BuildMenu();
    const QPoint corner = button->mapToGlobal(QPoint(button->width(), button->height()));
    // The menu's top-right corner is put at the button's bottom-right corner, by moving left by
    // the menu's width.
    QAction* chosen = menu->exec(corner - QPoint(menu->sizeHint().width(), 0));
    button->setChecked(false);
    return chosen ? chosen->data().toInt() : 0;
}

void SortControl::ChooseColumn(int command) {
    const std::uint32_t column = ColumnOfCommand(command);
    const bool changed = column != dvx::Settings::ReadSortColumn();
    if (changed) dvx::Settings::WriteNumber(dvx::Settings::kSortColumn, column);
    // The caption and the list's column are refreshed even when nothing changed.
    strip_.SetSortCaption(QString::fromUtf16(SortLabelOf(column)));
    list_.SetSortColumn(column);
    if (changed) Sort();
}

void SortControl::ChooseDirection(int command) {
    const std::uint32_t direction = command == Command::SortDescending ? 1 : 0;
    const bool changed = direction != dvx::Settings::ReadSortDirection();
    if (changed) dvx::Settings::WriteNumber(dvx::Settings::kSortDirection, direction);
    // The caption is taken from the stored column, because the direction does not change it.
    strip_.SetSortCaption(QString::fromUtf16(SortLabelOf(dvx::Settings::ReadSortColumn())));
    if (changed) Sort();
}

void SortControl::Sort() {
    dvx::AutoWaitCursor wait(host_);
    const std::uint32_t column = SortColumnOf(dvx::Settings::ReadSortColumn());
    const std::uint32_t direction = dvx::Settings::ReadSortDirection();
    list_.SetSortColumn(column);
    list_.Model().Sort(
        [&](const dvx::ListItem& a, const dvx::ListItem& b) { return TicketRowBefore(a, b, column, direction); });
    // Keeps the selected row in view after the rows have moved.
    if (const int selected = list_.SelectedIndex(); selected >= 0) list_.scrollTo(list_.model()->index(selected, 0));
    list_.viewport()->update();
}

}  // namespace DorvexMobile
