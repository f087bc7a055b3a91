#pragma once
#include <QMenu>
#include <cstddef>
#include <memory>

namespace dvx {

// One entry of a window's routing table: a message or command number and its handler.
template <typename Owner>
struct MsgRoute {
    int message;
    void (Owner::*handler)(int message);
};

// Calls the first entry for the message, front to back. False when the table has none, so the
// caller can leave the message to the default handling unchanged.
template <typename Owner, std::size_t N>
bool Route(Owner& owner, const MsgRoute<Owner> (&table)[N], int message) {
    for (const MsgRoute<Owner>& entry : table) {
        if (entry.message == message) {
            (owner.*entry.handler)(message);
            return true;
        }
    }
    return false;
}

// A popup menu that is destroyed with the scope that built it.
using AutoMenuPtr = std::unique_ptr<QMenu>;

}  // namespace dvx
