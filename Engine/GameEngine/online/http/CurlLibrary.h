#pragma once
// libcurl, loaded when the first transfer or address check needs it rather than when the
// program starts: with what it needs (TLS, Kerberos, LDAP, SSH, IDN, ...) it is some
// twenty-five shared libraries, which the dynamic loader would otherwise map and relocate at
// every start, and its global set-up would run whether the game goes online or not.
#include <curl/curl.h>

// The functions the HTTP client calls.
#define PLAYHOST_CURL_FUNCTIONS(X) \
    X(curl_global_init)            \
    X(curl_easy_init)              \
    X(curl_easy_cleanup)           \
    X(curl_easy_setopt)            \
    X(curl_easy_getinfo)           \
    X(curl_easy_perform)           \
    X(curl_share_init)             \
    X(curl_share_setopt)           \
    X(curl_share_cleanup)          \
    X(curl_slist_append)           \
    X(curl_slist_free_all)         \
    X(curl_url)                    \
    X(curl_url_set)                \
    X(curl_url_get)                \
    X(curl_url_cleanup)            \
    X(curl_free)

// One member per function, named after it.
struct CurlLibrary {
#define PLAYHOST_CURL_MEMBER(name) decltype(&::name) name = nullptr;
    PLAYHOST_CURL_FUNCTIONS(PLAYHOST_CURL_MEMBER)
#undef PLAYHOST_CURL_MEMBER

    // The library of the major version the program was built with, loaded and set up
    // (curl_global_init) on the first call, from any thread, and kept for the rest of the
    // process; null, then and on every later call, when it, one of the functions or its set-up
    // is missing (said once on the console).
    static const CurlLibrary* Get();
};
