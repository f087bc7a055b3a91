#pragma once
#include "shell/TicketListLoader.h"

namespace DorvexMobile {

class NewActivity;
class TicketView;
struct TicketRecord;

// Draws the subject of every row whose ticket moved since the user last opened it in bold.
void MarkNewRows(const NewActivity& marks, TicketRows& rows);

// The user opens a ticket: its mark goes, beside the database and on its row.
void ClearNewMark(TicketView& list, const TicketRecord& ticket);

}  // namespace DorvexMobile
