#pragma once
// Frees a location a test mounted. A location's last reference does not free it: a test that
// mounts one frees it once nothing refers to it any more, or the location would stay
// registered behind it and the next test would find it (with a folder that may be gone).
#include <gtest/gtest.h>

#include "resource/locations/ResourceConcreteLocation.h"

inline void FreeMountedLocation(Ptr<ResourceConcreteLocation>* pLocation) {
    ResourceConcreteLocation* location = pLocation->Get();
    *pLocation = nullptr;
    if (location == nullptr)
        return;  // the set-up stopped before mounting it
    ASSERT_EQ(location->GetConcreteRefCount(), 0);
    delete location;
}
