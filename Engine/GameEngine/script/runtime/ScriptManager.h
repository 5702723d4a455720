#pragma once
// The script manager: process-wide functions and data around the program's one Lua state,
// the main state, on which all engine code and all scripts run. Main thread only (states made
// ahead of time are set up on workers, PrepareStates).
//
//     ScriptManager::Initialize(false, false);
//     lua_State* L = ScriptManager::GetState();
//     ...
//     ScriptManager::Shutdown();
//
// Lua numbers are 32-bit floats: every integer given to or read from a script passes through
// a float (16777217 reads back as 16777216).
#include <cstddef>
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "script/runtime/ScriptObject.h"

struct lua_State;
class LuaHeap;
class MetaClassDescription;
class Agent;
class ContainerInterface;
class FrameTimer;
class HandleBase;
class HandleObjectInfo;
class PlaybackController;
class PropertySet;
class RandomGenerator;
class ScriptThread;
class ScriptSleepHandler;
struct Color;
struct Polar;
struct Quaternion;
struct Vector2;
struct Vector3;
template <class T>
struct TRange;

// A call of a global script function that any thread may queue for the main thread's next
// script update. The arguments are heap copies made through their type descriptions.
class QueuedScriptCall {
public:
    QueuedScriptCall() = default;
    explicit QueuedScriptCall(const String& functionName) : mFunctionName(functionName) {}
    ~QueuedScriptCall();
    QueuedScriptCall(const QueuedScriptCall&) = delete;
    QueuedScriptCall& operator=(const QueuedScriptCall&) = delete;

    // Appends a copy of the value `pValue` of type `pType`; a null value or type is ignored.
    void AddArgument(const void* pValue, MetaClassDescription* pType);
    // Calls the named global function with the arguments in the order they were added; nothing
    // without a name or a state, and a "ScriptError" report when the global is no function.
    void Run(lua_State* L) const;

    struct Argument {
        void* mpValue = nullptr;
        MetaClassDescription* mpType = nullptr;
    };
    const String& GetFunctionName() const { return mFunctionName; }
    const DCArray<Argument>& GetArguments() const { return mArguments; }

private:
    String mFunctionName;
    DCArray<Argument> mArguments;
};

class ScriptManager {
public:
    // Field names that value conversion pushes from registry references, in this order.
    enum FieldName : int32_t {
        eField_x, eField_y, eField_z, eField_w, eField_r, eField_g, eField_b, eField_a,
        eField_code, eField_type, eField_controller, eField_agent, eField_agentName,
        eField_yaw, eField_pitch, eField_min, eField_max,
        kFieldNameCount
    };
    // The engine metatables, each registered under its name (GetEngineMetatableName).
    enum EngineMetatable : int32_t {
        eMeta_ScriptObject, eMeta_PropertySet, eMeta_Agent, eMeta_Container,
        eMeta_ContainerIterator, eMeta_Symbol, eMeta_GarbageCollectedScriptObject,
        kEngineMetatableCount
    };

    // (Re)creates the main state: shuts any old one down, creates the Lua pool on first use,
    // opens the standard libraries with the engine's replacements, registers the script
    // libraries in their fixed order and prepares the registry references and metatables.
    // On failure (no memory for a state) prints to the console and leaves no state. Then
    // runs the engine script and the system file when asked (RunEngineScript, RunSystemFile).
    static void Initialize(bool runSystemFile, bool runEngineScript);
    // Has the job scheduler's workers make the next `count` (at most 3) fresh states ahead of
    // time, each over a heap of its own, for the next calls of Initialize to take in turn (it
    // waits for one still being made); the states are the same as those Initialize makes
    // itself. With `firstText`, the first of them also compiles that text as RunString would,
    // and a RunString of the same text on it runs that chunk. Nothing without a scheduler.
    // Drops any prepared states not taken yet.
    static void PrepareStates(int32_t count, const char* firstText = nullptr);
    // Closes the prepared states nobody took (waiting for those still being made).
    static void DiscardPreparedStates();
    // Ends the closes of prepared states that workers run (closing here those not begun) and
    // frees their heaps; the engine's shutdown calls it before the scheduler ends.
    static void FinishStateCloses();
    // The game-state reset: cuts loose everything that holds Lua values or calls into Lua
    // (queued calls, subtitles, the dialog UI, input mappings, engine-held script objects,
    // script threads), releases the engine's registry references and closes the main state,
    // then deletes the thread records and weak script objects that outlived it. Harmless
    // without a state, and twice in a row.
    static void Shutdown();
    // What the reset asks of areas above the script runtime, each run at its place in the
    // order (any may be null): end every subtitle, clear the dialog UI's current state,
    // release the Lua functions held by engine callbacks, clear the subtitle callback lists,
    // and clear the cursors' script functions.
    struct ResetHooks {
        void (*mpEndAllSubtitles)() = nullptr;
        void (*mpClearDialogUI)() = nullptr;
        void (*mpReleaseLuaFunctions)() = nullptr;  // Lua callbacks the areas above keep
        void (*mpClearSubtitleCallbacks)() = nullptr;
        void (*mpClearCursorScriptFunctions)() = nullptr;
    };
    // Installs `hooks` (copied); null removes them.
    static void SetResetHooks(const ResetHooks* hooks);
    // The hooks installed now: an area adds its own to them and installs the result, so that
    // the hooks of the other areas stay.
    static ResetHooks GetResetHooks();

    // True when a main state exists.
    static bool IsInitialized();
    // The main state, or null.
    static lua_State* GetState();
    // The script thread being resumed, else the main state.
    static lua_State* GetCurrentState();
    // Set while a script thread runs; null restores the main state.
    static void SetCurrentState(lua_State* L);

    // The state's lua_Alloc: small blocks from the Lua pool, the rest from the engine heap.
    static void* LuaAlloc(void* userData, void* block, size_t oldSize, size_t newSize);
    // The memory behind every state (its pool exists from the first Initialize on).
    static const LuaHeap& GetLuaHeap();
    // Requested bytes of Lua blocks currently held in the engine heap.
    static int32_t GetBytesOutsidePool();

    // Pops the value on top of `L` and keeps it weakly; answers its slot, or -1 for nil.
    // -1 also when no main state exists.
    static int AddWeakReference(lua_State* L);
    // Pushes the value kept in `slot`; nil when it was collected or the slot is unknown.
    static void PushWeakReference(lua_State* L, int slot);
    // Frees `slot` for reuse; negative slots are ignored.
    static void ReleaseWeakReference(lua_State* L, int slot);

    // Pushes the key string "__ScriptObject" (nil when no main state exists).
    static void PushScriptObjectKey(lua_State* L);
    // Pushes the interned field name `field`; nil for an unknown field or no main state.
    static void PushFieldName(lua_State* L, FieldName field);
    // Registry references of the interned keys "x", "y" and "z", through which the vector
    // functions read and write components without making strings; LUA_NOREF without a state.
    static int GetKeyRefX();
    static int GetKeyRefY();
    static int GetKeyRefZ();
    // Registry reference of an engine metatable; LUA_NOREF when no main state exists.
    static int GetEngineMetatableReference(EngineMetatable metatable);
    static const char* GetEngineMetatableName(EngineMetatable metatable);
    // Registry reference and identity (lua_topointer) of the "Vector3" metatable.
    static int GetVector3MetatableReference();
    static const void* GetVector3MetatableIdentity();

    // ---- Loading and execution ----

    // Loads the script file `name` through the resource system and pushes its chunk (0) or an
    // error value: "Couldn't read file: <name>", "Unencrypted: <name>" or "Compiled script
    // refused: <name>" (7, LUA_ERRFILE), a rich error for a syntax error (3), or the message of
    // another load failure. Scripts load as source text; a compiled chunk loads only from one of
    // the game's archives when the preference "Allow Compiled Scripts" is true.
    static int LoadScript(lua_State* L, const char* name);
    // Loads and runs a file on the main state; true when it ran without error. A failure
    // reports the error ("Couldn't read file: ...", "Unencrypted: ...", "file:line: message")
    // on "ScriptError", and the file's definitions made before the error stay. A success adds
    // the global "OnSetupAgent" to the agent set-up callbacks and makes `name` the current
    // script name.
    // With `pError`, a failure is not reported but its text stored there, for a caller that
    // reports it in its own line.
    static bool DoFile(const String& name, String* pError = nullptr);
    // Loads and runs a file on the main state with no other effect; true when it ran (a
    // failure is reported as DoFile's is, or stored in `pError`).
    static bool RunFile(const String& name, String* pError = nullptr);
    // DoFile of "_project.lua" with "_kvbCollectGlobals" set. The game cannot run without it:
    // false, with one "ScriptError" line naming the file and why, when it is missing, cannot be
    // read or fails (a syntax or a runtime error).
    static bool RunProjectScript();
    // The start-up scripts named by the preference keys "Engine Script" and "LUA System File"
    // of the preference set (SetPreferences); nothing without one.
    static void RunEngineScript();
    static void RunSystemFile();
    // The set whose keys name the start-up scripts; null forgets it. Not owned.
    static void SetPreferences(PropertySet* pPreferences);
    // Runs a line of Lua text on the current state as a script thread and answers its results
    // as text; {"FAILED"} when it does not compile, nothing without a state.
    static DCArray<String> RunString(const String& text);
    // Loads `length` bytes of Lua source named by the text itself; leaves the chunk (true).
    static bool LoadBuffer(lua_State* L, const char* text, size_t length);

    // Runs the function at `index` with the values above it as a script thread and moves
    // `results` of its results (all for -1) back to `L`; null when no thread could be made.
    static ScriptThread* StartThread(lua_State* L, int index, int results);
    // StartThread with no results: the function may wait and go on in later frames.
    static void CallFunction(lua_State* L, int index);
    // lua_pcall of the function at `index` with the values above it, all results kept.
    static bool CallFunctionProtected(lua_State* L, int index);
    // lua_pcall; an error value is popped.
    static bool PCall(lua_State* L, int arguments, int results);
    // Pushes the global `name` (read raw) and answers whether it is a function, with its
    // stack index; when it is not, reports it and leaves the stack as it was.
    static bool PushGlobalFunction(lua_State* L, const String& name, int* pOutIndex = nullptr);
    static bool IsGlobalFunction(const String& name);
    // Registry reference of the main state's global `name`; 0 for nil, no state or no name.
    static int GetFunctionReference(const String& name);
    static void ReleaseReference(int reference);
    // Global functions called with no arguments, as a script thread or protected.
    static void CallGlobalFunction(const String& name);
    static void CallGlobalFunctionProtected(const String& name);
    // The referenced function called with one or two strings.
    static void CallReferenceWithString(int reference, const String& text);
    static void CallReferenceWithStrings(int reference, const String& first, const String& second);
    static void CallReferenceWithStringProtected(int reference, const String& text);

    // Appends a call for the next script update (any thread); the list owns it.
    static void QueueCall(QueuedScriptCall* call);
    // Runs every queued call in order and deletes them. Calls queued meanwhile by the main
    // thread run in the same pass; other threads wait until the pass is over.
    static void RunQueuedCalls(lua_State* L);
    static void DiscardQueuedCalls();
    // Queues a script file to run in a fresh state at the next update; a later call replaces
    // the name. `loaded` tells the new state's scripts that a saved game is being restored.
    static void QueueScriptFile(const String& name, bool loaded);
    static const String& GetQueuedScriptFile();
    // The name of the last file DoFile ran successfully.
    static const String& GetCurrentScriptName();
    static void SetCurrentScriptName(const String& name);
    // Registry references of the agent set-up functions (-1 entries for files without one).
    static const DCArray<int>& GetAgentSetupCallbacks();
    static void AddAgentSetupCallback(int reference);
    // Removes the first agent set-up callback whose function is raw-equal to the value at
    // `index` of `L` and releases its reference; false when none is.
    static bool RemoveAgentSetupCallback(lua_State* L, int index);

    enum GarbageCommand : int32_t { eGC_Step = 0, eGC_Full = 1 };
    // Collector pacing: a full collection, or steps of at most 1 ms, at most every 1/3 s,
    // while Lua memory is tight.
    static void CollectGarbage(int32_t command);
    // The per-frame update: collector step, queued calls, a queued file in a fresh state (or
    // a first state), then the script thread pass.
    static void Update();

    // ---- Script threads ----

    // The thread metatable (state set-up: its registry reference, its identity in
    // `ppMetatable`; the manager's data is not touched) and its release (shutdown).
    static int InitThreads(lua_State* L, const void** ppMetatable);
    static void ShutdownThreads(lua_State* L);
    // A new thread over a new coroutine of `L`, anchored in the registry; null on failure.
    static ScriptThread* CreateThread(lua_State* L);
    // The resume primitive: `count` values (plus the function below them when `moveFunction`)
    // move from `L` to the thread's coroutine, then `results` of its results (-1: all) come
    // back. A thread that returns or fails is killed.
    static void ResumeThread(lua_State* L, ScriptThread* thread, int count, int results, bool moveFunction);
    // Removes the registry anchors and deletes the thread.
    static void DestroyThread(ScriptThread* thread, lua_State* L);
    // The per-frame pass over every thread; nothing while threads are disabled.
    static void UpdateThreads(lua_State* L);
    // Kills, unlinks and destroys every thread; with no state only deletes them.
    static void KillAllThreads(lua_State* L);
    // The current thread of `L` waits on `handler` (owned from now on) and resumes with its
    // results once it is finished; the caller then yields. Outside a thread a finished
    // handler is deleted and an unfinished one joins the orphaned handlers.
    static void SleepOnHandler(lua_State* L, ScriptSleepHandler* handler);
    // The current thread of `L` waits until `controller`'s finish callbacks run; nothing
    // outside a thread or for null.
    static void SleepOnController(lua_State* L, Ptr<PlaybackController> controller);
    // The current thread of `L` waits until graph dialog instance `instanceID` ends: true when
    // it now waits (the caller yields), false outside a thread or when no such run exists.
    static bool SleepOnDlg(lua_State* L, int32_t instanceID);
    // The same for classic dialog instance `instanceID`.
    static bool SleepOnDialog(lua_State* L, int32_t instanceID);
    // The end of a script function that waits: yields the calling thread with no values (the
    // resume brings the function's results). Outside a thread (the main chunk of a file, a
    // call from the engine) nothing can wait: `function` is named on "ScriptError" and the
    // script function returns no value at once, so the script goes on. Every wait of the script
    // interface ends this way.
    static int YieldForWait(lua_State* L, const char* function);
    static void SetThreadsDisabled(bool disabled);
    // The frame timer whose step timed sleeps count down by (the engine's by default; null
    // restores it).
    static void SetFrameTimer(const FrameTimer* timer);
    static const FrameTimer& GetFrameTimer();
    static int32_t GetNumLiveThreads();
    static DCArray<ScriptThread*> GetLiveThreads();
    static void PauseAllThreads();
    static void UnpauseAllThreads();
    // The thread whose coroutine `L` is; null for the main state.
    static ScriptThread* GetCurrentThread(lua_State* L);
    static ScriptThread* ToThread(lua_State* L, int index);
    static bool IsThreadTable(lua_State* L, int index);
    // Pushes the thread's table (nil after destruction).
    static void PushThread(ScriptThread* thread, lua_State* L);

    // ---- Errors ----

    // Reports on the console channel `channel` at level 0 ("ScriptError", "ScriptOutput"):
    // the text is printed when script output goes to the console, otherwise only the
    // console's level and channel are set.
    [[gnu::format(printf, 2, 3)]] static void Report(const char* channel, const char* format, ...);
    // A rich error: a table {message, file, line} that prints as "file:line: message".
    static void PushRichError(lua_State* L, const String& message, const String& file, int line);
    static bool ToRichError(lua_State* L, int index, String* pOutMessage, String* pOutFile, int* pOutLine);
    static void PushRichErrorMetatable(lua_State* L);
    // Replaces the syntax-error text on top by a rich error for the chunk `chunkName` ("@file").
    static void ConvertSyntaxError(lua_State* L, const String& chunkName);

    // ---- Values ----

    // Pushes exactly one value: the Lua form of the engine value `pValue` of type `pType`.
    // Answers the script object of an object pushed as a script-object table, else null.
    static Ptr<ScriptObject> PushValue(lua_State* L, const void* pValue, MetaClassDescription* pType);
    // Reads the value at `index` into `pValue` (constructed, of type `pType`); false when the
    // Lua value has no form of that type (reported).
    static bool ToValue(lua_State* L, int index, void* pValue, MetaClassDescription* pType);
    // PushValue and ToValue without their short ways for floats (the same answers, by the
    // whole conversion).
    [[gnu::noinline]] static Ptr<ScriptObject> PushValueOfAnyType(lua_State* L, const void* pValue,
                                                                  MetaClassDescription* pType);
    [[gnu::noinline]] static bool ToValueOfAnyType(lua_State* L, int index, void* pValue, MetaClassDescription* pType);
    // The script form of a type defined above the script runtime (a localized line's proxy, an
    // animation-or-chore): `mpPush` pushes exactly one value for the object; `mpFromHandleRecord`
    // fills a constructed object from the handle record a script-object table wraps, false when
    // the record's type has no such form. Either may be null; a second call for a type replaces
    // its form.
    struct ValueForm {
        void (*mpPush)(lua_State* L, const void* pValue) = nullptr;
        bool (*mpFromHandleRecord)(HandleObjectInfo* pRecord, void* pValue) = nullptr;
    };
    static void SetValueForm(MetaClassDescription* pType, const ValueForm& form);
    // Any value as text (string copied, others through tostring); empty on failure.
    static String ToString(lua_State* L, int index);
    // The number at `index` truncated toward zero, for counts, ids and indices: values beyond
    // the 32-bit range give its nearest end, NaN and non-numbers 0.
    static int32_t ToInt32(lua_State* L, int index);
    static bool IsString(lua_State* L, int index);
    static const char* ToCString(lua_State* L, int index);
    static bool IsSymbol(lua_State* L, int index);
    static Symbol ToSymbol(lua_State* L, int index);
    static void PushSymbol(lua_State* L, const Symbol& symbol);
    static void PushVector3(lua_State* L, const Vector3& value);
    // The Vector3 at `index`: strings, numbers and tables are converted in their stack slot
    // first. Null (reported) for anything else.
    static Vector3* ToVector3(lua_State* L, int index);
    static bool IsVector3(lua_State* L, int index);
    static bool ReadVector3(lua_State* L, int index, Vector3* pOut);
    static void PushVector2(lua_State* L, const Vector2& value);
    static bool ToVector2(lua_State* L, int index, Vector2* pOut);
    static void PushColor(lua_State* L, const Color& value);
    static bool ToColor(lua_State* L, int index, Color* pOut);
    static void PushQuaternion(lua_State* L, const Quaternion& value);
    static bool ToQuaternion(lua_State* L, int index, Quaternion* pOut);
    // {r, yaw, pitch}: the radius and the two angles (mTheta, mPhi).
    static void PushPolar(lua_State* L, const Polar& value);
    static bool ToPolar(lua_State* L, int index, Polar* pOut);
    static void PushRange(lua_State* L, const TRange<float>& value);
    static bool ToRange(lua_State* L, int index, TRange<float>* pOut);
    // Dialog object ids as "dlg_id: <decimal>"; a reader takes an id or a name.
    static void PushDlgObjID(lua_State* L, uint64_t id);
    // True with the id (and an empty name) or the name (and id 0); false for anything else.
    static bool ToDlgObjIDOrName(lua_State* L, int index, uint64_t* pOutId, Symbol* pOutName);
    // 0..3 give 1..4; anything else 0 (reported).
    static int ToAttachmentKind(lua_State* L, int index);
    // A copy of the value in a full userdata with its type's class metatable, whose __gc
    // runs the destructor.
    static void PushValueAsUserdata(lua_State* L, const void* pValue, MetaClassDescription* pType);
    // The type of a class userdata (null for anything else) and the object inside it.
    static MetaClassDescription* GetUserdataClass(lua_State* L, int index);
    static void* GetUserdataObject(lua_State* L, int index);

    // ---- Script objects ----

    static bool IsScriptObject(lua_State* L, int index);
    static Ptr<ScriptObject> ToScriptObject(lua_State* L, int index, bool allowPlainTable);
    static Ptr<ScriptObject> GetScriptObject(const void* pObject);
    static Ptr<ScriptObject> GetOrCreateScriptObject(void* pObject, MetaClassDescription* pType);
    static void DestroyScriptObject(ScriptObject* pScriptObject);
    // What script-object access needs of agents, which live in an area above the script
    // runtime: their type, their property set and the lookup by name. The scene area installs
    // it at start-up; without it agents are not recognised.
    struct AgentAccess {
        MetaClassDescription* mpAgentType = nullptr;
        PropertySet* (*mpGetProperties)(Agent* agent) = nullptr;
        Agent* (*mpFindAgent)(const Symbol& name) = nullptr;
    };
    static void SetAgentAccess(const AgentAccess* access);
    // A string or Symbol names an agent; a script-object table gives its agent; else null.
    static Agent* GetAgent(lua_State* L, int index);
    static Agent* GetAgentFromScriptObject(lua_State* L, int index);

    // The controller of the script object at `index` (a controller, or a handle record of
    // one, loaded on demand); null for nil, and reported for anything else.
    static Ptr<PlaybackController> ToController(lua_State* L, int index);
    // The script-object table of the handle's record, or nil for an empty handle.
    static void PushHandle(lua_State* L, const HandleBase& handle);
    // A handle from a resource-address string, a Symbol naming a cached record, or a
    // script-object table of a record; empty otherwise.
    static HandleBase GetHandle(lua_State* L, int index);
    // Pushes the value of `key` in `pSet` or its parents (nil when absent or without a value;
    // either reported on "ScriptOutput" when `reportMissing`).
    // `keyIndex`, when not 0, is the stack slot the key came from: a missing key is reported by
    // the text the script gave rather than by its number.
    static void PushPropertyValue(lua_State* L, PropertySet* pSet, const Symbol& key, bool reportMissing,
                                  int keyIndex = 0);
    // Stores the value at `index` in `key` of `pSet` when the set or a parent has the key;
    // nil changes nothing; a value that does not convert is reported. A key neither has is
    // not added: one console line names it (its text from `keyIndex` when that is a string)
    // and the set.
    static void SetPropertyValue(lua_State* L, PropertySet* pSet, const Symbol& key, int index, int keyIndex = 0);
    // Inserts the value argument into the container of the script object at
    // `containerIndex`: at the end, at `indexArgument` (-1: none) or under `keyArgument`. A
    // position below 0 or above the count is reported on "ScriptError" and changes nothing.
    static void ContainerInsert(lua_State* L, int containerIndex, int indexArgument, int valueArgument,
                                int keyArgument);
    // Removes the element at the position given by `positionArgument` from the container of
    // the script object at `containerIndex`, running its change callbacks. A position that is
    // not a number from 0 to the count - 1 is reported on "ScriptError" and removes nothing.
    static void ContainerRemove(lua_State* L, int containerIndex, int positionArgument);
    // The container of the script object at `index` (wrapped directly, or a handle record of
    // a container resource, loaded on demand); null for anything else.
    static ContainerInterface* ToContainer(lua_State* L, int index);

    // The generator behind math.random and math.randomseed.
    static RandomGenerator& GetRandomGenerator();

    // The thread metatable reference and identity (script threads' tables).
    static int GetThreadMetatableReference();
    static const void* GetThreadMetatableIdentity();

    // The console switch of script output: whether `print`, `error` and the script runtime's
    // reports write their text to the console on the "ScriptOutput" and "ScriptError"
    // channels. On by default; when off, `print` is silent and reports only set the console's
    // level and channel. Answers the previous setting.
    static bool SetPrintToConsole(bool enabled);
    static bool IsPrintToConsole();
};
