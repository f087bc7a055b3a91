/*
 * A NetworkPath for tests whose WaitUntilReady returns the constructor's readiness, and whose
 * Establish writes the constructor's status into its out parameter and returns its result,
 * whatever the arguments; Release does nothing.
 */
#pragma once
#include <cstdint>

#include "transport/NetworkPath.h"

namespace dvx::test {

// Answers every request with one fixed outcome.
class FixedNetworkPath final : public NetworkPath {
public:
    explicit FixedNetworkPath(std::uint32_t status, std::uint32_t result = 0, bool ready = true)
        : status_(status), result_(result), ready_(ready) {}

    bool WaitUntilReady(std::uint32_t) override { return ready_; }
    std::uint32_t Establish(std::uint32_t, std::uint32_t& status) override {
        status = status_;
        return result_;
    }
    void Release(bool) noexcept override {}

private:
    std::uint32_t status_;
    std::uint32_t result_;
    bool ready_;
};

}  // namespace dvx::test
