#pragma once
// The player's web-service credentials: the store "kvcd.prop" in "<User>/" (the machine
// identifiers and, per credential name, its text pairs and entitlements), the sign-in at the
// "auth" service with all of them, and the reply's effects: the "token" document sets the
// "X-KVG-token" and "X-KVG-customercohort" request headers and the account's URL token, every
// other document becomes a stored credential.
//
//     NetworkCredentials::Create();
//     NetworkCredentials::Get()->LoadCredentials();            // the launcher's account
//     NetworkCredentials::Get()->UploadCredentials(&OnSignedIn, nullptr);
//     ...  NetworkCredentials::Get()->Update();                // each frame: replies take effect
//
// Secrets (passwords and the URL token) never go into "kvcd.prop", which cloud sync and
// uploads may read: they live in a separate file of mode 0600 outside the user folder,
// replaced atomically. The machine identity is not kept at all: each sign-in body asks for it.
// A store that cannot be read is moved aside, not overwritten.
//
// The store is used on the main thread only: a sign-in reply is read on its HTTP worker and
// applied, with its callback, by Update.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "containers/Map.h"
#include "containers/Set.h"
#include "core/text/String.h"
#include "online/webapi/CredentialContainers.h"
#include "os/sync/CriticalSection.h"
#include "resource/handles/Handle.h"

class HttpRequestJob;
class PropertySet;

// (the names of all stored credentials, the error (empty on success), the user argument).
using CredentialCallback = void (*)(const Set<String>& names, const String& error, void* user);

class NetworkCredentials {
public:
    static constexpr int32_t kSignInTimeoutSeconds = 2000;
    // The preference naming further secret data keys ("key1, key2"), besides the password,
    // "pwd", "token" and "url_token".
    static constexpr const char* kSecretKeysPreference = "Credential Secret Keys";

    static void Create();
    // Clears the common request headers, then destroys the instance.
    static void Destroy();
    static NetworkCredentials* Get();
    static bool Exists();
    // The secrets file; by default "playhost/kvcd.secrets" in the user's configuration folder.
    static void SetSecretsPath(const std::string& path);
    static std::string GetSecretsPath();

    // The store, opened on first use on the main thread; null when unavailable.
    PropertySet* OpenStore();
    void LoadCredentials();
    void AddCredential(const String& name, const Map<String, String>& data, const EntitlementArray& entitlements,
                       bool upload, CredentialCallback callback, void* user);
    void UploadCredentials(CredentialCallback callback, void* user);
    void GetCredentialList(Set<String>& names);
    void GetCredential(const String& name, Map<String, String>& data, EntitlementArray& entitlements, String& error);
    void ClearCredential(const String& name);
    bool WriteCredentials();
    String GetKVGAccountURLToken();
    void SetKVGAccountURLToken(const String& token);
    void StoreCredentialReply(const String& name, const String& text);
    // Applies the finished sign-in replies in arrival order and calls their callbacks.
    void Update();
    // The request's completion, on its HTTP worker: reads the reply's documents.
    static void OnUploadCredentialsReply(HttpRequestJob* job, void* record);

    // The transfer time-out of sign-in requests (kSignInTimeoutSeconds unless changed).
    void SetSignInTimeout(int32_t seconds) { mSignInTimeoutSeconds = seconds; }

    // The text of the sign-in request body (the documents of the store).
    String BuildSignInBody();

    // The secrets file format: "KVCS", version 1, a count, then per entry three texts (owner,
    // key, value), each a 32-bit length and its bytes; all numbers little-endian.
    static std::string EncodeSecrets(const std::map<std::string, std::string>& secrets);
    // False (and `out` untouched) for a wrong magic or version, or a count or length that runs
    // past the data.
    static bool DecodeSecrets(const uint8_t* data, size_t size, std::map<std::string, std::string>& out);
    // A credential document of a sign-in reply: string members and 32-bit integers (as their
    // decimal text) into `data`, the string pairs of each object of "entitlements" (any case)
    // into `entitlements`; anything else is dropped, and a text that is no object gives nothing.
    static void ParseCredentialDocument(const String& text, Map<String, String>& data, EntitlementArray& entitlements);
    // The "token" document: its "account", "urltoken" and "customercohort" texts (empty when
    // missing or not texts).
    static void ParseTokenDocument(const String& text, String& account, String& urlToken, String& cohort);
    // Whether `key` of a credential's data is a secret (ASCII case ignored).
    static bool IsSecretKey(const String& key);

private:
    struct Reply;

    NetworkCredentials() = default;
    ~NetworkCredentials();
    // Copies of the store's values (empty when absent or of another type).
    CredentialMap ReadCredentials();
    void WriteBack(const CredentialMap& credentials);
    bool SaveStore();
    bool LoadSecrets();
    bool SaveSecrets();
    static std::string SecretKey(const String& owner, const String& key);
    void ApplyReply(Reply& reply);

    int32_t mSignInTimeoutSeconds = kSignInTimeoutSeconds;
    HandleLock<PropertySet> mhStore;
    PropertySet* mpStore = nullptr;
    // Secrets by SecretKey(owner, key): the credentials' secret data and "url_token".
    std::map<std::string, std::string> mSecrets;
    CriticalSection mRepliesLock{4000};
    std::vector<std::unique_ptr<Reply>> mReplies;
};
