#pragma once
// Saving the preferences. The snapshot of the preferences is serialised on the main thread;
// a job copies the bytes into a temporary file beside the stored one ("prefs.prop.saving-N",
// one per save, so two saves in flight never share a file); when the copy has finished, the
// main thread flushes the temporary file to the disk and renames it over the stored file. A
// stored file is therefore never left half-written: a save that fails at any point leaves
// the previous file whole, deletes its temporary file and says so on the console. When saves
// of one file finish out of order, an older one never replaces a newer one.
//
// Every save in flight is on the pending-save list until its completion has run on the main
// thread; the shutdown completes them all (CompletePendingPrefsSaves).
#include <cstdint>

#include "core/base/Ptr.h"

class PropertySet;
class ResourceConcreteLocation;
class String;
template <class T>
class Handle;
struct PendingPrefsSave;

// Starts saving the own keys of the preferences that `keyFilter` has (itself or through its
// parents; an empty filter lets every key through) into the resource `name`, found from the
// root location. False when no location holds `name`, there are no preferences, or the
// temporary file cannot be created (with a console message).
bool AsyncSavePrefs(const char* name, const Handle<PropertySet>& keyFilter);

// Writes the default set `defaults` as `name` into `location`, adding only what a stored file
// lacks. A stored file that loads gets the keys it lacks (with the default values) and the
// default's type for keys stored with another type (the value converted); it is saved only
// when that changed it, made writable for the save and read-only again afterwards. A name
// the location does not hold is written whole and made read-only. Nothing is reported; a
// stored file that does not load is left alone.
void SavePropertySetToLocation(Ptr<ResourceConcreteLocation>& location, const String& name, PropertySet* defaults);

namespace GameEngine {

// The deferred call's callback: replaces the stored file and retires the record.
void OnPrefsSaveComplete(PendingPrefsSave* record);
// Completes every pending save, oldest first, then the resource bundles' pending writes and
// copies (shutdown).
void CompletePendingPrefsSaves();
int32_t GetPendingPrefsSaveCount();
// Tests only: makes the rename over the stored file fail, as when the process dies between
// the write and the rename.
void SetPrefsSaveRenameFailsForTesting(bool fails);

}  // namespace GameEngine
