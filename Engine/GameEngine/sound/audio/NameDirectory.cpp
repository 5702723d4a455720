/*
 * Indexes the events, snapshots and buses of the loaded banks by GUID text and sorts them into
 * four maps by path prefix. Rebuild empties the maps and refills them through Store, and the Find
 * methods then read them. Lookup by GUID key is a map find, while lookup by path walks the entries
 * and compares path Symbols.
 */
#include "sound/audio/NameDirectory.h"

#include <cstdio>
#include <cstring>

#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendSystem.h"

namespace SoundSystemInternal {

namespace {

constexpr char kNameDirectoryEventPrefix[] = "event:";
constexpr char kNameDirectorySnapshotPrefix[] = "snapshot:";
constexpr char kNameDirectoryBusPrefix[] = "bus:";
constexpr char kNameDirectoryLanguages[] = "/Langs";

// A text shorter than the prefix compares unequal rather than throwing, so empty paths simply
// match nothing.
bool NameDirectoryStartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

// The first three fields are read as little-endian numbers and the last eight bytes in stored
// order: leading bytes 78 56 34 12 print as "12345678". The text is 38 characters plus the
// terminator, which fits the 40-byte buffer.
String NameDirectory::GuidText(const SoundBackendGuid& guid) {
    const uint8_t* b = guid.mBytes;
    const uint32_t data1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    const unsigned data2 = unsigned(b[4]) | unsigned(b[5]) << 8;
    const unsigned data3 = unsigned(b[6]) | unsigned(b[7]) << 8;
    char text[40];
    std::snprintf(text, sizeof(text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", data1, data2, data3, b[8],
                  b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return String(text);
}

void NameDirectory::Clear() {
    mEvents.clear();
    mSnapshots.clear();
    mLanguageEvents.clear();
    mBuses.clear();
}

void NameDirectory::Store(Map<Symbol, Entry>& map, const SoundBackendGuid& guid, const char* path) {
    Entry entry;
    entry.mGuid = guid;
    entry.mPath = String(path);
    entry.mPathKey = Symbol(entry.mPath);
    map[GuidKey(guid)] = entry;
}

void NameDirectory::Rebuild(const SoundBackendSystem* system) {
    // Clearing before the null check means that a null system leaves an empty directory, not the
    // previous one.
    Clear();
    if (system == nullptr)
        return;
    for (size_t b = 0; b < system->GetBankCount(); ++b) {
        const SoundBackendBank* bank = system->GetBank(b);
        for (size_t i = 0; i < bank->GetEventCount(); ++i) {
            const SoundBackendEventDescription* event = bank->GetEvent(i);
            const std::string& path = event->mPath;
            if (NameDirectoryStartsWith(path, kNameDirectoryEventPrefix)) {
                const std::string rest = path.substr(std::strlen(kNameDirectoryEventPrefix));
                if (rest.empty())
                    continue;
                // "event:/Langs/x" is stored as "/Langs/x" among the language events,
                // "event:/UI/x" as "/UI/x" among the plain ones.
                Store(NameDirectoryStartsWith(rest, kNameDirectoryLanguages) ? mLanguageEvents : mEvents, event->mGuid,
                      rest.c_str());
            } else if (NameDirectoryStartsWith(path, kNameDirectorySnapshotPrefix)) {
                const std::string rest = path.substr(std::strlen(kNameDirectorySnapshotPrefix));
                if (!rest.empty())
                    Store(mSnapshots, event->mGuid, rest.c_str());
            }
        }
        for (size_t i = 0; i < bank->GetBusCount(); ++i) {
            const SoundBackendBankBus& bus = bank->GetBus(i);
            if (NameDirectoryStartsWith(bus.mPath, kNameDirectoryBusPrefix) &&
                bus.mPath.size() > std::strlen(kNameDirectoryBusPrefix))
                Store(mBuses, bus.mGuid, bus.mPath.c_str() + std::strlen(kNameDirectoryBusPrefix));
        }
    }
}

// The result points into a map entry, so it must not be kept across Clear or Rebuild.
const SoundBackendGuid* NameDirectory::FindEventGuid(const Symbol& guidKey) const {
    for (const Map<Symbol, Entry>* map : {&mEvents, &mSnapshots, &mLanguageEvents}) {
        auto found = map->find(guidKey);
        if (found != map->end())
            return &found->second.mGuid;
    }
    return nullptr;
}

const SoundBackendGuid* NameDirectory::FindBusGuid(const Symbol& guidKey) const {
    auto found = mBuses.find(guidKey);
    return found != mBuses.end() ? &found->second.mGuid : nullptr;
}

// The maps are keyed by GUID, so a path needs a linear walk. If two GUIDs share a path, the first
// in map order wins.
Symbol NameDirectory::FindInMap(const Map<Symbol, Entry>& map, const Symbol& pathKey) {
    for (const auto& pair : map) {
        if (pair.second.mPathKey == pathKey)
            return pair.first;
    }
    return Symbol();
}

Symbol NameDirectory::FindKeyByPath(const Symbol& pathKey) const {
    for (const Map<Symbol, Entry>* map : {&mEvents, &mSnapshots, &mLanguageEvents, &mBuses}) {
        const Symbol key = FindInMap(*map, pathKey);
        if (!key.IsEmpty())
            return key;
    }
    return Symbol();
}

Symbol NameDirectory::FindBusKeyByPath(const Symbol& pathKey) const { return FindInMap(mBuses, pathKey); }

}  // namespace SoundSystemInternal
