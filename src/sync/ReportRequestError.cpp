/*
 * Turns a failed request into an error box and a failed stage.
 */
#include "sync/ReportRequestError.h"

#include "core/Exception.h"

namespace DorvexMobile {
namespace {

// A long message (a server's page, a cut answer) is cut for the box.
constexpr std::size_t kMaxShownMessage = 100;

}  // namespace

bool ReportRequestError(const RequestResult& result, const dvx::String&, DMNetworkEventSink* sink, dvx::Host& host) {
    // A cancelled request is no error here: false, and nothing is shown.
    if (result.status == kRequestSuccess || result.status == kRequestCanceled) return false;
    try {
        if (sink) sink->OnRequestFailed(result.message);
        dvx::String message = result.message;
        if (message.Length() > kMaxShownMessage) {
            // A 250-character message, for example, becomes its first 100 characters plus "...",
            // 103 in all.
            message = dvx::String(message.View().substr(0, kMaxShownMessage));
            message.Append(u"...");
        }
        dvx::String text;
        text.Format(u"Host Name: %s\r\nPort: %u\r\n\r\nError Message: %s", result.host.c_str(),
                    static_cast<unsigned>(result.port), message.IsEmpty() ? u"<unknown>" : message.c_str());
        dvx::ShowError(host, text);
        if (sink) {
            sink->OnStageFailed(&message);
            sink->SetStage(kStageNone);
        }
    } catch (const dvx::Exception&) {
        if (sink) {
            sink->OnStageFailed(nullptr);
            sink->SetStage(kStageNone);
        }
    }
    return true;
}

}  // namespace DorvexMobile
