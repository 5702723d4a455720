#pragma once
// A phoneme table ("*.ptable"): for each phoneme name, the animation or chore that shows that
// phoneme on a face, with a contribution and a time scale. A new table lists the twelve
// phonemes "AA", "EE", "I", "O", "U", "MM", "FV", "TH", "LL", "NN", "SH" and "Default", each
// showing nothing yet. Lip sync looks phonemes up in the agent's current table. Stored members:
// mName, mContributionScaler, mAnimations (by phoneme Symbol; entries: mAnimation,
// mContributionScalar, mTimeScalar).
#include "animation/procedural/AnimOrChore.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class Agent;
class Animation;
class Chore;
class PlaybackController;

class PhonemeTable {
public:
    struct PhonemeEntry {
        AnimOrChore mAnimation;
        float mContributionScalar = 1.0f;
        float mTimeScalar = 1.0f;
    };

    PhonemeTable();

    // Creates the entry when it is missing (both scalars 1) and makes it show `animation` (its
    // chore emptied), or `chore` (its animation emptied).
    void SetEntryAnimation(const Symbol& phoneme, const Handle<Animation>& animation);
    void SetEntryChore(const Symbol& phoneme, const Handle<Chore>& chore);
    // Adds the name of every entry whose animation or chore has or can load its object.
    void GetValidPhonemes(Set<Symbol>* pOut) const;
    // The length of the entry's animation, else of its chore; 0 for no entry.
    float GetEntryLength(const Symbol& phoneme) const;
    // The resource name of the entry's animation, else of its chore; empty for no entry.
    Symbol GetEntryName(const Symbol& phoneme) const;
    const PhonemeEntry* FindEntry(const Symbol& phoneme) const;
    // The animation that shows `phoneme` on `agent` under `controller`: the entry's animation
    // (held locked while the controller lives), else the animation a chore instance owned by
    // the controller builds for the chore agent of the agent's name, else of "default". Null
    // when there is neither.
    Animation* ResolveAnimation(const Symbol& phoneme, const Ptr<Agent>& agent,
                                const Ptr<PlaybackController>& controller) const;

    String mName;
    float mContributionScaler = 1.0f;
    Map<Symbol, PhonemeEntry> mAnimations;
};

KV_META_CLASS_NAME(PhonemeTable)
KV_META_STRUCT_NAME(PhonemeTable::PhonemeEntry)
KV_META_DECLARE_TYPE(PhonemeTable)
KV_META_DECLARE_TYPE(PhonemeTable::PhonemeEntry)
