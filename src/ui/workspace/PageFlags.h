#pragma once
#include <QObject>
#include <QVariant>
#include <cstdint>
#include <functional>

namespace DorvexMobile {

// Named flags on the page and section widgets, as the forms share them. A missing flag reads 0.
inline constexpr char kModifiedFlag[] = "dvxmod";  // the user changed something since the last load or save
inline constexpr char kPropertyBitsFlag[] = "mod";  // the property boxes the user changed
inline constexpr char kLoadingFlag[] = "ln";        // being filled from the database: not the user's edits

inline int PageFlag(const QObject* object, const char* name) { return object->property(name).toInt(); }
inline void SetPageFlag(QObject* object, const char* name, int value) { object->setProperty(name, value); }

// Holds "ln" on a widget while it is filled from the database.
class FillingFromDatabase {
public:
    explicit FillingFromDatabase(QObject* object) : object_(object) { SetPageFlag(object_, kLoadingFlag, 1); }
    ~FillingFromDatabase() { SetPageFlag(object_, kLoadingFlag, 0); }
    FillingFromDatabase(const FillingFromDatabase&) = delete;
    FillingFromDatabase& operator=(const FillingFromDatabase&) = delete;

private:
    QObject* object_;
};

// Told after a property change was applied, so the ticket list can follow it. mask: 1 status,
// 2 priority, 4 department (an owner change is not told: the list row does not show it).
using ListFollower = std::function<void(std::int32_t ticketid, int mask, std::int32_t value)>;

}  // namespace DorvexMobile
