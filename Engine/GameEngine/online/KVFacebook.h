#pragma once
// The social-network service: hands out an access token for an application id and a set of
// permissions. This system's service is KVFacebook_Browser, which has no network behind it:
// it is enabled, grants every token request at once and never has a token. One process-wide object, made at engine start-up.
// Main thread only.
#include <cstdint>

#include "core/text/String.h"

class KVFacebook {
public:
    // Reads a decimal number (leading white space and a sign allowed) from the start of
    // `text`; whatever follows is ignored. 0 when the text does not start with a number or the
    // number does not fit in 64 bits.
    static int64_t ParseAppId(const String& text);

    // Asks for an access token into `out`; false when the service refuses. `scriptContext` is
    // the calling script's state.
    virtual bool RequestAccessToken(String& out, void* scriptContext) = 0;
    virtual String GetAccessToken() = 0;
    virtual bool IsRequestPending() { return false; }
    virtual void CancelRequest() {}
    virtual bool IsEnabled() { return true; }

    int64_t mAppId = 0;
    String mPermissions;

protected:
    KVFacebook() = default;
    ~KVFacebook() = default;
};

class KVFacebook_Browser final : public KVFacebook {
public:
    // Makes the process-wide object unless one exists.
    static void Create();
    // Destroys it (when there is one) and clears the process-wide pointer.
    static void Destroy();
    static KVFacebook_Browser* Get();

    bool RequestAccessToken(String& out, void* scriptContext) override;
    String GetAccessToken() override { return String(); }
    bool IsRequestPending() override { return false; }
    void CancelRequest() override {}
    bool IsEnabled() override { return true; }

    virtual ~KVFacebook_Browser() = default;
};

// What the social script functions do with the process-wide object (nothing without one).
namespace SocialService {

void SetAppId(const String& text);
void SetPermissions(const String& text);
bool IsEnabled();
// The service's answer to a token request, with the token (possibly empty) in `out`; false
// without the service.
bool RequestAccessToken(String& out, void* scriptContext);
String GetAccessToken();

}  // namespace SocialService
