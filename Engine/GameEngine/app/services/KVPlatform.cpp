/*
 * Holds the one platform object and the process-wide save-game and network properties, and gives
 * the base class's answers that are not inline. Create makes the object, and its constructor puts
 * the properties back to their defaults; LoadPlatformSettings then lays the values of
 * "platform.prop" over them, so it has to run after Create or its values are lost. The static
 * getters read those properties and work without an object too, then using language entry 0.
 */
#include "app/services/KVPlatform.h"

#include "app/services/Platform_Linux.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/Handle.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceConcreteLocation.h"

namespace {

KVPlatform* spPlatform = nullptr;

// The position is the platform kind's number, used in both directions by the name lookups and by
// the literals in IsBigEndianPlatform, so a new name belongs at the end.
constexpr const char* kPlatformTypeNames[KVPlatform::kPlatformTypeCount] = {
    "None", "All", "PC", "Wii", "Xbox", "PS3", "Mac", "iPhone",
    "Android", "Vita", "Linux", "PS4", "XBOne", "WiiU", "Win10",
};

// These names are also part of the property keys that LoadPlatformSettings reads: index 3 makes
// "Save Game Title german". Renaming an entry changes which key is looked up.
constexpr const char* kLanguageNames[KVPlatform::kLanguageCount] = {
    "english", "french", "italian", "german", "spanish", "japanese", "dutch",
    "chinese", "korean", "portuguese", "russian", "polish", "traditional_chinese", "arabic",
};

// The platform properties, from "platform.prop".
struct PlatformProperties {
    String mTitle[KVPlatform::kLanguageCount];
    String mSubtitle[KVPlatform::kLanguageCount];
    String mDescription[KVPlatform::kLanguageCount];
    String mFile;
    String mIcon;
    int32_t mSize = 0;
    bool mbRequireSignIn = false;
    String mNetworkCheckHost;

    // Assigning a fresh object first clears texts from an earlier load. Only entry 0 gets a title,
    // so every language falls back to it until a load fills in others.
    void SetDefaults() {
        *this = PlatformProperties();
        mTitle[0] = "Kelvane Games";
        mFile = "KVG";
        mIcon = "icon.png";
        mSize = 0x4000000;
    }
};

PlatformProperties& Properties() {
    // Built on first use and never deleted, so it stays usable while other static objects are
    // being destroyed.
    static PlatformProperties* spProperties = [] {
        auto* properties = new PlatformProperties();
        properties->SetDefaults();
        return properties;
    }();
    return *spProperties;
}

// Kept apart from the properties: neither Destroy nor a new platform object resets it.
int32_t sShowNetworkDisconnectMessage = 0;

// The entry of the current language when that language has a title, else entry 0.
int32_t PropertyLanguage() {
    KVPlatform* platform = KVPlatform::Get();
    const int32_t language = platform != nullptr ? platform->GetLanguage() : 0;
    // The title alone decides for all three texts. A language with a subtitle but no title gets
    // entry 0's subtitle, and one with a title but no subtitle gets an empty subtitle.
    if (language < 0 || language >= KVPlatform::kLanguageCount || Properties().mTitle[language].empty())
        return 0;
    return language;
}

// Copies the value of `key` (parents searched) when it has the type T.
template <class T>
void ReadProperty(PropertySet& set, const Symbol& key, T* pOut) {
    // T is deduced from the destination, so changing a property field's type also changes which
    // stored type is accepted. A missing key leaves the destination as it was.
    if (const T* value = set.GetKeyValue<T>(key, true))
        *pOut = *value;
}

}  // namespace

KVPlatform::KVPlatform() {
    Properties().SetDefaults();
}

void KVPlatform::Create() {
    if (spPlatform == nullptr)
        spPlatform = new Platform_Linux();
}

void KVPlatform::Destroy() {
    // The pointer is cleared and the properties reset after the delete, so a derived destructor
    // still finds the object through Get and the loaded values.
    delete spPlatform;
    spPlatform = nullptr;
    Properties().SetDefaults();
}

KVPlatform* KVPlatform::Get() {
    return spPlatform;
}

// Nothing to do: the properties are plain values copied out of the set, and the handle in
// LoadPlatformSettings is local.
void KVPlatform::ReleaseHandles() {}

// Does not reset first: on a second load, keys the set lacks keep what the first load gave them.
void KVPlatform::LoadPlatformSettings() {
    Handle<PropertySet> handle;
    handle.SetObject(ResourceAddress("platform.prop"), GetTypeDescription<PropertySet>());
    // The settings are optional: a game that ships none keeps the defaults without a
    // failed-load line on the console.
    const bool present = handle.IsLoaded() || ResourceFinder::Exists(Symbol("platform.prop"));
    PropertySet* set = present ? handle.GetObject() : nullptr;
    if (set != nullptr) {
        PlatformProperties& properties = Properties();
        for (int32_t i = 0; i < kLanguageCount; ++i) {
            // Entry 0 has no suffix: i = 0 reads "Save Game Title", i = 1 reads "Save Game Title
            // french". A key ending in "english" is not read.
            const String language = i == 0 ? String() : String(" ") + kLanguageNames[i];
            ReadProperty(*set, Symbol(String("Save Game Title") + language), &properties.mTitle[i]);
            ReadProperty(*set, Symbol(String("Save Game Subtitle") + language), &properties.mSubtitle[i]);
            ReadProperty(*set, Symbol(String("Save Game Description") + language), &properties.mDescription[i]);
        }
        ReadProperty(*set, Symbol("Save Game File"), &properties.mFile);
        ReadProperty(*set, Symbol("Save Game Icon"), &properties.mIcon);
        ReadProperty(*set, Symbol("Save Game Size"), &properties.mSize);
        ReadProperty(*set, Symbol("Require Sign In"), &properties.mbRequireSignIn);
        ReadProperty(*set, Symbol("Network Check Host"), &properties.mNetworkCheckHost);
    }
    // Told also when there are no settings, as a platform may want its defaults then.
    if (spPlatform != nullptr)
        spPlatform->OnPlatformPropertiesLoaded(handle);
}

const char* KVPlatform::GetPlatformTypeName(int32_t type) {
    return type >= 0 && type < kPlatformTypeCount ? kPlatformTypeNames[type] : "Unknown";
}

int32_t KVPlatform::GetPlatformTypeByName(const char* name) {
    // Null is looked up as empty text, which no entry spells. The result 0 is also the index of
    // "None", so callers cannot tell an unknown name from that one.
    const Symbol wanted(name != nullptr ? name : "");
    for (int32_t type = 0; type < kPlatformTypeCount; ++type) {
        if (Symbol(kPlatformTypeNames[type]) == wanted)
            return type;
    }
    return 0;
}

bool KVPlatform::IsBigEndianPlatform(int32_t type) {
    return type == 3 || type == 4 || type == 5 || type == 13;
}

const char* KVPlatform::GetLanguageName(int32_t language) {
    return language >= 0 && language < kLanguageCount ? kLanguageNames[language] : kLanguageNames[0];
}

String KVPlatform::GetSaveGameTitle() {
    return Properties().mTitle[PropertyLanguage()];
}

String KVPlatform::GetSaveGameSubtitle() {
    return Properties().mSubtitle[PropertyLanguage()];
}

String KVPlatform::GetSaveGameDescription() {
    return Properties().mDescription[PropertyLanguage()];
}

String KVPlatform::GetSaveGameFile() {
    return Properties().mFile;
}

String KVPlatform::GetSaveGameIcon() {
    return Properties().mIcon;
}

int32_t KVPlatform::GetSaveGameSize() {
    return Properties().mSize;
}

bool KVPlatform::GetRequireSignIn() {
    return Properties().mbRequireSignIn;
}

String KVPlatform::GetNetworkCheckHost() {
    return Properties().mNetworkCheckHost;
}

// Lasts until a load finds "Network Check Host", or until the properties are reset by Destroy or a
// new platform object.
void KVPlatform::SetNetworkCheckHost(const String& host) {
    Properties().mNetworkCheckHost = host;
}

void KVPlatform::SetShowNetworkDisconnectMessage(int32_t value) {
    sShowNetworkDisconnectMessage = value;
}

int32_t KVPlatform::GetShowNetworkDisconnectMessage() {
    return sShowNetworkDisconnectMessage;
}

void KVPlatform::GetPlatformName(String& out) {
    out = GetPlatformTypeName(kPlatformType_PC);
}

// HasFatalError reads just this flag, so an override has to set it or call this version for the
// failure to be noticed.
void KVPlatform::ShowFatalError(int32_t kind) {
    ConsolePrintf("Playhost: fatal error %d\n", kind);
    mbFatalError = true;
}

// Goes through the virtual SetRegistryString, so a platform that overrides that one gets integers
// stored as text as well; with the base version the result is false.
bool KVPlatform::SetRegistryInt(const String& key, const String& name, int32_t value) {
    return SetRegistryString(key, name, String(value));
}

// Clears whatever the caller's pointer held, so null is the answer for "no such location" here and
// in the two functions below.
void KVPlatform::CreateUserLocation(Ptr<ResourceConcreteLocation>& out, const Symbol&, const String&) {
    out = nullptr;
}

void KVPlatform::CreateTempLocation(Ptr<ResourceConcreteLocation>& out, const Symbol&, const String&) {
    out = nullptr;
}

void KVPlatform::CreateDiskCacheLocation(Ptr<ResourceConcreteLocation>& out, const Symbol&, const String&) {
    out = nullptr;
}
