#pragma once
// The event footsteps module: an agent whose property set inherits "module_footsteps2.prop"
// plays a sound event at each foot that comes down (one event per foot, so two feet landing
// together give two), chosen by the footstep material under the agent from the selected bank
// (else the default bank), falling back to the bank's default event for a material it does
// not list. The feet and the material lookup are those of the footsteps module; there is no
// walk-animator test and nothing is preloaded. Updated once a frame as a Periodic; main thread
// only.
#include <vector>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "core/time/Periodic.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundEventName.h"
#include "scene/records/SoundFootsteps.h"

class Agent;
class Node;
class PropertySet;
class ResourceConcreteLocation;

class Footsteps2 : public Periodic {
public:
    static constexpr const char* kModuleFile = "module_footsteps2.prop";
    static constexpr Symbol kKeyMinHeight{"Footsteps2 - Min Height"};
    static constexpr Symbol kKeyMaxHeight{"Footsteps2 - Max Height"};
    static constexpr Symbol kKeyVolume{"Footsteps2 - Volume"};
    static constexpr Symbol kKeySelectedBank{"Footsteps2 - Selected Footstep Bank"};
    static constexpr Symbol kKeyFootNodes{"Footsteps2 - Foot Nodes"};
    static constexpr Symbol kKeyDefaultBank{"Footsteps2 - Default Footstep Bank"};
    static constexpr Symbol kKeyBanks{"Footsteps2 - Footstep Banks"};

    // The event of the default material and one per material; both are stored.
    class FootstepBank {
    public:
        SoundEventName<0> mEventName;
        Map<SoundFootsteps::EnumMaterial, SoundEventName<0>> mMaterialMap;
    };
    using BankMap = Map<Symbol, FootstepBank>;

    struct FootMonitor {
        Ptr<Node> mpFootNode;
        bool mbFootDown = true;
    };

    static void CreateModuleProps(PropertySet& set);
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);

    Footsteps2() = default;
    ~Footsteps2() override;

    void SetAgent(Agent* agent);
    void Update() override;
    void OnFootstep(const Vector3& position);
    void PlayFootstep(const Vector3& position, const Symbol& bankName, const SoundFootsteps::EnumMaterial& material);

    void OnMinHeightChanged(const float& height) { mMinHeight = height; }
    void OnMaxHeightChanged(const float& height) { mMaxHeight = height; }
    void OnVolumeChanged(const float& volume) { mVolume = volume; }
    void OnSelectedBankChanged(const Symbol& bank) { mSelectedBank = bank; }
    void OnFootNodesChanged(const DCArray<Symbol>& names);
    void OnDefaultBankChanged(const FootstepBank& bank) { mDefaultBank = bank; }
    void OnBanksChanged(const BankMap& banks) { mBanks = banks; }

    const std::vector<FootMonitor>& GetMonitors() const { return mMonitors; }

private:
    void UpdateMonitor(FootMonitor& monitor);

    Ptr<Agent> mpAgent;
    float mMinHeight = 0.05f;
    float mMaxHeight = 0.075f;
    float mVolume = 1.0f;
    Symbol mSelectedBank;
    DCArray<Symbol> mFootNodeNames;
    FootstepBank mDefaultBank;
    BankMap mBanks;
    std::vector<FootMonitor> mMonitors;
};

KV_META_CLASS_NAME(Footsteps2)
KV_META_CLASS_NAME(Footsteps2::FootstepBank)
KV_META_DECLARE_TYPE(Footsteps2)
KV_META_DECLARE_TYPE(Footsteps2::FootstepBank)
