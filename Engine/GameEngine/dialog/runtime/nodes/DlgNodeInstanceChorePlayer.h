#pragma once
// The base of the node instances that play a chore (chore and exchange nodes): it holds the
// chore's playback controller, pauses, resumes and stops it for the dialog, and keeps the
// crossfade mark. A chore may carry, on the resource of its scene agent (an agent whose name
// ends in ".scene", compared byte for byte), a boolean control value "Chore Crossfade": once
// playback passes its last key, the node completes and the chore fades out over the rest of
// its length, one priority step higher, so the dialog moves on under the fade.
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "resource/handles/Handle.h"
#include "script/runtime/PlaybackController.h"

class Chore;

class DlgNodeInstanceChorePlayer : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceChorePlayer() override;

    void Pause() override;
    void Resume() override;
    // Finishes a controller that has not stopped yet (its finish callbacks run once) and lets
    // it go.
    void StopPlayback() override;
    // The chore whose crossfade mark counts.
    virtual Handle<Chore> GetChoreHandle() = 0;

    // Reads the mark of the chore into mCrossfadeTime (-1 without one).
    void FindCrossfadeTime();
    // Completes the node and fades the chore out once playback passes the mark.
    void UpdateCrossfade();

    // Whether `name` ends in ".scene", byte for byte.
    static bool IsSceneAgentName(const String& name);
    // The last key time of `chore`'s crossfade mark, or -1.
    static float ReadCrossfadeTime(const Chore& chore);

    Ptr<PlaybackController> mpController;
    float mCrossfadeTime = -1.0f;
};
