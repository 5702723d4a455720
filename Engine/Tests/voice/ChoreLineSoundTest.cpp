// A chore's sound test asks the voice area whether a language line has voice data.
#include <gtest/gtest.h>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreResource.h"
#include "animation/chores/ChoreSerialize.h"
#include "resource/types/SoundData.h"
#include "support/engine/LayoutTestSupport.h"
#include "voice/LanguageRes.h"
#include "voice/VoiceAnimatedValueTypes.h"

// Puts resources straight into the object cache under made-up names, so the cases need no resource
// files.
class ChoreLineSound : public layouttest::StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        Voice_ProvideAnimatedValueTypes();
        Chore_RegisterTypes();
    }
    void TearDown() override {
        // The query is static state of ChoreResource, so it is cleared to keep it from reaching
        // later tests.
        ChoreResource::SetVoiceDataQuery(nullptr);
        StoredLayoutTest::TearDown();
    }
    template <class T>
    static void Cache(const char* name, T* object) {
        // T is deduced from the pointer, so the object is always cached with the description of
        // its own type.
        HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), object, GetTypeDescription<T>());
    }
};


TEST_F(ChoreLineSound, LinesWithVoiceDataAreHeard) {
    Cache("hello.wav", new SoundData());
    auto* voiced = new LanguageResource();
    // Only the handle to the sound separates this line from the mute one, whose mhVoiceData is
    // left unset.
    voiced->mhVoiceData.SetObject(Symbol("hello.wav"));
    Cache("voiced.langres", voiced);
    Cache("mute.langres", new LanguageResource());
    auto* voicedLine = new LanguageRes();
    voicedLine->mhVoiceData.SetObject(Symbol("hello.wav"));
    Cache("voiced.lang", voicedLine);

    struct Case {
        const char* mName;
        MetaClassDescription* mType;
        bool mSilent;
    };
    // Both line types are covered. The name that was never cached must count as not silent: only a
    // line that is present and has no voice data is silent.
    const Case cases[] = {
        {"mute.langres", GetTypeDescription<LanguageResource>(), true},
        {"voiced.langres", GetTypeDescription<LanguageResource>(), false},
        {"voiced.lang", GetTypeDescription<LanguageRes>(), false},
        {"gone.langres", GetTypeDescription<LanguageResource>(), false},  // a line that cannot load
    };
    for (const Case& c : cases) {
        // A fresh chore per case, so IsSilent depends on a single resource.
        Chore chore;
        chore.AddResource(Symbol(c.mName), c.mType, 0);
        EXPECT_EQ(chore.IsSilent(), c.mSilent) << c.mName;
    }
}
