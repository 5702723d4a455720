/*
 * Tracks the subtitles of playing lines and tells listeners when they appear and go. A subtitle
 * takes a free id and links itself into a global list when constructed, and unlinks itself when
 * destroyed; SubtitleStartLine makes one for a classic line and hands it to the line's playback
 * controller. Update compares the controller's effective contribution with the last one seen and
 * turns its rise from zero and its fall back into callbacks, while Detach closes a line whose
 * controller stops. The list, the id counter, the running sequence names and the callback slots
 * are globals used without a lock.
 */
#include "dialog/language/Subtitle.h"

#include <climits>
#include <set>

#include "animation/Animation.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "core/callbacks/FunctionBase.h"
#include "core/console/ConsoleBase.h"
#include "core/text/DialogMarkup.h"
#include "core/text/TextConstants.h"
#include "dialog/ids/DialogInstanceID.h"
#include "dialog/language/LanguageDB.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/types/PointerTypes.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/LUAFunction.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "voice/LanguageRes.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/Localization.h"

namespace {

// The list owns nothing: the constructor appends and the destructor unlinks. The count also bounds
// the search for a free id.
struct SubtitleList {
    Subtitle* mpFirst = nullptr;
    Subtitle* mpLast = nullptr;
    int32_t mCount = 0;
};

SubtitleList sSubtitles;
int32_t sSubtitleNextID = 1;
// The chores whose sequence runs.
std::set<String> sSubtitleSequences;
// The slots own their callbacks; SetCallback deletes the one it replaces.
FunctionBase* spSubtitleCallbacks[Subtitle::eCallbackSlotCount] = {};
Subtitle::DisplayTextAccess sSubtitleDisplayText;

int32_t SubtitleIDAfter(int32_t id) {
    // Wraps from INT_MAX to 1, so ids stay positive.
    return id == INT_MAX ? 1 : id + 1;
}

// The next id no living subtitle has; the counter moves past it.
int32_t SubtitleTakeID() {
    int32_t id = sSubtitleNextID;
    // As many steps as subtitles live find a free id: each one holds at most one.
    for (int32_t step = 0; step <= sSubtitles.mCount && Subtitle::FindByID(id) != nullptr; ++step)
        id = SubtitleIDAfter(id);
    // With ids 5 and 6 alive and the counter at 5, the loop steps to 7, 7 is returned and the
    // counter becomes 8.
    sSubtitleNextID = SubtitleIDAfter(id);
    return id;
}

// True when `callback` may be handed a subtitle id: it reads an int, or it is a script
// function, which takes the value as its description says. A callback that reads another
// type would read past the id.
bool SubtitleCallbackTakesID(const FunctionBase* callback) {
    return callback->GetArgumentMetaClassDescription() == GetTypeDescription<int32_t>() ||
           dynamic_cast<const LUAFunction*>(callback) != nullptr;
}

// The callback receives the address of this function's own copy of the id, so the pointer is good
// for the length of the call and must not be kept. An empty slot does nothing.
void SubtitleCall(Subtitle::CallbackSlot slot, int32_t id) {
    FunctionBase* callback = spSubtitleCallbacks[slot];
    if (callback != nullptr && SubtitleCallbackTakesID(callback))
        callback->Call(&id, GetTypeDescription<int32_t>());
}

// The effective contribution of a controller that plays, else 0.
float SubtitlePlayingContribution(const Subtitle& subtitle) {
    const PlaybackController* controller = subtitle.GetController();
    return controller != nullptr ? controller->GetEffectiveContribution() : 0.0f;
}

// The flag is read from the root controller, so setting it there covers the lines playing anywhere
// below that root.
bool SubtitleRootShowsSilentLines(PlaybackController* controller) {
    return controller != nullptr && controller->GetRoot()->mFlags.Test(Subtitle::kShowSilentLines);
}

void SubtitleEndAll() {
    Subtitle::ReleaseAll();
}

void SubtitleClearCallbacksHook() {
    Subtitle::ClearCallbacks();
}

void SubtitleShutdownStep() {
    // Subtitles go first: detaching a line that still shows can fire destroy and end-sequence
    // callbacks, which would be lost if the slots were emptied before.
    Subtitle::ReleaseAll();
    Subtitle::ClearCallbacks();
}

// Chore resource flags that set a subtitle's sequence bits, and those under which a line
// plays neither lip sync nor voice animation.
constexpr int32_t kSubtitleChoreBeginsSequence = 0x100;
constexpr int32_t kSubtitleChoreEndsSequence = 0x200;
constexpr int32_t kSubtitleChoreNoLipSync = 0x2 | 0x400;
// Equal to LanguageResPlayback::kLinePriority, so both kinds of line play at the same priority.
constexpr int32_t kSubtitleLinePriority = 10000;
// "Not handled": the chore goes on without the resource.
constexpr int kSubtitleOpNotHandled = 2;

// The object of a line's animation or voice when it is loaded or a resource of that name exists:
// a line without lip sync or voice costs no failed load.
template <class T>
T* SubtitleLineObject(const Handle<T>& handle) {
    if (handle.GetHandleObjectInfo() == nullptr)
        return nullptr;
    if (!handle.IsLoaded() && (!handle.IsLoadable() || !ResourceFinder::LocateConcrete(handle.GetObjectName())))
        return nullptr;
    return handle.GetObject();
}

// The classic line as a chore resource (operation 3).
int32_t (*spClassicDialogOwner)() = nullptr;
// Asked by IsHidden with a dialog instance id; false hides that dialog's classic lines.
bool (*spClassicDialogShown)(int32_t) = nullptr;

// A line started while a classic dialog makes its chore belongs to that dialog.
void SubtitleAttachClassicDialog(PlaybackController& controller) {
    const int32_t id = spClassicDialogOwner != nullptr ? spClassicDialogOwner() : -1;
    // An id of -1 means that no dialog is making a chore now. Data already on the controller is
    // kept, so the first owner stays.
    if (id == -1 || controller.GetObjData<DialogInstanceID>(Symbol(kDialogInstance.c_str())) != nullptr)
        return;
    auto* data = new DialogInstanceID{id};
    if (controller.AddObjData(data, Symbol(kDialogInstance.c_str())) == nullptr)
        delete data;
}

// Starts a classic line under the chore's own controller: priority and voice flag, dialog id,
// subtitle, then lip sync and voice as chore resources of their own types. The dialog id has to be
// attached before the subtitle, because ShowLine reads it from the controller once, when the
// subtitle is bound.
int SubtitleStartLine(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* record = static_cast<LanguageResource*>(pObj);
    auto* context = static_cast<ChoreResourceContext*>(pUserData);
    if (record == nullptr || context == nullptr || context->mpAgentInst == nullptr || context->mpResource == nullptr ||
        context->mpController == nullptr)
        return kSubtitleOpNotHandled;
    Ptr<PlaybackController> controller(context->mpController);
    controller->SetPriority(kSubtitleLinePriority);
    controller->mFlags.Set(ePlaybackVoice);
    SubtitleAttachClassicDialog(*controller);

    const Flags& choreFlags = context->mpResource->mFlags;
    auto* subtitle = new Subtitle();
    uint32_t flags = 0;
    if (choreFlags.Test(kSubtitleChoreBeginsSequence))
        flags |= Subtitle::kBeginSequence;
    if (choreFlags.Test(kSubtitleChoreEndsSequence))
        flags |= Subtitle::kEndSequence;
    subtitle->SetFlags(flags);
    if (ChoreInst* inst = context->mpAgentInst->GetChoreInst())
        if (Chore* chore = inst->GetChore())
            subtitle->SetChoreName(chore->mName);
    // The handle is set by name, and GetLanguageResource later uses that name to look the line up
    // in the current database.
    Handle<LanguageResource> line;
    line.SetObject(record->GetResourceName());
    subtitle->SetLanguageResource(controller, line);
    // Once added, the subtitle belongs to the controller. When it is refused it is still owned
    // here, and its destructor lets go of the controller again.
    if (controller->AddObjData(subtitle, Subtitle::GetControllerDataKey()) == nullptr)
        delete subtitle;

    const bool silent = record->mFlags.Test(LanguageResource::kIsSilent);
    // A silent line keeps its subtitle but starts neither mouth nor voice. The chore's no-lip-sync
    // flags hold back the animation alone; the voice below still starts.
    if (!choreFlags.Test(kSubtitleChoreNoLipSync) && !silent) {
        if (Animation* object = SubtitleLineObject(record->GetAnimation()))
            Meta_RunOperation(eMetaOperation_AddToChoreInst, object, GetTypeDescription<Animation>(), nullptr, context);
    }
    if (!silent) {
        if (SoundData* object = SubtitleLineObject(record->GetVoiceData()))
            Meta_RunOperation(eMetaOperation_AddToChoreInst, object, GetTypeDescription<SoundData>(), nullptr, context);
    }
    return eMetaOp_Succeed;
}

}  // namespace

void Subtitle::InstallLinePlayback() {
    static MetaOperationEntry sStartLine;
    MetaClassDescription* type = GetTypeDescription<LanguageResource>();
    // The test makes a second call harmless: an operation already present is left as it is.
    if (type->FindOperation(eMetaOperation_AddToChoreInst) == nullptr)
        MetaAddOperation(type, sStartLine, eMetaOperation_AddToChoreInst, &SubtitleStartLine);
}

const Symbol& Subtitle::GetControllerDataKey() {
    static const Symbol kKey("subtitle");
    return kKey;
}

void Subtitle::SetClassicDialogOwnerSource(int32_t (*source)()) { spClassicDialogOwner = source; }

void Subtitle::SetClassicDialogShownSource(bool (*source)(int32_t)) { spClassicDialogShown = source; }

void Subtitle::SetDisplayTextAccess(const DisplayTextAccess* access) {
    // The struct is copied, so the caller's may go away after the call; null puts a default one
    // back.
    sSubtitleDisplayText = access != nullptr ? *access : DisplayTextAccess();
}

Subtitle::Subtitle() {
    // The id is taken before this object is linked in, so the search for a free one runs over the
    // other subtitles. Linking at the tail keeps the list in order of creation, oldest first.
    mID = SubtitleTakeID();
    mpPrevSubtitle = sSubtitles.mpLast;
    (sSubtitles.mpLast != nullptr ? sSubtitles.mpLast->mpNextSubtitle : sSubtitles.mpFirst) = this;
    sSubtitles.mpLast = this;
    ++sSubtitles.mCount;
}

Subtitle::~Subtitle() {
    // Must run while the subtitle is still in the list: FireDestroyCallback finds it by id to ask
    // whether it is hidden, and for an id it cannot find it fires regardless.
    Detach();
    (mpPrevSubtitle != nullptr ? mpPrevSubtitle->mpNextSubtitle : sSubtitles.mpFirst) = mpNextSubtitle;
    (mpNextSubtitle != nullptr ? mpNextSubtitle->mpPrevSubtitle : sSubtitles.mpLast) = mpPrevSubtitle;
    --sSubtitles.mCount;
}

// Binds the subtitle to a controller, closing the previous one first. A null controller leaves it
// unbound, with a dialog id of -1.
void Subtitle::ShowLine(Ptr<PlaybackController> controller) {
    if (mpController)
        Detach();
    mpController = controller;
    mDlgInstanceID = -1;
    if (!mpController)
        return;
    WatchControllerStop(*mpController);
    // Voice playback attaches the id as an int32, timed text as a classic instance id.
    const Symbol key(kDialogInstance.c_str());
    if (const int32_t* instance = mpController->GetObjData<int32_t>(key))
        mDlgInstanceID = *instance;
    else if (const DialogInstanceID* classic = mpController->GetObjData<DialogInstanceID>(key))
        mDlgInstanceID = classic->mID;
}

void Subtitle::SetLanguageResource(Ptr<PlaybackController> controller, const Handle<LanguageResource>& line) {
    // Comes before the handles change, so that the closing callbacks of the previous controller
    // still test the text of the previous line.
    ShowLine(controller);
    mhLanguageResource = line;
    mhLanguageRes = HandleLock<LanguageRes>();
    mpLanguageDB = nullptr;
    mhLanguageDBRecord = HandleLock<LanguageDB>();
}

void Subtitle::SetLanguageRes(Ptr<PlaybackController> controller, const Handle<LanguageRes>& line,
                              LanguageDB* database) {
    ShowLine(controller);
    mhLanguageRes = line;
    // Has to be emptied: GetText, GetPrefix and IsHidden ask the classic line first, so a leftover
    // one would win over the new line.
    mhLanguageResource = Handle<LanguageResource>();
    mpLanguageDB = database;
    mhLanguageDBRecord.SetObject(database != nullptr ? database->GetOwnerRecord() : nullptr);
    // An agent can still be bound here if it came before the first controller; it was given a null
    // controller then and gets the real one now. When a controller is replaced, Detach has already
    // let the agent go.
    if (mpDisplayAgent && database != nullptr && GetLanguageRes() != nullptr)
        ApplyDisplayText(*mpDisplayAgent, mpController.Get());
}

void Subtitle::ApplyDisplayText(Agent& agent, PlaybackController* controller) {
    if (sSubtitleDisplayText.mpSetController != nullptr)
        sSubtitleDisplayText.mpSetController(agent, controller, Localization::IsGameLanguageRightToLeft());
}

void Subtitle::BindDisplayAgent(Ptr<Agent> agent) {
    // Binding the same agent again does nothing, which also lets Detach pass null when no agent is
    // bound.
    if (agent.Get() == mpDisplayAgent.Get())
        return;
    // The old agent is given a null controller before the new one takes over, so two agents are
    // not left showing the same line.
    if (mpDisplayAgent)
        ApplyDisplayText(*mpDisplayAgent, nullptr);
    mpDisplayAgent = agent;
    if (!mpDisplayAgent)
        return;
    // A line whose controllers answer to no clock yet runs on the display agent's: its scene is
    // the clock owner that stands for the agent.
    if (mpController && mpController->GetRootOwnerObject() == nullptr)
        if (Scene* scene = mpDisplayAgent->GetScene())
            mpController->SetRootOwnerObject(scene);
    ApplyDisplayText(*mpDisplayAgent, mpController.Get());
}

void Subtitle::OnControllerStopped(PlaybackController*) {
    Detach();
}

// Ends the showing of the current line; reached from a controller stop, a rebind, DetachAll and
// the destructor. A repeated call finds no agent, no controller and a contribution of 0, so it
// fires no second destroy callback.
void Subtitle::Detach() {
    BindDisplayAgent(Ptr<Agent>());
    if (mpController) {
        // The local reference keeps the controller alive while its stop watch is removed, after
        // the member has been cleared.
        Ptr<PlaybackController> controller = mpController;
        mpController = nullptr;
        // May delete the callback running now: nothing of it is used after.
        UnwatchControllerStop(*controller);
    }
    // A line stopped while it shows does not reach the falling edge in Update, so that edge is
    // handled here.
    if (mLastContribution > 0.0f) {
        if (HasText())
            FireDestroyCallback(mID);
        mLastContribution = 0.0f;
    }
    // Does not depend on the contribution: an end line stopped before it ever showed can still
    // close its chore's sequence.
    if ((mFlags & kEndSequence) != 0 && sSubtitleSequences.count(mChoreName) != 0)
        EndSequence();
}

// Fires on edges, not on levels. A contribution going 0, 0.4, 0.7, 0 gives a create at 0.4,
// nothing at 0.7 and a destroy at the last 0. The sequence begins before the create and ends after
// the destroy, so a listener sees the line inside its sequence.
void Subtitle::Update() {
    if (mpController) {
        const float contribution = mpController->GetEffectiveContribution();
        if (mLastContribution <= 0.0f && contribution > 0.0f) {
            if ((mFlags & kBeginSequence) != 0)
                BeginSequence();
            if (HasText())
                FireCreateCallback(mID);
        } else if (mLastContribution > 0.0f && contribution <= 0.0f) {
            if (HasText())
                FireDestroyCallback(mID);
            if ((mFlags & kEndSequence) != 0)
                EndSequence();
        }
        mLastContribution = contribution;
    }
    // Without a controller the flag stays set and waits for one.
    if (mbAdvanceToEnd && mpController) {
        Ptr<PlaybackController> root = mpController->GetRoot();
        // The jump is made on the root, by the time the line has left: a line of length 5 at time
        // 3 moves a root at 10 to 12. Moving the line's controller alone would leave the rest of
        // the root's playback behind.
        root->SetTime(root->GetTime() + mpController->GetLength() - mpController->GetTime());
        root->mFlags.Set(kRootTimeAdvanced);
        mpController->mFlags.Set(kLineAdvanced);
        mbAdvanceToEnd = false;
    }
}

void Subtitle::BeginSequence() {
    if (IsHidden())
        return;
    // Listeners hear of the first sequence to open and the last to close. If chore A begins, B
    // begins, A ends and B ends, the begin callback fires for A and the end callback for B. Names
    // form a set, so a chore that begins twice counts once and a single end closes it.
    const bool fire = sSubtitleSequences.empty();
    sSubtitleSequences.insert(mChoreName);
    if (fire)
        SubtitleCall(eBeginSequence, mID);
}

void Subtitle::EndSequence() {
    // An end whose chore has no open sequence fires nothing.
    if (IsHidden() || sSubtitleSequences.erase(mChoreName) == 0)
        return;
    if (sSubtitleSequences.empty())
        SubtitleCall(eEndSequence, mID);
}

// Looks the name up in the current database on each call, so the answer follows a change of
// database. Null when the subtitle has no classic line, no database is current or the name is not
// in it.
LanguageResource* Subtitle::GetLanguageResource() const {
    if (mhLanguageResource.GetHandleObjectInfo() == nullptr)
        return nullptr;
    Handle<LanguageDatabase> current = LanguageDatabase::GetCurrent();
    LanguageDatabase* database = current.GetHandleObjectInfo() != nullptr ? current.GetObject() : nullptr;
    return database != nullptr ? database->FindResourceByName(mhLanguageResource.GetObjectName()) : nullptr;
}

LanguageRes* Subtitle::GetLanguageRes() const {
    return mhLanguageRes.GetHandleObjectInfo() != nullptr ? mhLanguageRes.GetObject() : nullptr;
}

// Decides whether the create, destroy and sequence callbacks are held back. A hide flag wins over
// everything; a silent line is hidden unless its root controller asks for silent lines. A subtitle
// with no line of either kind counts as not hidden.
bool Subtitle::IsHidden() const {
    const bool showSilent = SubtitleRootShowsSilentLines(mpController.Get());
    Flags flags;
    const LanguageResource* record = GetLanguageResource();
    if (record != nullptr)
        flags = record->mFlags;
    else if (const LanguageRes* line = GetLanguageRes())
        flags = line->mFlags;
    else
        return false;
    // The flags of a LanguageRes are tested with LanguageResource's constants too, so these bits
    // must mean the same in both types.
    if (flags.Test(LanguageResource::kHideSubtitles) || (!showSilent && flags.Test(LanguageResource::kIsSilent)))
        return true;
    // A classic line also hides while its running dialog plays an item that is not spoken.
    return record != nullptr && mDlgInstanceID >= 0 && spClassicDialogShown != nullptr &&
           !spClassicDialogShown(mDlgInstanceID);
}

String Subtitle::GetText(bool strip) const {
    String text;
    if (const LanguageResource* record = GetLanguageResource()) {
        text = record->mText;
    } else if (const LanguageRes* line = GetLanguageRes()) {
        LanguageDB* database = mpLanguageDB;
        // With no database given, the one holding the line is searched for by id; if none does, a
        // default selection is used.
        if (database == nullptr)
            LanguageDB::FindLanguageRes(line->mID, &database, true);
        text = line->GetText(database != nullptr ? database->GetLanguageSelection() : LocalizeInfo(), false);
    }
    if (strip)
        DialogMarkup::StripDialogMarkup(text);
    return text;
}

String Subtitle::GetPrefix() const {
    if (const LanguageResource* record = GetLanguageResource())
        return record->mPrefix;
    if (const LanguageRes* line = GetLanguageRes()) {
        LanguageDB* database = mpLanguageDB;
        if (database == nullptr)
            LanguageDB::FindLanguageRes(line->mID, &database, true);
        return line->GetPrefix(database != nullptr ? database->GetLanguageSelection() : LocalizeInfo(), false);
    }
    return String();
}

// Markup is stripped first, so a text made of markup alone counts as empty and gets no create or
// destroy callback.
bool Subtitle::HasText() const {
    return !GetText(true).empty();
}

Subtitle* Subtitle::GetFirst() {
    return sSubtitles.mpFirst;
}

int32_t Subtitle::GetCount() {
    return sSubtitles.mCount;
}

Subtitle* Subtitle::FindByID(int32_t id) {
    for (Subtitle* subtitle = sSubtitles.mpFirst; subtitle != nullptr; subtitle = subtitle->mpNextSubtitle)
        if (subtitle->mID == id)
            return subtitle;
    return nullptr;
}

// Returns the oldest playing match; lines that are bound but have no contribution are passed over.
// Lines outside a dialog carry -1, so asking for -1 can find one of those.
Subtitle* Subtitle::FindByDlgInstance(int32_t dlgInstanceID) {
    for (Subtitle* subtitle = sSubtitles.mpFirst; subtitle != nullptr; subtitle = subtitle->mpNextSubtitle)
        if (subtitle->mDlgInstanceID == dlgInstanceID && SubtitlePlayingContribution(*subtitle) > 0.0f)
            return subtitle;
    return nullptr;
}

// Skips the playing line that has the least time left and returns that time, or -1 when nothing
// plays. With 2.5 and 0.8 left, the second is chosen and 0.8 returned; on a tie the older one is
// taken.
float Subtitle::AdvanceActive() {
    Subtitle* shortest = nullptr;
    float least = 0.0f;
    for (Subtitle* subtitle = sSubtitles.mpFirst; subtitle != nullptr; subtitle = subtitle->mpNextSubtitle) {
        if (SubtitlePlayingContribution(*subtitle) <= 0.0f)
            continue;
        // The controller is not null here: a subtitle without one has a contribution of 0 and was
        // passed over above.
        const float left = subtitle->mpController->GetLength() - subtitle->mpController->GetTime();
        if (shortest == nullptr || left < least) {
            shortest = subtitle;
            least = left;
        }
    }
    if (shortest == nullptr)
        return -1.0f;
    shortest->AdvanceToEnd();
    return least;
}

void Subtitle::DetachAll() {
    for (Subtitle* subtitle = sSubtitles.mpFirst; subtitle != nullptr;) {
        Subtitle* next = subtitle->mpNextSubtitle;  // a detach may end the controller and with it the subtitle
        subtitle->Detach();
        subtitle = next;
    }
}

void Subtitle::ReleaseAll() {
    // Each detach ends its own sequence; one whose end line is not among them stays open
    // until the next scene open clears the names.
    DetachAll();
}

namespace {

std::set<Symbol>& ShownTexts() {
    // Built at first use, so it is ready for callers that run during static initialization.
    // Entries stay until ClearShownTexts.
    static std::set<Symbol> sTexts;
    return sTexts;
}

}  // namespace

void Subtitle::RecordShownText(const Symbol& text) { ShownTexts().insert(text); }

bool Subtitle::WasTextShown(const Symbol& text) { return ShownTexts().count(text) != 0; }

void Subtitle::ClearShownTexts() { ShownTexts().clear(); }

// Forgets open sequences without firing the end-sequence callback.
void Subtitle::ClearSequenceNames() {
    sSubtitleSequences.clear();
}

bool Subtitle::IsSequenceRunning(const String& choreName) {
    return sSubtitleSequences.count(choreName) != 0;
}

bool Subtitle::AreSubtitlesEnabled() {
    static const Symbol kEnableSubtitles("Enable Subtitles");
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const bool* enabled = prefs != nullptr ? prefs->GetKeyValue<bool>(kEnableSubtitles, true) : nullptr;
    // Subtitles are on unless the preference exists and is false.
    return enabled == nullptr || *enabled;
}

void Subtitle::SetNextID(int32_t id) {
    // Zero and negative ids become 1. This moves the start of the search; ids of living subtitles
    // are still stepped over.
    sSubtitleNextID = id > 0 ? id : 1;
}

// Takes ownership of the callback when it returns true. False has three meanings: for a bad slot
// the callback stays with the caller, for the pointer already in the slot nothing changes, and a
// callback of the wrong type has been deleted and must not be touched again.
bool Subtitle::SetCallback(CallbackSlot slot, FunctionBase* callback) {
    if (slot < 0 || slot >= eCallbackSlotCount || spSubtitleCallbacks[slot] == callback)
        return false;
    if (callback != nullptr && !SubtitleCallbackTakesID(callback)) {
        ConsolePrintf("Subtitle: a callback that does not take a subtitle id is refused\n");
        delete callback;
        return false;
    }
    FunctionBase* previous = spSubtitleCallbacks[slot];
    // The slot gets its new value before the old callback is deleted, so code run by that deletion
    // does not find a dead pointer in it.
    spSubtitleCallbacks[slot] = callback;
    delete previous;
    return true;
}

FunctionBase* Subtitle::GetCallback(CallbackSlot slot) {
    return slot >= 0 && slot < eCallbackSlotCount ? spSubtitleCallbacks[slot] : nullptr;
}

void Subtitle::ClearCallbacks() {
    // Going through SetCallback deletes what the slots own; an empty slot returns at once.
    for (int slot = 0; slot < eCallbackSlotCount; ++slot)
        SetCallback(static_cast<CallbackSlot>(slot), nullptr);
}

// An id that no living subtitle has still fires; only a subtitle that is found and hidden holds
// the callback back.
void Subtitle::FireCreateCallback(int32_t id) {
    const Subtitle* subtitle = FindByID(id);
    if (subtitle == nullptr || !subtitle->IsHidden())
        SubtitleCall(eCreate, id);
}

void Subtitle::FireDestroyCallback(int32_t id) {
    const Subtitle* subtitle = FindByID(id);
    if (subtitle == nullptr || !subtitle->IsHidden())
        SubtitleCall(eDestroy, id);
}

void Subtitle::InstallScriptResetHooks() {
    // The dialog UI installs its hook in the same set.
    ScriptManager::ResetHooks hooks = ScriptManager::GetResetHooks();
    // Two fields are changed in a copy of the current set, which is then written back whole;
    // starting from an empty set would drop the hooks installed by others.
    hooks.mpEndAllSubtitles = &SubtitleEndAll;
    hooks.mpClearSubtitleCallbacks = &SubtitleClearCallbacksHook;
    ScriptManager::SetResetHooks(&hooks);
}

void Subtitle::RegisterEngineSteps() {
    InstallScriptResetHooks();
    // What this step runs is the installation of the chore operation for classic lines.
    GameEngine::GetInitializeSteps().Add("Localization::Initialize", &Subtitle::InstallLinePlayback);
    GameEngine::GetShutdownSteps().Add("LanguageResource::ReleaseAll", &SubtitleShutdownStep);
}

// ---- Description ---------------------------------------------------------------------------

void Subtitle::Describe(MetaClassDescription* desc) {
    // Reflection sees the controller and the two line handles; the id, flags, chore name and last
    // contribution are left out.
    static MetaMemberRecord sMembers[3];
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mpController", KV_META_OFFSET_OF(Subtitle, mpController), GetTypeDescription<Ptr<PtrBase>>());
    members.Add(sMembers[1], "mhLanguageResource", KV_META_OFFSET_OF(Subtitle, mhLanguageResource),
                GetTypeDescription<HandleLock<LanguageResource>>());
    members.Add(sMembers[2], "mhLanguageRes", KV_META_OFFSET_OF(Subtitle, mhLanguageRes),
                GetTypeDescription<HandleLock<LanguageRes>>());
}

MetaClassDescription* MetaTypeDescriptor<Subtitle>::Get() { return MetaBuildDescription<Subtitle>(&Subtitle::Describe); }
