#include "store/TicketRecord.h"

#include "store/SQLiteStatement.h"

namespace DorvexMobile {
namespace {

class RowReader {
public:
    explicit RowReader(const dvx::SQLiteStatement& statement) : statement_(statement) {}
    void Number(std::int32_t& field) { field = statement_.ColumnNumber(column_++); }
    void Flag(bool& field) { field = statement_.ColumnNumber(column_++) == 1; }
    void Text(dvx::String& field) {
        const char16_t* text = statement_.ColumnText(column_++);
        field = dvx::String(text ? text : u"");
    }

private:
    const dvx::SQLiteStatement& statement_;
    int column_ = 0;
};

}  // namespace

void ReadTicketRow(const dvx::SQLiteStatement& statement, TicketRecord& record) {
    record = TicketRecord();
    RowReader r(statement);
    r.Number(record.ticketid);
    r.Text(record.ticketdisplayid);
    r.Flag(record.isnew);
    r.Number(record.departmentid);
    r.Number(record.ticketstatusid);
    r.Number(record.priorityid);
    r.Number(record.emailqueueid);
    r.Number(record.userid);
    r.Number(record.ownerstaffid);
    r.Text(record.fullname);
    r.Text(record.email);
    r.Text(record.lastreplier);
    r.Text(record.subject);
    r.Number(record.dateline);
    r.Text(record.displaydate);
    r.Number(record.lastactivity);
    r.Number(record.laststaffreplytime);
    r.Number(record.slaplanid);
    r.Number(record.ticketslaplanid);
    r.Number(record.duetime);
    r.Number(record.totalreplies);
    r.Text(record.ipaddress);
    r.Number(record.flagtype);
    r.Flag(record.hasnotes);
    r.Flag(record.hasattachments);
    r.Flag(record.isemailed);
    r.Flag(record.edited);
    r.Number(record.editedbystaffid);
    r.Number(record.editeddateline);
    r.Number(record.creator);
    r.Flag(record.hasdraft);
    r.Flag(record.hasbilling);
    r.Flag(record.isphonecall);
    r.Flag(record.isescalated);
    r.Text(record.phoneno);
    r.Flag(record.wantatt);
}

}  // namespace DorvexMobile
