#pragma once
// The fixture of the acting data tests: the stream operations, the resource operations, a
// handle object cache (override sets are named by anonymous handles) and the deferred call
// queue that key changes report into.
#include <gtest/gtest.h>

#include "core/jobs/DeferredCallQueue.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/LayoutTestSupport.h"

namespace actingtest {

using namespace layouttest;

class ActingDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
        ASSERT_TRUE(DeferredCallQueue::Create());
    }
    void TearDown() override {
        PropertySet::FlushPendingCallbacks();
        HandleObjectCache::Destroy();
        DeferredCallQueue::Destroy();
    }
};

// `body` inside a block: its int32 size (counting itself) first.
inline Bytes Block(const Bytes& body) {
    return ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get();
}

// An owner's block with nothing of its own: the marker and the flags with bit 0.
inline Bytes EmptyOwnerBlock() { return Block(ByteWriter().U32(0xBEEFF00D).I32(1).Get()); }

}  // namespace actingtest
