#pragma once
// The input mapper: how input reaches the game's scripts. Every source (the window's play
// mode, controllers, the rollover tracker, scripts) posts input events into one queue with
// PostInputEvent; once per frame UpdateAll delivers each queued event to every active mapper
// in activation order. A mapper (resource type "imap") lists event mappings: an input code
// and event kind mapped to the name of a script function, called either as a global function
// or as the function of that name in each script handler table attached to the mapper.
//
// The scripts are above this layer: the script side installs an InputMapperScriptCalls that
// looks functions up and calls them (SetScriptCalls). Without one nothing is called.
//
// Main thread only; no locks.
#include <cstdint>

#include "containers/DArray.h"
#include "containers/DCArray.h"
#include "containers/Set.h"
#include "core/callbacks/Callbacks.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/base/WeakPtr.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class HandleObjectInfo;

// What a mapped script function receives (its event table: "code", "type", "x", "y",
// "controller", "agent", "agentName").
struct InputMapperCall {
    int32_t mCode = 0;
    int32_t mType = 0;
    float mX = 0.0f;
    float mY = 0.0f;
    int32_t mController = -1;
    WeakPointerID* mpAgent = nullptr;  // null when the event has no live agent
    String mAgentName;                 // empty without agent
};

// The script side's part of dispatch. References are script registry references.
class InputMapperScriptCalls {
public:
    virtual ~InputMapperScriptCalls() = default;
    // The registry reference of the global variable `name` (0 when it is nil); when it is not
    // a function, `name` is written to the console on channel "ScriptOutput".
    virtual int32_t LookUpGlobalFunction(const String& name) = 0;
    // Releases a reference taken by LookUpGlobalFunction (0 and negatives are ignored).
    virtual void ReleaseReference(int32_t reference) = 0;
    // Calls the function held by `reference` with the event table, in protected mode.
    virtual void CallMappedFunction(int32_t reference, const InputMapperCall& call) = 0;
    // Calls handler[functionName](handler, event table) in protected mode, handler being the
    // table held by `handlerReference`.
    virtual void CallMappedHandler(int32_t handlerReference, const String& functionName,
                                   const InputMapperCall& call) = 0;
};

class InputMapper {
public:
    struct EventMapping {
        int32_t mInputCode = 0;
        int32_t mEvent = 0;
        String mScriptFunction;
        int32_t mScriptFunctionReference = 0;  // cached global function; 0 = not looked up
        Callbacks mCallbacks;                  // engine callbacks run after the script function
        int32_t mControllerIndexOverride = -1;

        EventMapping() = default;
        // Copies the stored fields; the copy has no cached reference and no callbacks.
        EventMapping(const EventMapping& other);
        EventMapping& operator=(const EventMapping& other);
        ~EventMapping();
    };

    // One queued input event. A new one is all zero; every queued event is given its
    // controller index (-1: none) when it is posted.
    struct RawEvent {
        int32_t mKey = 0;
        int32_t mType = 0;
        float mX = 0.0f;
        float mY = 0.0f;
        int32_t mController = 0;
        DArray<InputMapper*> mIMAPFilter;  // when not empty, only these mappers receive it
        WeakPtr<WeakPointerID> mAgent;
    };

    InputMapper();
    // Deactivates the mapper first.
    ~InputMapper();
    // A copy has the name and the mappings and is inactive, without handlers.
    InputMapper(const InputMapper& other);
    InputMapper& operator=(const InputMapper&) = delete;

    String mName;
    DCArray<EventMapping> mMappedEvents;

    bool IsActive() const { return mbActive; }
    const Set<int32_t>& GetHandlers() const { return mHandlers; }
    // The resource record the mapper locks while active (kept when the resource system
    // attaches the object); null for a mapper made outside the resource system.
    void SetResourceInfo(HandleObjectInfo* info);

    // ---- The engine-wide input state --------------------------------------------------------
    static void SetScriptCalls(InputMapperScriptCalls* calls);
    // What UpdateAll runs after polling the devices to move the game's cursors (null: none).
    static void SetCursorUpdate(void (*update)());
    static void SetInputEnabled(bool enabled);
    static bool IsInputEnabled();
    // The per-frame input step: polls the controller, moves the cursors, updates rollover,
    // moves pending mappers to the active list and delivers every queued event (events posted
    // meanwhile included).
    static void UpdateAll();
    // Activates (the mapper joins the active list at the next UpdateAll, behind the active
    // ones) or deactivates (releases references, empties the handlers, leaves both lists).
    static void SetActive(InputMapper* mapper, bool active);
    static void AddHandler(InputMapper* mapper, int32_t reference);
    static void RemoveHandler(InputMapper* mapper, int32_t reference);
    // Appends a mapping; answers its index (-1 when out of memory).
    static int32_t AddMapping(InputMapper* mapper, int32_t code, int32_t kind, const String& function,
                              int32_t controllerOverride);
    // The editing operations ignore an index outside the mappings.
    static void RemoveMapping(InputMapper* mapper, int32_t index);
    static void SetMappingInputCode(InputMapper* mapper, int32_t index, int32_t code);
    static void SetMappingEvent(InputMapper* mapper, int32_t index, int32_t kind);
    static void SetMappingControllerOverride(InputMapper* mapper, int32_t index, int32_t controller);
    // Stores `function` cut at its last "(" and forgets the cached reference.
    static void SetMappingScriptFunction(InputMapper* mapper, int32_t index, const String& function);
    // Empties the handler sets of every active and pending mapper (they stay active).
    static void ClearScriptHandlers();
    // Empties the event mappings of every active and pending mapper, releasing their cached
    // function references (they stay active, with nothing mapped).
    static void RemoveAllEventMappings();
    // Deactivates every mapper and drops the rollover agent (engine shutdown).
    static void ShutdownAll();
    // Forgets the agent last found under cursor 0 without posting anything, so that the agent
    // there counts as newly rolled over at the next update.
    static void ResetRolloverAgent();
    // The controller time-cheat switch does nothing to input; always false.
    static bool EnableControllerTimeCheats(bool enable);
    // The mappers of the active list, in order.
    static void GetActiveMappers(DCArray<InputMapper*>& pOutMappers);
    // The queued events (read by tests and tools).
    static const DCArray<RawEvent>& GetQueuedEvents();

    // Delivers one event to one mapper (the dispatch step of UpdateAll).
    static void Dispatch(InputMapper* mapper, const RawEvent& event);

    // The intrusive lists a mapper is in (active or pending).
    struct List;

private:
    friend struct List;
    void ReleaseFunctionReferences();
    // Releases the handlers' references and forgets them.
    void ReleaseHandlers();
    void Lock();
    void Unlock();

    InputMapper* mpPrev = nullptr;
    InputMapper* mpNext = nullptr;
    List* mpList = nullptr;  // the list the mapper is in, or null
    Set<int32_t> mHandlers;
    bool mbActive = false;
    bool mbLocked = false;
    Ptr<HandleObjectInfo> mpResourceInfo;
};

// Input mappers are resources (extension "imap"): members "mName" and "mMappedEvents";
// operations 74 (the default serialisation), 22 (set name: user data a const String*),
// 72 (the default embedded registration, then the mapper keeps its resource record, the user
// data) and 16 (nothing). A mapping's stored members are "mInputCode", "mEvent" (both with
// enumeration values), "mScriptFunction" and "mControllerIndexOverride".
KV_META_CLASS_NAME(InputMapper)
KV_META_TYPE_NAME(InputMapper::EventMapping, "struct InputMapper::EventMapping")
KV_META_TYPE_NAME(InputMapper::RawEvent, "struct InputMapper::RawEvent")
KV_META_DECLARE_TYPE(InputMapper)
KV_META_DECLARE_TYPE(InputMapper::EventMapping)
KV_META_DECLARE_TYPE(InputMapper::RawEvent)
KV_META_DECLARE_TYPE(InputMapper*)

// Queues an input event (platform codes go to the platform input mapper; dropped while input
// is disabled). `agent` is held weakly; `pTarget`, when given and not null, makes its mapper
// the only receiver and is cleared in every case.
void PostInputEvent(int32_t code, int32_t kind, float x, float y, WeakPointerID* agent, int32_t controller,
                    InputMapper** pTarget = nullptr);
