#include "contract/unit_identity.h"

#include <atomic>
#include <mutex>

namespace wirak {

namespace {

// Written by the response thread (the unit's answers) and the user-interface
// thread (a change of unit or port), read by every thread.
std::mutex identityMutex;
UnitIdentity identity;  // guarded by identityMutex
std::atomic<unsigned> connection{1};

}  // namespace

UnitIdentity unitIdentity() {
    std::lock_guard lock(identityMutex);
    return identity;
}

void setUnitIdentity(const UnitIdentity& reported) {
    std::lock_guard lock(identityMutex);
    identity = reported;
}

void forgetUnitIdentity() {
    setUnitIdentity(UnitIdentity{});
    ++connection;
}

unsigned unitConnection() {
    return connection;
}

}  // namespace wirak
