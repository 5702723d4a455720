// The name directory of the loaded banks: GUID texts, prefixes cut, language events apart,
// lookups by GUID and by path in their order, rebuilds after an unload, and the two requests
// that use it, answered by an audio thread that loaded master banks built by the tool.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "SoundBankSource.h"
#include "core/threads/ThreadRegistry.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundBankFormat.h"
#include "sound/audio/AudioThread.h"
#include "sound/audio/NameDirectory.h"
#include "sound/queues/ReplySlot.h"
#include "sound/queues/SoundMessages.h"
#include "support/host/TempFolder.h"

namespace {

using SoundSystemInternal::AudioThread;
using SoundSystemInternal::NameDirectory;
namespace SoundMessage = SoundSystemInternal::SoundMessage;

// "/Shared" is the path of an event, a snapshot and a bus at once, which makes the search order
// visible. The first GUID has mostly distinct bytes, so a swapped field would show in its text,
// and its event has a sound of known length.
constexpr const char* kDirectoryBank = R"(sound beep = tone 1000 0.25
event {0000abcd-0001-0002-0a0b-0c0d0e0f1011} event:/Music/Theme
    sound beep
event {00000001-0000-0000-0000-000000000001} event:/Langs/en/line_001
event {00000001-0000-0000-0000-000000000002} event:/LangsX
event {00000001-0000-0000-0000-000000000003} event:/Shared
snapshot {00000002-0000-0000-0000-000000000003} snapshot:/Shared
snapshot {00000002-0000-0000-0000-000000000004} snapshot:/Quiet
bus {00000003-0000-0000-0000-000000000001} bus:/Voices
bus {00000003-0000-0000-0000-000000000002} bus:/Shared
)";

// Goes from source text through SoundBankData to the bytes of a bank file. The checks are EXPECT
// because gtest's ASSERT macros need a function that returns void; after a failure the caller
// still gets whatever bytes there are.
std::vector<uint8_t> BuildBank(const char* source) {
    SoundBankData data;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(SoundBankSource::Parse(source, "", &data, &error)) << error;
    EXPECT_TRUE(SoundBankFormat::Write(data, &bytes, &error)) << error;
    return bytes;
}

SoundBackendBank* LoadBank(SoundBackendSystem& system, const char* source) {
    const std::vector<uint8_t> bytes = BuildBank(source);
    // Starts as null so that a caller can assert on the returned pointer.
    SoundBackendBank* bank = nullptr;
    EXPECT_EQ(SoundBackendBank::LoadFromMemory(system, "Test.bank", bytes.data(), bytes.size(), &bank), eSoundBackend_Ok);
    return bank;
}

class NameDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        SoundBackendSettings settings;
        // Without a device and with a manual clock, the tests depend on neither sound hardware nor
        // real time.
        settings.mDevice = SoundDeviceKind::eNone;
        settings.mbManualClock = true;
        mpSystem = std::make_unique<SoundBackendSystem>(settings);
        ASSERT_EQ(mpSystem->Initialize(), eSoundBackend_Ok);
    }
    std::unique_ptr<SoundBackendSystem> mpSystem;
    // Stands alone, outside an audio thread context, and takes its contents from the system passed
    // to Rebuild.
    NameDirectory mDirectory;
};

TEST_F(NameDirectoryTest, GuidTextIsLowerCaseWithDataOneFirst) {
    SoundBankGuid parsed;
    ASSERT_TRUE(SoundBankSource::ParseGuid("{0000ABCD-0001-0002-0A0B-0C0D0E0F1011}", &parsed));
    SoundBackendGuid guid;
    // The parser and the back end have separate GUID types with the same 16 bytes, so the bytes
    // are carried over by hand.
    std::memcpy(guid.mBytes, parsed.mBytes, 16);
    EXPECT_STREQ(NameDirectory::GuidText(guid).c_str(), "{0000abcd-0001-0002-0a0b-0c0d0e0f1011}");
    // Leading zeros are kept: a GUID of zeros still gives the full 38 characters with its braces.
    EXPECT_STREQ(NameDirectory::GuidText(SoundBackendGuid()).c_str(), "{00000000-0000-0000-0000-000000000000}");
}

TEST_F(NameDirectoryTest, MapsCutPrefixesAndKeepLanguageEventsApart) {
    ASSERT_NE(LoadBank(*mpSystem, kDirectoryBank), nullptr);
    // The directory reflects the banks loaded at the time of this call, so the bank has to be
    // loaded first.
    mDirectory.Rebuild(mpSystem.get());
    // The bank has four events; the two whose paths start with "/Langs" go to the language map,
    // which leaves two here.
    EXPECT_EQ(mDirectory.GetEvents().size(), 2u);
    EXPECT_EQ(mDirectory.GetLanguageEvents().size(), 2u);
    EXPECT_EQ(mDirectory.GetSnapshots().size(), 2u);
    EXPECT_EQ(mDirectory.GetBuses().size(), 2u);
    const Symbol theme("{0000abcd-0001-0002-0a0b-0c0d0e0f1011}");
    const NameDirectory::Entry& entry = mDirectory.GetEvents().find(theme)->second;
    // The "event:" in front is cut and the slash kept; mPathKey is the symbol of that same
    // shortened path.
    EXPECT_STREQ(entry.mPath.c_str(), "/Music/Theme");
    EXPECT_EQ(entry.mPathKey, Symbol("/Music/Theme"));
    EXPECT_NE(mDirectory.GetLanguageEvents().find(Symbol("{00000001-0000-0000-0000-000000000001}")),
              mDirectory.GetLanguageEvents().end());
    // "/LangsX" starts with "/Langs" too.
    EXPECT_NE(mDirectory.GetLanguageEvents().find(Symbol("{00000001-0000-0000-0000-000000000002}")),
              mDirectory.GetLanguageEvents().end());

    // FindEventGuid also searches language events and snapshots, while buses are reached through
    // FindBusGuid alone. A GUID that no bank has gives null from both.
    const struct {
        const char* mpKey;
        bool mbEvent;
        bool mbBus;
    } guids[] = {{"{0000abcd-0001-0002-0a0b-0c0d0e0f1011}", true, false},
                 {"{00000001-0000-0000-0000-000000000001}", true, false},   // language events too
                 {"{00000002-0000-0000-0000-000000000004}", true, false},   // and snapshots
                 {"{00000003-0000-0000-0000-000000000001}", false, true},
                 {"{00000009-0000-0000-0000-000000000000}", false, false}};
    for (const auto& g : guids) {
        EXPECT_EQ(mDirectory.FindEventGuid(Symbol(g.mpKey)) != nullptr, g.mbEvent) << g.mpKey;
        EXPECT_EQ(mDirectory.FindBusGuid(Symbol(g.mpKey)) != nullptr, g.mbBus) << g.mpKey;
    }
    // FindKeyByPath searches across the kinds and returns the first hit, so a path shared by
    // several kinds yields just one of its keys.
    const struct {
        const char* mpPath;
        const char* mpKey;
    } paths[] = {{"/Music/Theme", "{0000abcd-0001-0002-0a0b-0c0d0e0f1011}"},
                 {"/Shared", "{00000001-0000-0000-0000-000000000003}"},  // the event before the snapshot and bus
                 {"/Quiet", "{00000002-0000-0000-0000-000000000004}"},
                 {"/Langs/en/line_001", "{00000001-0000-0000-0000-000000000001}"},
                 {"/Voices", "{00000003-0000-0000-0000-000000000001}"},
                 {"event:/Music/Theme", ""}};
    // A row whose key text has no first character expects the empty symbol, the answer for a path
    // that is not found.
    for (const auto& p : paths)
        EXPECT_EQ(mDirectory.FindKeyByPath(Symbol(p.mpPath)), p.mpKey[0] ? Symbol(p.mpKey) : Symbol()) << p.mpPath;
    // The bus lookup sees buses only: it reaches the bus that FindKeyByPath hides behind the event
    // of the same path, and answers with the empty symbol for a path that belongs to an event.
    EXPECT_EQ(mDirectory.FindBusKeyByPath(Symbol("/Shared")), Symbol("{00000003-0000-0000-0000-000000000002}"));
    EXPECT_TRUE(mDirectory.FindBusKeyByPath(Symbol("/Music/Theme")).IsEmpty());
}

TEST_F(NameDirectoryTest, ARebuildAfterAnUnloadForgetsTheBanksEvents) {
    AudioThread::Context context;
    // Borrowed from the fixture, which owns the system; the pointer is taken out again at the end,
    // before the context is destroyed.
    context.mpStudioSystem = mpSystem.get();
    SoundBackendBank* bank = LoadBank(*mpSystem, kDirectoryBank);
    context.RebuildNameDirectory();
    const Symbol theme("{0000abcd-0001-0002-0a0b-0c0d0e0f1011}");
    // The length comes from the event's sound, the 0.25 s tone in the bank text.
    EXPECT_FLOAT_EQ(context.GetEventLengthSeconds(theme), 0.25f);
    mpSystem->UnloadBank(bank);
    // Unloading goes to the system, not to the context, so the directory is rebuilt by hand to
    // drop entries of a bank that is gone.
    context.RebuildNameDirectory();
    EXPECT_EQ(context.FindEventGuid(theme), nullptr);
    // An event that is not known has length 0, so callers cannot tell it from an empty one by the
    // length alone.
    EXPECT_EQ(context.GetEventLengthSeconds(theme), 0.0f);
    context.mpStudioSystem = nullptr;
}

// Master banks built by the tool, in a folder under the resource root, loaded by the thread.
TEST(NameDirectoryRequests, TheAudioThreadAnswersDisplayNamesAndLengths) {
    // Comes before AudioThread::Start, which brings up another thread.
    ThreadRegistry::Initialize();
    TempFolder folder("namedirectory");
    // The stream closes when the lambda returns, so a file is complete on disk before the folder
    // is scanned. Binary mode keeps the bytes free of newline translation.
    auto write = [&folder](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(folder.File(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("Master Bank.bank", BuildBank(kDirectoryBank));
    // A comment is the whole source, so this bank brings no entries, and the paths looked up below
    // come from the other banks.
    write("Master Bank.strings.bank", BuildBank("# the paths live in their banks\n"));
    // Kept out of the master banks, so its event is unknown until the bank is loaded by request
    // further down.
    write("harbour.bank", BuildBank("event {00000005-0000-0000-0000-000000000001} event:/Harbour/Bell\n"));
    ResourceFinder::CreateRootLocation();
    // The test keeps ownership and the root gets a raw pointer, so the location must be removed
    // from the root before it is destroyed.
    auto location = std::make_unique<ResourceConcreteLocation_Directory>(Symbol("<Banks>/"),
                                                                         String(folder.GetPath().c_str()));
    ResourceFinder::GetRootLocation()->AddChild(Symbol("Banks"), 100, location.get());
    // Runs after the files are written, so that the scan finds them.
    location->Rescan();
    {
        AudioThread::Context context;
        context.mDevice = SoundDeviceKind::eNone;
        SoundSystemInternal::MessageQueue queueM{AudioThread::kQueueMCapacity, false};
        SoundSystemInternal::MessageHandlerMap handlers;
        // Receives the init result. The handler copies the result first and sets mbDone last, so
        // whoever sees the flag set finds mInit filled.
        struct Started {
            AudioThread::InitResult mInit;
            std::atomic<bool> mbDone{false};
        } started;
        handlers.mpOwner = &started;
        handlers.Add(SoundMessage::kInitComplete, [](void* owner, const uint8_t* payload) {
            Started* self = static_cast<Started*>(owner);
            std::memcpy(&self->mInit, payload, sizeof(self->mInit));
            self->mbDone.store(true);
        });
        ASSERT_TRUE(AudioThread::Start(context, queueM));
        ASSERT_TRUE(AudioThread::WaitForInitComplete(context, handlers, started.mbDone));
        EXPECT_EQ(started.mInit.mStudioBanksLoaded, 1);
        const Symbol path("/Music/Theme");
        Symbol key;
        // The path symbol goes out and the key comes back as raw bytes, with the sizes stated by
        // the caller. The answer has been written when the call returns true, which the check
        // below relies on.
        ASSERT_TRUE(SoundSystemInternal::ReplySlot::Request(context.mQueueB, context.mWakeEvent,
                                                            SoundMessage::kSoundEventGuidFromDisplayName, &path,
                                                            sizeof(path), &key, sizeof(key)));
        EXPECT_EQ(key, Symbol("{0000abcd-0001-0002-0a0b-0c0d0e0f1011}"));
        // Neither a real length nor the 0 of an unknown event, so an answer that was not written
        // would show.
        float length = -1.0f;
        ASSERT_TRUE(SoundSystemInternal::ReplySlot::Request(context.mQueueB, context.mWakeEvent,
                                                            SoundMessage::kSoundEventLength, &key, sizeof(key), &length,
                                                            sizeof(length)));
        EXPECT_FLOAT_EQ(length, 0.25f);
        const Symbol unknown("/Nowhere");
        // The key still holds the theme's GUID from the first request, so finding it empty proves
        // that the reply overwrote it.
        ASSERT_TRUE(SoundSystemInternal::ReplySlot::Request(context.mQueueB, context.mWakeEvent,
                                                            SoundMessage::kSoundEventGuidFromDisplayName, &unknown,
                                                            sizeof(unknown), &key, sizeof(key)));
        EXPECT_TRUE(key.IsEmpty());

        // A scene bank loaded for its owner through queue A: its events join the directory
        // within a few passes, and leave it with their last owner.
        const Symbol bell("/Harbour/Bell");
        // Loading and unloading finish some passes after the message is sent, so this asks again,
        // up to 50 times, until the wanted key comes back. There is no sleep: each request is a
        // round trip to the audio thread. The last answer is returned, so running out of attempts
        // shows as a mismatch in the caller.
        auto lookUp = [&](const Symbol& wanted) {
            Symbol found;
            for (int attempt = 0; attempt < 50; ++attempt) {
                EXPECT_TRUE(SoundSystemInternal::ReplySlot::Request(
                    context.mQueueB, context.mWakeEvent, SoundMessage::kSoundEventGuidFromDisplayName, &bell,
                    sizeof(bell), &found, sizeof(found)));
                if (found == wanted)
                    break;
            }
            return found;
        };
        // File name, location and owner, in the order the message carries them. Loading and
        // unloading send the same array, so the unload names exactly the owner that loaded the
        // bank.
        const Symbol bank[3] = {Symbol("harbour.bank"), Symbol("<Banks>/"), Symbol("Harbour")};
        context.mQueueA.Post(SoundMessage::kLoadEventBank, bank, sizeof(bank));
        // Posting alone is not enough: the queue is flushed and the thread woken so that it picks
        // the message up.
        ASSERT_TRUE(context.mQueueA.FlushAndWake(context.mWakeEvent));
        EXPECT_EQ(lookUp(Symbol("{00000005-0000-0000-0000-000000000001}")),
                  Symbol("{00000005-0000-0000-0000-000000000001}"));
        context.mQueueA.Post(SoundMessage::kUnloadEventBank, bank, sizeof(bank));
        ASSERT_TRUE(context.mQueueA.FlushAndWake(context.mWakeEvent));
        // The result starts out empty inside lookUp, so the check there that the request succeeded
        // keeps an unanswered one from passing as a removed event.
        EXPECT_TRUE(lookUp(Symbol()).IsEmpty());
        // The thread works with the context and the queue, so it has to end before they leave this
        // scope.
        EXPECT_TRUE(AudioThread::Stop(context));
    }
    // Undoes the setup in reverse: the child leaves the root while both still exist, then the root
    // is released, and the location is destroyed last.
    ResourceFinder::GetRootLocation()->RemoveChild(Symbol("Banks"), location.get());
    ResourceFinder::ReleaseRootLocation();
}

}  // namespace
