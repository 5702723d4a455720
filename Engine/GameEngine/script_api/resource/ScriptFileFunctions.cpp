#include "script_api/resource/ScriptFileFunctions.h"

#include <glob.h>
#include <lua.hpp>

#include <memory>

#include "containers/Set.h"
#include "core/text/Symbol.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceDirectory_Local.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/streams/base/DataStream.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/engine/ScriptDebugFunctions.h"
#include "script_api/resource/ScriptResourceArguments.h"

/// File names and files. The name functions (`FileGetFileName`, `FileGetExtension`,
/// `FileSetExtension`, `FileStripExtension`) work on the text alone. The others go through the
/// resource system, so they reach only files that a registered location holds, named by one file
/// name ("notes.txt"): a name with folders or ".." does nothing. `FileExistsGlobal` alone asks the
/// operating system, and only whether a path exists.
KV_SCRIPT_LIBRARY(gScriptLibrary_Files, nullptr);

namespace {

// The one running FileFindFirst search; absent between searches.
struct ScriptFileFindState {
    Set<String> mNames;
    Set<String>::const_iterator mNext;
    String mMask;
};
std::unique_ptr<ScriptFileFindState> spScriptFileFind;

void scriptFilePush(lua_State* L, const String& text) {
    lua_pushlstring(L, text.c_str(), text.length());
}

// The next name of the search, or nil (the search ends).
int scriptFileNextName(lua_State* L, const String* mask) {
    ScriptFileFindState* state = spScriptFileFind.get();
    if (state == nullptr || (mask != nullptr && *mask != state->mMask) || state->mNext == state->mNames.end()) {
        spScriptFileFind.reset();
        lua_pushnil(L);
        return 1;
    }
    scriptFilePush(L, *state->mNext);
    ++state->mNext;
    return 1;
}

// FileFindFirst(mask, directory) -> the first name of the directory location that matches.
int luaFileFindFirst(lua_State* L) {
    const String mask = ScriptResourceArguments::ToText(L, 1);
    const String directory = ScriptResourceArguments::ToText(L, 2);
    lua_settop(L, 0);
    if (!spScriptFileFind)
        spScriptFileFind = std::make_unique<ScriptFileFindState>();
    ScriptFileFindState& state = *spScriptFileFind;
    state.mNames.clear();
    // Only a registered location whose own address is the directory is listed.
    const ResourceAddress address(ResourceDirectory_Local::NormalizePath(directory), ResourceAddress::eScheme_File);
    if (Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindByAddress(address))
        location->GetResourceNameStrings(&state.mNames, &mask);
    state.mNext = state.mNames.begin();
    state.mMask = mask;
    return scriptFileNextName(L, nullptr);
}

// FileFindNext(mask) -> the next name while the mask is the search's own, byte for byte.
int luaFileFindNext(lua_State* L) {
    const String mask = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    return scriptFileNextName(L, &mask);
}

// FileExists(name) -> whether some location reachable from the root holds its file part.
int luaFileExists(lua_State* L) {
    const String name = ScriptResourceArguments::ToText(L, 1).StripPath();
    lua_settop(L, 0);
    lua_pushboolean(L, !name.empty() && ResourceFinder::Exists(Symbol(name.c_str())));
    return 1;
}

// FileExistsGlobal(path) -> whether the operating system has an entry matching the path
// (wildcards as the shell's). Only existence is answered; nothing is read.
int luaFileExistsGlobal(lua_State* L) {
    const String path = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    bool exists = false;
    if (!path.empty() && path.find('\0') == String::npos) {
        glob_t found{};
        exists = glob(path.c_str(), GLOB_NOSORT, nullptr, &found) == 0 && found.gl_pathc > 0;
        globfree(&found);
    }
    lua_pushboolean(L, exists);
    return 1;
}

// FileDelete(name): deletes the resource from the location that holds it.
int luaFileDelete(lua_State* L) {
    const String name = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    if (name.empty())
        return 0;
    const Symbol symbol(name.c_str());
    if (!ResourceFinder::Exists(symbol))
        return 0;
    if (Ptr<ResourceConcreteLocation> location = ResourceFinder::LocateConcrete(symbol))
        location->DeleteResource(symbol);
    return 0;
}

// FileGetFileName(path) -> the file part.
int luaFileGetFileName(lua_State* L) {
    const String path = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    scriptFilePush(L, path.StripPath());
    return 1;
}

// FileSetExtension(name, extension) -> the name with that extension.
int luaFileSetExtension(lua_State* L) {
    String name = ScriptResourceArguments::ToText(L, 1);
    const String extension = ScriptResourceArguments::ToText(L, 2);
    lua_settop(L, 0);
    name.SetExtension(extension);
    scriptFilePush(L, name);
    return 1;
}

// FileGetExtension(name) -> the text after the last '.', or "".
int luaFileGetExtension(lua_State* L) {
    const String name = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    scriptFilePush(L, name.GetExtension());
    return 1;
}

// FileStripExtension(name) -> the name without its extension.
int luaFileStripExtension(lua_State* L) {
    String name = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    name.RemoveExtension();
    scriptFilePush(L, name);
    return 1;
}

// FileCopy(source, destination): copies within the source's location.
int luaFileCopy(lua_State* L) {
    const String source = ScriptResourceArguments::ToText(L, 1);
    const String destination = ScriptResourceArguments::ToText(L, 2);
    lua_settop(L, 0);
    ScriptFileFunctions::CopyResource(source, destination);
    return 0;
}

// Sets the access of the resource argument in its own location.
int scriptFileSetAccess(lua_State* L, int32_t access) {
    const HandleBase handle = ScriptResourceArguments::ToHandle(L, 1, nullptr);
    lua_settop(L, 0);
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info != nullptr && info->mpLocation)
        info->mpLocation->SetResourceAccess(info->mObjectName, access);
    return 0;
}

// FileMakeWriteable(resource) and FileMakeReadOnly(resource).
int luaFileMakeWriteable(lua_State* L) {
    return scriptFileSetAccess(L, ResourceConcreteLocation::eAccess_Readable | ResourceConcreteLocation::eAccess_Writable);
}
int luaFileMakeReadOnly(lua_State* L) {
    return scriptFileSetAccess(L, ResourceConcreteLocation::eAccess_Readable);
}

}  // namespace

bool ScriptFileFunctions::CopyResource(const String& source, const String& destination) {
    if (source.empty() || destination.empty())
        return false;
    const Symbol sourceName(source.c_str());
    Ptr<ResourceConcreteLocation> location = ResourceFinder::LocateConcrete(sourceName);
    return location && CopyBytes(*location, sourceName, *location, destination);
}

bool ScriptFileFunctions::CopyBytes(ResourceConcreteLocation& from, const Symbol& source, ResourceConcreteLocation& to,
                                    const String& destination) {
    const Symbol destinationName(destination.c_str());
    if (&from == &to && destinationName == source)
        return true;  // onto itself: nothing to change
    // The target is a file name inside its location; folders and ".." are refused.
    if (!ResourceConcreteLocation::IsSafeResourceName(destination))
        return false;
    Ptr<DataStream> input = from.OpenStream(source, ResourceConcreteLocation::eStreamMode_Read, 0);
    if (!input)
        return false;
    const String existing = to.GetResourceName(destinationName);
    const String fileName = existing.empty() ? destination : existing;
    const String tempName = fileName + ".saving";
    Ptr<DataStream> output = to.Create(tempName, ResourceConcreteLocation::eStreamMode_Write);
    if (!output)
        return false;
    const uint64_t size = input->GetSize();
    const bool written = input->CopyTo(output, 0, 0, 0) == size && output->Flush();
    input = nullptr;
    output = nullptr;  // closed before it is renamed
    return to.CommitTemporary(tempName, fileName, written);
}

void ScriptFileFunctions::ResetFileFind() {
    spScriptFileFind.reset();
}

/// FileFindFirst(mask: string, directory: string) -> string|nil
/// Starts a search of the folder `directory` (its full path, which must be a registered location)
/// and gives the first file name matching `mask` (`*` any run, `?` one character other than '.',
/// case ignored), in sorted order; nil when none matches. `FileFindNext` gives the rest.
/// Bad: a folder that no registered location serves, or a missing mask, gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileFindFirst", luaFileFindFirst);
/// FileFindNext(mask: string) -> string|nil
/// The next name of the search `FileFindFirst` started, or nil at its end (the search is then
/// over). Only one search runs at a time.
/// Bad: a mask that differs from the search's own, byte for byte (case included), ends the search
/// and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileFindNext", luaFileFindNext);
/// FileExists(name: string) -> bool
/// Whether some registered location holds a file of that name; only the file part of `name` is
/// used ("a/b/notes.txt" asks for "notes.txt"), case ignored.
/// Bad: nil or an empty name gives false, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileExists", luaFileExists);
/// FileExistsGlobal(path: string) -> bool
/// Whether the operating system has a file or folder at `path` (shell wildcards such as `*.lua`
/// allowed); nothing is read.
/// Bad: nil or an empty path gives false, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileExistsGlobal", luaFileExistsGlobal);
/// FileDelete(name: string) -> nothing
/// Deletes the file `name` from the registered location that holds it.
/// Bad: a name no location holds does nothing, quietly; a name with folders or ".." names nothing,
/// so nothing is deleted.
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileDelete", luaFileDelete);
/// FileIsLastErrorCorruptSaveFile() -> bool
/// Does nothing here; kept so that games that call it run. Always false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileIsLastErrorCorruptSaveFile", ScriptDebugFunctions::ReturnFalse);
/// FileClearLastErrorCorruptSaveFile() -> nothing
/// Does nothing here; kept so that games that call it run.
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileClearLastErrorCorruptSaveFile", ScriptDebugFunctions::DoNothing);
/// FileGetFileName(path: string) -> string
/// The file part of `path`: the text after the last '!', else the last '\' or '/' ("dir/a.txt"
/// gives "a.txt").
/// Bad: a value that is not text or a number counts as "" and gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileGetFileName", luaFileGetFileName);
/// FileSetExtention(name: string, extension: string) -> string
/// The same as `FileSetExtension`.
/// Bad: a value that is not text or a number counts as "".
/// Spelling: "Extention" is a misspelling of "Extension", kept as games call it; both names do
/// the same.
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileSetExtention", luaFileSetExtension);
/// FileSetExtension(name: string, extension: string) -> string
/// `name` with its extension replaced by `extension` (a leading '.' is optional), or added when
/// the name has no '.': "readme" and ".txt" give "readme.txt", "a.tar.gz" and "zip" give
/// "a.tar.zip". The last '.' counts even inside a folder name ("dir.old/file" gives "dir.txt").
/// Bad: a value that is not text or a number counts as "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileSetExtension", luaFileSetExtension);
/// FileGetExtension(name: string) -> string
/// The text after the last '.' of `name`, without the '.'; "" when there is none.
/// Bad: a value that is not text or a number counts as "" and gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileGetExtension", luaFileGetExtension);
/// FileStripExtention(name: string) -> string
/// The same as `FileStripExtension`.
/// Bad: a value that is not text or a number counts as "" and gives "".
/// Spelling: "Extention" is a misspelling of "Extension", kept as games call it; both names do
/// the same.
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileStripExtention", luaFileStripExtension);
/// FileStripExtension(name: string) -> string
/// `name` cut at its last '.' ("a.b.lua" gives "a.b"); a name without '.' comes back unchanged.
/// Bad: a value that is not text or a number counts as "" and gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileStripExtension", luaFileStripExtension);
/// FileCopy(source: string, destination: string) -> nothing
/// Copies the file `source` to `destination` in the same location, replacing a file there. The
/// copy is written beside it first and renamed into place, so a failed copy leaves the target
/// whole.
/// Bad: a destination with folders or ".." prints "ERROR: Refused the resource name
/// '<destination>': it must name a file inside its location (at <source file>:<line>)" and copies
/// nothing; a source no location holds, or a
/// missing name, does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileCopy", luaFileCopy);
/// FileMakeWriteable(res: resource) -> nothing
/// Makes the resource's file writable, a save bundle included.
/// Bad: a name without a known extension, or a resource no location holds (one only in memory,
/// such as a runtime property set), does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileMakeWriteable", luaFileMakeWriteable);
/// FileMakeReadOnly(res: resource) -> nothing
/// Makes the resource's file read-only, a save bundle ("slot1.bundle", as `SaveGame` names it)
/// included.
/// Bad: a name without a known extension, or a resource no location holds (one only in memory,
/// such as a runtime property set), does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileMakeReadOnly", luaFileMakeReadOnly);
/// FileSetCWD(path: string) -> nothing
/// Does nothing here; kept so that games that call it run. The working folder never changes.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileSetCWD", ScriptDebugFunctions::DoNothing);
/// FileGetHomeDirectory() -> string
/// Does nothing here; kept so that games that call it run. Always "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Files, "FileGetHomeDirectory", ScriptResourceArguments::ReturnEmptyText);
