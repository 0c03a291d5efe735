#include "contract/unit_identity.h"

#include <mutex>

namespace wirak {

namespace {

// Written by the response thread (the unit's answers) and the user-interface
// thread (a change of unit or port), read by every thread.
std::mutex identityMutex;
UnitIdentity identity;  // guarded by identityMutex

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
}

}  // namespace wirak
