// The back-end services: the system callback, the listener's vectors, the reserved
// parameters, wave names and wave lengths.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/vectors/Quaternion.h"
#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundMemory.h"
#include "sound/services/SoundBackendServices.h"

namespace {

TEST(SoundBackendServices, SystemCallbackReselectsOnlyAnExistingDevice) {
    SoundBackendSettings settings;
    // With this kind of device the system initializes without any audio hardware, so the test can
    // run on any host.
    settings.mDevice = SoundDeviceKind::eNone;
    SoundBackendSystem none(settings);
    ASSERT_EQ(none.Initialize(), eSoundBackend_Ok);
    // No device left: nothing is selected, and the answer is still 0.
    EXPECT_EQ(SoundBackendServices::SystemCallback(&none, eSoundCallback_DeviceLost), 0);
    settings.mDevice = SoundDeviceKind::eLoopback;
    SoundBackendSystem loopback(settings);
    ASSERT_EQ(loopback.Initialize(), eSoundBackend_Ok);
    // A changed device list is answered with 0 as well, but here a device exists, and driver 0 is
    // the one in use afterwards.
    EXPECT_EQ(SoundBackendServices::SystemCallback(&loopback, eSoundCallback_DeviceListChanged), 0);
    EXPECT_EQ(loopback.GetDriver(), 0);
    // The failure flag is shared by the whole process. It is cleared first so that only the
    // callback can have set it, and cleared again below so that no later test finds it set.
    SoundMemory::ClearAllocationFailed();
    EXPECT_EQ(SoundBackendServices::SystemCallback(&loopback, eSoundCallback_MemoryAllocationFailed), 0);
    EXPECT_TRUE(SoundMemory::HasAllocationFailed());
    SoundMemory::ClearAllocationFailed();
}

TEST(SoundBackendServices, ListenerVectorsFollowTheOrientation) {
    SoundSystemInternal::AudioThread::Context context;
    SoundBackendSettings settings;
    settings.mDevice = SoundDeviceKind::eNone;
    SoundBackendSystem system(settings);
    ASSERT_EQ(system.Initialize(), eSoundBackend_Ok);
    context.mpStudioSystem = &system;
    SoundSystemInternal::AudioThread::ListenerPayload listener;
    // A quarter turn about y takes (0, 0, 1) to (1, 0, 0).
    listener.mOrientation = Quaternion(Vector3{0.0f, 1.0f, 0.0f}, 1.5707963f);
    listener.mPosition = {5.0f, 0.0f, 0.0f};
    SoundBackendServices::UpdateListener(context, listener);
    // The forward vector is worked out from the orientation kept in the context, not from the
    // payload, which shows that UpdateListener stored it there. The position is read from the back
    // end instead, so both places are covered.
    const Vector3 forward = context.mListenerOrientation * Vector3{0.0f, 0.0f, 1.0f};
    EXPECT_NEAR(forward.x, 1.0f, 1e-5);
    // The angle is a rounded half pi, so the old axis keeps a tiny remainder and the check needs a
    // tolerance.
    EXPECT_NEAR(forward.z, 0.0f, 1e-5);
    EXPECT_EQ(system.GetListenerPosition().x, 5.0f);
    // The system was declared after the context and is destroyed before it. Clearing the pointer
    // keeps the context from ending with a pointer to a dead system.
    context.mpStudioSystem = nullptr;
}

TEST(SoundBackendServices, StudioPathsByGuid) {
    SoundSystemInternal::AudioThread::Context context;
    SoundBackendGuid guid;
    guid.mBytes[3] = 42;
    // No back end: the empty text.
    EXPECT_TRUE(SoundBackendServices::LookupStudioPath(context, guid).empty());
    SoundBackendSettings settings;
    settings.mDevice = SoundDeviceKind::eNone;
    SoundBackendSystem system(settings);
    ASSERT_EQ(system.Initialize(), eSoundBackend_Ok);
    context.mpStudioSystem = &system;
    system.CreateBank("Music.bank")->AddEvent("event:/Music/Theme", guid);
    EXPECT_EQ(SoundBackendServices::LookupStudioPath(context, guid), String("event:/Music/Theme"));
    // One differing byte is enough to miss: 42 finds the event and 43 doesn't. An unknown id gives
    // the same empty text as having no back end, so callers can't tell the two cases apart.
    guid.mBytes[3] = 43;
    EXPECT_TRUE(SoundBackendServices::LookupStudioPath(context, guid).empty());
    context.mpStudioSystem = nullptr;
}

TEST(SoundBackendServices, ReservedParametersAreNeverRandomised) {
    EXPECT_TRUE(SoundBackendServices::IsTriggerParameterName(Symbol("Stop Trigger")));
    EXPECT_TRUE(SoundBackendServices::IsTriggerParameterName(Symbol("langres trigger")));
    EXPECT_FALSE(SoundBackendServices::IsTriggerParameterName(Symbol("Intensity")));
    const struct {
        const char* mpName;
        int32_t mType;
        bool mbRandomizable;
    } cases[] = {{"Stop Trigger", 0, false}, {"Speed", 0, true}, {"Speed", 2, false}};
    for (const auto& c : cases) {
        SoundBackendParameterDescription parameter;
        parameter.mpName = c.mpName;
        parameter.mType = c.mType;
        EXPECT_EQ(SoundBackendServices::IsRandomizableParameter(parameter), c.mbRandomizable) << c.mpName;
    }
}

TEST(SoundBackendServices, WaveNamesAndLengths) {
    // Without a name the number makes one, and 0 is a number like any other: it gives "0.wav", not
    // an empty symbol. A given name wins, and the 17 beside it is ignored.
    EXPECT_EQ(SoundBackendServices::WaveNameSymbol(Symbol(), 0), Symbol("0.wav"));
    EXPECT_EQ(SoundBackendServices::WaveNameSymbol(Symbol(), 17), Symbol("17.wav"));
    EXPECT_EQ(SoundBackendServices::WaveNameSymbol(Symbol("voice"), 17), Symbol("voice"));

    SoundWaveMapCollection collection;
    SoundWaveTable first;
    first[Symbol("line")].fLengthSeconds = 1.5f;
    SoundWaveTable second;
    second[Symbol("line")].fLengthSeconds = 2.5f;
    second[Symbol("only")].fLengthSeconds = 3.0f;
    const Symbol bankA("bank_a");
    const Symbol bankB("bank_b");
    collection[bankA].push_back(first);
    collection[bankB].push_back(second);
    // Symbols needn't sort like their text, so the test works out which bank comes first and
    // expects that bank's length: 1.5 for bank_a, 2.5 for bank_b.
    const Symbol firstInOrder = bankA < bankB ? bankA : bankB;
    const float expectedFirst = firstInOrder == bankA ? 1.5f : 2.5f;
    // With its bank given, the bank's entry; without, the first bank in map order.
    ASSERT_NE(SoundBackendServices::FindWaveLength(collection, bankB, Symbol("line")), nullptr);
    EXPECT_EQ(*SoundBackendServices::FindWaveLength(collection, bankB, Symbol("line")), 2.5f);
    EXPECT_EQ(*SoundBackendServices::FindWaveLength(collection, Symbol(), Symbol("line")), expectedFirst);
    // "only" is in bank_b, yet it is found with bank_a given. The bank is a preference and not a
    // limit: when it lacks the wave, the other banks are searched.
    EXPECT_EQ(*SoundBackendServices::FindWaveLength(collection, bankA, Symbol("only")), 3.0f);
    // A wave that no bank holds gives null, so a result must be checked before it is read.
    EXPECT_EQ(SoundBackendServices::FindWaveLength(collection, Symbol(), Symbol("none")), nullptr);
}

}  // namespace
