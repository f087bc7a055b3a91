#pragma once
#include <QComboBox>
#include <QWidget>
#include <array>
#include <cstdint>

#include "workspace/PageFlags.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class SavePlan;
struct TicketRecord;

// "Properties": owner, department, status and priority of the open ticket. Picks are marked in
// the section's "mod" (bits 1, 2, 4, 8) and saved in that order, each as one property change, so
// the tickets row and the queued change go together.
class PropertiesSection : public QWidget {
    Q_OBJECT
public:
    PropertiesSection(dvx::Host& host, QWidget* parent = nullptr);

    // The four lists from the login data, "- Unassigned -" first.
    void FillBoxes();
    // Selects the ticket's values; a value no entry carries leaves the box as it is.
    void Load(const TicketRecord& ticket);
    // Adds a change for each box picked, in type order; once they are queued the list is told and
    // "mod" goes back to 0.
    void PlanSave(SavePlan& plan, std::int32_t ticketid, const ListFollower& follower);

    // By property type: 0 owner, 1 department, 2 status, 3 priority.
    QComboBox* Box(int type) const { return boxes_[static_cast<std::size_t>(type)]; }

private:
    dvx::Host& host_;
    std::array<QComboBox*, 4> boxes_{};
};

}  // namespace DorvexMobile
