#pragma once
// A small described resource type for the handle and loading tests: ".note" files holding an
// int32 and a String. Counts its live objects so tests can see loads, unloads and leaks.
#include <atomic>

#include "core/String.h"
#include "meta/IntrinsicTypes.h"
#include "meta/TypeDescription.h"

namespace resourcetest {

struct Note {
    static inline std::atomic<int> sLive{0};
    Note() { ++sLive; }
    Note(const Note& other) : mValue(other.mValue), mText(other.mText) { ++sLive; }
    ~Note() { --sLive; }
    int32_t mValue = 0;
    String mText;
};

}  // namespace resourcetest

KV_META_STRUCT_NAME(resourcetest::Note)

template <>
struct MetaTypeDescriptor<resourcetest::Note> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[2];
        desc->mpLifecycle = &MetaStandardLifecycle<resourcetest::Note>::kTable;
        desc->mpExt = "note";
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mValue", KV_META_OFFSET_OF(resourcetest::Note, mValue), GetTypeDescription<int>());
        members.Add(sMembers[1], "mText", KV_META_OFFSET_OF(resourcetest::Note, mText), GetTypeDescription<String>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<resourcetest::Note>(&Describe); }
};
