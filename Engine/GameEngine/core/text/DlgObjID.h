#pragma once
// Identifier of a dialog object: the Symbol of its text, 8 bytes.
#include <compare>

#include "core/text/Symbol.h"

class String;

class DlgObjID {
public:
    // Text of the shared default identifier.
    static constexpr const char* kDefaultText = "_*_**_TheEnd_**_*_";

    Symbol mID;

    // The shared default identifier, Symbol("_*_**_TheEnd_**_*_").
    constexpr DlgObjID() : mID(kDefaultText) {}
    // The Symbol of `text`.
    explicit DlgObjID(const String& text);
    constexpr explicit DlgObjID(Symbol id) : mID(id) {}

    // Takes a new identifier. New identifiers are made from an empty text in this runtime,
    // so the value becomes the empty Symbol, which differs from the default identifier.
    void AssignNew();

    friend constexpr bool operator==(const DlgObjID&, const DlgObjID&) = default;
    friend constexpr std::strong_ordering operator<=>(const DlgObjID&, const DlgObjID&) = default;
};

static_assert(sizeof(DlgObjID) == 8);

// The key order of the dialog maps and sets whose type names it: by the identifier's 64-bit
// value, as an unsigned number.
struct DlgObjIDLess {
    constexpr bool operator()(const DlgObjID& a, const DlgObjID& b) const { return a.mID.GetCRC() < b.mID.GetCRC(); }
};
