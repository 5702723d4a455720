#pragma once
// A small described resource type for the handle and loading tests: ".note" files holding an
// int32 and a String. Counts its live objects so tests can see loads, unloads and leaks.
#include <atomic>

#include "core/text/String.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/locations/ResourceConcreteLocation.h"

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

namespace resourcetest {

// Writes a note {value, text} as the resource `name` of `location` through a meta stream;
// false when any step fails.
inline bool WriteNote(ResourceConcreteLocation& location, const char* name, int32_t value, const char* text) {
    Note note;
    note.mValue = value;
    note.mText = text;
    Ptr<DataStream> target = location.Create(String(name), ResourceConcreteLocation::eStreamMode_Write);
    MetaStream stream;
    if (!target || !stream.OpenOnStream(target, eMetaStream_Write, MetaStreamOpenParams()))
        return false;
    const bool ok = Meta_SerializeFull(&stream, &note, GetTypeDescription<Note>()) == eMetaOp_Succeed;
    return stream.Close() > 0 && ok;
}

}  // namespace resourcetest
