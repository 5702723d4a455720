#include "online/KVFacebook.h"

#include <cerrno>
#include <cstdlib>

namespace {

KVFacebook_Browser* spSocial = nullptr;

}  // namespace

int64_t KVFacebook::ParseAppId(const String& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE)
        return 0;
    return static_cast<int64_t>(value);
}

void KVFacebook_Browser::Create() {
    if (spSocial == nullptr)
        spSocial = new KVFacebook_Browser();
}

void KVFacebook_Browser::Destroy() {
    delete spSocial;
    spSocial = nullptr;
}

KVFacebook_Browser* KVFacebook_Browser::Get() {
    return spSocial;
}

bool KVFacebook_Browser::RequestAccessToken(String& out, void* scriptContext) {
    // No login behind this service: every request is granted at once, with no token, as games
    // written against it expect (they then find no token with the token query).
    static_cast<void>(scriptContext);
    out = GetAccessToken();
    return true;
}

namespace SocialService {

void SetAppId(const String& text) {
    if (spSocial != nullptr)
        spSocial->mAppId = KVFacebook::ParseAppId(text);
}

void SetPermissions(const String& text) {
    if (spSocial != nullptr)
        spSocial->mPermissions = text;
}

bool IsEnabled() {
    return spSocial != nullptr && spSocial->IsEnabled();
}

bool RequestAccessToken(String& out, void* scriptContext) {
    return spSocial != nullptr && spSocial->RequestAccessToken(out, scriptContext);
}

String GetAccessToken() {
    return spSocial != nullptr ? spSocial->GetAccessToken() : String();
}

}  // namespace SocialService
