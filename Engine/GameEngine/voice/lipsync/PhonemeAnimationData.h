#pragma once
// LipSync2::PhonemeAnimationData: the record the second lip-sync generation keeps for one line
// being lip-synced. For a phoneme table it builds a phoneme chore from the line's "Phoneme"
// track: one resource per key (the table's animation or chore for that phoneme), whose
// "contribution" ramps in, holds and ramps out at the key's times, plus the table's "Default"
// phoneme over the whole line. The chore is named by the decimal Symbol values of the
// animation's and the table's names followed by ".chore" and kept in the handle cache, so the
// next line of the same pair reuses it and only sets its controller's length (and, with line
// buffers, its sync window).
//
// With line buffers ("Enable Lipsync Line Buffers"), the keys are shifted to start at 0 or
// later and never fitted into the line, and a sync window on the voice's chore agent instance
// drives the lip-sync controller: its time runs 0..1 of its length between the window's ends
// and its contribution is 1 inside the window, 0 outside. Without them a key that would end
// after the line (less "Lipsync Line End Buffer") is scaled to end there; a key that starts
// after the line's end is left out (the fit would turn it backwards).
//
// Main thread only.
#include <cstdint>

#include "animation/values/KeyframedValue.h"
#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "resource/handles/Handle.h"

class Agent;
class Animation;
class Chore;
class ChoreAgentInst;
class ChoreResource;
class PhonemeTable;
class PlaybackController;

class PhonemeAnimationData {
public:
    // Priorities and times of phoneme chores.
    static constexpr int32_t kRestPriority = 11000;
    static constexpr float kDefaultRampSeconds = 0.25f;
    static constexpr float kWindowEdgeSeconds = 1e-6f;

    PhonemeAnimationData() = default;
    // Not copied: the voice's chore agent instance holds the addresses of the sync values.
    PhonemeAnimationData(const PhonemeAnimationData&) = delete;
    PhonemeAnimationData& operator=(const PhonemeAnimationData&) = delete;
    ~PhonemeAnimationData();

    // Sets the controllers; the agent, the animation, the voice's chore agent instance and its
    // first block's start only on the record's first binding.
    void Bind(const Ptr<Agent>& agent, const Ptr<PlaybackController>& lineController,
              const Ptr<PlaybackController>& lipSyncController, const Handle<Animation>& animation,
              ChoreAgentInst* voiceAgentInst, const ChoreResource* voiceResource);

    // The phoneme chore of `table` for the record's animation, built or found in the cache; an
    // empty handle for an empty or unloadable table or an animation without phoneme keys.
    // `remap` receives "default" -> the agent's name when an animation entry used the
    // chore's "default" agent.
    Handle<Chore> BuildPhonemeChore(const Handle<PhonemeTable>& table, Map<String, String>& remap);
    // A chore found in the cache: the lip-sync controller takes its length and, with line
    // buffers, the sync window is set (once per record).
    Handle<Chore> ReuseCachedChore(const Handle<Chore>& cached);
    // The sync window between `start` and `end` seconds of the voice chore's time: written once,
    // and only while the voice's chore agent instance is known.
    void SetSyncWindow(float start, float end);
    // Forgets the controllers and the sync values (the agent, animation and voice start stay):
    // every table controller is finished, which deletes the chore instance it owns.
    void Clear();

    // ---- Table controllers (each plays one table's phoneme chore under the lip-sync controller)
    // Fades the old table's controller out and the new one's (made when missing) in over the
    // transition time (0.25 s; at once when the old table had none).
    void SwitchTable(const Handle<PhonemeTable>& oldTable, const Handle<PhonemeTable>& newTable);
    // The style transition's blend: the current table no higher than `outgoing`, the new one
    // (made when missing) at least `incoming`, one priority above.
    void BeginTransitionBlend(const Handle<PhonemeTable>& current, float outgoing, const Handle<PhonemeTable>& newTable,
                              float incoming);
    // Steps the running cross-fades of the table controllers by the frame time: they rest
    // paused, so the controllers' own frame pass leaves their fades alone.
    void AdvanceFades();
    // Each frame: the table controllers take the lip-sync controller's time.
    void FollowLipSyncTime();
    // Each frame while blending: the fades step, the current table never loses, the previous
    // never gains.
    void BlendTransition(const Handle<PhonemeTable>& previous, float outgoing, const Handle<PhonemeTable>& current,
                         float incoming);
    // The previous table at rest at 0, the current at 1, both without a transition map.
    void EndTransition(const Handle<PhonemeTable>& previous, const Handle<PhonemeTable>& current);
    // The table's controller: a child of the lip-sync controller following its time, playing
    // the table's phoneme chore in the agent's scene; null for an empty table or no chore.
    Ptr<PlaybackController> CreateTableController(const Handle<PhonemeTable>& table);
    PlaybackController* FindTableController(const Handle<PhonemeTable>& table) const;
    void OnFadeFinished(PlaybackController* controller);
    void OnControllerStopped(PlaybackController* controller);

    // "<animation name value><table name value>.chore".
    static String PhonemeChoreName(const Handle<Animation>& animation, const Handle<PhonemeTable>& table);

    Ptr<Agent> mpAgent;
    ChoreAgentInst* mpChoreAgentInst = nullptr;  // not owned
    Ptr<PlaybackController> mpLineController;
    Ptr<PlaybackController> mpController;
    Handle<Animation> mhAnimation;
    // The controller of each table's phoneme chore, by the table's resource name.
    Map<Symbol, Ptr<PlaybackController>> mTableControllers;
    KeyframedValue<float> mContributionSync;
    KeyframedValue<float> mTimeSync;
    float mVoiceStartTime = 0.0f;
};
