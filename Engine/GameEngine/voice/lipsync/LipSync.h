#pragma once
// Lip sync, first generation: an agent whose property set inherits "module_lipsync.prop" moves
// its mouth by phoneme keys. Each key that "Phoneme" or "Phoneme Override" receives starts a
// shaped contribution of its phoneme's animation from the agent's current "Phoneme Table": it
// fades in, holds and fades out along a Catmull-Rom curve through 0, 0, m, m, 0, 0 (m the
// key's target), under a key controller of its own. The table's controller and idle key
// controllers have priority 11000; keys get 11100, 11200, ... as they arrive, so a newer key
// outranks an older one, and numbering starts again once every key has ended. A table stays
// in use while it is current or still has playing keys. Updated once a frame as a Periodic;
// main thread only.
#include <list>
#include <map>
#include <memory>

#include "animation/Animation.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "core/time/Periodic.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "voice/PhonemeKey.h"
#include "voice/phonemes/PhonemeTable.h"

class Agent;
class PlaybackController;
class PropertySet;
class ResourceConcreteLocation;

class LipSync : public Periodic {
public:
    static constexpr const char* kModuleFile = "module_lipsync.prop";
    static constexpr int32_t kIdlePriority = 11000;
    static constexpr int32_t kFirstKeyPriority = 11100;
    static constexpr int32_t kKeyPriorityStep = 100;

    // One phoneme shown (or idle in its table's free pool).
    struct KeyInstance {
        Ptr<PlaybackController> mpController;
        Symbol mPhoneme;
        float mElapsed = 0.0f;
        float mFadeIn = 0.0f;
        float mHold = 0.0f;
        float mFadeOut = 0.0f;
        float mTarget = 0.0f;
    };

    // One phoneme table in use: its controller, the mixers its phonemes animate into, and its
    // key instances, idle by phoneme or playing oldest first.
    struct TableEntry {
        TableEntry() = default;
        TableEntry(const TableEntry&) = delete;
        TableEntry& operator=(const TableEntry&) = delete;
        ~TableEntry();

        HandleLock<PhonemeTable> mhTable;
        Animation mAnimation;
        Ptr<PlaybackController> mpTableController;
        std::multimap<Symbol, std::unique_ptr<KeyInstance>> mFree;
        std::list<std::unique_ptr<KeyInstance>> mActive;
    };

    // The module's attach routine, installed at start-up.
    static void Register();
    // Fills the type description: "mAgent" and "mCurrentTable" (pointers, not stored) and
    // "mCurrentKey".
    static void Describe(MetaClassDescription* desc);
    static void CreateModuleProps(PropertySet& set);
    static void WriteModuleDefaults(Ptr<ResourceConcreteLocation>& location);
    static void AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The key's contribution `elapsed` seconds after it started (0 once it has ended).
    static float ShapeContribution(const KeyInstance& key, float elapsed);

    LipSync() = default;
    ~LipSync() override;

    void SetAgent(Agent* agent);
    void OnPhonemeKey(const PhonemeKey& key);
    void OnPhonemeTable(const Handle<PhonemeTable>& table);
    void OnPhonemeEnable(const bool& enabled);
    void Update() override;

    const TableEntry* GetCurrentTable() const { return mCurrentTable; }
    int32_t GetTableCount() const { return static_cast<int32_t>(mTables.size()); }
    int32_t GetNextPriority() const { return mNextPriority; }
    const PhonemeKey& GetCurrentKey() const { return mCurrentKey; }
    bool IsEnabled() const { return mbEnabled; }

private:
    std::unique_ptr<TableEntry> CreateEntry(const Handle<PhonemeTable>& table);
    void BindEntry(TableEntry& entry);
    std::unique_ptr<KeyInstance> CreateKeyInstance(TableEntry& entry, const Symbol& phoneme);
    KeyInstance* AcquireKeyInstance(TableEntry& entry, const Symbol& phoneme);
    void UpdateKeys(TableEntry& entry);
    void Detach();

    Ptr<Agent> mAgent;
    TableEntry* mCurrentTable = nullptr;
    std::map<Symbol, std::unique_ptr<TableEntry>> mTables;
    int32_t mNextPriority = kFirstKeyPriority;
    PhonemeKey mCurrentKey;
    bool mbEnabled = true;
};

KV_META_CLASS_NAME(LipSync)
KV_META_DECLARE_TYPE(LipSync)
