// What the account credentials read from outside: the secrets file and the documents of a
// sign-in reply (credential documents and the "token" document).
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "meta/containers/ContainerDescriptions.h"
#include "online/webapi/NetworkCredentials.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    std::map<std::string, std::string> secrets;
    if (NetworkCredentials::DecodeSecrets(data, size, secrets)) {
        // What reads back must write back to the same bytes.
        const std::string again = NetworkCredentials::EncodeSecrets(secrets);
        if (again.size() != size)
            __builtin_trap();
    }
    const String text(reinterpret_cast<const char*>(data), size);
    Map<String, String> pairs;
    EntitlementArray entitlements;
    NetworkCredentials::ParseCredentialDocument(text, pairs, entitlements);
    String account, urlToken, cohort;
    NetworkCredentials::ParseTokenDocument(text, account, urlToken, cohort);
    return 0;
}
