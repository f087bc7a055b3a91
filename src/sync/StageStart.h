#pragma once
#include <array>
#include <functional>
#include <memory>

#include "core/Event.h"
#include "core/Host.h"
#include "sync/DMNetworkEventSink.h"
#include "exchange/EventSink.h"

#include "transport/TransferShare.h"
#include "transport/ZLibInflate.h"

namespace DorvexMobile {

// What becomes of a forward that an interrupted upload may already have delivered, which no
// download can tell: the user is asked (the window), it stays queued unsent (the command line),
// or it is sent again (the command line told to resend).
enum class HeldForwards { Ask, Keep, Resend };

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
