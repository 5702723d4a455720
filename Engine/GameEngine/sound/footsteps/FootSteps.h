#pragma once
// The footsteps module: an agent whose property set inherits "module_footsteps.prop" plays a
// footstep sound each time one of its feet comes down. Each named foot node (a skeleton joint,
// else a child node) is watched for its height above the agent: a foot counts as down again
// once it has risen above the maximum height and then dropped below the minimum one. The
// step's sound is the next of the list for the material of the footstep walk-box triangle
// under the agent, in the selected bank (else the agent's own lists), falling back to the
// bank's default list. Updated once a frame as a Periodic; main thread only.
#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/time/Periodic.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundData.h"
#include "scene/records/SoundFootsteps.h"

#include <vector>

class Agent;
class Node;
class PropertySet;
class ResourceConcreteLocation;

class FootSteps : public Periodic {
public:
    static constexpr const char* kModuleFile = "module_footsteps.prop";
    static constexpr Symbol kKeyFootNodes{"Footsteps - Foot Nodes"};
    static constexpr Symbol kKeySoundFiles{"Footsteps - Sound files"};
    static constexpr Symbol kKeyMaterialSoundFiles{"Footsteps - Material Sound files"};
    static constexpr Symbol kKeyVolume{"Footsteps - Volume Adjust"};
    static constexpr Symbol kKeyMinHeight{"Footsteps - Min Height"};
    static constexpr Symbol kKeyMaxHeight{"Footsteps - Max Height"};
    static constexpr Symbol kKeyUseWalkAnimator{"Footsteps - Use Walk Animator"};
    static constexpr Symbol kKeyPreload{"Footsteps - Preload"};
    static constexpr Symbol kKeyBus{"Footsteps - Bus"};
    static constexpr Symbol kKeySelectedBank{"Footsteps - Selected Footstep Bank"};
    static constexpr Symbol kKeyBanks{"Footsteps - Footstep Banks"};
    // Below this scaled frame time a frame moves no foot.
    static constexpr float kStillFrameTime = 0.000001f;
    // A walk animator's forward contribution below this: the agent is not walking.
    static constexpr float kWalkingContribution = 0.9f;

    using SoundList = DCArray<Handle<SoundData>>;
    using MaterialSounds = Map<SoundFootsteps::EnumMaterial, SoundList>;

    // One set of footstep sounds: a default list and a list per material, each played round
    // robin. Only the two lists are stored; the positions live in memory.
    class FootstepBank {
    public:
        // Takes the material lists; every material list starts again at its first sound.
        void SetMaterialSounds(const MaterialSounds& sounds);
        // Asks for every sound of the bank to be loaded and kept.
        void Preload() const;
        void ReleasePreload() const;

        SoundList mSounds;
        MaterialSounds mMaterialFootsteps;
        int32_t mDefaultIndex = 0;
        Map<SoundFootsteps::EnumMaterial, int32_t> mMaterialIndices;
    };
    using BankMap = Map<Symbol, FootstepBank>;

    // One watched foot: down when made, so a foot already low does not sound.
    class FootStepMonitor {
    public:
        void Init(Node* foot, const Agent& agent);
        // True when the foot came down in this frame.
        bool Update(const FootSteps& module);

        Ptr<Node> mpFootNode;
        float mMinHeight = 0.05f;
        float mMaxHeight = 0.075f;
        bool mbFootDown = true;
        Vector3 mLastRelativePosition;
    };

    static void CreateModuleProps(PropertySet& set);
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The foot's position in the agent's frame (global transforms brought up to date).
    static Vector3 RelativeFootPosition(Node& foot, const Agent& agent);
    // The footstep material of the scene's footstep walk boxes under the agent; 1 off them.
    static SoundFootsteps::EnumMaterial MaterialUnder(const Agent& agent);
    // Whether the agent's scene moves in this frame (its time scale while active, times the
    // frame time).
    static bool SceneMoves(const Agent& agent);

    FootSteps() = default;
    ~FootSteps() override;

    // Binds the module to `agent`: every key's callback registered and fired once.
    void SetAgent(Agent* agent);
    void Update() override;
    void OnFootstep();
    void PlayFootstep(const Symbol& bankName, const SoundFootsteps::EnumMaterial& material);
    void SetPreload(const bool& preload);

    void OnSoundFilesChanged(const SoundList& sounds);
    void OnMaterialSoundFilesChanged(const MaterialSounds& sounds);
    void OnVolumeChanged(const float& volume) { mVolume = volume; }
    void OnMinHeightChanged(const float& height);
    void OnMaxHeightChanged(const float& height);
    void OnUseWalkAnimatorChanged(const bool& use) { mbUseWalkAnimator = use; }
    void OnFootNodesChanged(const DCArray<String>& names);
    void OnBusChanged(const Symbol& bus) { mBus = bus; }
    void OnSelectedBankChanged(const Symbol& bank) { mSelectedBank = bank; }
    void OnBanksChanged(const BankMap& banks);

    Agent* GetAgent() const { return mpAgent.Get(); }
    const FootstepBank& GetOwnBank() const { return mOwnBank; }
    const BankMap& GetBanks() const { return mBanks; }
    const std::vector<FootStepMonitor>& GetMonitors() const { return mMonitors; }
    bool IsPreloaded() const { return mbPreloaded; }
    float GetVolume() const { return mVolume; }

private:
    friend struct MetaTypeDescriptor<FootSteps>;  // the description names mpAgent

    // The walk animator, when it is consulted, says the agent is walking.
    bool WalkAllowsSteps() const;

    Ptr<Agent> mpAgent;
    bool mbUseWalkAnimator = true;
    bool mbPreload = false;
    bool mbPreloaded = false;
    Symbol mBus;
    float mVolume = 0.5f;
    float mMinHeight = 0.05f;
    float mMaxHeight = 0.075f;
    DCArray<String> mFootNodeNames;
    FootstepBank mOwnBank;
    Symbol mSelectedBank;
    BankMap mBanks;
    std::vector<FootStepMonitor> mMonitors;
};

KV_META_CLASS_NAME(FootSteps)
KV_META_CLASS_NAME(FootSteps::FootstepBank)
KV_META_DECLARE_TYPE(FootSteps)
KV_META_DECLARE_TYPE(FootSteps::FootstepBank)
