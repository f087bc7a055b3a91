#pragma once
#include <array>
#include <functional>
#include <memory>

#include "core/Event.h"
#include "core/Host.h"
#include "core/SyncRecords.h"
#include "sync/DMNetworkEventSink.h"
#include "exchange/EventSink.h"

#include "transport/TransferShare.h"
#include "transport/ZLibInflate.h"

namespace DorvexMobile {

// What a stage thread is handed when it starts: the cancel signal and the faces of the one
// progress sink, plus the host through which it shows its boxes.
struct StageStart {
    dvx::Event cancel;
    DMNetworkEventSink* network = nullptr;
    EventSink* events = nullptr;
    dvx::ZLibEventSink* zlib = nullptr;
    dvx::Host* host = nullptr;
    // One per synchronisation: its requests share the TLS session.
    std::shared_ptr<dvx::TransferShare> share;
    HeldForwards heldForwards = HeldForwards::Ask;

    // The check every stage makes between its steps: true (and OnCanceled sent) when the user
    // asked to cancel.
    bool CanceledNow() const {
        if (!cancel.IsSet()) return false;
        network->OnCanceled();
        return true;
    }
};

// A stage's thread procedure. An empty procedure is a stage that cannot be started.
using StageProcedure = std::function<void(const StageStart&)>;

// The four stages in their order: log in, send client data, synchronize tickets, log out.
using StageProcedures = std::array<StageProcedure, 4>;

}  // namespace DorvexMobile
