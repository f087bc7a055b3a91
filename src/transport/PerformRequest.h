#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/Event.h"
#include "core/Host.h"
#include "core/String.h"
#include "transport/NetworkEventSink.h"
#include "transport/AnswerStream.h"
#include "transport/AnswerCeiling.h"
#include "transport/AnswerSpool.h"
#include "transport/NetworkPath.h"
#include "transport/RequestBody.h"
#include "transport/RequestResult.h"
#include "transport/TransferShare.h"
#include "transport/ZLibInflate.h"

namespace DorvexMobile {

// Where a request text (endpoint URL plus the command's fields) goes. Only "http://" and
// "https://" in lower case are recognised (anything else is taken as the host text and fails to
// connect). A port after the host is used when it is a number from 1 to 65535. The query part
// never travels in the request line: it is the form body.
struct RequestTarget {
    dvx::String host;
    dvx::String path;
    dvx::String body;
    bool secure = false;
    std::uint16_t port = 80;
};
RequestTarget SplitRequestText(const dvx::String& request);

// How much of the ticket download is held in memory before the rest goes to a spool file: a
// few megabytes, so that its memory does not grow with the desk.
inline constexpr std::uint64_t kDefaultSpoolAbove = std::uint64_t{4} << 20;

// Everything a request needs besides its text: the user's boxes, the network path, and the
// three optional watchers (any may be null).
struct RequestContext {
    dvx::Host& host;
    const dvx::Event* cancel = nullptr;
    NetworkEventSink* networkSink = nullptr;
    dvx::ZLibEventSink* inflateSink = nullptr;
    dvx::NetworkPath* path = nullptr;  // null: the default path
    dvx::TransferShare* share = nullptr;  // the TLS session of the sync's requests; null: none
    // The most the answer may take in bytes, as received and once inflated; past it the request
    // ends with the received-data status. 0: the ceiling of the answer's form, kCommandAnswerCeiling
    // for a text answer and DownloadAnswerCeiling() for a streamed one (the ticket download).
    std::uint64_t answerCeiling = 0;
    // A streamed answer (the ticket download) past spoolAbove bytes goes on into a spool file in
    // spoolFolder (empty: the system's temporary folder) rather than memory.
    dvx::String spoolFolder{};
    std::uint64_t spoolAbove = kDefaultSpoolAbove;
    // What the spool file leaves free on its disk; past it the request fails and says so.
    std::uint64_t spoolReserve = kSpoolReserve;
    // The cancel event counts only until the whole body is out (an upload the server acts on):
    // after that the answer is awaited and decoded whatever the event says.
    bool cancelOnlyWhileSending = false;
    // For a streamed answer: asked once its header is in, with the body's digest as
    // AnswerStream::BodyDigest gives it; true when the caller holds that answer's text already.
    // The body is then digested as it arrives and not kept (AnswerStream::PassedOver).
    std::function<bool(const std::string&)> bodyHeld{};
};

// Posts one command and decodes the answer into text. Every outcome, failures included, is in
// result; nothing escapes as an exception. A missing network path is offered for retry in an
// "Alert" box with Retry and Cancel; Cancel counts as cancellation.
void PerformRequest(RequestResult& result, const RequestContext& context, const dvx::String& request,
                    dvx::String& answer);
// The same with a document sent after the request text's fields (the upload), so that it is
// never copied on its way out; it is released when the request ends.
void PerformRequest(RequestResult& result, const RequestContext& context, const dvx::String& request,
                    dvx::RequestBody document, dvx::String& answer);
// The same with the answer's text read as it is inflated (the ticket download).
void PerformRequest(RequestResult& result, const RequestContext& context, const dvx::String& request,
                    AnswerStream& answer);

}  // namespace DorvexMobile
