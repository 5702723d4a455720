#pragma once
// The reference dialog data holds to a localized line: the line's number. It caches nothing:
// every question looks the line up again in the language databases (LanguageDB) and answers
// in the language selection of the database that holds it. Id 0 names no line.
//
// Stored layout: mID (uint32).
#include <cstdint>

#include "core/base/Ptr.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class LanguageResProxy {
public:
    LanguageResProxy() = default;
    explicit LanguageResProxy(uint32_t id) : mID(id) {}
    LanguageResProxy(const LanguageResProxy&) = default;
    LanguageResProxy& operator=(const LanguageResProxy&) = default;
    ~LanguageResProxy() { Clear(); }

    void Clear() { mID = 0; }

    // A Ptr to a proxy counts nothing: the proxy belongs to the object that holds it.
    friend void PtrModifyRefCount(LanguageResProxy*, int) {}

    uint32_t mID = 0;
};

KV_META_CLASS_NAME(LanguageResProxy)
KV_META_DECLARE_TYPE(LanguageResProxy)
