#pragma once
// Test helper: hands an animated value its stored form (bytes written by hand) through a
// binary meta stream in memory, with a key-data block of the given size, as the animation
// reader does.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "meta/MemoryStorage.h"
#include "meta/reflection/values/MetaStream.h"

struct StoredKeys {
    std::vector<uint8_t> bytes;

    template <class T>
    StoredKeys& Put(T value) {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof raw);
        bytes.insert(bytes.end(), raw, raw + sizeof raw);
        return *this;
    }
    StoredKeys& Append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// Runs `value.Serialize` over `stored` with a key-data block of `keyData.size()` bytes;
// answers its result and leaves the bytes used in *pUsed.
inline int ReadStoredKeys(AnimationValueInterfaceBase& value, const std::vector<uint8_t>& stored,
                          std::vector<uint8_t>& keyData, int32_t* pUsed = nullptr) {
    auto* written = new metatest::MemoryStorage();
    Ptr<MetaStreamStorage> storage(written);
    MetaStream writer;
    EXPECT_TRUE(writer.OpenOnStorage(storage, eMetaStream_Write, MetaStreamOpenParams{}));
    std::vector<uint8_t> copy = stored;
    writer.SerializeBytes(copy.data(), static_cast<uint32_t>(copy.size()));
    writer.Close();

    MetaStream reader;
    EXPECT_TRUE(reader.OpenOnStorage(metatest::MakeStorage(written->mBytes), eMetaStream_Read, MetaStreamOpenParams{}));
    AnimationValueSerializeContext context;
    context.mpStream = &reader;
    context.mpBase = keyData.data();
    context.mSize = static_cast<int32_t>(keyData.size());
    const int result = value.Serialize(context, 0);
    reader.Close();
    if (pUsed != nullptr)
        *pUsed = context.mUsed;
    return result;
}
