#pragma once
// Chore: a resource (extension "chore") that arranges other resources on a timeline over
// named agents. Each timeline entry is a ChoreResource (an animation, a sound, a language
// line, another chore, or nothing for an agent's own properties) with its time blocks,
// priority and control curves; each participant is a ChoreAgent naming the resources that
// act on it. The position of a resource in the resource array is its index everywhere.
//
// Cuts and links. A cut is an embedded chore (resource flag 0x1000) that is a variant of its
// owner; one cut may be the master cut (0x4000), which is what playing the chore plays. A
// cut carries chore flag 0x40 and points back at its base chore; its linked resources
// (0x2000) take their handles from the base chore or its other cuts.
//
// Ownership. A chore owns its resources and agents: it creates them in its editing
// operations or when read, and deletes them when they are removed or with the chore. Their
// back pointers (mpChore) keep nothing alive; a chore lives as long as its handle record.
//
// Walks over cuts, base chores and sub-chores (clearing, the master cut, link resolution,
// the sound test, dependants) remember the chores they entered and stop, with a console
// message, at a chore met again or deeper than kChoreMaxDepth: a chore that names itself,
// directly or through a cut, is refused instead of exhausting the stack.
//
// Stored form: see ChoreSerialize.h. Main thread only.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/EnumBase.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/propertyset/ToolProps.h"
#include "resource/types/LocalizeInfo.h"
#include "scene/walk/WalkPath.h"
#include "script/stored/DependencyLoader.h"

class ChoreAgent;
class ChoreResource;
class HandleObjectInfo;

// Bits of Chore::mFlags.
enum ChoreFlags : int32_t {
    eChoreResetNavCamsOnExit = 0x1,
    eChoreBackgroundFade = 0x2,
    eChoreBackgroundLoop = 0x4,   // set in every new chore
    eChoreEndPause = 0x8,
    eChoreNoLinkResolve = 0x20,   // reading does not resolve the chore's links
    eChoreIsCut = 0x40,           // a cut of its base chore
};

// How deep a walk over cuts and sub-chores may go before it is taken for a cycle.
constexpr int kChoreMaxDepth = 32;

class Chore {
public:
    // How a chore's extents are taken, as property keys hold it: an enum wrapper of
    // "eLangRes" 1 (from the language resource it is synchronised to) and "eSpillout" 2.
    struct EnumExtentsMode : public EnumBase {
        enum : int32_t { eLangRes = 1, eSpillout = 2 };
        int32_t mVal = eLangRes;
    };

    Chore();
    // A deep copy: the copy owns copies of the resources and agents (each copied resource
    // holds its own reference, and its own lock on an embedded object).
    Chore(const Chore& other);
    Chore& operator=(const Chore&) = delete;
    ~Chore();

    // ---- Resources and agents ----------------------------------------------------------
    int GetNumResources() const { return mPtrResources.GetSize(); }
    int GetNumAgents() const { return mPtrAgents.GetSize(); }
    // The resource or agent at `index`; null outside 0..count-1.
    Ptr<ChoreResource> GetResource(int index) const;
    Ptr<ChoreAgent> GetAgent(int index) const;
    bool HasResource(int index) const;
    // Empties `out`, then appends the index of every resource named `name`; true if any.
    bool FindResourcesByName(const Symbol& name, DCArray<int>& out) const;
    // The index of the first agent whose name, as a Symbol, is `name`; -1 if none.
    int FindAgent(const Symbol& name) const;
    // The index of the first agent flagged as the chore agent (0x4); -1 if none.
    int FindChoreAgent() const;
    // Appends every agent name, in agent order.
    void GetAgentNames(DCArray<String>& out) const;

    // Adds (or with 0x8 reuses) a resource named `name`; answers its index. Flags:
    // 0x1 add the agents of the named chore (not "default" ones unless 0x20), 0x2 add the
    // index to this chore's agents that the named chore also has (both when `type` is the
    // Chore type), 0x8 reuse a resource of that name, 0x10 an agent resource, 0x40 embed the
    // object of `handle`, 0x80 a linked resource on the object of `handle`.
    int AddResource(const Symbol& name, MetaClassDescription* type, int flags, const HandleBase* handle = nullptr);
    // The index of the agent named `name` (as a Symbol), created when missing.
    int AddAgent(const String& name);
    // The index of the chore agent (flag 0x4), created under the chore's name when missing.
    int AddChoreAgent();
    // Removes resource `index` (from the cut array too); agent index lists are renumbered.
    void RemoveResource(int index);
    // Removes agent `index`; resources are not touched.
    void RemoveAgent(int index);
    // Clears the cuts' chores first, then removes every resource and agent.
    void Clear();

    // ---- Length ------------------------------------------------------------------------
    // The largest of the enabled resources' last block ends and control value lengths.
    float ComputeLength() const;
    // > 0 sets it; otherwise the computed length, except that -2 keeps a longer old length.
    void SetLength(float length);
    static float GetBackgroundFadeTime() { return 0.25f; }
    // The process-wide agent-name remap used by chore instances made without their own.
    static void SetDefaultAgentRemap(const Map<String, String>& remap);
    static const Map<String, String>& GetDefaultAgentRemap();

    // ---- Cuts, links and walks ---------------------------------------------------------
    // With flag 0x40, the base chore (may be null); else the chore itself.
    Ptr<Chore> GetBaseChore();
    String GetBaseChoreName() const;
    void SetBaseChore(const Ptr<Chore>& base) { mpBaseChore = base.Get(); }
    // The master cut (through the base chore of a cut); the chore itself when there is none.
    Ptr<Chore> GetMasterCut();
    // A handle on the chore's own handle record (empty when there is none).
    Handle<Chore> GetHandle() const;
    HandleObjectInfo* GetHandleObjectInfo() const { return mpHandleInfo; }
    void SetHandleObjectInfo(HandleObjectInfo* info) { mpHandleInfo = info; }
    const DCArray<Ptr<ChoreResource>>& GetCuts() const { return mCuts; }
    // Lists the resources flagged 0x1000, in resource order, as the cut array (reading does
    // this; an editor that flags cuts calls it).
    void RebuildCuts();
    // Gives linked resources the handles of the base chore or its cuts, and resolves the
    // links of embedded sub-chores.
    void ResolveLinks();
    // Loads every enabled resource's object and its dependants.
    void LoadDependants();
    // True when no resource (sub-chores: no enabled one) makes a sound.
    bool IsSilent();
    // The language resource with the next block starting at or after *time (the later one
    // on ties); *time moves to that start. Null, *time unchanged, when there is none.
    Ptr<ChoreResource> FindNextLanguageBlock(float* time);
    // Preload hints for every resource, `offset` seconds ahead.
    void Preload(float offset);

    // ---- Reading (used by the stored form) -----------------------------------------------
    // Appends a resource read from a stream (cuts also go to the cut array); owns it.
    void AdoptResource(ChoreResource* resource);
    void AdoptAgent(ChoreAgent* agent);
    MetaClassDescription* GetDescription() const { return GetTypeDescription<Chore>(); }

    String mName;
    Flags mFlags{eChoreBackgroundLoop};
    float mLength = 1.0f;
    int32_t mNumResources = 0;
    int32_t mNumAgents = 0;
    DCArray<Ptr<ChoreResource>> mPtrResources;
    DCArray<Ptr<ChoreAgent>> mPtrAgents;
    PropertySet mEditorProps;
    int32_t mRenderDelay = 0;
    LocalizeInfo mSynchronizedToLocalization;
    String mChoreSceneFile;
    DependencyLoader<1> mDependencies;
    ToolProps mToolProps;
    Map<Symbol, WalkPath> mWalkPaths;

private:
    friend class ChoreResource;  // a sub-chore's sound test continues the caller's walk
    void UpdateCounts();
    void ClearWithin(class ChoreWalk& walk);
    Ptr<Chore> GetMasterCutWithin(ChoreWalk& walk);
    void ResolveLinksWithin(ChoreWalk& walk);
    bool IsSilentWithin(ChoreWalk& walk, bool enabledOnly);
    void LoadDependantsWithin(ChoreWalk& walk);

    HandleObjectInfo* mpHandleInfo = nullptr;  // the own handle record; holds no reference
    DCArray<Ptr<ChoreResource>> mCuts;         // resources flagged 0x1000, in resource order
    Chore* mpBaseChore = nullptr;              // meaningful only with flag 0x40
};

KV_META_CLASS_NAME(Chore)
KV_META_TYPE_NAME(Chore::EnumExtentsMode, "struct Chore::EnumExtentsMode")
KV_META_DECLARE_TYPE(Chore)
KV_META_DECLARE_TYPE(Chore::EnumExtentsMode)

// The index of the key whose time equals `time`, else of the last key before it; the first
// key for a time before every key; -1 for a value without keys.
class KeyframedValueInterface;
int FindKeyAtOrBefore(float time, KeyframedValueInterface& value);
