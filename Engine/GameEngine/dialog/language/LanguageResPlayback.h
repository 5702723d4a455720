#pragma once
// A graph dialog's line played as a chore resource (meta operation 3 of LanguageRes): the line
// controller takes the line's priority and voice flag; with line buffers the voice gets a child
// controller of the buffered length that follows the line's stop and active state; the subtitle,
// the lip-sync animation (first generation) with the agent's "Phoneme Base Animation", and the
// voice are started, each as a chore resource of its own type under the voice controller.
//
// Main thread only (chore update).
#include <cstdint>

class MetaClassDescription;
struct MetaMemberRecord;

class LanguageResPlayback {
public:
    // Adds operations 2, 3, 11, 13, 18, 19, 25, 72 and 73 to LanguageRes's description (once).
    static void Install();
    // Where the id of the graph dialog run making a chore right now comes from (-1: none).
    static void SetGraphDialogOwnerSource(int32_t (*source)());

    // Operation 3: 1 when the line was started, 2 when not handled (no agent instance, no
    // controller, no object, or a line that no registered database holds).
    static int StartChoreResource(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                  void* pUserData);

    // Operation 11: the line's length with its line buffers, in its database's language (0 for
    // a line that no registered database holds); always 1.
    static int GetLengthOperation(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                  void* pUserData);

    // Operation 13: loads the line's (or its alias's) animation and voice when they can be
    // loaded; always 1.
    static int LoadDependants(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                              void* pUserData);
    // Operation 25: a line is loaded by its resource name from the registered databases (a
    // copy of it); fails when none holds the name.
    static int LoadOperation(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                             void* pUserData);
    // Operations 72 and 73: the embedded handles, then the line keeps its record (marked never
    // purged) or forgets it.
    static int RegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                void* pUserData);
    static int UnregisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                  void* pUserData);

    static constexpr int32_t kLinePriority = 10000;
    // Bits of the voice controller (a child made for line buffers).
    static constexpr int32_t kVoiceChildFlag = 0x2;
};
