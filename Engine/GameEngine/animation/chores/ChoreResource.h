#pragma once
// ChoreResource: one entry of a chore's timeline: a reference to one resource object (by
// name, bound to a handle), the time blocks in which it plays, its priority, and a control
// animation that carries its "time" and "contribution" curves and animated properties.
//
// Binding. A resource names its object by mResName; binding turns the name into a handle
// (unless the resource is an agent resource, embedded, or linked), takes the object's
// length (operation 11) and prepares its control curves (operation 2, by default "time" and
// "contribution"). An embedded resource's object is stored inside the chore; its record is
// kept locked and non-purgable while it is embedded. A linked resource (0x2000) takes its
// handle from link resolution (Chore::ResolveLinks), never from its name.
#include <cstdint>

#include "animation/Animation.h"
#include "animation/chores/ClipResourceFilter.h"
#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

class Chore;
class ChoreWalk;
class Rule;
template <class T>
class KeyframedValue;

// Bits of ChoreResource::mFlags.
enum ChoreResourceFlags : int32_t {
    eChoreResNoBlockingKeys = 0x1,
    eChoreResNoLineAnimation = 0x2,
    eChoreResController10000 = 0x4,
    eChoreResBlocking = 0x10,
    eChoreResSubtitleFlag1 = 0x100,
    eChoreResSubtitleFlag2 = 0x200,
    eChoreResNoLineAnimation2 = 0x400,
    eChoreResPathBlocking = 0x800,
    eChoreResCut = 0x1000,
    eChoreResLinked = 0x2000,
    eChoreResMasterCut = 0x4000,
    eChoreResController8000000 = 0x10000,
    eChoreResController10000000 = 0x20000,
};

// Bits of the flags argument of Chore::AddResource.
enum ChoreAddResourceFlags : int32_t {
    eAddResource_AddAgents = 0x1,
    eAddResource_AddToAgents = 0x2,
    eAddResource_Reuse = 0x8,
    eAddResource_AgentResource = 0x10,
    eAddResource_DefaultAgents = 0x20,
    eAddResource_Embed = 0x40,
    eAddResource_Link = 0x80,
};

// Keys of mResourceProperties that the chore code reads.
inline constexpr const char* kChoreResEnabledRuleKey = "Chore Resource- Enabled Rule";
inline constexpr const char* kChoreResClipFilterKey = "Chore Resource Property- Clip Resource Filter";
inline constexpr const char* kChoreResTargetedBlockingKey = "Chore Resource- Targeted Blocking Agent Names";
inline constexpr const char* kChoreAgentNameRemapKey = "Chore- Agent Name Remap";

class ChoreResource {
public:
    // A time block of the resource on the chore's timeline.
    struct Block {
        float mStartTime = 0.0f;
        float mEndTime = 0.0f;
        bool mbLoopingBlock = false;
        float mScale = 1.0f;
        bool mbSelected = false;  // editor selection, never stored
        bool operator==(const Block&) const = default;
    };

    ChoreResource();
    // Copies every member; the copy holds its own handle reference (and its own lock on an
    // embedded object's record).
    ChoreResource(const ChoreResource& other);
    ChoreResource& operator=(const ChoreResource&) = delete;
    // Releases the handle first.
    ~ChoreResource();

    void SetChore(const Ptr<Chore>& chore);
    Ptr<Chore> GetChore() const;
    void SetPriority(int priority) { mPriority = priority; }
    void SetIsAgentResource(bool on) { mbIsAgentResource = on; }
    void SetEnabled(bool on) { mbEnabled = on; }
    Animation& GetControlAnimation() { return mControlAnimation; }

    // A new KeyframedValue<float> named `name` of kind `kind` with value flag 0x100000,
    // owned by the control animation.
    KeyframedValue<float>* AddControlValue(const Symbol& name, int kind);
    // The first control value of that name and kind (0: any kind), or null.
    AnimationValueInterfaceBase* FindControlValue(const Symbol& name, int kind) const;
    // 0 without blocks, else max(0, the first block's start).
    float GetFirstBlockStart() const;
    // The end of the last block (blocks are in time order); 0 without blocks.
    float GetLastBlockEnd() const;
    bool HasEnabledRule() const;
    // The enabled rule, created empty when neither the set nor a parent has it; flag 0x40 set.
    Rule* GetEnabledRule();
    // Linked resources only: the per-agent clip filter, or null.
    PerAgentClipResourceFilter* GetClipResourceFilter();

    // ---- Binding -------------------------------------------------------------------------
    // Binds the resource to the object `name` of `type` (see the file comment); with
    // `nameOnly` only the handle and the name change.
    void SetResource(const Symbol& name, MetaClassDescription* type, bool nameOnly = false);
    // A non-empty name embeds (and binds) the resource; the empty Symbol unembeds it.
    void SetEmbedded(const Symbol& name);
    void SetHandle(const HandleBase& handle) { mhObject = handle; }
    void ReleaseHandle();
    void ReleaseHandleAndBlocks();
    // Adds "time" (kind 1) and "contribution" (kind 2), range 0 to 1, when missing.
    int CreateDefaultControlValues();
    void LoadDependants();
    // An enabled resource that is not embedded hands its record the time it is first needed
    // (its first block's start plus `offset`).
    void Preload(float offset);
    // Who receives that hint: by default the record's own preload entry, which takes no time.
    // A streaming layer (or a test) may install its own; null restores the default.
    using PreloadHint = void (*)(HandleObjectInfo* record, float time);
    static void SetPreloadHint(PreloadHint hint);
    // Whether the resource makes no sound (a sub-chore: none of its enabled resources do).
    bool IsSilent();
    // The type of the bound object (the handle record's type), null without a record.
    MetaClassDescription* GetObjectType() const;

    // How a language line's voice data is found: installed by the voice area. Answers
    // whether the line object of `type` has voice data (loaded on demand).
    using VoiceDataQuery = bool (*)(void* object, MetaClassDescription* type);
    static void SetVoiceDataQuery(VoiceDataQuery query);
    static bool IsLanguageType(const MetaClassDescription* type);

    Ptr<Chore> mpChore;
    int32_t mVersion = 0;
    Symbol mResName;
    float mResLength = 2.0f;
    int32_t mPriority = 1;
    Flags mFlags;
    String mResourceGroup;
    HandleBase mhObject;
    Animation mControlAnimation;
    DCArray<Block> mBlocks;
    bool mbNoPose = false;
    bool mbEmbedded = false;
    bool mbEnabled = true;
    bool mbIsAgentResource = false;
    bool mbViewGraphs = false;
    bool mbViewEmptyGraphs = true;
    bool mbViewProperties = false;
    bool mbViewResourceGroups = false;
    AutoActStatus mAAStatus;
    PropertySet mResourceProperties;
    Map<String, float> mResourceGroupInclude;

private:
    friend class Chore;
    bool IsSilentWithin(ChoreWalk& walk);
};

// The PropertySet flag a chore resource's own properties carry.
constexpr int32_t kChoreResourcePropertiesFlag = 0x4;

KV_META_CLASS_NAME(ChoreResource)
KV_META_TYPE_NAME(ChoreResource::Block, "struct ChoreResource::Block")
KV_META_DECLARE_TYPE(ChoreResource)
KV_META_DECLARE_TYPE(ChoreResource::Block)

// The block array's own stored form: the int32 element count, then each element inside its
// own block (a size word counting itself), read into a block with the defaults. Arrays
// written with the elements bare, as chores were before, still read (ChoreSerialize.cpp).
// Every other operation is DCArray's.
template <>
struct MetaTypeDescriptor<DCArray<ChoreResource::Block>> {
    static MetaClassDescription* Get();
};
