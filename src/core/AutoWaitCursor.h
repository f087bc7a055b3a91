#pragma once
#include "core/Host.h"

namespace dvx {

// Shows the host's wait cursor for the lifetime of the object.
class AutoWaitCursor {
public:
    explicit AutoWaitCursor(Host& host) : host_(host) { host_.BeginWaitCursor(); }
    AutoWaitCursor(const AutoWaitCursor&) = delete;
    AutoWaitCursor& operator=(const AutoWaitCursor&) = delete;
    virtual ~AutoWaitCursor() { host_.EndWaitCursor(); }

private:
    Host& host_;
};

}  // namespace dvx
