#pragma once
// The audio thread's directory of the loaded event banks: it maps the Symbols that the rest of
// the engine names events, snapshots and buses by (the GUID written as text, and the path
// without its "event:", "snapshot:" or "bus:" prefix) to the back end's GUIDs and paths. It is
// rebuilt as a whole from the banks whenever they change; between rebuilds it reflects the
// banks of the last rebuild. Audio thread only.
#include <cstdint>

#include "containers/Map.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "sound/SoundBackendEventDescription.h"

class SoundBackendSystem;

namespace SoundSystemInternal {

class NameDirectory {
public:
    struct Entry {
        SoundBackendGuid mGuid;
        Symbol mPathKey;
        String mPath;
    };

    // "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}" of Data1, Data2, Data3 and the eight
    // bytes of Data4, in lower case.
    static String GuidText(const SoundBackendGuid& guid);
    static Symbol GuidKey(const SoundBackendGuid& guid) { return Symbol(GuidText(guid)); }

    // Empties the maps and fills them from every bank of `system` in load order (a later bank
    // replaces an entry of the same GUID). Entries without a path, or with a path of no known
    // prefix, are left out.
    void Rebuild(const SoundBackendSystem* system);
    void Clear();

    // Events, then snapshots, then language events; null when none has the key.
    const SoundBackendGuid* FindEventGuid(const Symbol& guidKey) const;
    const SoundBackendGuid* FindBusGuid(const Symbol& guidKey) const;
    // The GUID key of the first entry whose path key matches: events, snapshots, language
    // events, then buses; the empty Symbol when none does.
    Symbol FindKeyByPath(const Symbol& pathKey) const;
    Symbol FindBusKeyByPath(const Symbol& pathKey) const;

    const Map<Symbol, Entry>& GetEvents() const { return mEvents; }
    const Map<Symbol, Entry>& GetSnapshots() const { return mSnapshots; }
    const Map<Symbol, Entry>& GetLanguageEvents() const { return mLanguageEvents; }
    const Map<Symbol, Entry>& GetBuses() const { return mBuses; }

private:
    static Symbol FindInMap(const Map<Symbol, Entry>& map, const Symbol& pathKey);
    static void Store(Map<Symbol, Entry>& map, const SoundBackendGuid& guid, const char* path);

    Map<Symbol, Entry> mEvents;
    Map<Symbol, Entry> mSnapshots;
    Map<Symbol, Entry> mLanguageEvents;
    Map<Symbol, Entry> mBuses;
};

}  // namespace SoundSystemInternal
