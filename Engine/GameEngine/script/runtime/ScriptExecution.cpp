// Loading script files through the resource system, running files, lines and functions,
// calls queued by other threads, collector pacing and the per-frame script update.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <lua.hpp>

#include "engine/GameEngine.h"
#include "core/console/ConsoleBase.h"
#include "core/jobs/DeferredCallQueue.h"
#include "core/time/Timer.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/streams/support/ScratchBuffer.h"
#include "script/base/ScriptFileFormat.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptManagerData.h"
#include "script/runtime/ScriptObject.h"
#include "script/runtime/ScriptThread.h"

namespace {

constexpr const char* kExecutionScriptError = "ScriptError";
constexpr const char* kScriptOutput = "ScriptOutput";
constexpr uint64_t kTightBytesOutside = 0x500000;
constexpr double kTightPoolFraction = 0.8;
constexpr double kPacingInterval = 1.0 / 3.0;
constexpr double kPacingBudget = 0.001;

ScriptManagerData& gData = GetScriptManagerData();

// The bytes are borrowed, so the buffer behind a reader must stay alive until lua_load returns.
struct ChunkReader {
    const char* mpData;
    size_t mSize;
};

// Hands the whole chunk over in one piece, then nothing.
const char* ReadWholeChunk(lua_State*, void* user, size_t* pSize) {
    ChunkReader* reader = static_cast<ChunkReader*>(user);
    *pSize = reader->mSize;
    const char* data = reader->mpData;
    // lua_load keeps asking until a reader returns null or a size of 0, so the fields are cleared
    // and the second call reports the end. An empty chunk ends at the first call, and Lua compiles
    // it to a function that does nothing.
    reader->mpData = nullptr;
    reader->mSize = 0;
    return *pSize != 0 ? data : nullptr;
}

// Leaves one message on the stack and returns a Lua status, so callers treat a file that cannot be
// read exactly like a chunk that lua_load rejected.
int PushFileError(lua_State* L, const char* format, const char* name) {
    lua_pushfstring(L, format, name);
    return LUA_ERRFILE;
}

// The concrete location holding `name` and its stream; null when none holds or opens it.
// `pOutFromArchive` tells whether that location is one of the game's data archives.
Ptr<DataStream> OpenScriptStream(const char* name, bool* pOutFromArchive) {
    *pOutFromArchive = false;
    const ResourceAddress address(name);
    const ResourceAddress concrete = address.ResolveConcrete();
    const ResourceAddress* locationAddress = concrete.GetLocationAddress();
    // A null location or one without a scheme means that the name resolved to nothing. The out
    // flag is then still false.
    if (locationAddress == nullptr || locationAddress->GetScheme() == ResourceAddress::eScheme_None)
        return nullptr;
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindByAddress(*locationAddress);
    if (!location)
        return nullptr;
    *pOutFromArchive = locationAddress->GetScheme() == ResourceAddress::eScheme_Archive;
    // The archive flag is set by now even if this stream turns out null, so a caller must test the
    // stream before it relies on the flag.
    return location->OpenStream(concrete.GetResource(), ResourceConcreteLocation::eStreamMode_Read, 0);
}

// Lua runs a compiled chunk without verifying it, and a crafted one can ask for any amount of
// memory or write outside it. Only the game's own archives may hold compiled scripts, and only
// when the game allows them with the preference "Allow Compiled Scripts"; everything else,
// the user's folders and loose files included, loads as source text.
bool CompiledChunksAllowed(bool fromArchive) {
    if (!fromArchive || gData.mpPreferences == nullptr)
        return false;
    // A missing key counts as a refusal: compiled scripts need an archive, preferences, the key
    // itself and a value of true.
    const bool* allowed = gData.mpPreferences->GetKeyValue<bool>(Symbol("Allow Compiled Scripts"));
    return allowed != nullptr && *allowed;
}

// Lua's signature is the escape character followed by "Lua", four bytes. A shorter chunk answers
// false here, but the "t" mode that LoadScript then passes still makes Lua refuse one that begins
// with the escape character.
bool IsCompiledChunk(const uint8_t* chunk, size_t size) {
    return size >= 4 && std::memcmp(chunk, LUA_SIGNATURE, 4) == 0;
}

double SecondsSince(uint64_t cycles) {
    return static_cast<double>(Timer::ReadCycles() - cycles) * Timer::GetSecondsPerCycle();
}

// Either limit is enough: 0x500000 bytes (5 MiB) or more outside the pool, or a pool at least 80%
// full. With 4 MiB outside, a pool at 85% is tight and one at 50% is not.
bool IsMemoryTight() {
    const LuaHeap& heap = ScriptManager::GetLuaHeap();
    const double fraction = static_cast<double>(heap.GetPoolUsedBytes()) / static_cast<double>(LuaHeap::kPoolSize);
    return static_cast<uint64_t>(heap.GetBytesOutsidePool()) >= kTightBytesOutside || fraction >= kTightPoolFraction;
}

// The String value of a preference key, searching parents; empty without preferences.
String PreferenceText(const char* key) {
    if (gData.mpPreferences == nullptr)
        return String();
    const String* value = gData.mpPreferences->GetKeyValue<String>(Symbol(key));
    return value != nullptr ? *value : String();
}

// Calls the function on top, below `arguments` values, as a script thread.
void CallAsThread(lua_State* L, int arguments) {
    // The function sits just below its arguments: with 7 values on the stack and 2 arguments, it
    // is at index 5. The index is absolute, so it does not depend on what is pushed later.
    ScriptManager::CallFunction(L, lua_gettop(L) - arguments);
}

void PushReference(lua_State* L, int reference) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
}

// Reports the error value on top of `L` (a load error, a rich syntax error or what the chunk
// raised) on "ScriptError" and pops it: a file that does not run says why on the console.
void ReportAndPopError(lua_State* L) {
    const String text = ScriptManager::ToString(L, -1);
    ScriptManager::Report(kExecutionScriptError, "%s\n", text.empty() ? "script error" : text.c_str());
    lua_pop(L, 1);
}

// Loads and runs `name` on `L`; false when either fails, with the error reported or, given
// `pError`, stored there.
bool LoadAndRun(lua_State* L, const char* name, String* pError) {
    // Both failures leave exactly one error value on top, so one path handles them. The chunk runs
    // directly on `L` through lua_pcall, not as a script thread, and therefore cannot yield.
    if (ScriptManager::LoadScript(L, name) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
        if (pError == nullptr) {
            ReportAndPopError(L);
            return false;
        }
        *pError = ScriptManager::ToString(L, -1);
        // An error value without text still gets a message, so a caller that prints the stored
        // error has something to show.
        if (pError->empty())
            *pError = String("script error");
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// The line of a start script that fails: the game cannot run without it.
void ReportFailedStartScript(const String& name, const String& error) {
    ScriptManager::Report(kExecutionScriptError, "ScriptError: the start script %s failed (%s); the game quits\n",
                          name.c_str(), error.c_str());
}

}  // namespace

// ---- QueuedScriptCall ----

QueuedScriptCall::~QueuedScriptCall() {
    // Undoes AddArgument in its two steps: the type's description ends the object's life, then the
    // raw storage is freed. A plain delete could not work, as the static type is unknown here.
    for (Argument& argument : mArguments) {
        argument.mpType->DestroyObject(argument.mpValue);
        ::operator delete(argument.mpValue);
    }
}

// Copies the value into storage owned by this call, so the thread that queues it may change or
// destroy its own object before the call runs.
void QueuedScriptCall::AddArgument(const void* pValue, MetaClassDescription* pType) {
    // A null value or type adds nothing and leaves no gap: of three arguments whose second is
    // null, the script function receives the first and third as its first and second.
    if (pValue == nullptr || pType == nullptr)
        return;
    Argument argument;
    argument.mpValue = ::operator new(pType->mClassSize);
    pType->CopyConstructObject(argument.mpValue, pValue);
    argument.mpType = pType;
    mArguments.AddElement(argument);
}

void QueuedScriptCall::Run(lua_State* L) const {
    int index = 0;
    // The function has to be pushed before its arguments. When the name is no function,
    // PushGlobalFunction reports it and leaves the stack as it was, so returning here needs no
    // clean-up.
    if (L == nullptr || mFunctionName.empty() || !ScriptManager::PushGlobalFunction(L, mFunctionName, &index))
        return;
    for (const Argument& argument : mArguments)
        ScriptManager::PushValue(L, argument.mpValue, argument.mpType);
    ScriptManager::CallFunction(L, index);
}

// One lock guards the array below for all the queue functions. It is a function-local static, so
// it is built on first use, whichever thread gets there first.
CriticalSection& GetQueuedCallsLock() {
    static CriticalSection sLock;
    return sLock;
}

DCArray<QueuedScriptCall*>& GetQueuedCalls() {
    static DCArray<QueuedScriptCall*> sCalls;
    return sCalls;
}

// ---- Reports and rich errors ----

void ScriptManager::Report(const char* channel, const char* format, ...) {
    ConsoleBase& console = ConsoleBase::Get();
    // With console printing off, the text is neither formatted nor written; just the console's
    // level and channel are set.
    if (!gData.mbPrintToConsole) {
        console.SetLevel(kConsoleLevel_Plain);
        console.SetChannel(channel);
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off, and the result stays terminated.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign inside a script's message is not read
    // as a format.
    console.PrintfAt(kConsoleLevel_Plain, channel, "%s", text);
}

namespace {

constexpr const char* kRichErrorMetatable = "__kvg_RichError";

int luaRichErrorToString(lua_State* L) {
    String message, file;
    int line = 0;
    // Any value without the rich error metatable yields no result here, so calling this function
    // by hand on something else does no harm to the stack.
    if (!ScriptManager::ToRichError(L, 1, &message, &file, &line))
        return 0;
    lua_pushfstring(L, "%s:%d: %s", file.c_str(), line, message.c_str());
    return 1;
}

String FieldText(lua_State* L, int table, const char* field) {
    lua_getfield(L, table, field);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // The text is copied before the pop, because Lua may collect a string once nothing on the
    // stack or in a table refers to it.
    String result = text != nullptr ? String(text, length) : String();
    lua_pop(L, 1);
    return result;
}

}  // namespace

void ScriptManager::PushRichErrorMetatable(lua_State* L) {
    // luaL_newmetatable pushes the table in either case but returns true only when it has just
    // created it, so __tostring is set once per state.
    if (luaL_newmetatable(L, kRichErrorMetatable)) {
        lua_pushcfunction(L, luaRichErrorToString);
        lua_setfield(L, -2, "__tostring");
    }
}

void ScriptManager::PushRichError(lua_State* L, const String& message, const String& file, int line) {
    // Three slots cover the deepest point: the error table, its metatable and the function stored
    // in that metatable on first use.
    luaL_checkstack(L, 3, nullptr);
    lua_createtable(L, 0, 3);
    PushRichErrorMetatable(L);
    lua_setmetatable(L, -2);
    lua_pushlstring(L, message.c_str(), message.length());
    lua_setfield(L, -2, "message");
    lua_pushlstring(L, file.c_str(), file.length());
    lua_setfield(L, -2, "file");
    lua_pushinteger(L, line);
    lua_setfield(L, -2, "line");
}

bool ScriptManager::ToRichError(lua_State* L, int index, String* pOutMessage, String* pOutFile, int* pOutLine) {
    luaL_checkstack(L, 3, nullptr);
    // The index is made absolute before anything is pushed; a relative one such as -1 would
    // otherwise point at the metatable instead of the value.
    index = lua_absindex(L, index);
    // lua_getmetatable pushes nothing when the value has none, so this exit has nothing to pop.
    if (!lua_getmetatable(L, index))
        return false;
    luaL_getmetatable(L, kRichErrorMetatable);
    // Identity of the metatable is the whole test: a script table that merely has the fields
    // "message", "file" and "line" is not a rich error. The outputs stay untouched when the answer
    // is false.
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (!same)
        return false;
    *pOutMessage = FieldText(L, index, "message");
    *pOutFile = FieldText(L, index, "file");
    lua_getfield(L, index, "line");
    *pOutLine = static_cast<int>(lua_tointegerx(L, -1, nullptr));
    lua_pop(L, 1);
    return true;
}

void ScriptManager::ConvertSyntaxError(lua_State* L, const String& chunkName) {
    const char* text = lua_tostring(L, -1);
    if (text == nullptr)
        return;
    // The chunk id as Lua prints it for "@name": the name, or "..." and its tail when it does
    // not fit the library's LUA_IDSIZE.
    const char* name = chunkName.c_str();
    if (name[0] == '@')
        ++name;
    const size_t length = std::strlen(name);
    constexpr size_t kFits = LUA_IDSIZE - 1;
    constexpr size_t kTail = LUA_IDSIZE - 4;
    // With Lua's default LUA_IDSIZE of 60, a name of 59 characters is kept whole, while one of 60
    // becomes "..." and its last 56 characters, 59 in all. The limits must match Lua's own
    // shortening, or the comparison below fails and the error stays plain text.
    String prefix = length <= kFits ? String(name) : String("...") + String(name + length - kTail);
    prefix += ":";
    if (std::strncmp(text, prefix.c_str(), prefix.length()) != 0)
        return;
    const char* rest = text + prefix.length();
    const char* separator = std::strstr(rest, ": ");
    if (separator == nullptr)
        return;
    int line = 0;
    for (const char* p = rest; *p >= '0' && *p <= '9'; ++p)
        line = line * 10 + (*p - '0');
    // Copied before the pop below, since `separator` points into the Lua string that is about to
    // leave the stack. The file is stored as the chunk name, with its leading "@".
    const String message(separator + 2);
    lua_pop(L, 1);
    PushRichError(L, message, chunkName, line);
}

// ---- Loading ----

int ScriptManager::LoadScript(lua_State* L, const char* name) {
    if (name == nullptr)
        return PushFileError(L, "Couldn't read file: %s", "");
    bool fromArchive = false;
    Ptr<DataStream> stream = OpenScriptStream(name, &fromArchive);
    if (!stream)
        return PushFileError(L, "Couldn't read file: %s", name);
    const uint64_t size = stream->GetSize();
    // Keeps the cast to int32_t for the scratch buffer within range.
    if (size > 0x7FFFFFF0u)
        return PushFileError(L, "Couldn't read file: %s", name);
    if (DeferredCallQueue* queue = DeferredCallQueue::Get())
        queue->Drain(0);
    ScratchBuffer buffer;
    uint8_t* data = size != 0 ? static_cast<uint8_t*>(buffer.Allocate(static_cast<int32_t>(size), 16)) : nullptr;
    if (size != 0) {
        DataStreamOp op;
        op.mpBuffer = data;
        op.mSize = size;
        // A short read counts as a failure, so a truncated file is not deciphered or compiled.
        if (data == nullptr || !stream->Read(op) || op.mDone < size)
            return PushFileError(L, "Couldn't read file: %s", name);
    }
    const Ptr<BlowfishCipher> cipher = BlowfishCipher::GetDefault();
    const uint8_t* chunk = nullptr;
    size_t chunkSize = 0;
    // An empty file ends here too, because no buffer was allocated for it. Deciphering comes
    // before the compiled-chunk test, which has to see the plain bytes.
    if (data == nullptr || !cipher || !ScriptFileFormat::Decipher(data, size, *cipher, &chunk, &chunkSize))
        return PushFileError(L, "Unencrypted: %s", name);
    const bool compiledAllowed = CompiledChunksAllowed(fromArchive);
    // Lua's "t" mode would also refuse the chunk, but testing first gives a file error and a
    // console line that explain the reason.
    if (!compiledAllowed && IsCompiledChunk(chunk, chunkSize)) {
        ConsolePrintf("Script %s is a compiled chunk, which loads only from the game's archives when the game "
                      "allows compiled scripts\n", name);
        return PushFileError(L, "Compiled script refused: %s", name);
    }
    const String chunkName = String("@") + String(name);
    ChunkReader reader{reinterpret_cast<const char*>(chunk), chunkSize};
    const int status = lua_load(L, ReadWholeChunk, &reader, chunkName.c_str(), compiledAllowed ? "bt" : "t");
    // Other failures, such as running out of memory, keep Lua's own error value. Whatever the
    // status, one value is left on the stack: the compiled function or an error.
    if (status == LUA_ERRSYNTAX)
        ConvertSyntaxError(L, chunkName);
    return status;
}

// On success the function is left on the stack; on failure the error is dropped and the stack is
// as before. `text` also serves as the chunk name, which Lua reads as a C string, so it must be
// zero-terminated even though its length is given.
bool ScriptManager::LoadBuffer(lua_State* L, const char* text, size_t length) {
    ChunkReader reader{text, length};
    // Text from the engine's own callers: source only, never a compiled chunk.
    if (lua_load(L, ReadWholeChunk, &reader, text, "t") != LUA_OK) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// ---- Running files ----

bool ScriptManager::DoFile(const String& name, String* pError) {
    lua_State* L = gData.mpMainState;
    if (L == nullptr) {
        if (pError != nullptr)
            *pError = String("the script runtime is not running");
        return false;
    }
    const int top = lua_gettop(L);
    const bool ok = LoadAndRun(L, name.c_str(), pError);
    if (ok) {
        lua_getglobal(L, "OnSetupAgent");
        // Each successful file adds one entry, and -1 marks a file after which no such global
        // exists. The comma expression pops the nil first, whereas luaL_ref pops the value it
        // stores.
        AddAgentSetupCallback(lua_isnil(L, -1) ? (lua_pop(L, 1), -1) : luaL_ref(L, LUA_REGISTRYINDEX));
        gData.mCurrentScriptName = name;
    }
    // Runs after a failed file as well. If the global is missing, the protected call fails on nil
    // and its error is dropped.
    lua_getglobal(L, "kvSetErrorOnGlobalCreation");
    if (lua_pcall(L, 0, 0, 0) != LUA_OK)
        lua_pop(L, 1);
    lua_settop(L, top);
    return ok;
}

// Unlike DoFile, this records no agent callback, leaves the current script name alone and does not
// call "kvSetErrorOnGlobalCreation".
bool ScriptManager::RunFile(const String& name, String* pError) {
    lua_State* L = gData.mpMainState;
    if (L == nullptr) {
        if (pError != nullptr)
            *pError = String("the script runtime is not running");
        return false;
    }
    const int top = lua_gettop(L);
    const bool ok = LoadAndRun(L, name.c_str(), pError);
    lua_settop(L, top);
    return ok;
}

bool ScriptManager::RunProjectScript() {
    const String name("_project.lua");
    lua_State* L = gData.mpMainState;
    if (L != nullptr) {
        // Set before the file runs, so that the project script and whatever it loads can read the
        // flag.
        lua_pushboolean(L, true);
        lua_setglobal(L, "_kvbCollectGlobals");
    }
    String error;
    if (DoFile(name, &error))
        return true;
    ReportFailedStartScript(name, error);
    return false;
}

void ScriptManager::RunEngineScript() {
    const String file = PreferenceText("Engine Script");
    // The script is optional: an unset preference or a file that cannot be located is passed over
    // silently, while one that is found but fails has its error reported by DoFile.
    if (!file.empty() && ResourceFinder::LocateConcrete(Symbol(file)))
        DoFile(file);
}

void ScriptManager::RunSystemFile() {
    lua_State* L = gData.mpMainState;
    const String file = PreferenceText("LUA System File");
    if (L == nullptr || file.empty() || !ResourceFinder::LocateConcrete(Symbol(file)))
        return;
    // The file is run by a Lua function that receives its name, not by LoadAndRun. An error,
    // including a missing function, is dropped without a report.
    lua_getglobal(L, "kvDoSystemFile");
    lua_pushlstring(L, file.c_str(), file.length());
    if (lua_pcall(L, 1, 0, 0) != LUA_OK)
        lua_pop(L, 1);
}

void ScriptManager::SetPreferences(PropertySet* pPreferences) {
    // Null is accepted: preference texts then read as empty and compiled scripts are refused.
    gData.mpPreferences = pPreferences;
}

DCArray<String> ScriptManager::RunString(const String& text) {
    DCArray<String> results;
    lua_State* L = GetCurrentState();
    if (L == nullptr)
        return results;
    const int top = lua_gettop(L);
    // Lines are source text: a compiled chunk is refused.
    if (PushPreparedChunk(L, text) || luaL_loadbufferx(L, text.c_str(), text.length(), text.c_str(), "t") == LUA_OK) {
        if (ScriptThread* thread = StartThread(L, -1, LUA_MULTRET)) {
            // Whatever lies above the old top after the start is taken as the results, converted
            // to strings before the stack is restored. No thread, or no values, gives an empty
            // array, while a line that does not compile gives the single entry "FAILED".
            for (int i = top + 1; i <= lua_gettop(L); ++i)
                results.AddElement(ToString(L, i));
            if (results.GetSize() > 0)
                thread->Kill();
        }
    } else {
        results.AddElement(String("FAILED"));
        Report(kScriptOutput, "%s\n", text.c_str());
    }
    lua_settop(L, top);
    return results;
}

// ---- Calling functions ----

void ScriptManager::CallFunction(lua_State* L, int index) {
    StartThread(L, index, 0);
}

bool ScriptManager::CallFunctionProtected(lua_State* L, int index) {
    // The argument count is the distance from the function to the top, so the index must be
    // absolute: with 5 values, -3 becomes 3 and leaves 2 arguments. On success the results stay on
    // the stack for the caller.
    index = lua_absindex(L, index);
    if (lua_pcall(L, lua_gettop(L) - index, LUA_MULTRET, 0) != LUA_OK) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

bool ScriptManager::PCall(lua_State* L, int arguments, int results) {
    if (lua_pcall(L, arguments, results, 0) != LUA_OK) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

bool ScriptManager::PushGlobalFunction(lua_State* L, const String& name, int* pOutIndex) {
    // Raw access skips any metamethods on the globals table, so an unknown name simply reads as
    // nil instead of running or raising something.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlstring(L, name.c_str(), name.length());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (!lua_isfunction(L, -1)) {
        Report(kExecutionScriptError, "Global '%s' is no function\n", name.c_str());
        lua_pop(L, 1);
        return false;
    }
    // Taken while the function is on top, before the caller pushes arguments; CallFunction later
    // needs this position.
    if (pOutIndex != nullptr)
        *pOutIndex = lua_gettop(L);
    return true;
}

bool ScriptManager::IsGlobalFunction(const String& name) {
    lua_State* L = gData.mpMainState;
    if (L == nullptr)
        return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlstring(L, name.c_str(), name.length());
    lua_rawget(L, -2);
    const bool result = lua_isfunction(L, -1);
    lua_pop(L, 2);
    return result;
}

// Returns a registry reference that keeps the value alive until ReleaseReference, or 0 for none;
// Lua 5.2's luaL_ref does not hand out 0. A global that is neither nil nor a function, such as a
// callable table, is reported but still gets a reference.
int ScriptManager::GetFunctionReference(const String& name) {
    lua_State* L = gData.mpMainState;
    if (L == nullptr || name.empty())
        return 0;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlstring(L, name.c_str(), name.length());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (!lua_isfunction(L, -1))
        Report(kScriptOutput, "Callback '%s' is no function\n", name.c_str());
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void ScriptManager::ReleaseReference(int reference) {
    if (gData.mpMainState != nullptr)
        luaL_unref(gData.mpMainState, LUA_REGISTRYINDEX, reference);
}

void ScriptManager::CallGlobalFunction(const String& name) {
    lua_State* L = gData.mpMainState;
    int index = 0;
    if (L != nullptr && PushGlobalFunction(L, name, &index))
        CallFunction(L, index);
}

void ScriptManager::CallGlobalFunctionProtected(const String& name) {
    lua_State* L = gData.mpMainState;
    if (L == nullptr)
        return;
    const int top = lua_gettop(L);
    if (PushGlobalFunction(L, name) && lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK)
        lua_pop(L, 1);
    // Drops any results, whose number LUA_MULTRET leaves open.
    lua_settop(L, top);
}

void ScriptManager::CallReferenceWithString(int reference, const String& text) {
    lua_State* L = gData.mpMainState;
    if (L == nullptr)
        return;
    PushReference(L, reference);
    lua_pushlstring(L, text.c_str(), text.length());
    CallAsThread(L, 1);
}

void ScriptManager::CallReferenceWithStrings(int reference, const String& first, const String& second) {
    lua_State* L = gData.mpMainState;
    if (L == nullptr)
        return;
    PushReference(L, reference);
    lua_pushlstring(L, first.c_str(), first.length());
    lua_pushlstring(L, second.c_str(), second.length());
    CallAsThread(L, 2);
}

void ScriptManager::CallReferenceWithStringProtected(int reference, const String& text) {
    lua_State* L = gData.mpMainState;
    if (L == nullptr)
        return;
    PushReference(L, reference);
    lua_pushlstring(L, text.c_str(), text.length());
    PCall(L, 1, 0);
}

// ---- Queued calls ----

void ScriptManager::QueueCall(QueuedScriptCall* call) {
    if (call == nullptr)
        return;
    // The queue owns the call from here on and deletes it once it has run or been discarded; the
    // caller must not use or free it afterwards.
    CriticalSectionGuard guard(GetQueuedCallsLock());
    GetQueuedCalls().AddElement(call);
}

void ScriptManager::RunQueuedCalls(lua_State* L) {
    // Held for the whole pass, so other threads that queue a call wait until every script function
    // here has been started and the array emptied.
    CriticalSectionGuard guard(GetQueuedCallsLock());
    DCArray<QueuedScriptCall*>& calls = GetQueuedCalls();
    // Indexed, not iterated: a running call may queue another (the lock is recursive), which
    // can move the array's storage. Such a call runs in this same pass.
    for (int i = 0; i < calls.GetSize(); ++i) {
        calls[i]->Run(L);
    }
    // With a null state the calls above do nothing and are still deleted here.
    DiscardQueuedCalls();
}

void ScriptManager::DiscardQueuedCalls() {
    CriticalSectionGuard guard(GetQueuedCallsLock());
    DCArray<QueuedScriptCall*>& calls = GetQueuedCalls();
    while (calls.GetSize() > 0) {
        QueuedScriptCall* call = calls[calls.GetSize() - 1];
        calls.RemoveElement(calls.GetSize() - 1);
        delete call;
    }
}

// Only notes the request; the next Update runs it. There is one slot, so a second request before
// then replaces the first.
void ScriptManager::QueueScriptFile(const String& name, bool loaded) {
    gData.mQueuedScriptFile = name;
    gData.mbQueuedFileLoaded = loaded;
}

const String& ScriptManager::GetQueuedScriptFile() {
    return gData.mQueuedScriptFile;
}

const String& ScriptManager::GetCurrentScriptName() {
    return gData.mCurrentScriptName;
}

void ScriptManager::SetCurrentScriptName(const String& name) {
    gData.mCurrentScriptName = name;
}

const DCArray<int>& ScriptManager::GetAgentSetupCallbacks() {
    return gData.mAgentSetupCallbacks;
}

void ScriptManager::AddAgentSetupCallback(int reference) {
    gData.mAgentSetupCallbacks.AddElement(reference);
}

bool ScriptManager::RemoveAgentSetupCallback(lua_State* L, int index) {
    // Needed because the loop pushes each callback on top of the value being compared, which would
    // shift a relative index.
    index = lua_absindex(L, index);
    DCArray<int>& callbacks = gData.mAgentSetupCallbacks;
    for (int32_t i = 0; i < callbacks.GetSize(); ++i) {
        if (callbacks[i] == -1)
            continue;
        lua_rawgeti(L, LUA_REGISTRYINDEX, callbacks[i]);
        const bool same = lua_rawequal(L, -1, index) != 0;
        lua_pop(L, 1);
        if (!same)
            continue;
        // The number is saved before the entry goes, then released so that the registry no longer
        // keeps the function alive. Just the first match is removed.
        const int reference = callbacks[i];
        callbacks.RemoveElement(i);
        luaL_unref(L, LUA_REGISTRYINDEX, reference);
        return true;
    }
    return false;
}

// ---- Collector pacing and the update ----

void ScriptManager::CollectGarbage(int32_t command) {
    lua_State* L = gData.mpMainState;
    if (L == nullptr)
        return;
    // A full collection ignores memory pressure and pacing, yet restarts the interval that steps
    // wait for.
    if (command == eGC_Full) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        gData.mLastCollectCycles = Timer::ReadCycles();
        return;
    }
    // A step request does nothing unless memory is tight and more than a third of a second has
    // passed since the last collection. At 60 frames a second that is roughly one frame in 20.
    if (command != eGC_Step || !IsMemoryTight() || SecondsSince(gData.mLastCollectCycles) <= kPacingInterval)
        return;
    const uint64_t start = Timer::ReadCycles();
    // At least one step runs, as it comes first in the condition. The loop ends when a cycle
    // completes, memory is no longer tight or about a millisecond is spent; time is checked
    // between steps, so a long one can overrun.
    while (lua_gc(L, LUA_GCSTEP, 1) == 0 && IsMemoryTight() && SecondsSince(start) < kPacingBudget) {
    }
    gData.mLastCollectCycles = Timer::ReadCycles();
}

void ScriptManager::Update() {
    CollectGarbage(eGC_Step);
    // Without a state the calls stay queued for a later update. They run before the queued file is
    // handled, and so before Initialize is called for it.
    if (gData.mpMainState != nullptr)
        RunQueuedCalls(gData.mpMainState);
    if (!gData.mQueuedScriptFile.empty()) {
        const String name = gData.mQueuedScriptFile;
        // Cleared before the script runs, so a file that the script itself queues is kept for the
        // next update instead of being erased.
        gData.mQueuedScriptFile = String();
        Initialize(true, true);
        // The game starts from this script (the boot script). One that is missing or fails
        // (cannot be read, not enciphered, does not compile, raises) leaves a game that cannot
        // run: the program ends, says why in one line and exits with code 1.
        String error;
        if (!DoFile(name, &error)) {
            ReportFailedStartScript(name, error);
            GameEngine::RequestQuit(1);
        }
    } else if (gData.mpMainState == nullptr) {
        Initialize(true, true);
    }
    // Reads the state again rather than using an earlier copy, because both branches above may
    // call Initialize.
    UpdateThreads(gData.mpMainState);
}
