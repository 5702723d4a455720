#pragma once
// Subtitle: the on-screen side of one spoken line. It follows the line's playback controller
// and tells the scripts when the line starts and stops showing (create and destroy events,
// with the subtitle's id), and when a sequence of lines begins and ends (begin and end events:
// a sequence runs from a chore's begin-flagged line to its end-flagged line, and while any
// chore's sequence runs, further begin-flagged lines raise no begin event). Scripts ask the
// subtitle for its text through the id. A subtitle is updated once per frame (Periodic).
//
// A classic line is named by a Handle<LanguageResource> ("<number>.langres") and found in the
// current classic database; a graph-dialog line is a Handle<LanguageRes> with its database.
// The line's controller usually owns the subtitle (object data): the subtitle lets go of the
// controller when it stops.
//
// One callback per event, replaced by the script setters (SubtitleSetCreateCallback ...):
// each is called with the subtitle's id (int32). Hidden lines ("Hide Subtitles", or silent
// lines unless the root controller has kShowSilentLines) and lines whose text is empty after
// markup removal raise no create or destroy event; hidden lines start no sequence.
//
// Its description lists "mpController" (not stored), "mhLanguageResource" and "mhLanguageRes";
// the two locking handles keep the subtitle's line loaded while it shows.
//
// Main thread only.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/time/Periodic.h"
#include "resource/handles/Handle.h"

class Agent;
class FunctionBase;
class LanguageDB;
class LanguageRes;
class LanguageResource;
class PlaybackController;

class Subtitle : public Periodic {
public:
    // Bits of the subtitle's flags.
    static constexpr uint32_t kBeginSequence = 0x1;
    static constexpr uint32_t kEndSequence = 0x2;
    // Root controller flag under which silent lines show; flags set by AdvanceToEnd.
    static constexpr int32_t kShowSilentLines = 0x400000;
    static constexpr int32_t kRootTimeAdvanced = 0x100000;
    static constexpr int32_t kLineAdvanced = 0x2000000;

    // What the text render modules give a display agent (installed by the area that has them;
    // without it a bound agent shows nothing): hand its text object the line's controller (null
    // to clear it) and the right-to-left flag of the game language.
    struct DisplayTextAccess {
        void (*mpSetController)(Agent& agent, PlaybackController* controller, bool rightToLeft) = nullptr;
    };
    static void SetDisplayTextAccess(const DisplayTextAccess* access);
    // The classic dialog instance whose chore is being made right now (-1 for none), which a
    // classic line started then carries on its controller as "dialog_instance". Installed by
    // the classic dialog manager; null: none.
    static void SetClassicDialogOwnerSource(int32_t (*source)());
    // Whether the running classic dialog instance of an id shows its lines (false while the
    // item it plays is not spoken, which hides them); true for an id naming none. Installed by
    // the classic dialog manager; null: every line shows.
    static void SetClassicDialogShownSource(bool (*source)(int32_t dialogInstanceID));

    // Empty, with the next free id, at the end of the subtitle list.
    Subtitle();
    // Detaches (which may raise destroy and end events) and leaves the list.
    ~Subtitle() override;

    // Shows the classic line `line` under `controller`.
    void SetLanguageResource(Ptr<PlaybackController> controller, const Handle<LanguageResource>& line);
    // Shows the graph-dialog line `line` of `database` (may be null) under `controller`.
    void SetLanguageRes(Ptr<PlaybackController> controller, const Handle<LanguageRes>& line, LanguageDB* database);
    // Binds the agent whose text object shows the line; null unbinds. Binding the display
    // agent again changes nothing.
    void BindDisplayAgent(Ptr<Agent> agent);
    // Takes the line's controller from `agent`'s text object; the display agent stays bound.
    void ReleaseDisplayText(Agent& agent) { ApplyDisplayText(agent, nullptr); }
    // The next update moves the line to its end.
    void AdvanceToEnd() { mbAdvanceToEnd = true; }
    // Lets go of the controller: unbinds the display agent, raises destroy when the line showed,
    // and ends its sequence.
    void Detach();
    void Update() override;

    bool IsHidden() const;
    // The line's text without dialog markup is not empty.
    bool HasText() const;
    // The line's text and speaker prefix, dialog markup removed from the text when `strip`.
    String GetText(bool strip) const;
    String GetPrefix() const;
    // The classic record of the line, found in the current database; null without one.
    LanguageResource* GetLanguageResource() const;
    // The graph-dialog line; null without one.
    LanguageRes* GetLanguageRes() const;

    int32_t GetID() const { return mID; }
    int32_t GetDlgInstanceID() const { return mDlgInstanceID; }
    PlaybackController* GetController() const { return mpController.Get(); }
    Agent* GetDisplayAgent() const { return mpDisplayAgent.Get(); }
    float GetLastContribution() const { return mLastContribution; }
    bool IsAdvancingToEnd() const { return mbAdvanceToEnd; }
    const String& GetChoreName() const { return mChoreName; }
    void SetChoreName(const String& name) { mChoreName = name; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    Subtitle* GetNext() const { return mpNextSubtitle; }

    // ---- The living subtitles ----
    static Subtitle* GetFirst();
    static int32_t GetCount();
    static Subtitle* FindByID(int32_t id);
    // Fills the type description (the three members above).
    static void Describe(MetaClassDescription* desc);
    // The first subtitle of the dialog instance whose controller plays with a contribution
    // above 0.
    static Subtitle* FindByDlgInstance(int32_t dlgInstanceID);
    // Of the subtitles playing with a contribution above 0, the one with the least time left
    // (the first of equal ones) advances to its end; answers that time, -1 when none plays.
    static float AdvanceActive();
    // Detaches every subtitle.
    static void DetachAll();
    // The script reset: DetachAll (an end-flagged line ends its sequence; the others stay
    // open until ClearSequenceNames).
    static void ReleaseAll();
    // No sequence runs any more (a scene open calls it: a sequence whose end line never played
    // ends there, without an end event).
    static void ClearSequenceNames();
    // The process-wide set of subtitle texts recorded as shown; a scene open empties it.
    static void RecordShownText(const Symbol& text);
    static bool WasTextShown(const Symbol& text);
    static void ClearShownTexts();
    static bool IsSequenceRunning(const String& choreName);
    // "Enable Subtitles" of the user preferences; true when it or the preferences are missing.
    static bool AreSubtitlesEnabled();
    // The next id handed out (tests set it to check the wrap after the largest int32).
    static void SetNextID(int32_t id);

    // ---- The script callbacks ----
    enum CallbackSlot { eCreate, eDestroy, eBeginSequence, eEndSequence, eCallbackSlotCount };
    // Replaces the slot's callback (deleting the one before; null clears it). The callbacks
    // are handed the subtitle's id: one that reads another type is refused (and deleted),
    // with a console line, and the slot keeps what it had. True when the slot changed.
    static bool SetCallback(CallbackSlot slot, FunctionBase* callback);
    static FunctionBase* GetCallback(CallbackSlot slot);
    static void ClearCallbacks();
    // Calls the slot's callback with `id` unless the subtitle of that id is hidden.
    static void FireCreateCallback(int32_t id);
    static void FireDestroyCallback(int32_t id);

    // A classic line played by a chore (the LanguageResource's chore operation): the line's
    // controller gets voice priority and a subtitle it owns, then the line's lip-sync animation
    // and voice start under it when they load.
    static void InstallLinePlayback();
    // Object data key of the subtitle a line's controller owns.
    static const Symbol& GetControllerDataKey();
    // The script reset ends every subtitle and clears the callbacks.
    static void InstallScriptResetHooks();
    // The engine steps: the script reset's hooks, the shutdown's release.
    static void RegisterEngineSteps();

private:
    void ShowLine(Ptr<PlaybackController> controller);
    void OnControllerStopped(PlaybackController* controller);
    // The line controller's stop callback that detaches this subtitle, added and removed
    // (SubtitleControllerWatch.cpp: the method callback, which reads a PlaybackController*,
    // is kept out of the file that hands ids to the script callbacks).
    void WatchControllerStop(PlaybackController& controller);
    void UnwatchControllerStop(PlaybackController& controller);
    void BeginSequence();
    void EndSequence();
    void ApplyDisplayText(Agent& agent, PlaybackController* controller);

    Subtitle* mpPrevSubtitle = nullptr;
    Subtitle* mpNextSubtitle = nullptr;
    Ptr<Agent> mpDisplayAgent;
    Ptr<PlaybackController> mpController;
    HandleLock<LanguageResource> mhLanguageResource;
    HandleLock<LanguageRes> mhLanguageRes;
    LanguageDB* mpLanguageDB = nullptr;
    // The database's own resource record, locked while the subtitle shows one of its lines.
    HandleLock<LanguageDB> mhLanguageDBRecord;
    int32_t mID = 0;
    int32_t mDlgInstanceID = -1;
    bool mbAdvanceToEnd = false;
    String mChoreName;
    uint32_t mFlags = 0;
    float mLastContribution = 0.0f;
};

KV_META_CLASS_NAME(Subtitle)
KV_META_DECLARE_TYPE(Subtitle)
