#pragma once
#include "core/Host.h"
#include "core/String.h"
#include "sync/DMNetworkEventSink.h"
#include "transport/RequestResult.h"

namespace DorvexMobile {

// Shows a failed request ("Host Name: ...") in an "Error" box and tells the sink that the stage
// failed. Returns false, showing nothing, for success and cancellation. description names the
// command for the reader of the code; it is not shown.
bool ReportRequestError(const RequestResult& result, const dvx::String& description,
                        DMNetworkEventSink* sink, dvx::Host& host);

}  // namespace DorvexMobile
