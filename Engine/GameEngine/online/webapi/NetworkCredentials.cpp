/*
 * Keeps named credentials in a property set in the user location and their secret values in a
 * separate file, and exchanges them with the sign-in service. Credential operations call OpenStore
 * first, which loads both halves; changes are made to a copy of the credential map and to
 * mSecrets, then WriteBack saves both. A sign-in sends everything as one body. Its reply is split
 * into documents on the worker and queued under mRepliesLock; Update later takes the queue,
 * applies each document through the same store operations and runs the callback.
 */
#include "online/webapi/NetworkCredentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <yajl/yajl_parse.h>

#include "app/state/BuildSettings.h"
#include "engine/GameEngine.h"
#include "app/services/KVPlatform.h"
#include "core/console/ConsoleBase.h"
#include "core/threads/Thread.h"
#include "meta/containers/ContainerDescriptions.h"
#include "online/http/HttpRequestJob.h"
#include "online/http/NetworkDocumentSet.h"
#include "online/shared/StrictJsonText.h"
#include "online/webapi/NetworkAPI.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// Set by Create and null again after Destroy; Get hands it out without a check.
NetworkCredentials* sNetworkCredentials = nullptr;
// Empty means that CredDefaultSecretsPath decides.
std::string sCredSecretsPath;

constexpr const char* kCredUser = "<User>/";
constexpr const char* kCredStoreName = "kvcd.prop";
constexpr const char* kCredAccount = "kvgaccount";
constexpr const char* kCredUrlToken = "url_token";
constexpr const char* kCredMachineId = "machine_id";
constexpr const char* kCredInsecureAddress = "Insecure Address";
// Joins owner and key in the mSecrets map. A control character is used because it is unlikely in
// either name; DecodeSecrets rejects an owner that contains it.
constexpr char kCredSecretSeparator = '\x1f';
constexpr uint32_t kCredSecretsVersion = 1;

// The completion record of one sign-in request.
struct CredUploadRecord {
    CredentialCallback mCallback = nullptr;
    void* mpUser = nullptr;
    // Owned by the record. OnUploadCredentialsReply takes over both the record and this set and
    // frees them.
    NetworkDocumentSet* mpDocuments = nullptr;
};

void CredAppendJsonString(String& out, const String& text) {
    out += "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += "\\";
            out += String(&c, 1);
        } else if (byte < 0x20) {
            // The escape takes six characters and a terminator, which fits in eight.
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", unsigned(byte));
            out += escaped;
        } else {
            out += String(&c, 1);
        }
    }
    out += "\"";
}

// Folds only A-Z, independent of the locale; other bytes are compared as they are.
String CredLower(const String& text) {
    String result = text;
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return result;
}

bool CredEqualsIgnoringCase(const String& a, const char* b) {
    return CredLower(a) == CredLower(String(b));
}

// One member of a sign-in reply's top-level object: a string, a whole number that fits 32
// bits (as its decimal text), the entitlements array (its objects' string members) or other.
struct CredDocumentMember {
    enum Kind { eOther, eText, eInteger, eEntitlements };
    String mKey;
    Kind mKind = eOther;
    String mText;
    std::vector<Map<String, String>> mEntitlements;
};

// What the yajl callbacks gather from a reply: the members of its top-level object, in order.
// Deeper values than an entitlement's members are skipped; yajl keeps its own nesting on the
// heap, so no depth of the text runs out of stack.
struct CredDocumentScan {
    // Duplicates are kept in document order; each parser decides which one counts.
    std::vector<CredDocumentMember> mMembers;
    int32_t mDepth = 0;  // containers open
    bool mbObject = false;
    bool mbInEntitlements = false;  // the open member is the entitlements array
    bool mbInEntitlement = false;   // one of its objects is open
    String mKey;
    String mEntitlementKey;
    Map<String, String> mEntitlement;

    // Uses the key last seen at depth 1, so it must run before another top-level key arrives.
    void AddMember(CredDocumentMember::Kind kind, String text = String()) {
        CredDocumentMember member;
        member.mKey = mKey;
        member.mKind = kind;
        member.mText = std::move(text);
        mMembers.push_back(std::move(member));
    }

    // Depth tells where a value sits. In {"a":"x","entitlements":[{"id":"7"}]}, "x" arrives at
    // depth 1 and becomes a member, while "7" arrives at depth 3 and goes into the open
    // entitlement. Values at other depths are dropped, as are entitlement values that are not
    // strings.
    void Scalar(CredDocumentMember::Kind kind, String text) {
        // "entitlements" counts only as an array.
        if (mDepth == 1)
            AddMember(CredEqualsIgnoringCase(mKey, "entitlements") ? CredDocumentMember::eOther : kind, std::move(text));
        else if (mDepth == 3 && mbInEntitlement && kind == CredDocumentMember::eText)
            mEntitlement[mEntitlementKey] = std::move(text);
    }
};

CredDocumentScan& CredScanOf(void* context) {
    return *static_cast<CredDocumentScan*>(context);
}

// Still records a member at depth 1, so that a null or boolean takes its place as the first of its
// name. As with every callback here, returning nonzero tells yajl to go on.
int CredOnOther(void* context) {
    CredScanOf(context).Scalar(CredDocumentMember::eOther, String());
    return 1;
}

int CredOnBoolean(void* context, int) {
    return CredOnOther(context);
}

// Whole numbers written without fraction or exponent that fit 32 bits; others are skipped,
// however long (yajl's own integer reading fails the document on an overflow).
int CredOnNumber(void* context, const char* text, size_t length) {
    const std::string digits(text, length);
    bool whole = !digits.empty() && digits.find_first_of(".eE") == std::string::npos;
    // strtoll reports overflow only through errno and does not reset it, so it is cleared first.
    errno = 0;
    char* end = nullptr;
    const long long value = whole ? std::strtoll(digits.c_str(), &end, 10) : 0;
    // "42" passes; "2147483648" is one above INT32_MAX and is treated as other, as are "1.0" and
    // "1e3".
    whole = whole && errno == 0 && end != nullptr && *end == '\0' && value >= INT32_MIN && value <= INT32_MAX;
    if (!whole)
        return CredOnOther(context);
    // The longest result, "-2147483648", needs 12 bytes with its terminator.
    char decimal[16];
    std::snprintf(decimal, sizeof(decimal), "%d", static_cast<int>(value));
    CredScanOf(context).Scalar(CredDocumentMember::eInteger, String(decimal));
    return 1;
}

int CredOnString(void* context, const unsigned char* text, size_t length) {
    CredScanOf(context).Scalar(CredDocumentMember::eText, String(reinterpret_cast<const char*>(text), length));
    return 1;
}

// Keys at other depths are ignored, so a nested object cannot change the key under which the
// enclosing member is filed.
int CredOnKey(void* context, const unsigned char* text, size_t length) {
    CredDocumentScan& scan = CredScanOf(context);
    const String key(reinterpret_cast<const char*>(text), length);
    if (scan.mDepth == 1)
        scan.mKey = key;
    else if (scan.mDepth == 3)
        scan.mEntitlementKey = key;
    return 1;
}

// The depth is tested before it is raised, so it is the depth of the container around the new
// object. Depth 0 means that the document itself is an object, which CredScanDocument requires.
int CredOnStartMap(void* context) {
    CredDocumentScan& scan = CredScanOf(context);
    if (scan.mDepth == 0)
        scan.mbObject = true;
    else if (scan.mDepth == 1)
        scan.AddMember(CredDocumentMember::eOther);
    else if (scan.mDepth == 2 && scan.mbInEntitlements) {
        // Cleared here because the same map is reused for each entitlement object.
        scan.mbInEntitlement = true;
        scan.mEntitlement.clear();
    }
    ++scan.mDepth;
    return 1;
}

// The depth is lowered first, so 2 means that an object directly inside a top-level container has
// closed. Objects nested deeper in an entitlement end at 3 or more and leave it open.
int CredOnEndMap(void* context) {
    CredDocumentScan& scan = CredScanOf(context);
    --scan.mDepth;
    if (scan.mDepth == 2 && scan.mbInEntitlement) {
        // The entitlements array is still the last member, since new members are added only at
        // depth 1. Objects that gave no string members are left out.
        if (!scan.mEntitlement.empty())
            scan.mMembers.back().mEntitlements.push_back(scan.mEntitlement);
        scan.mbInEntitlement = false;
    }
    return 1;
}

// Only an array directly under the top-level object can be the entitlements; its member is added
// before its objects arrive, so that CredOnEndMap has somewhere to put them.
int CredOnStartArray(void* context) {
    CredDocumentScan& scan = CredScanOf(context);
    if (scan.mDepth == 1) {
        scan.mbInEntitlements = CredEqualsIgnoringCase(scan.mKey, "entitlements");
        scan.AddMember(scan.mbInEntitlements ? CredDocumentMember::eEntitlements : CredDocumentMember::eOther);
    }
    ++scan.mDepth;
    return 1;
}

int CredOnEndArray(void* context) {
    CredDocumentScan& scan = CredScanOf(context);
    --scan.mDepth;
    if (scan.mDepth == 1)
        scan.mbInEntitlements = false;
    return 1;
}

// yajl takes these by position. With the number callback set, it passes numbers as text and the
// integer and double entries are not used, hence the two nulls.
const yajl_callbacks kCredDocumentCallbacks = {
    &CredOnOther, &CredOnBoolean, nullptr, nullptr, &CredOnNumber, &CredOnString,
    &CredOnStartMap, &CredOnKey, &CredOnEndMap, &CredOnStartArray, &CredOnEndArray,
};

// Reads a sign-in reply through yajl (strict JSON, UTF-8 checked); true when the whole text is
// one JSON object. A document that fails anywhere gives nothing.
bool CredScanDocument(const String& text, CredDocumentScan& scan) {
    if (!CheckJsonWhitespace(text.c_str(), text.size(), "Credentials", "a sign-in reply"))
        return false;
    yajl_handle parser = yajl_alloc(&kCredDocumentCallbacks, nullptr, &scan);
    if (parser == nullptr)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    // yajl_parse accepts text that stops midway; yajl_complete_parse is what reports a document
    // cut short.
    const bool parsed = yajl_parse(parser, bytes, text.size()) == yajl_status_ok && yajl_complete_parse(parser) == yajl_status_ok;
    yajl_free(parser);
    return parsed && scan.mbObject;
}

// {"key":"value",...} of `pairs`, keys lower-cased when asked.
void CredAppendPairs(String& out, const Map<String, String>& pairs, bool lowerKeys, bool& first) {
    for (const auto& pair : pairs) {
        if (!first)
            out += ",";
        first = false;
        CredAppendJsonString(out, lowerKeys ? CredLower(pair.first) : pair.first);
        out += ":";
        CredAppendJsonString(out, pair.second);
    }
}

template <class T>
T CredReadValue(PropertySet* set, const char* key) {
    if (set == nullptr)
        return T();
    const T* value = set->GetKeyValue<T>(Symbol(key));
    return value != nullptr ? *value : T();
}

// Writes the low byte first whatever the machine's order: 258 becomes 02 01 00 00.
void CredPutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

void CredPutText(std::string& out, const std::string& text) {
    CredPutU32(out, uint32_t(text.size()));
    out += text;
}

// Advances `data` only on success; with fewer than four bytes left nothing is read.
bool CredTakeU32(const uint8_t*& data, const uint8_t* end, uint32_t& value) {
    if (end - data < 4)
        return false;
    value = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    data += 4;
    return true;
}

bool CredTakeText(const uint8_t*& data, const uint8_t* end, std::string& text) {
    uint32_t length = 0;
    // The length is compared with the bytes left before it is used, so a damaged length cannot
    // read past the end.
    if (!CredTakeU32(data, end, length) || uint64_t(end - data) < length)
        return false;
    text.assign(reinterpret_cast<const char*>(data), length);
    data += length;
    return true;
}

std::string CredDefaultSecretsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored and the path falls back to .config under HOME, or
    // under the current folder when HOME is unset.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : ".") + "/.config";
    }
    return base + "/playhost/kvcd.secrets";
}

}  // namespace

// A finished sign-in reply, read on the worker and applied on the main thread.
struct NetworkCredentials::Reply {
    CredentialCallback mCallback = nullptr;
    void* mpUser = nullptr;
    String mError;
    bool mbRequestFailed = false;
    std::vector<std::pair<String, String>> mDocuments;  // received, in name order
};

// ---- Lifetime ----------------------------------------------------------------------------------

void NetworkCredentials::Create() {
    if (sNetworkCredentials == nullptr)
        sNetworkCredentials = new NetworkCredentials();
}

// The shared request headers go too, so no later request carries this session's token.
void NetworkCredentials::Destroy() {
    NetworkAPI::ClearHeaders();
    delete sNetworkCredentials;
    sNetworkCredentials = nullptr;
}

NetworkCredentials* NetworkCredentials::Get() {
    return sNetworkCredentials;
}

bool NetworkCredentials::Exists() {
    return sNetworkCredentials != nullptr;
}

// mpStore only borrows the object that mhStore locks, so it is cleared before the lock is
// released.
NetworkCredentials::~NetworkCredentials() {
    mpStore = nullptr;
    mhStore = HandleLock<PropertySet>();
}

void NetworkCredentials::SetSecretsPath(const std::string& path) {
    sCredSecretsPath = path;
}

std::string NetworkCredentials::GetSecretsPath() {
    return sCredSecretsPath.empty() ? CredDefaultSecretsPath() : sCredSecretsPath;
}

// ---- The store ---------------------------------------------------------------------------------

PropertySet* NetworkCredentials::OpenStore() {
    if (mpStore != nullptr)
        return mpStore;
    if (!Thread::IsMainThread())
        return nullptr;
    Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation::Find(Symbol(kCredUser));
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (!user || cache == nullptr)
        return nullptr;
    const Symbol name(kCredStoreName);
    const ResourceAddress address = user->GetAddress().GetChildAddress(name);
    if (user->HasResource(name)) {
        HandleBase handle;
        handle.SetObject(address, GetTypeDescription<PropertySet>());
        // A file that exists but yields no object is damaged. If it cannot be renamed, the
        // function gives up here rather than create a new store over it.
        if (handle.GetHandleObjectPointer() != nullptr) {
            mhStore = handle;
        } else {
            // Kept aside rather than replaced: the player's credentials may still be recovered.
            char aside[64];
            std::snprintf(aside, sizeof(aside), "kvcd_damaged_%lld.prop", static_cast<long long>(std::time(nullptr)));
            if (!user->RenameResource(name, String(aside))) {
                ConsolePrintf("Credentials: '%s' cannot be read nor moved aside; left as it is\n", kCredStoreName);
                return nullptr;
            }
            ConsolePrintf("Credentials: '%s' could not be read; kept as '%s'\n", kCredStoreName, aside);
        }
    }
    // Reached without a handle when there was no store file, or when a damaged one was just moved
    // aside.
    if (mhStore.GetHandleObjectInfo() == nullptr) {
        if (!user->Create(String(kCredStoreName), ResourceConcreteLocation::eStreamMode_Write))
            return nullptr;
        auto* set = new PropertySet();
        // The new set is put in the cache under the store's address, and mhStore then holds it as
        // it would a loaded one.
        mhStore = cache->SetCachedObject(address, set, GetTypeDescription<PropertySet>());
        mpStore = mhStore.GetObject();
        // Secrets are loaded before the save, because SaveStore writes mSecrets too and would
        // otherwise replace an existing secrets file with an empty one.
        LoadSecrets();
        SaveStore();
        return mpStore;
    }
    mpStore = mhStore.GetObject();
    LoadSecrets();
    return mpStore;
}

// Gives a copy of the whole map. Edits take effect only when it is passed to WriteBack.
CredentialMap NetworkCredentials::ReadCredentials() {
    return CredReadValue<CredentialMap>(mpStore, "credentials");
}

// Needs an open store, as mpStore is not tested here. Changes to mSecrets must be made before the
// call, because they are saved by it as well.
void NetworkCredentials::WriteBack(const CredentialMap& credentials) {
    mpStore->SetKeyValue(Symbol("credentials"), credentials);
    SaveStore();
}

bool NetworkCredentials::SaveStore() {
    // Held in a variable so that the property set is saved even when the secrets could not be; the
    // result is true only when both were.
    const bool secrets = SaveSecrets();
    return mhStore.Save() && secrets;
}

bool NetworkCredentials::WriteCredentials() {
    if (mpStore == nullptr)
        return false;
    return SaveStore();
}

// ---- Secrets -----------------------------------------------------------------------------------

bool NetworkCredentials::IsSecretKey(const String& key) {
    if (CredEqualsIgnoringCase(key, "password") || CredEqualsIgnoringCase(key, "pwd") ||
        CredEqualsIgnoringCase(key, kCredUrlToken) || CredEqualsIgnoringCase(key, "token"))
        return true;
    // The game names its own secret keys in the preference, separated by commas.
    PropertySet* preferences = GameEngine::GetPreferenceSet();
    const String* named = preferences != nullptr ? preferences->GetKeyValue<String>(Symbol(kSecretKeysPreference))
                                                 : nullptr;
    if (named == nullptr)
        return false;
    const std::string list(named->c_str(), named->size());
    size_t start = 0;
    // For "pin, code" the rounds take "pin" and then " code", trimmed to "code"; start becomes 10,
    // past the size of 9, and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(start, end - start);
        // For an entry of blanks alone the search finds nothing, so the erase removes the whole
        // entry and the test below skips it.
        entry.erase(0, entry.find_first_not_of(' '));
        entry.erase(entry.find_last_not_of(' ') + 1);
        if (!entry.empty() && CredEqualsIgnoringCase(key, entry.c_str()))
            return true;
        start = end + 1;
    }
    return false;
}

// An empty key gives the prefix shared by all secrets of the owner. The trailing separator keeps
// the owner "ab" from also matching entries of "abc".
std::string NetworkCredentials::SecretKey(const String& owner, const String& key) {
    return std::string(owner.c_str(), owner.size()) + kCredSecretSeparator + std::string(key.c_str(), key.size());
}

// Layout: the four-byte mark, version, count, then owner, key and value of each entry, each text
// preceded by its length. One entry with three one-letter texts takes 12 + 3 * 5 = 27 bytes.
std::string NetworkCredentials::EncodeSecrets(const std::map<std::string, std::string>& secrets) {
    std::string out = "KVCS";
    CredPutU32(out, kCredSecretsVersion);
    CredPutU32(out, uint32_t(secrets.size()));
    for (const auto& entry : secrets) {
        const size_t split = entry.first.find(kCredSecretSeparator);
        CredPutText(out, entry.first.substr(0, split));
        CredPutText(out, split == std::string::npos ? std::string() : entry.first.substr(split + 1));
        CredPutText(out, entry.second);
    }
    return out;
}

// All or nothing: entries gather in a local map, and `out` is assigned only after the last check,
// so a damaged file leaves it unchanged.
bool NetworkCredentials::DecodeSecrets(const uint8_t* data, size_t size, std::map<std::string, std::string>& out) {
    const uint8_t* end = data + size;
    uint32_t version = 0, count = 0;
    // 12 bytes are the mark, version and count, the size of a file without entries.
    if (size < 12 || std::memcmp(data, "KVCS", 4) != 0)
        return false;
    data += 4;
    if (!CredTakeU32(data, end, version) || version != kCredSecretsVersion || !CredTakeU32(data, end, count))
        return false;
    // Every entry takes at least 12 bytes: a count beyond that is damage, not a reason to loop.
    if (uint64_t(count) * 12 > uint64_t(end - data))
        return false;
    std::map<std::string, std::string> read;
    for (uint32_t i = 0; i < count; ++i) {
        std::string owner, key, value;
        if (!CredTakeText(data, end, owner) || !CredTakeText(data, end, key) || !CredTakeText(data, end, value))
            return false;
        // The separator inside an owner, or a repeated entry, is damage: we never write either.
        if (owner.find(kCredSecretSeparator) != std::string::npos ||
            !read.emplace(owner + kCredSecretSeparator + key, value).second)
            return false;
    }
    // Bytes left over after the last entry also count as damage.
    if (data != end)
        return false;
    out = std::move(read);
    return true;
}

// Replaces what is in memory: mSecrets is emptied first and stays empty when the file is absent or
// does not decode.
bool NetworkCredentials::LoadSecrets() {
    mSecrets.clear();
    const std::string path = GetSecretsPath();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return true;  // none yet
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (DecodeSecrets(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), mSecrets))
        return true;
    std::error_code ignored;
    // The damaged file is renamed because the next SaveSecrets writes to the same path.
    std::filesystem::rename(path, path + ".damaged", ignored);
    ConsolePrintf("Credentials: the secrets file could not be read; kept aside\n");
    return false;
}

// Writes a temporary file beside the target and renames it over the old one, so a write that fails
// midway leaves the previous secrets in place.
bool NetworkCredentials::SaveSecrets() {
    const std::string path = GetSecretsPath();
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // The folder is made private only when it is created here; the mode of an existing folder is
    // not changed. A failure to create it shows up as a failing open below.
    if (!folder.empty() && !std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        ::chmod(folder.c_str(), 0700);
    }
    const std::string bytes = EncodeSecrets(mSecrets);
    const std::string temporary = path + ".tmp";
    // O_NOFOLLOW makes the open fail when the temporary name is a symbolic link, instead of
    // writing through it.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ConsolePrintf("Credentials: the secrets file could not be written (%s)\n", std::strerror(errno));
        return false;
    }
    // The mode given to open applies only to a new file; a leftover temporary file would keep its
    // old one.
    bool ok = ::fchmod(fd, 0600) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        // A write may take only part of the bytes, so the loop continues from `done`. An
        // interrupted write is repeated; any other failure, or zero bytes, ends it.
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        ok = wrote > 0;
        done += ok ? size_t(wrote) : 0;
    }
    // The data is forced to disk before the rename, so that the final name does not come to stand
    // for unwritten contents after a crash.
    ok = ok && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when an earlier
    // step failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        ConsolePrintf("Credentials: the secrets file could not be written\n");
        return false;
    }
    return true;
}

// ---- Operations --------------------------------------------------------------------------------

void NetworkCredentials::LoadCredentials() {
    PropertySet* store = OpenStore();
    if (store == nullptr)
        return;
    // Starts from the stored record, so keys not set below survive.
    Map<String, String> ids = CredReadValue<Map<String, String>>(store, "machineidentifiers");
    KVPlatform* platform = KVPlatform::Get();
    // Gives an empty string when there is no platform, so the key is present either way.
    auto ask = [&](void (KVPlatform::*get)(String&)) {
        String value;
        if (platform != nullptr)
            (platform->*get)(value);
        return value;
    };
    PlatformDeviceInfo device;
    if (platform != nullptr)
        platform->GetDeviceInfo(device);
    ids[String("machine_user")] = ask(&KVPlatform::GetUserID);
    // The machine identity is asked again for each sign-in body and never kept in the store,
    // which travels with the save folder; an older run's copy goes.
    ids.erase(String(kCredMachineId));
    ids[String("app_version")] = GameEngine::GetProductVersion();
    // The build's platform type alone: the store client in use is not part of the record.
    ids[String("platform")] = String(KVPlatform::GetPlatformTypeName(KVPlatform::GetPlatformType()));
    ids[String("age_restricted")] = String(platform != nullptr && platform->IsAgeRestricted() ? "true" : "false");
    ids[String("cpu_info")] = ask(&KVPlatform::GetCPUInfo);
    ids[String("gpu_info")] = ask(&KVPlatform::GetGPUInfo);
    ids[String("os_info")] = ask(&KVPlatform::GetOSInfo);
    ids[String("region")] = ask(&KVPlatform::GetRegion);
    ids[String("notification_id")] = ask(&KVPlatform::GetNotificationID);
    ids[String("system_language")] = platform != nullptr ? platform->GetSystemLanguage() : String();
    ids[String("system_model")] = device.mDeviceModel;
    ids[String("system_name")] = device.mDeviceName;
    ids[String("system_type")] = device.mDeviceType;
    ids[String("build_branch")] = String(BuildSettings::GetBranch());
    ids[String("build_number")] = String(BuildSettings::GetRevision());
    ids[String("non_shipping")] = String("false");
    store->SetKeyValue(Symbol("machineidentifiers"), ids);

    CredentialMap credentials = ReadCredentials();
    auto account = credentials.find(String(kCredAccount));
    if (account != credentials.end()) {
        const Map<String, String> data = CredReadValue<Map<String, String>>(&account->second, "data");
        auto type = data.find(String("type"));
        auto status = data.find(String("status"));
        // Either mark is enough to drop the account. The launcher login is not read in the same
        // call, since that branch runs only when no account was found.
        if ((type != data.end() && CredEqualsIgnoringCase(type->second, "new")) ||
            (status != data.end() && CredEqualsIgnoringCase(status->second, "error"))) {
            credentials.erase(account);
            // Every secret of the account goes, its URL token included, unlike in AddCredential.
            for (auto it = mSecrets.begin(); it != mSecrets.end();)
                it = it->first.rfind(SecretKey(String(kCredAccount), String()), 0) == 0 ? mSecrets.erase(it) : std::next(it);
        }
    } else {
        String login, password;
        if (platform != nullptr) {
            platform->GetRegistryString(String("Launcher"), String("login"), login);
            platform->GetRegistryString(String("Launcher"), String("pwd"), password);
        }
        // Half a login is not used: both values must be present.
        if (!login.empty() && !password.empty()) {
            PropertySet credential;
            Map<String, String> data;
            data[String("username")] = login;
            data[String("encrypted")] = String("true");
            credential.SetKeyValue(Symbol("data"), data);
            credentials[String(kCredAccount)] = credential;
            // As the launcher stored it (already enciphered), but never into "kvcd.prop".
            mSecrets[SecretKey(String(kCredAccount), String("password"))] = std::string(password.c_str(), password.size());
        }
    }
    WriteBack(credentials);
}

// Creates the credential or updates it in part. Empty `data` leaves the stored data and secrets
// alone, and empty entitlements leave the stored ones; whatever is given replaces its old
// counterpart as a whole. The callback is used only with `upload`.
void NetworkCredentials::AddCredential(const String& name, const Map<String, String>& data,
                                       const EntitlementArray& entitlements, bool upload, CredentialCallback callback,
                                       void* user) {
    if (OpenStore() == nullptr)
        return;
    CredentialMap credentials = ReadCredentials();
    PropertySet& credential = credentials[name];
    if (!data.empty()) {
        // Secret pairs go to the secrets file; the previous secrets of the credential go too.
        const std::string prefix = SecretKey(name, String());
        for (auto it = mSecrets.begin(); it != mSecrets.end();) {
            // The URL token is spared because it arrives through SetKVGAccountURLToken and not
            // with the credential's data; sweeping it would lose it whenever the data is updated.
            const bool owned = it->first.rfind(prefix, 0) == 0 && it->first != SecretKey(name, String(kCredUrlToken));
            it = owned ? mSecrets.erase(it) : std::next(it);
        }
        Map<String, String> plain;
        // Each pair goes to one place only, so a secret value does not also reach the property
        // set.
        for (const auto& pair : data) {
            if (IsSecretKey(pair.first))
                mSecrets[SecretKey(name, pair.first)] = std::string(pair.second.c_str(), pair.second.size());
            else
                plain[pair.first] = pair.second;
        }
        credential.SetKeyValue(Symbol("data"), plain);
    }
    if (!entitlements.IsEmpty())
        credential.SetKeyValue(Symbol("entitlements"), entitlements);
    WriteBack(credentials);
    if (upload)
        UploadCredentials(callback, user);
}

// Adds to `names` without clearing it first.
void NetworkCredentials::GetCredentialList(Set<String>& names) {
    if (OpenStore() == nullptr)
        return;
    for (const auto& entry : ReadCredentials())
        names.insert(entry.first);
}

// Adds to the caller's containers and does not clear them. An unknown name sets `error` to
// "Missing"; when the store does not open, all arguments stay as they were and no error is given.
void NetworkCredentials::GetCredential(const String& name, Map<String, String>& data, EntitlementArray& entitlements,
                                       String& error) {
    if (OpenStore() == nullptr)
        return;
    CredentialMap credentials = ReadCredentials();
    auto found = credentials.find(name);
    if (found == credentials.end()) {
        error = "Missing";
        return;
    }
    for (const auto& pair : CredReadValue<Map<String, String>>(&found->second, "data"))
        data[pair.first] = pair.second;
    const std::string prefix = SecretKey(name, String());
    for (const auto& secret : mSecrets) {
        const std::string key = secret.first.substr(prefix.size());
        if (secret.first.rfind(prefix, 0) == 0 && key != kCredUrlToken)
            data[String(key.c_str())] = String(secret.second.c_str(), secret.second.size());
    }
    for (const Map<String, String>& entitlement : CredReadValue<EntitlementArray>(&found->second, "entitlements"))
        entitlements.AddElement(entitlement);
}

// Removes the credential together with all its secrets, the URL token included. An unknown name
// changes nothing and saves nothing.
void NetworkCredentials::ClearCredential(const String& name) {
    if (OpenStore() == nullptr)
        return;
    CredentialMap credentials = ReadCredentials();
    auto found = credentials.find(name);
    if (found == credentials.end())
        return;
    credentials.erase(found);
    const std::string prefix = SecretKey(name, String());
    for (auto it = mSecrets.begin(); it != mSecrets.end();)
        it = it->first.rfind(prefix, 0) == 0 ? mSecrets.erase(it) : std::next(it);
    WriteBack(credentials);
}

String NetworkCredentials::GetKVGAccountURLToken() {
    if (OpenStore() == nullptr)
        return String();
    const CredentialMap credentials = ReadCredentials();
    // The token counts only while the account credential exists.
    if (credentials.find(String(kCredAccount)) == credentials.end())
        return String();
    auto found = mSecrets.find(SecretKey(String(kCredAccount), String(kCredUrlToken)));
    return found != mSecrets.end() ? String(found->second.c_str(), found->second.size()) : String();
}

// The credential is created when missing, even without data, because GetKVGAccountURLToken returns
// nothing without it.
void NetworkCredentials::SetKVGAccountURLToken(const String& token) {
    if (OpenStore() == nullptr)
        return;
    CredentialMap credentials = ReadCredentials();
    (void)credentials[String(kCredAccount)];
    mSecrets[SecretKey(String(kCredAccount), String(kCredUrlToken))] = std::string(token.c_str(), token.size());
    WriteBack(credentials);
}

// Adds to both outputs, or to neither when the text is not one valid JSON object. For a repeated
// key the last string or whole number wins.
void NetworkCredentials::ParseCredentialDocument(const String& text, Map<String, String>& data,
                                                 EntitlementArray& entitlements) {
    CredDocumentScan scan;
    if (!CredScanDocument(text, scan))
        return;
    for (const CredDocumentMember& member : scan.mMembers) {
        if (member.mKind == CredDocumentMember::eText || member.mKind == CredDocumentMember::eInteger)
            data[member.mKey] = member.mText;
        for (const Map<String, String>& entitlement : member.mEntitlements)
            entitlements.AddElement(entitlement);
    }
}

// Sets all three outputs in every case; a text that does not parse gives three empty strings. Keys
// are matched exactly here, with case.
void NetworkCredentials::ParseTokenDocument(const String& text, String& account, String& urlToken, String& cohort) {
    CredDocumentScan scan;
    const bool read = CredScanDocument(text, scan);
    // The first member of the name counts, and only as a string.
    auto member = [&](const char* key) {
        if (read) {
            for (const CredDocumentMember& m : scan.mMembers) {
                if (m.mKey == key)
                    return m.mKind == CredDocumentMember::eText ? m.mText : String();
            }
        }
        return String();
    };
    account = member("account");
    urlToken = member("urltoken");
    cohort = member("customercohort");
}

// Runs AddCredential without upload, as a reply that started another sign-in would go on without
// end. Text that does not parse gives empty data, so existing contents are kept.
void NetworkCredentials::StoreCredentialReply(const String& name, const String& text) {
    if (OpenStore() == nullptr)
        return;
    Map<String, String> data;
    EntitlementArray entitlements;
    ParseCredentialDocument(text, data, entitlements);
    AddCredential(name, data, entitlements, false, nullptr, nullptr);
}

// ---- Sign-in -----------------------------------------------------------------------------------

String NetworkCredentials::BuildSignInBody() {
    NetworkDocumentSet documents;
    String record = "{";
    bool first = true;
    Map<String, String> ids = CredReadValue<Map<String, String>>(mpStore, "machineidentifiers");
    if (!ids.empty()) {
        String machineId;
        if (KVPlatform* platform = KVPlatform::Get())
            platform->GetMachineID(machineId);
        // Added to the local copy only, so the identity is sent but not saved.
        ids[String(kCredMachineId)] = machineId;
    }
    // Machine and entitlement keys are sent in lower case, while credential keys keep the case in
    // which they were stored.
    CredAppendPairs(record, ids, true, first);
    record += "}";
    documents.AddDocument(String("machineidentifiers"), record);
    for (const auto& entry : ReadCredentials()) {
        Map<String, String> data;
        EntitlementArray entitlements;
        String unused;
        // GetCredential is used because the store's own map leaves out values kept as secrets.
        GetCredential(entry.first, data, entitlements, unused);
        if (data.empty() && entitlements.IsEmpty())
            continue;
        String text = "{";
        bool firstPair = true;
        CredAppendPairs(text, data, false, firstPair);
        if (!entitlements.IsEmpty()) {
            // A credential with entitlements but no pairs must not begin with a comma.
            if (!firstPair)
                text += ",";
            text += "\"entitlements\":[";
            for (int32_t i = 0; i < entitlements.GetSize(); ++i) {
                text += i == 0 ? "{" : ",{";
                bool firstEntitlementPair = true;
                CredAppendPairs(text, entitlements[i], true, firstEntitlementPair);
                text += "}";
            }
            text += "]";
        }
        text += "}";
        documents.AddDocument(entry.first, text);  // refused names are left out
    }
    return documents.FinishBody();
}

// Failures before the request is queued call the callback at once, inside this call. Otherwise it
// is called from Update, after the reply has been queued.
void NetworkCredentials::UploadCredentials(CredentialCallback callback, void* user) {
    if (OpenStore() == nullptr) {
        if (callback != nullptr)
            callback(Set<String>(), String("No Credentials"), user);
        return;
    }
    String url;
    NetworkAPI::BuildServiceUrl(eNetworkAPIService_Auth, url);
    // The body carries the passwords: never in the clear to another machine.
    if (!HttpIsPrivateChannel(url)) {
        ConsolePrintf("Credentials: the sign-in address is neither https nor this machine; not signing in\n");
        if (callback != nullptr)
            callback(Set<String>(), String(kCredInsecureAddress), user);
        return;
    }
    const String body = BuildSignInBody();
    Map<String, String> headers;
    NetworkAPI::AddRequestHeaders(headers, url);
    // The reply gets a fresh document set; the one used to build the body has gone with
    // BuildSignInBody.
    auto* record = new CredUploadRecord{callback, user, new NetworkDocumentSet()};
    HttpRequestJob::Queue(new HttpRequestJob(url, String(), &OnUploadCredentialsReply, record, eHttpMethod_POST, body,
                                             mSignInTimeoutSeconds, &headers));
}

void NetworkCredentials::OnUploadCredentialsReply(HttpRequestJob* job, void* pRecord) {
    // Both owners are set up first, so the record and its documents are freed on each way out.
    std::unique_ptr<CredUploadRecord> record(static_cast<CredUploadRecord*>(pRecord));
    std::unique_ptr<NetworkDocumentSet> documents(record->mpDocuments);
    auto reply = std::make_unique<Reply>();
    reply->mCallback = record->mCallback;
    reply->mpUser = record->mpUser;
    const HttpResponse& response = job->mRequest.mResponse;
    // Only statuses 200 to 299 count as success. A transport error takes precedence over the
    // generic status text.
    if (!response.mError.empty() || response.mStatusCode < 200 || response.mStatusCode > 299) {
        reply->mbRequestFailed = true;
        reply->mError = !response.mError.empty() ? response.mError : String("Http Status Error");
    } else {
        // An error found here leaves mbRequestFailed false: no documents are kept, yet the
        // callback still gets the list of stored credentials along with the error.
        documents->ParseReply(reply->mError, response.mBody, NetworkAPI::GetItemKey(response.mHeaders));
        if (reply->mError.empty()) {
            for (const auto& entry : documents->GetDocuments()) {
                // Skips documents of the set that did not come with this reply.
                if ((entry.second->mFlags & NetworkDocument::eDocumentReceived) == 0)
                    continue;
                String text;
                documents->ReadDocument(entry.first, text);
                reply->mDocuments.emplace_back(entry.first, text);
            }
        }
    }
    NetworkCredentials* credentials = Get();
    if (credentials == nullptr)
        return;
    // mReplies is shared with Update, which empties it under the same lock.
    CriticalSectionGuard guard(credentials->mRepliesLock);
    credentials->mReplies.push_back(std::move(reply));
}

void NetworkCredentials::Update() {
    std::vector<std::unique_ptr<Reply>> replies;
    {
        CriticalSectionGuard guard(mRepliesLock);
        // Swapped out so that the lock is not held while replies are applied. Callbacks may take
        // long or start a new sign-in, and replies that arrive meanwhile wait for the next call.
        replies.swap(mReplies);
    }
    for (std::unique_ptr<Reply>& reply : replies)
        ApplyReply(*reply);
}

void NetworkCredentials::ApplyReply(Reply& reply) {
    // The request itself failed, so the store is not touched and the callback gets an empty set of
    // names.
    if (reply.mbRequestFailed) {
        if (reply.mCallback != nullptr)
            reply.mCallback(Set<String>(), reply.mError, reply.mpUser);
        return;
    }
    for (const auto& [name, text] : reply.mDocuments) {
        // The token document sets session state and is not stored as a credential. Empty values
        // matter: an empty account or cohort removes its header, and an empty URL token overwrites
        // the stored one.
        if (name == "token") {
            String account, urlToken, cohort;
            ParseTokenDocument(text, account, urlToken, cohort);
            NetworkAPI::SetToken(account);
            SetKVGAccountURLToken(urlToken);
            NetworkAPI::SetCustomerCohort(cohort);
        } else if (name != "machineidentifiers" && !text.empty()) {
            StoreCredentialReply(name, text);
        }
    }
    if (reply.mCallback != nullptr) {
        Set<String> names;
        // Read after all documents are applied, so the callback also sees credentials that this
        // reply added.
        GetCredentialList(names);
        reply.mCallback(names, reply.mError, reply.mpUser);
    }
}
