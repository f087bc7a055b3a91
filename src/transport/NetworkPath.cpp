#include "transport/NetworkPath.h"

namespace dvx {

NetworkPath& DefaultNetworkPath() {
    // Stateless, so one instance serves every thread.
    static ConnectedNetworkPath path;
    return path;
}

}  // namespace dvx
