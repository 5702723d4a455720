/*
 * Queues input events and delivers them in UpdateAll to the mappers on the active list, whose
 * mappings name the script functions to call. PostInputEvent fills the shared queue, handing
 * platform codes to PostPlatformInputEvent instead. SetActive puts a mapper on a pending list, and
 * the next UpdateAll with input enabled moves it to the active one, so a mapper never joins a walk
 * in progress. Script values are held as integer references, with 0 for none, and released through
 * the registered script calls. An active mapper keeps a lock count on its resource.
 */
#include "app/input/InputMapper.h"

#include "app/input/AgentQueries.h"
#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow.h"
#include "app/input/InputCodes.h"
#include "app/input/PlatformInputMapper.h"
#include "app/input/RawInput.h"
#include "meta/containers/DArrayDescription.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"

// An intrusive list of mappers {count, head, tail}.
struct InputMapper::List {
    // The links live in the mapper itself, so it can be in one list at a time; its mpList tells
    // which.
    int32_t mCount = 0;
    InputMapper* mpHead = nullptr;
    InputMapper* mpTail = nullptr;

    // The mapper must be in no list, because its old links are overwritten and not undone. An
    // empty list has a null tail, in which case the head is set instead of a next link.
    void PushBack(InputMapper* mapper) {
        mapper->mpPrev = mpTail;
        mapper->mpNext = nullptr;
        (mpTail != nullptr ? mpTail->mpNext : mpHead) = mapper;
        mpTail = mapper;
        mapper->mpList = this;
        ++mCount;
    }
    // Unlinks the mapper when it is in this list; its links are cleared.
    void Remove(InputMapper* mapper) {
        // This test makes the call a no-op for a mapper that is unlinked or in the other list, so
        // callers can remove from both lists without asking first.
        if (mapper->mpList != this)
            return;
        (mapper->mpPrev != nullptr ? mapper->mpPrev->mpNext : mpHead) = mapper->mpNext;
        (mapper->mpNext != nullptr ? mapper->mpNext->mpPrev : mpTail) = mapper->mpPrev;
        mapper->mpPrev = mapper->mpNext = nullptr;
        mapper->mpList = nullptr;
        --mCount;
    }
};

namespace {

// A mapper is linked into either list only while its mbActive is set; ShutdownAll depends on this
// to finish.
InputMapper::List gActive;
InputMapper::List gPending;
// Events wait here until the next UpdateAll, which empties the queue even when input is disabled.
DCArray<InputMapper::RawEvent> gQueue;
bool gbInputEnabled = false;
// The agent last reported as under the pointer, held weakly so that it does not keep the agent
// alive.
WeakPtr<WeakPointerID> gRolloverAgent;
InputMapperScriptCalls* gpScriptCalls = nullptr;
// The renderer's: moves the game's cursors to the window's pointing devices.
void (*gpUpdateCursors)() = nullptr;

// The index check for the mapping setters, which ignore a null mapper or a bad index. The pointer
// is good only until the array changes.
InputMapper::EventMapping* MappingAt(InputMapper* mapper, int32_t index) {
    if (mapper == nullptr || index < 0 || index >= mapper->mMappedEvents.GetSize())
        return nullptr;
    return &mapper->mMappedEvents[index];
}

// Zeroing the variable makes a second release a no-op. Without script calls the reference is only
// forgotten.
void ReleaseReference(int32_t& reference) {
    if (reference != 0 && gpScriptCalls != nullptr)
        gpScriptCalls->ReleaseReference(reference);
    reference = 0;
}

// "<AGENT>" (first occurrence) becomes the agent's name, then every space an underscore.
String ResolveFunctionName(const String& function, WeakPointerID* agent) {
    // The array's size counts the terminating zero, hence the minus one below. With an agent named
    // "Old Man", "Use <AGENT>" becomes "Use_Old_Man".
    static const char kAgentMark[] = "<AGENT>";
    size_t at = function.find(kAgentMark);
    // Without a mark or an agent the name comes back unchanged, spaces included.
    if (agent == nullptr || at == String::npos)
        return function;
    String name(function);
    name.replace(at, sizeof(kAgentMark) - 1, AgentQueries::GetAgentName(agent));
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
}

// Cursor 0's game-view position in pixels.
Vector2 CursorGameViewPos() {
    // The window is not checked here; both callers make sure that it exists first.
    GameWindow* window = GameWindow::Get();
    NativePoint p = window->GetCursorPos(0);
    Vector2 offset = DisplaySettings::GetGameViewOffset();
    return Vector2(float(p.x) - offset.x, float(p.y) - offset.y);
}

Vector2 ToWindowFractions(const Vector2& pixels) {
    Vector2 size = DisplaySettings::GetWindowSize();
    // A zero dimension gives 0 instead of a division by zero. With a width of 1280, pixel 320
    // becomes 0.25.
    return Vector2(size.x != 0.0f ? pixels.x / size.x : 0.0f, size.y != 0.0f ? pixels.y / size.y : 0.0f);
}

void PostRollover(int32_t kind, const Vector2& at, WeakPointerID* agent, InputMapper* target) {
    // PostInputEvent sets the pointer it is given to null, so it gets a local one. A null target
    // leaves the event unfiltered, for every active mapper.
    InputMapper* each = target;
    PostInputEvent(InputCode::eMouseRollover, kind, at.x, at.y, agent, -1, &each);
}

// A mapper newly moved to the active list learns what is under the pointer.
void ActivatePending() {
    while (InputMapper* mapper = gPending.mpHead) {
        // Removal has to come first, since PushBack would overwrite the links that the pending
        // list still needs.
        gPending.Remove(mapper);
        gActive.PushBack(mapper);
        WeakPointerID* agent = gRolloverAgent.Get();
        if (GameWindow::Get() != nullptr && agent != nullptr)
            PostRollover(InputCode::ePressed, ToWindowFractions(CursorGameViewPos()), agent, mapper);
    }
}

// Posts only changes. Moving from agent A to agent B posts a release for A and then a press for B;
// moving from A to empty space posts the release alone; staying on A posts nothing.
void TrackRollover() {
    if (GameWindow::Get() == nullptr)
        return;
    Vector2 g = CursorGameViewPos();
    WeakPointerID* found = GetAgentAtScreenPos(int32_t(g.x), int32_t(g.y), true);
    WeakPointerID* old = gRolloverAgent.Get();
    Vector2 n = ToWindowFractions(g);
    if (found != nullptr && found != old) {
        if (old != nullptr)
            PostRollover(InputCode::eReleased, n, old, nullptr);
        gRolloverAgent = found;
        PostRollover(InputCode::ePressed, n, found, nullptr);
    } else if (found == nullptr && old != nullptr) {
        PostRollover(InputCode::eReleased, n, old, nullptr);
        gRolloverAgent.Reset();
    }
}

// An empty filter admits every mapper. A filter whose only entry was set to null by the mapper's
// destructor is not empty, so it admits none.
bool FilterAdmits(const InputMapper::RawEvent& event, const InputMapper* mapper) {
    if (event.mIMAPFilter.GetSize() == 0)
        return true;
    for (int32_t i = 0; i < event.mIMAPFilter.GetSize(); ++i)
        if (event.mIMAPFilter[i] == mapper)
            return true;
    return false;
}

}  // namespace

// The callbacks and the script reference stay behind: if two mappings shared a reference, both
// would release it.
InputMapper::EventMapping::EventMapping(const EventMapping& other)
    : mInputCode(other.mInputCode),
      mEvent(other.mEvent),
      mScriptFunction(other.mScriptFunction),
      mControllerIndexOverride(other.mControllerIndexOverride) {}

// The old reference and callbacks belong to the mapping being replaced, so they are dropped before
// the new values arrive. The self-assignment check keeps a mapping from losing its own.
InputMapper::EventMapping& InputMapper::EventMapping::operator=(const EventMapping& other) {
    if (this != &other) {
        ReleaseReference(mScriptFunctionReference);
        mCallbacks.Clear();
        mInputCode = other.mInputCode;
        mEvent = other.mEvent;
        mScriptFunction = other.mScriptFunction;
        mControllerIndexOverride = other.mControllerIndexOverride;
    }
    return *this;
}

InputMapper::EventMapping::~EventMapping() { ReleaseReference(mScriptFunctionReference); }

// Only the name and the mappings are copied. The copy is in no list and takes over neither
// handlers nor locks.
InputMapper::InputMapper(const InputMapper& other) : mName(other.mName), mMappedEvents(other.mMappedEvents) {}

InputMapper::~InputMapper() {
    // Does nothing for an inactive mapper; for an active one it releases the handlers and the
    // resource lock before the object goes.
    SetActive(this, false);
    gActive.Remove(this);
    gPending.Remove(this);
    // Queued events must not name a mapper that is gone; an event meant for it alone then
    // reaches nobody.
    for (int32_t i = 0; i < gQueue.GetSize(); ++i) {
        DArray<InputMapper*>& filter = gQueue[i].mIMAPFilter;
        for (int32_t f = 0; f < filter.GetSize(); ++f)
            if (filter[f] == this)
                filter[f] = nullptr;
    }
}

// Carries the activation lock over from the old resource to the new one. A mapper activated before
// it had a resource has mbLocked set but has counted nothing yet; its lock is counted here when
// the resource arrives.
void InputMapper::SetResourceInfo(HandleObjectInfo* info) {
    if (mbLocked && mpResourceInfo != nullptr)
        mpResourceInfo->ModifyLockCount(-1);
    mpResourceInfo = info;
    if (mbLocked && mpResourceInfo != nullptr)
        mpResourceInfo->ModifyLockCount(1);
}

void InputMapper::Lock() {
    if (mpResourceInfo != nullptr)
        mpResourceInfo->ModifyLockCount(1);
}

void InputMapper::Unlock() {
    if (mpResourceInfo != nullptr)
        mpResourceInfo->ModifyLockCount(-1);
}

// The references are cached lookups, so dropping them loses nothing: Dispatch looks the function
// up again when it needs it.
void InputMapper::ReleaseFunctionReferences() {
    for (int32_t i = 0; i < mMappedEvents.GetSize(); ++i)
        ReleaseReference(mMappedEvents[i].mScriptFunctionReference);
}

void InputMapper::ReleaseHandlers() {
    // The handler tables were kept alive by registry references taken when they were added.
    for (int32_t reference : mHandlers) {
        // ReleaseReference zeroes its argument, and the set's elements cannot be changed in place,
        // so it works on a copy.
        int32_t released = reference;
        ReleaseReference(released);
    }
    mHandlers.clear();
}

void InputMapper::SetScriptCalls(InputMapperScriptCalls* calls) { gpScriptCalls = calls; }

void InputMapper::SetCursorUpdate(void (*update)()) { gpUpdateCursors = update; }

void InputMapper::SetInputEnabled(bool enabled) { gbInputEnabled = enabled; }

bool InputMapper::IsInputEnabled() { return gbInputEnabled; }

// Repeating the current state does nothing, which keeps lock counts balanced and references from
// being released twice.
void InputMapper::SetActive(InputMapper* mapper, bool active) {
    if (mapper == nullptr || mapper->mbActive == active)
        return;
    // Done in both directions, so a mapper switched back on looks its functions up afresh.
    mapper->ReleaseFunctionReferences();
    if (active) {
        mapper->mbActive = true;
        mapper->Lock();
        // Records that the activation lock is held, even if there was no resource to count it on;
        // SetResourceInfo and the deactivation below go by this flag.
        mapper->mbLocked = true;
        gActive.Remove(mapper);
        if (mapper->mpList != &gPending)
            gPending.PushBack(mapper);
    } else {
        // Cleared before the handlers go, because Dispatch tests this flag after each call to stop
        // working for a mapper that was switched off.
        mapper->mbActive = false;
        mapper->ReleaseHandlers();
        if (mapper->mbLocked)
            mapper->Unlock();
        mapper->mbLocked = false;
        gActive.Remove(mapper);
        gPending.Remove(mapper);
    }
}

// The first handler switches the mapper on. The reference now belongs to the mapper, which
// releases it in RemoveHandler or on deactivation.
void InputMapper::AddHandler(InputMapper* mapper, int32_t reference) {
    if (mapper == nullptr)
        return;
    mapper->mHandlers.insert(reference);
    if (mapper->mHandlers.size() == 1)
        SetActive(mapper, true);
}

void InputMapper::RemoveHandler(InputMapper* mapper, int32_t reference) {
    if (mapper == nullptr)
        return;
    if (mapper->mHandlers.erase(reference) != 0) {
        int32_t released = reference;
        ReleaseReference(released);
    }
    // Runs even when nothing was erased: a mapper without handlers is switched off by this call in
    // any case.
    if (mapper->mHandlers.size() == 0)
        SetActive(mapper, false);
}

// Returns the index of the new mapping, or -1 on failure. Indices are positions in the array, so
// they are not stable once mappings are removed.
int32_t InputMapper::AddMapping(InputMapper* mapper, int32_t code, int32_t kind, const String& function,
                                int32_t controllerOverride) {
    if (mapper == nullptr)
        return -1;
    EventMapping* mapping = mapper->mMappedEvents.AddElement();
    if (mapping == nullptr)
        return -1;
    mapping->mInputCode = code;
    mapping->mEvent = kind;
    mapping->mScriptFunction = function;
    mapping->mControllerIndexOverride = controllerOverride;
    return mapper->mMappedEvents.GetSize() - 1;
}

void InputMapper::RemoveMapping(InputMapper* mapper, int32_t index) {
    if (MappingAt(mapper, index) != nullptr)
        mapper->mMappedEvents.RemoveElement(index);
}

void InputMapper::SetMappingInputCode(InputMapper* mapper, int32_t index, int32_t code) {
    if (EventMapping* mapping = MappingAt(mapper, index))
        mapping->mInputCode = code;
}

void InputMapper::SetMappingEvent(InputMapper* mapper, int32_t index, int32_t kind) {
    if (EventMapping* mapping = MappingAt(mapper, index))
        mapping->mEvent = kind;
}

void InputMapper::SetMappingControllerOverride(InputMapper* mapper, int32_t index, int32_t controller) {
    if (EventMapping* mapping = MappingAt(mapper, index))
        mapping->mControllerIndexOverride = controller;
}

void InputMapper::SetMappingScriptFunction(InputMapper* mapper, int32_t index, const String& function) {
    EventMapping* mapping = MappingAt(mapper, index);
    if (mapping == nullptr)
        return;
    String name(function);
    // Drops an argument list from the last opening bracket on: in "OnUse()" the bracket is at 5
    // and 2 characters go, leaving "OnUse".
    size_t paren = name.rfind('(');
    if (paren != String::npos) {
        size_t count = name.size() - paren;
        name.erase(paren, count < 999 ? count : 999);
    }
    // The cached reference belongs to the old name and would otherwise go on being called.
    ReleaseReference(mapping->mScriptFunctionReference);
    mapping->mScriptFunction = name;
}

// Empties the sets without releasing the references, unlike ReleaseHandlers. The mappers stay in
// their lists and remain active.
void InputMapper::ClearScriptHandlers() {
    for (InputMapper* m = gActive.mpHead; m != nullptr; m = m->mpNext)
        m->mHandlers.clear();
    for (InputMapper* m = gPending.mpHead; m != nullptr; m = m->mpNext)
        m->mHandlers.clear();
}

void InputMapper::RemoveAllEventMappings() {
    for (List* list : {&gActive, &gPending}) {
        for (InputMapper* m = list->mpHead; m != nullptr; m = m->mpNext) {
            // Leaves every reference at 0, so destroying the mappings afterwards has nothing more
            // to release.
            m->ReleaseFunctionReferences();
            m->mMappedEvents.ClearElements();
        }
    }
}

// Each pass relies on SetActive unlinking the head, which it does because listed mappers have
// mbActive set. The handler sets are emptied first, so the deactivation releases no handler
// references.
void InputMapper::ShutdownAll() {
    for (List* list : {&gActive, &gPending}) {
        while (InputMapper* m = list->mpHead) {
            m->mHandlers.clear();
            SetActive(m, false);
        }
    }
    gRolloverAgent.Reset();
}

void InputMapper::ResetRolloverAgent() {
    gRolloverAgent.Reset();
}

// The argument is ignored and the answer is always false.
bool InputMapper::EnableControllerTimeCheats(bool) { return false; }

// Mappers still waiting on the pending list are left out. The pointers are borrowed.
void InputMapper::GetActiveMappers(DCArray<InputMapper*>& pOutMappers) {
    pOutMappers.ClearElements();
    for (InputMapper* m = gActive.mpHead; m != nullptr; m = m->mpNext)
        pOutMappers.AddElement(m);
}

// This is the live queue, not a snapshot: posting or UpdateAll changes it under the caller.
const DCArray<InputMapper::RawEvent>& InputMapper::GetQueuedEvents() { return gQueue; }

// The order matters: devices are polled first so that their events are delivered in this pass, and
// rollover changes are queued before delivery starts.
void InputMapper::UpdateAll() {
    RawInput::PollJoystick();
    RawInput::PostMouseMoves();
    // Every frame, drawn or not: a screen of overlays only still moves its cursors.
    if (gpUpdateCursors != nullptr)
        gpUpdateCursors();
    if (!gbInputEnabled) {
        // Input that arrives while disabled is discarded, so nothing stale is delivered when input
        // is enabled again. Pending mappers go on waiting.
        gQueue.ClearElements();
        return;
    }
    // Comes before TrackRollover, so a new mapper is first told of the agent already known and
    // then, with all the others, of any change since.
    ActivatePending();
    TrackRollover();
    // Events posted by the called functions are delivered in the same pass.
    for (int32_t e = 0; e < gQueue.GetSize(); ++e) {
        RawEvent event = gQueue[e];  // the queue may grow (and move) during dispatch
        // Remove clears a mapper's next link, and a mapper switched back on sits in the pending
        // list, so the walk cannot go on from one that has left. Mappers after it do not get this
        // event.
        for (InputMapper* m = gActive.mpHead; m != nullptr; m = m->mpNext) {
            Dispatch(m, event);
            // A mapper that left the active list during its dispatch ends the walk.
            if (m->mpList != &gActive)
                break;
        }
    }
    gQueue.ClearElements();
}

// Runs every mapping that matches the event's code and kind. A mapper with handlers passes them
// the resolved function name; one without calls the global function of that name. The mapping's
// native callbacks follow in either case.
void InputMapper::Dispatch(InputMapper* mapper, const RawEvent& event) {
    if (mapper == nullptr || !mapper->mbActive || !FilterAdmits(event, mapper))
        return;
    // Holds an extra lock while scripts run, since a called function may switch the mapper off and
    // drop the activation lock. From here on the loop is left with break, never return, so that
    // the matching Unlock is reached.
    mapper->Lock();
    WeakPointerID* agent = event.mAgent.Get();
    for (int32_t i = 0; i < mapper->mMappedEvents.GetSize(); ++i) {
        EventMapping& mapping = mapper->mMappedEvents[i];
        if (mapping.mInputCode != event.mKey || mapping.mEvent != event.mType)
            continue;
        String name = ResolveFunctionName(mapping.mScriptFunction, agent);
        // The lookup is put off until a matching event arrives and is skipped while the mapper has
        // handlers. A result of 0 is not remembered, so the next matching event tries again.
        if (mapper->mHandlers.size() == 0 && mapping.mScriptFunctionReference == 0 && gpScriptCalls != nullptr)
            mapping.mScriptFunctionReference = gpScriptCalls->LookUpGlobalFunction(name);

        InputMapperCall call;
        call.mCode = mapping.mInputCode;
        call.mType = mapping.mEvent;
        call.mX = event.mX;
        call.mY = event.mY;
        // An override of -1 means none, and the event's own controller is reported.
        call.mController = mapping.mControllerIndexOverride != -1 ? mapping.mControllerIndexOverride : event.mController;
        call.mpAgent = agent;
        call.mAgentName = AgentQueries::GetAgentName(agent);
        if (gpScriptCalls != nullptr) {
            if (mapper->mHandlers.size() != 0) {
                // A copy: a handler may change the set while it runs.
                DCArray<int32_t> handlers;
                for (int32_t reference : mapper->mHandlers)
                    if (reference != -1)
                        handlers.AddElement(reference);
                // A handler that switches the mapper off (emptying its set) ends the calls; one
                // removed by an earlier handler is not called (its reference may name another value).
                for (int32_t h = 0; h < handlers.GetSize() && mapper->mbActive; ++h)
                    if (mapper->mHandlers.count(handlers[h]) != 0)
                        gpScriptCalls->CallMappedHandler(handlers[h], name, call);
            } else if (mapping.mScriptFunctionReference != 0) {
                gpScriptCalls->CallMappedFunction(mapping.mScriptFunctionReference, call);
            }
        }
        // The mapping may have been removed by the called function.
        if (i < mapper->mMappedEvents.GetSize() && &mapper->mMappedEvents[i] == &mapping) {
            // The callbacks take a pointer they could write through, so they get a copy and later
            // mappings still see the event unchanged.
            RawEvent copy = event;
            mapping.mCallbacks.Call(&copy, GetTypeDescription<RawEvent>());
        }
        // A called function may have switched the mapper off; its remaining mappings are then
        // skipped.
        if (!mapper->mbActive)
            break;
    }
    mapper->Unlock();
}

// Queues one event and delivers nothing itself. With a target only that mapper receives it;
// without one every active mapper does.
void PostInputEvent(int32_t code, int32_t kind, float x, float y, WeakPointerID* agent, int32_t controller,
                    InputMapper** pTarget) {
    // The target is read and then cleared in the caller's variable, so it applies to one post and
    // must be set again for the next.
    InputMapper* target = pTarget != nullptr ? *pTarget : nullptr;
    if (pTarget != nullptr)
        *pTarget = nullptr;
    // Tested before the enabled flag, so platform codes are handed on even while input is
    // disabled. They are not queued here under their own number.
    if (InputCode::IsPlatformCode(code)) {
        PostPlatformInputEvent(code, kind, x, y, agent, controller, &target);
        return;
    }
    if (!gbInputEnabled)
        return;
    InputMapper::RawEvent* event = nullptr;
    DCArray<InputMapper::RawEvent>& queue = gQueue;
    if (queue.GetSize() == queue.GetCapacity()) {
        int32_t grow = queue.GetCapacity() > 10 ? queue.GetCapacity() : 10;
        if (!queue.Resize(grow))
            return;
    }
    event = queue.AddElement();
    // When no element can be had the event is dropped, and the caller is not told.
    if (event == nullptr)
        return;
    event->mKey = code;
    event->mType = kind;
    event->mX = x;
    event->mY = y;
    event->mController = controller;
    if (target != nullptr)
        event->mIMAPFilter.AddElement(target);
    event->mAgent = agent;
}

// ---- Type descriptions ------------------------------------------------------------------------

namespace {

constexpr uint32_t kMemberEnumValues = 0x40;

// Without a name in pUserData the mapper keeps its own, and the operation still reports success.
int InputMapperSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData != nullptr)
        static_cast<InputMapper*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

// The general operation runs first and its result is returned; afterwards the mapper learns its
// resource, and a lock taken by an earlier activation is counted on it.
int InputMapperRegisterEmbedded(void* pObj, MetaClassDescription* desc, MetaMemberRecord* member, void* pUserData) {
    int result = MetaOperation_AddEmbeddedResourceHandles(pObj, desc, member, pUserData);
    static_cast<InputMapper*>(pObj)->SetResourceInfo(static_cast<HandleObjectInfo*>(pUserData));
    return result;
}

// Only these four members are described; the cached script reference and the callbacks exist at
// run time alone. The record array is static because the description goes on using it after this
// function returns.
void DescribeEventMapping(MetaClassDescription* desc) {
    using Mapping = InputMapper::EventMapping;
    static MetaMemberRecord sMembers[4];
    desc->mpLifecycle = &MetaStandardLifecycle<Mapping>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mInputCode", KV_META_OFFSET_OF(Mapping, mInputCode), GetTypeDescription<int>(),
                kMemberEnumValues);
    members.Add(sMembers[1], "mEvent", KV_META_OFFSET_OF(Mapping, mEvent), GetTypeDescription<int>(),
                kMemberEnumValues);
    members.Add(sMembers[2], "mScriptFunction", KV_META_OFFSET_OF(Mapping, mScriptFunction),
                GetTypeDescription<String>());
    members.Add(sMembers[3], "mControllerIndexOverride", KV_META_OFFSET_OF(Mapping, mControllerIndexOverride),
                GetTypeDescription<int>());
}

// A queued event: stored members only; the agent it concerns is held weakly and not described.
void DescribeRawEvent(MetaClassDescription* desc) {
    using Event = InputMapper::RawEvent;
    static MetaMemberRecord sMembers[6];
    desc->mpLifecycle = &MetaStandardLifecycle<Event>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mKey", KV_META_OFFSET_OF(Event, mKey), GetTypeDescription<int>(), kMemberEnumValues);
    members.Add(sMembers[1], "mType", KV_META_OFFSET_OF(Event, mType), GetTypeDescription<int>(), kMemberEnumValues);
    members.Add(sMembers[2], "mX", KV_META_OFFSET_OF(Event, mX), GetTypeDescription<float>());
    members.Add(sMembers[3], "mY", KV_META_OFFSET_OF(Event, mY), GetTypeDescription<float>());
    members.Add(sMembers[4], "mController", KV_META_OFFSET_OF(Event, mController), GetTypeDescription<int>());
    members.Add(sMembers[5], "mIMAPFilter", KV_META_OFFSET_OF(Event, mIMAPFilter),
                GetTypeDescription<DArray<InputMapper*>>());
}

// Describes the mapper's name and mappings, the same two members its copy constructor takes. List
// links, handlers and the active state are left out, so a mapper that is read in does not become
// active by itself.
void DescribeInputMapper(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[3];
    desc->mpLifecycle = &MetaStandardLifecycle<InputMapper>::kTable;
    desc->mpExt = "imap";
    // Each operation needs an entry of its own, and each member a record of its own; adding one
    // means enlarging the static array as well.
    MetaAddOperation(desc, sOps[0], eMetaOperation_SetName, &InputMapperSetName);
    MetaAddOperation(desc, sOps[1], eMetaOperation_RegisterEmbedded, &InputMapperRegisterEmbedded);
    MetaAddOperation(desc, sOps[2], 16, &MetaOperation_AnswerDone);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(InputMapper, mName), GetTypeDescription<String>());
    members.Add(sMembers[1], "mMappedEvents", KV_META_OFFSET_OF(InputMapper, mMappedEvents),
                GetTypeDescription<DCArray<InputMapper::EventMapping>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<InputMapper::EventMapping>::Get() {
    return MetaBuildDescription<InputMapper::EventMapping>(&DescribeEventMapping);
}

// The element of an event's mapper filter: a plain pointer, no operations of its own.
MetaClassDescription* MetaTypeDescriptor<InputMapper*>::Get() {
    return MetaBuildDescription<InputMapper*>(nullptr);
}

MetaClassDescription* MetaTypeDescriptor<InputMapper::RawEvent>::Get() {
    return MetaBuildDescription<InputMapper::RawEvent>(&DescribeRawEvent);
}

MetaClassDescription* MetaTypeDescriptor<InputMapper>::Get() {
    return MetaBuildDescription<InputMapper>(&DescribeInputMapper);
}

InputMapper::InputMapper() = default;
