/*
 * Builds a form's four property boxes, fills them from the login data, selects the ticket's
 * values, and turns boxes the user changed into queued property changes. A selection change made
 * outside a fill sets that box's bit in the section's "mod" flag. FillBoxes and Load run under
 * "ln", so their selections set no bit. PlanSave reads the bits and adds one SavePlan step for
 * each changed box.
 */
#include "workspace/PropertiesSection.h"

#include <QFormLayout>
#include <QLabel>

#include "app/ChangeProperty.h"
#include "app/LoginData.h"
#include "core/TicketRecord.h"
#include "widgets/SoftKeyBar.h"
#include "widgets/Text.h"
#include "workspace/SavePlan.h"

namespace DorvexMobile {
namespace {

// The label text and the object ids of a label and its box, indexed by property type.
struct BoxEntry {
    const char* label;
    int labelId;
    int boxId;
};
const BoxEntry kBoxes[] = {
    {"Owner:", 1060, 1028}, {"Dept.:", 1055, 1029}, {"Status:", 1056, 1030}, {"Priority:", 1057, 1031}};

// The list-row mask of a property type; the owner is not shown in the row.
int RowMask(int type) {
    // Example: a status change gives mask 1, so the follower is told (ticketid, 1, status id). An
    // owner change gives 0 and the follower is not told.
    switch (type) {
        case PROPERTY_STATUS: return 1;
        case PROPERTY_PRIORITY: return 2;
        case PROPERTY_DEPARTMENT: return 4;
        default: return 0;
    }
}

}  // namespace

PropertiesSection::PropertiesSection(dvx::Host& host, QWidget* parent) : QWidget(parent), host_(host) {
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(10);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (int type = 0; type < 4; ++type) {
        const BoxEntry& entry = kBoxes[type];
        auto* label = new QLabel(QString::fromLatin1(entry.label), this);
        label->setObjectName(IdName(entry.labelId));
        auto* box = new QComboBox(this);
        box->setObjectName(IdName(entry.boxId));
        box->setEditable(false);
        boxes_[static_cast<std::size_t>(type)] = box;
        label->setBuddy(box);
        layout->addRow(label, box);
        // For type 2 (status) the bit is 4. It is set only while "ln" is 0, so selections made by
        // FillBoxes and Load do not count as edits.
        const int bit = 1 << type;
        connect(box, &QComboBox::currentIndexChanged, this, [this, bit] {
            if (PageFlag(this, kLoadingFlag) == 0) SetPageFlag(this, kPropertyBitsFlag, PageFlag(this, kPropertyBitsFlag) | bit);
        });
    }
    setFocusProxy(boxes_[0]);
    resize(layout->sizeHint().expandedTo(QSize(200, 1)));
}

void PropertiesSection::FillBoxes() {
    FillingFromDatabase filling(this);
    for (QComboBox* box : boxes_) box->clear();
    // Only the owner box gets an entry carrying 0, so Load can select it for a ticket with no
    // owner.
    boxes_[PROPERTY_OWNER]->addItem(QStringLiteral("- Unassigned -"), 0);
    const LoginSnapshotPtr login = CurrentLogin();
    for (const tagSTAFFMEMBER& staff : login->staff)
        boxes_[PROPERTY_OWNER]->addItem(ToQString(staff.fullname), staff.staffid);
    for (const tagDEPARTMENT& department : login->departments)
        boxes_[PROPERTY_DEPARTMENT]->addItem(ToQString(department.title), department.departmentid);
    for (const tagSTATUS& status : login->statuses)
        boxes_[PROPERTY_STATUS]->addItem(ToQString(status.title), status.ticketstatusid);
    for (const tagPRIORITY& priority : login->priorities)
        boxes_[PROPERTY_PRIORITY]->addItem(ToQString(priority.title), priority.priorityid);
    // Index -1 leaves each box blank until Load selects the ticket's values.
    for (QComboBox* box : boxes_) box->setCurrentIndex(-1);
}

void PropertiesSection::Load(const TicketRecord& ticket) {
    FillingFromDatabase filling(this);
    const std::int32_t values[] = {ticket.ownerstaffid, ticket.departmentid, ticket.ticketstatusid, ticket.priorityid};
    for (int type = 0; type < 4; ++type) {
        QComboBox* box = boxes_[static_cast<std::size_t>(type)];
        const int index = box->findData(values[type]);
        if (index >= 0) box->setCurrentIndex(index);
    }
}

void PropertiesSection::PlanSave(SavePlan& plan, std::int32_t ticketid, const ListFollower& follower) {
    const int bits = PageFlag(this, kPropertyBitsFlag);
    if (bits == 0) return;
    std::vector<tagPROPCHANGE> changes;
    for (int type = 0; type < 4; ++type) {
        if (!(bits & (1 << type))) continue;
        const QComboBox* box = boxes_[static_cast<std::size_t>(type)];
        // A marked box that is blank gives no change.
        if (box->currentIndex() < 0) continue;
        tagPROPCHANGE change;
        change.ticketid = ticketid;
        change.data = box->currentData().toInt();
        change.type = type;
        changes.push_back(change);
    }
    // When every marked box is blank, nothing is queued and the bits are cleared here. Otherwise
    // they stay until the last step is written, so a write that fails part way leaves them set for
    // another try.
    if (changes.empty()) SetPageFlag(this, kPropertyBitsFlag, 0);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Each step captures its change by value. Only the last step's saved callback clears
        // "mod", and it runs only when that step and all earlier ones were written.
        const tagPROPCHANGE change = changes[i];
        const bool last = i + 1 == changes.size();
        plan.Add({[change](QueueDatabase& database) { return ChangeProperty(database, change); },
                  u"Failed to update database!", [this, change, follower, last] {
                      if (follower && RowMask(change.type) != 0)
                          follower(change.ticketid, RowMask(change.type), change.data);
                      if (last) SetPageFlag(this, kPropertyBitsFlag, 0);
                  }});
    }
}

}  // namespace DorvexMobile
