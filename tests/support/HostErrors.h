// Catching the errors the simulated host raises, for tests.
#pragma once
#include <optional>

#include <gtest/gtest.h>

#include "sim/host/SimHost.h"

namespace testsupport {

// Runs f and answers the host error it raised, if any.
template <class F>
std::optional<sim::HostError> RaisedHostError(F&& f) {
    try {
        f();
    } catch (const sim::HostError& e) {
        return e;
    }
    return std::nullopt;
}

// Runs f and answers the host error it raised (code 0 when none).
template <class F>
sim::HostError HostErrorOf(F&& f) {
    return RaisedHostError(f).value_or(sim::HostError(0, 0, "", ""));
}

// Runs f and answers the host error it raised; a test failure if none.
template <class F>
sim::HostError CaughtHostError(F&& f) {
    std::optional<sim::HostError> e = RaisedHostError(f);
    if (!e) ADD_FAILURE() << "no host error raised";
    return e.value_or(sim::HostError(0, 0, "", ""));
}

}  // namespace testsupport
