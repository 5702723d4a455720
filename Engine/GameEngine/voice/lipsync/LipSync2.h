#pragma once
// LipSync2: the second lip-sync generation, an agent module of every agent whose set inherits
// "module_lipsync.prop" (beside the first generation's LipSync). For each line voice playback
// hands it (PlayLine), it plays the line's phoneme chore for the agent's "Phoneme Table" under
// the line's lip-sync controller (LipSync2::PhonemeAnimationData, one record per line). A
// table change cross-fades from the old table's chore to the new one over 0.25 s; while a
// style transition runs (the agent's "Style Guide:Transition" text holds ":Start Transition"),
// a table change blends the two tables by the agent's "Style Guide:Incoming Contribution" and
// "Style Guide:Outgoing Contribution" every frame until the text's ":End Transition" for the
// same transition name. "Phoneme Enable" off sets every line's lip-sync controller to 0.
//
// Its settings are the global preferences "Enable LipSync 2.0" (true when absent), "Enable
// Lipsync Line Buffers" (false), "Lipsync Line Start Buffer", "Lipsync Line End Buffer" (0)
// and "Chore End Lipsync Buffer Time" (-1), written as "project_lipsync2.prop".
//
// Description "LipSync2": members "mpAgent" (not stored) and "mhPhonemeTable".
//
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>

#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/time/Periodic.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "voice/lipsync/PhonemeAnimationData.h"
#include "voice/phonemes/PhonemeTable.h"

class Agent;
class PlaybackController;
class PropertySet;
class ResourceConcreteLocation;
struct ChoreResourceContext;

class LipSync2 : public Periodic {
public:
    static constexpr const char* kProjectFile = "project_lipsync2.prop";

    static bool IsEnabled();
    static bool LineBuffersEnabled();
    static float GetLineStartBuffer();
    static float GetLineEndBuffer();
    static float GetChoreEndBufferTime();
    static void CreateProjectDefaults(PropertySet& set);
    static void WriteProjectDefaults(Ptr<ResourceConcreteLocation>& location);
    // Attaches a LipSync2 when the agent's set inherits `moduleSet` (run with LipSync's).
    static void AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The agent's module, when it has one.
    static LipSync2* Find(Agent& agent);
    // The facial style-idle set the agent map gives `agentName` (see mhStyleIdleProps).
    static Handle<PropertySet> FacialStyleIdleProps(const String& agentName);

    LipSync2() = default;
    LipSync2(const LipSync2&) = delete;
    LipSync2& operator=(const LipSync2&) = delete;
    ~LipSync2() override;

    void SetAgent(Agent* agent);
    // Plays the line's phoneme chore for the current table under `lipSyncController`; nothing
    // for an animation that cannot be loaded.
    void PlayLine(const Handle<Animation>& animation, const Ptr<PlaybackController>& lineController,
                  const Ptr<PlaybackController>& lipSyncController, const ChoreResourceContext& context);
    void Update() override;

    void OnPhonemeTable(const Handle<PhonemeTable>& table);
    void OnPhonemeEnable(const bool& enabled);
    void OnIncomingContribution(const float& contribution) { mIncomingContribution = contribution; }
    void OnOutgoingContribution(const float& contribution) { mOutgoingContribution = contribution; }
    void OnTransition(const String& text);

    const Handle<PhonemeTable>& GetPhonemeTable() const { return mhPhonemeTable; }
    bool IsTransitionPending() const { return mbTransitionPending; }
    bool IsTransitionBlending() const { return mbTransitionBlending; }
    int32_t GetLineCount() const { return static_cast<int32_t>(mAnimationData.size()); }
    PhonemeAnimationData* FindLine(PlaybackController* lipSyncController) const;

    Ptr<Agent> mpAgent;
    Handle<PhonemeTable> mhPhonemeTable;
    // The agent's facial style-idle set: the first of its agent-map style idles that is not a
    // "-BODY" one, by its file name; empty without a map, an entry or such a name.
    Handle<PropertySet> mhStyleIdleProps;

private:
    void Detach();
    void EndTransition();

    Handle<PhonemeTable> mhPreviousPhonemeTable;
    float mIncomingContribution = 0.0f;
    float mOutgoingContribution = 1.0f;
    String mTransition;
    bool mbTransitionPending = false;
    bool mbTransitionBlending = false;
    std::map<PlaybackController*, std::unique_ptr<PhonemeAnimationData>> mAnimationData;
    bool mbEnabled = true;
};

KV_META_CLASS_NAME(LipSync2)
KV_META_DECLARE_TYPE(LipSync2)
