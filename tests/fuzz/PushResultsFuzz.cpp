// The server's verdicts on an upload. Input: the answer's text (UTF-8, or UTF-16LE behind a
// byte order mark).
#include <cstdint>

#include "FuzzSupport.h"
#include "exchange/PushResults.h"
#include "exchange/XMLMgr.h"
#include "exchange/SyncStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace DorvexMobile;
    const std::u16string text = dvx::fuzz::DocumentText({reinterpret_cast<const char*>(data), size});
    SyncStatus status;
    bool read = false;
    {
        XMLMgrLock mgr;
        read = mgr->ParsePushResults(text, status, nullptr);
    }
    DVX_FUZZ_CHECK(read == !status.Failed());
    if (!read) DVX_FUZZ_CHECK(!status.title.IsEmpty());
    PushResultsLock results;
    for (const tagPUSHSUCCESS& success : results->successList) {
        // A property change's data is the property's code in decimal, never the server's text.
        if (success.type == kResultPropChange) DVX_FUZZ_CHECK(!success.data.IsEmpty());
    }
    results->Clear();
    return 0;
}
