#pragma once
// A cloud session reply (or a manifest, which keeps one) as the checks read it: the members of
// its top-level object and, of its "files" array, the members of each element. Read through
// yajl's callback parser, which keeps its nesting on the heap: no depth of text runs out of
// stack. Values deeper than those are skipped and count only by their kind.
#include <cstdint>
#include <vector>

#include "core/text/String.h"

class CloudReplyDocument {
public:
    struct Value {
        enum Kind : int32_t { eNull, eBool, eNumber, eString, eArray, eObject };
        Kind mKind = eNull;
        // Whole numbers written without fraction or exponent, by the range they fit.
        bool mbInt32 = false;
        bool mbInt64 = false;
        int64_t mInteger = 0;
        String mText;  // of a string
    };
    // By name, each name once (the first occurrence of a repeated member): gathered as they
    // come and put in order when their object closes, in one block per object.
    using Members = std::vector<std::pair<String, Value>>;

    struct Element {
        bool mbObject = false;
        Members mMembers;
    };

    // False unless the whole text is one JSON object (strict JSON; strings are taken as bytes,
    // not checked as UTF-8).
    bool Read(const String& text);

    // A member of the top-level object, or null.
    const Value* Find(const char* name) const;
    // Of the "files" member, when it is an array: its elements in order.
    const std::vector<Element>& Files() const { return mFiles; }

    // Of members put in order.
    static const Value* FindIn(const Members& members, const char* name);

    // The steps the yajl callbacks take (public for the callbacks only).
    void OnScalar(Value value);
    void OnKey(const String& key);
    void OnOpen(Value::Kind kind);
    void OnClose();

private:
    Members mMembers;
    std::vector<Element> mFiles;
    bool mbObject = false;
    int32_t mDepth = 0;           // containers open
    bool mbInFiles = false;       // the open top-level member is the "files" array
    bool mbFilesSeen = false;     // a top-level "files" member came: a later one is skipped
    String mKey;                  // the current key of the top-level object
    String mElementKey;           // the current key of a files element
};
