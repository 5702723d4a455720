// Phoneme chores of the second lip-sync generation, built from a line's "Phoneme" track: keys
// of any times and timings (negative, huge, NaN) become a chore of one resource per key and the
// table's "Default", or nothing, never a crash.
//
//   byte 0      bit 0: line buffers on; bit 1: the table has no "Default" entry; bit 2: no
//               line controller
//   bytes 1-16  floats: the line's length, "Lipsync Line End Buffer", "Lipsync Line Start
//               Buffer", the table's contribution scaler
//   then        keys of 21 bytes, at most 64: time, phoneme (byte: "AA", "MM", "Default" or one
//               the table lacks), fade in, hold, fade out, target contribution
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "animation/Animation.h"
#include "animation/chores/Chore.h"
#include "engine/GameEngine.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"
#include "voice/PhonemeKey.h"
#include "voice/VoiceAnimatedValueTypes.h"
#include "voice/lipsync/PhonemeAnimationData.h"
#include "voice/phonemes/PhonemeTable.h"

namespace {

constexpr size_t kPhonemeKeyBytes = 21;
constexpr size_t kMaxPhonemeKeys = 64;

float PhonemeFuzzFloat(const uint8_t* at) {
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
Handle<T> PhonemeFuzzGenerated(T* object, const char* name, bool callerOwns = false) {
    return Handle<T>(HandleObjectCache::Get()->AddGeneratedObject(object, GetTypeDescription<T>(), Symbol(name), callerOwns));
}

// The tables, made once: one with every phoneme the keys name but the last, one without "Default".
Handle<PhonemeTable> PhonemeFuzzTable(bool withDefault) {
    static Handle<PhonemeTable> sTables[2];
    Handle<PhonemeTable>& table = sTables[withDefault ? 1 : 0];
    if (table.GetHandleObjectInfo() == nullptr) {
        auto* made = new PhonemeTable();
        for (const char* phoneme : {"AA", "MM", "Default"}) {
            if (!withDefault && std::strcmp(phoneme, "Default") == 0)
                continue;
            auto* animation = new Animation();
            animation->mLength = 1.0f;
            const std::string name = std::string("fuzz_") + phoneme + (withDefault ? ".anm" : "_bare.anm");
            made->SetEntryAnimation(Symbol(phoneme), PhonemeFuzzGenerated(animation, name.c_str()));
        }
        table = PhonemeFuzzGenerated(made, withDefault ? "fuzz.ptable" : "fuzz_bare.ptable");
    }
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    if (size < 17)
        return 0;
    static PropertySet* sPrefs = [] {
        auto* prefs = new PropertySet();
        *GameEngine::GetPreferences() = PhonemeFuzzGenerated(prefs, "prefs.prop");
        return prefs;
    }();
    const uint8_t flags = data[0];
    sPrefs->SetKeyValue(Symbol("Enable Lipsync Line Buffers"), (flags & 1) != 0, true);
    sPrefs->SetKeyValue(Symbol("Lipsync Line End Buffer"), PhonemeFuzzFloat(data + 5), true);
    sPrefs->SetKeyValue(Symbol("Lipsync Line Start Buffer"), PhonemeFuzzFloat(data + 9), true);
    Handle<PhonemeTable> table = PhonemeFuzzTable((flags & 2) == 0);
    table.GetObject()->mContributionScaler = PhonemeFuzzFloat(data + 13);

    static const char* const kPhonemes[] = {"AA", "MM", "Default", "ZZ"};
    std::vector<float> times;
    std::vector<PhonemeKey> keys;
    for (size_t at = 17; at + kPhonemeKeyBytes <= size && keys.size() < kMaxPhonemeKeys; at += kPhonemeKeyBytes) {
        times.push_back(PhonemeFuzzFloat(data + at));
        PhonemeKey key;
        key.mPhoneme = Symbol(kPhonemes[data[at + 4] % 4]);
        key.mFadeInTime = PhonemeFuzzFloat(data + at + 5);
        key.mHoldTime = PhonemeFuzzFloat(data + at + 9);
        key.mFadeOutTime = PhonemeFuzzFloat(data + at + 13);
        key.mTargetContribution = PhonemeFuzzFloat(data + at + 17);
        keys.push_back(key);
    }
    auto* animation = new Animation();
    animation->mValues.AddElement(Voice_MakePhonemeTrack(Symbol("Phoneme"), eValueKind_Property, times.data(),
                                                         keys.data(), static_cast<int>(keys.size())));
    // A name of its own for every input: the chore, named after the line, is built afresh.
    static uint64_t sLines = 0;
    const std::string lineName = "fuzz_line_" + std::to_string(++sLines) + ".anm";
    Handle<Animation> line = PhonemeFuzzGenerated(animation, lineName.c_str(), true);
    Ptr<PlaybackController> lineController;
    if ((flags & 4) == 0) {
        lineController = Ptr<PlaybackController>(new PlaybackController());
        lineController->SetLength(PhonemeFuzzFloat(data + 1));
    }
    Ptr<PlaybackController> lipSync(new PlaybackController());
    {
        PhonemeAnimationData record;
        record.Bind(Ptr<Agent>(), lineController, lipSync, line, nullptr, nullptr);
        Map<String, String> remap;
        Handle<Chore> chore = record.BuildPhonemeChore(table, remap);
        if (keys.empty() && chore.GetHandleObjectInfo() != nullptr)
            std::abort();  // no keys, no chore
        if (Chore* built = chore.GetHandleObjectInfo() != nullptr ? chore.GetObject() : nullptr) {
            // One resource per key at most, and the "Default" one.
            if (built->GetNumResources() < 1 || built->GetNumResources() > static_cast<int>(keys.size()) + 1)
                std::abort();
        }
        record.Clear();
        // The chore leaves the cache with its record and is deleted here: a dropped record does
        // not take its object along.
        if (HandleObjectInfo* info = chore.GetHandleObjectInfo()) {
            auto* built = static_cast<Chore*>(chore.GetHandleObjectPointer());
            info->SetHandleObjectPointer(nullptr);
            if (HandleObjectCache::Get()->FlushHandle(chore))
                delete built;
        }
    }
    lipSync = nullptr;
    lineController = nullptr;
    PlaybackController::ProcessPendingAll();
    if (HandleObjectCache::Get()->FlushHandle(line))
        delete animation;
    return 0;
}
