#pragma once
#include "shell/TicketListLoader.h"

namespace dvx {
class SQLite;
}

namespace DorvexMobile {

class TicketView;
struct TicketRecord;

// Draws the subject of every row whose ticket moved since the user last opened it in bold. When
// the marks cannot be read no row is bold: the list itself matters more than its marks.
void MarkNewRows(dvx::SQLite& database, TicketRows& rows);

// The user opens a ticket: its mark goes, in the side file and on its row.
void ClearNewMark(TicketView& list, const TicketRecord& ticket);

}  // namespace DorvexMobile
