#include <gtest/gtest.h>

#include <new>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "sound/SoundTypes.h"

// A new snapshot fades over one second; a copy made through the type description, as the
// meta copy operations make it, has the volumes and the fade of its source.
TEST(SoundBusSnapshot, DefaultsAndCopies) {
    SoundBusSnapshot::Snapshot snapshot;
    EXPECT_EQ(snapshot.mfFadeTime, 1.0f);
    EXPECT_TRUE(snapshot.mBusVolumes.empty());
    snapshot.mBusVolumes[Symbol("music")] = 0.5f;
    snapshot.mfFadeTime = 2.5f;
    alignas(SoundBusSnapshot::Snapshot) unsigned char storage[sizeof(SoundBusSnapshot::Snapshot)];
    GetTypeDescription<SoundBusSnapshot::Snapshot>()->CopyConstructObject(storage, &snapshot);
    auto* copy = std::launder(reinterpret_cast<SoundBusSnapshot::Snapshot*>(storage));
    EXPECT_EQ(copy->mBusVolumes[Symbol("music")], 0.5f);
    EXPECT_EQ(copy->mfFadeTime, 2.5f);
    copy->~Snapshot();
}
