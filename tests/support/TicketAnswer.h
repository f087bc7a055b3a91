#pragma once
#include <string_view>

#include "Frames.h"
#include "core/Event.h"
#include "core/Host.h"
#include "exchange/EventSink.h"
#include "exchange/SyncStatus.h"
#include "exchange/XMLMgr.h"
#include "transport/AnswerStream.h"

namespace dvx::test {

// Imports a ticket answer's text the way a download does: framed as the server frames a plain
// answer and read through the answer stream.
inline bool ImportAnswerText(DorvexMobile::XMLMgr& mgr, std::string_view text, DorvexMobile::SyncStatus& status,
                             const Event* cancel = nullptr, DorvexMobile::XMLEventSink* sink = nullptr) {
    DorvexMobile::AnswerStream answer;
    SilentHost host;
    DorvexMobile::RequestResult result;
    answer.Open(Received(FramePlain(text)), nullptr, nullptr, host, result);
    return mgr.ImportTickets(answer, status, cancel, sink);
}

}  // namespace dvx::test
