#pragma once
// Test helpers for the stored form of keyframed values: write a value through the meta stream
// and take its main section and version table apart, and read a hand-written main section
// either directly (the version entry of the current schema) or member by member.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "animation/values/AnimatedValueDescriptions.h"
#include "meta/MemoryStorage.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace keyedtest {

using metatest::Bytes;

// The main section of a written stream image, and its version table.
struct Written {
    Bytes main;
    std::vector<MetaVersionInfo> entries;
};

// Writes `value` of the described type `desc` into a version-6 image and splits it.
inline Written WriteObject(void* value, MetaClassDescription* desc) {
    Ptr<MetaStreamStorage> target(new metatest::MemoryStorage());
    MetaStream stream;
    EXPECT_TRUE(stream.OpenOnStorage(target, eMetaStream_Write, MetaStreamOpenParams{}));
    EXPECT_EQ(Meta_SerializeFull(&stream, value, desc), eMetaOp_Succeed);
    stream.Close();
    const Bytes image = metatest::ReadAll(*target);
    Written out;
    uint32_t mainSize = 0;
    int32_t count = 0;
    std::memcpy(&mainSize, image.data() + 4, 4);
    std::memcpy(&count, image.data() + 16, 4);
    size_t at = 20;
    for (int32_t i = 0; i < count; ++i, at += 12) {
        MetaVersionInfo entry;
        std::memcpy(&entry.mTypeSymbolCrc, image.data() + at, 8);
        std::memcpy(&entry.mVersionCrc, image.data() + at + 8, 4);
        out.entries.push_back(entry);
    }
    out.main.assign(image.begin() + static_cast<std::ptrdiff_t>(at),
                    image.begin() + static_cast<std::ptrdiff_t>(at + mainSize));
    return out;
}

template <class T>
Written Write(KeyframedValue<T>& value) {
    return WriteObject(&value, GetTypeDescription<KeyframedValue<T>>());
}

// A version-6 image of `main` with the version table `entries`.
inline Bytes Image(const Bytes& main, const std::vector<MetaVersionInfo>& entries) {
    metatest::ByteWriter out;
    out.Text("6VSM").U32(static_cast<uint32_t>(main.size())).U32(0).U32(0).I32(static_cast<int32_t>(entries.size()));
    for (const MetaVersionInfo& entry : entries)
        out.U64(entry.mTypeSymbolCrc).U32(entry.mVersionCrc);
    return out.Append(main).Get();
}

// The version entry of the current schema of KeyframedValue<T>: the direct read.
template <class T>
std::vector<MetaVersionInfo> DirectEntries() {
    MetaClassDescription* desc = GetTypeDescription<KeyframedValue<T>>();
    return {MetaVersionInfo{desc->mHash.GetCRC(), desc->GetSerializedVersionInfo()->mVersionCrc}};
}

// Runs operation 74 of `desc` on `value` over a read stream of `main`.
inline int ReadObject(void* value, MetaClassDescription* desc, const Bytes& main,
                      const std::vector<MetaVersionInfo>& entries) {
    MetaStream stream;
    EXPECT_TRUE(stream.OpenOnStorage(metatest::MakeStorage(Image(main, entries)), eMetaStream_Read,
                                     MetaStreamOpenParams{}));
    return Meta_RunOperation(eMetaOperation_Serialize, value, desc, nullptr, &stream);
}

template <class T>
int Read(KeyframedValue<T>& value, const Bytes& main, const std::vector<MetaVersionInfo>& entries) {
    return ReadObject(&value, GetTypeDescription<KeyframedValue<T>>(), main, entries);
}

// The header every keyframed value starts with: the two base blocks, then name and flags.
inline metatest::ByteWriter& KeyedHeader(metatest::ByteWriter& out, uint64_t nameCrc = 0, int32_t flags = 0) {
    return out.U32(0x14).U32(0x10).U64(nameCrc).I32(flags);
}

}  // namespace keyedtest
