#pragma once
// A palette class: one mood or manner of a character inside a style guide. It owns its
// palettes, accent palettes and palette groups (idle sets) and issues their identifiers;
// palettes name their group by identifier. A class always has at least one group, and its
// default group is one of them.
//
// Stored layout: the member walk
//   Baseclass_UID::Generator, Baseclass_UID::Owner, Baseclass_ActingOverridablePropOwner,
//   mName, mAlternateNames, mDefaultPaletteGroupID, mFlags, mInstantChange
// then an int32 palette count and the palettes, the accent palettes likewise only when mFlags
// has kAccentsStored, and an int32 group count and the groups. Reading keeps the generator as
// stored: the objects read keep their own identifiers.
//
// Copies (construction and assignment) are deep: each class owns its own palettes and groups.
#include <cstdint>

#include "acting/classes/ActingPaletteGroup.h"
#include "acting/palettes/ActingAccentPalette.h"
#include "acting/palettes/ActingPalette.h"
#include "acting/props/ActingOverridablePropOwner.h"
#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "meta/types/UID.h"

class Agent;
class AnimOrChore;
class MetaStream;
class StyleGuide;

class ActingPaletteClass : public UID::Generator, public UID::Owner, public ActingOverridablePropOwner {
public:
    // Bits of mFlags.
    static constexpr int32_t kSerialized = 0x1;
    static constexpr int32_t kAccentsStored = 0x2;

    // One group, "Default", which is the default.
    ActingPaletteClass();
    ActingPaletteClass(const ActingPaletteClass& other);
    ActingPaletteClass& operator=(const ActingPaletteClass& other);
    ~ActingPaletteClass() override;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMostDerivedObject() override { return this; }

    // Palettes: created in the default group under the next identifier, with the class's
    // overrides as their parent.
    ActingPalette* AddPalette();
    void RemovePalette(int32_t id);
    void ClearPalettes();
    ActingPalette* FindPalette(int32_t id) const;
    DCArray<Ptr<ActingPalette>>& GetPalettes() { return mPalettePtrs; }
    void GetPalettesInGroup(int32_t groupID, DCArray<Ptr<ActingPalette>>& out) const;

    ActingAccentPalette* AddAccentPalette();
    void RemoveAccentPalette(int32_t id);
    void ClearAccentPalettes();
    ActingAccentPalette* FindAccentPalette(int32_t id) const;
    DCArray<Ptr<ActingAccentPalette>>& GetAccentPalettes() { return mAccentPalettePtrs; }
    void GetAccentPalettesInGroup(int32_t groupID, DCArray<Ptr<ActingAccentPalette>>& out) const;

    DCArray<String>& GetAlternateNames() { return mAlternateNames; }

    // A group named `name` as given, under the next identifier, weight 1.
    ActingPaletteGroup* CreatePaletteGroup(const String& name);
    // The same; an empty name becomes the first free "New Group <n>" (ignoring case).
    ActingPaletteGroup* AddPaletteGroup(const String& name);
    // Removes a group other than the default; its palettes are deleted or moved to the
    // default group. Accent palettes keep the identifier until the class is next read.
    void RemovePaletteGroup(int32_t id, bool deletePalettes);
    ActingPaletteGroup* FindPaletteGroup(int32_t id) const;
    ActingPaletteGroup* FindPaletteGroupByName(const String& name) const;
    // The default group, else the first.
    ActingPaletteGroup* GetDefaultPaletteGroup() const;
    bool SetDefaultPaletteGroup(int32_t id);
    DCArray<Ptr<ActingPaletteGroup>>& GetPaletteGroups() { return mPaletteGroupPtrs; }
    // A group drawn by weight from the engine's generator; with `keep`, later calls answer the
    // same group until a call without it.
    ActingPaletteGroup* ChooseRandomPaletteGroup(bool keep);
    // Some palette has a resource whose animation or chore can be had.
    bool HasPlayableResources() const;

    // Makes this class a deep copy of `source` as a new member of the guide whose generator
    // is `generator` (its own identifier comes from it), with its overrides under
    // `parentProps`. mFlags, mInstantChange and the kept random group stay as they were.
    void CopyFrom(const ActingPaletteClass& source, UID::Generator& generator, const Handle<PropertySet>& parentProps);

    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription* pClassDesc,
                                             MetaMemberRecord* pMember, void* pUserData);
    static int MetaOperation_LoadDependants(void* pObj, MetaClassDescription* pClassDesc,
                                            MetaMemberRecord* pMember, void* pUserData);

    // ---- Style idles played by statuses (acting/status/) ------------------------------------
    // One status per request to play an idle in one of an agent's style-idle slots (1 to 4),
    // kept by agent and slot; the monitor deletes finished ones once per frame.
    class PaletteClassStatus;
    class PaletteClassMonitor;
    static constexpr int kStatusSlots = 4;

    // Starts `paletteClass`'s group `groupID` (-1: the default group) in `slot` of the agent,
    // cross-fading from the slot's latest status; without a class only fades that one out.
    // False for the group already playing, a slot outside 1 to 4 or a group id naming no group.
    static bool StartPaletteClass(int slot, const Ptr<Agent>& agent, const Handle<StyleGuide>& styleGuide,
                                  ActingPaletteClass* paletteClass, int32_t groupID, int32_t dialogInstanceID);
    // The same for an animation or chore given directly; the idle already playing is refused.
    static bool StartIdle(int slot, const Ptr<Agent>& agent, const AnimOrChore& idle, int32_t dialogInstanceID);
    static PaletteClassStatus* FindLatestStatus(int slot, const Agent* agent);
    // Fades out every status started for the dialog instance and clears the agents' style keys.
    static void StopForDialogInstance(int32_t dialogInstanceID);
    static void PurgeFinishedStatuses();
    static void DeleteAllStatuses();
    static void DeleteStatusesOfClass(const ActingPaletteClass* paletteClass);
    // Drives every status by hand: in turn, each status's controller advances (no other
    // controller does), then the status updates.
    static void AdvanceAllStatuses(float seconds);
    // Sets the ten style keys ("Style Idle", "Style Guide", ... "Style Guide5") to "".
    static void ClearStyleIdleKeys(const Handle<PropertySet>& props);
    // "<agent>:<scene>".
    static String MakeStatusKey(const Agent* agent);
    // How a dialog's stop turns an agent's style idles off: the style module installs its own
    // switch (which leaves the key alone under manual control); null writes the key.
    static void SetStyleIdlesOffHook(void (*hook)(PropertySet& props));
    // The start-up global monitor exists and is in the Periodic list.
    static bool IsMonitorRunning();
    // Statuses kept in `slot` for the agent key (tests and the debug console).
    static int32_t CountStatuses(int slot, const String& key);

    String mName = "please enter class name";
    DCArray<Ptr<ActingPalette>> mPalettePtrs;
    DCArray<Ptr<ActingAccentPalette>> mAccentPalettePtrs;
    DCArray<Ptr<ActingPaletteGroup>> mPaletteGroupPtrs;
    DCArray<String> mAlternateNames;
    int32_t mDefaultPaletteGroupID = -1;
    // Not stored and not copied by CopyFrom.
    int32_t mRandomPaletteGroupID = -1;
    Flags mFlags;
    bool mInstantChange = false;

private:
    void DeleteAll();
    void CopyContentsFrom(const ActingPaletteClass& other);
    bool RepairAfterRead();
};

inline void PtrModifyRefCount(ActingPaletteClass*, int) {}

// Loads the dependants of one object through its type's operation 13; a failure is named on
// the console when the type can name the object. The answer of operation 13.
int ActingLoadDependantsOf(void* pObj, MetaClassDescription* type, void* pUserData);

KV_META_CLASS_NAME(ActingPaletteClass)
KV_META_DECLARE_TYPE(ActingPaletteClass)
