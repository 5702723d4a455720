#pragma once
// Plays one exchange of a classic dialog that has no chore of its own: its lines one after the
// other as subtitles, each for max("Timed Text Min Seconds", text bytes x "Timed Text Seconds
// Per Letter") or for its voice's length when it has a voice that loads (the voice then plays
// under the line's controller), with the speaker's lip sync. Lines of action actors are left
// out. The first and last lines with text (markup removed) carry the subtitle flags 1 and 2.
// When the last line ends the dialog is told that its exchange completed and the timed text is
// done; the dialog UI deletes it.
//
// After UseCreateChores the timed texts made from then on play an empty generated chore
// instead and are done when its controller stops. A chore that cannot be made completes the
// exchange at once: a dialog waiting on it would never go on.
//
// Main thread only; a Periodic while it lives.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/time/Periodic.h"
#include "resource/handles/Handle.h"

class Chore;
class DialogExchange;
class LanguageResource;
class PlaybackController;
class Subtitle;

class TimedText : public Periodic {
public:
    TimedText(int32_t dialogID, const Ptr<DialogExchange>& exchange);
    ~TimedText() override;

    void Update() override;
    // Ends the current line's subtitle now and shows no further line; the line's controller
    // runs on to its end, then the timed text finishes.
    void Stop();
    void OnControllerStopped(PlaybackController* controller);

    bool IsDone() const { return mbDone; }
    int32_t GetDialogID() const { return mDialogID; }
    PlaybackController* GetController() const { return mpController.Get(); }
    PlaybackController* GetChoreController() const { return mpChoreController.Get(); }
    Subtitle* GetSubtitle() const { return mpSubtitle; }
    int32_t GetLinesLeft() const { return mLines.GetSize(); }
    int32_t GetFirstTextLine() const { return mFirstTextLine; }
    int32_t GetLastTextLine() const { return mLastTextLine; }

    // The switch of the script function TimedTextUseCreateChores (nothing clears it but tests).
    static void UseCreateChores(bool on);
    static bool UsesChores();

    // Plays the line's lip-sync animation on its speaker (the prefix through the actor mapping
    // and the manager's chore agent remap) under `controller`; false when the speaker, its
    // animation manager or the animation is missing.
    static bool ApplyLineAnimationToSpeaker(LanguageResource* line, const Ptr<PlaybackController>& controller);
    // Object data keys on the controllers.
    static const char* const kDialogInstanceKey;    // "dialog_instance"
    static const char* const kGeneratedChoreKey;    // "TimedText-generated chore"

private:
    void BuildLineMode(const Ptr<DialogExchange>& exchange);
    void BuildChoreMode();
    void ShowNextLine();
    void Complete();
    void WatchStop(PlaybackController& controller);
    void UnwatchStop(PlaybackController& controller);

    Ptr<PlaybackController> mpController;
    Subtitle* mpSubtitle = nullptr;
    DCArray<LanguageResource*> mLines;
    int32_t mLineCount = 0;
    bool mbAdvance = false;
    int32_t mDialogID = -1;
    int32_t mFirstTextLine = -1;
    int32_t mLastTextLine = -1;
    bool mbDone = false;
    bool mbChoreMode = false;
    Ptr<PlaybackController> mpChoreController;
    // The generated chore's cache record, kept while it plays (the controller owns the chore).
    Handle<Chore> mhGeneratedChore;
};
