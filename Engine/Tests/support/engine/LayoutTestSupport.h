#pragma once
// Helpers of the stored-layout tests: objects written to and read from binary meta streams in
// memory, with the main section split out so that it can be compared with bytes written by
// hand, truncated or replaced.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/MemoryStorage.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"

namespace layouttest {

using metatest::Bytes;
using metatest::ByteWriter;

// Fixture of the layout tests that read and write handles: the stream operations of the
// intrinsic types, the resource operations and a handle object cache. Derived fixtures that
// override SetUp call this one first.
class StoredLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    void TearDown() override { HandleObjectCache::Destroy(); }
};

// A written meta stream: its header and version table, its main section and what follows.
struct StreamImage {
    Bytes mHead;
    Bytes mMain;
    Bytes mRest;

    // The whole stream with `main` as its main section.
    Bytes With(const Bytes& main) const {
        Bytes bytes = mHead;
        const uint32_t size = static_cast<uint32_t>(main.size());
        std::memcpy(bytes.data() + 4, &size, sizeof(size));
        bytes.insert(bytes.end(), main.begin(), main.end());
        bytes.insert(bytes.end(), mRest.begin(), mRest.end());
        return bytes;
    }
    // The main section cut to its first `size` bytes.
    Bytes Truncated(size_t size) const { return With(Bytes(mMain.begin(), mMain.begin() + size)); }
};

// Writes `object` through its type's operations 74 and 75; the answer goes to `pAnswer`.
template <class T>
StreamImage WriteImage(T& object, int* pAnswer = nullptr) {
    auto* target = new metatest::MemoryStorage();
    Ptr<MetaStreamStorage> storage(target);
    MetaStream stream;
    EXPECT_TRUE(stream.OpenOnStorage(storage, eMetaStream_Write, MetaStreamOpenParams{}));
    const int answer = Meta_SerializeFull(&stream, &object, GetTypeDescription<T>());
    if (pAnswer != nullptr)
        *pAnswer = answer;
    else
        EXPECT_EQ(answer, eMetaOp_Succeed);
    stream.Close();
    const Bytes& bytes = target->mBytes;
    StreamImage image;
    uint32_t mainSize = 0, entries = 0;
    std::memcpy(&mainSize, bytes.data() + 4, 4);
    std::memcpy(&entries, bytes.data() + 16, 4);
    const size_t head = 20 + 12 * static_cast<size_t>(entries);
    image.mHead.assign(bytes.begin(), bytes.begin() + head);
    image.mMain.assign(bytes.begin() + head, bytes.begin() + head + mainSize);
    image.mRest.assign(bytes.begin() + head + mainSize, bytes.end());
    return image;
}

// Reads `bytes` (a whole stream) into `object` with its operations 74 and 75; the answer.
template <class T>
int ReadBytes(T& object, const Bytes& bytes) {
    MetaStream stream;
    if (!stream.OpenOnStorage(metatest::MakeStorage(bytes), eMetaStream_Read, MetaStreamOpenParams{}))
        return -1;
    const int answer = Meta_SerializeFull(&stream, &object, GetTypeDescription<T>());
    stream.Close();  // prints the stream's messages
    return answer;
}

// The main section of a ".prop" file as a new property set writes it: version 2, no flags,
// and in its block no parents and one group of `type` holding `key` with `value` (the value's
// stored bytes).
inline Bytes OneKeyPropertyFile(MetaClassDescription* type, const char* key, const Bytes& value) {
    ByteWriter body;
    body.I32(0).I32(1).U64(type->GetTypeNameSymbol().GetCRC()).I32(1).U64(Symbol(key).GetCRC()).Append(value);
    const Bytes& bodyBytes = body.Get();
    return ByteWriter().I32(2).U32(0).I32(static_cast<int32_t>(4 + bodyBytes.size())).Append(bodyBytes).Get();
}

// Whether two objects of T are equal through operation 9 (or its default).
template <class T>
bool MetaEqual(const T& a, const T& b) {
    return Meta_AreEqual(&a, &b, GetTypeDescription<T>());
}

// The names of a type's members in description order.
inline std::vector<String> MemberNames(MetaClassDescription* type) {
    std::vector<String> names;
    for (const MetaMemberRecord* member = type->mpFirstMember; member != nullptr; member = member->mpNextMember)
        names.push_back(member->mpName);
    return names;
}

// The ids of a type's operations in registration order (the list holds the latest first).
inline std::vector<int32_t> OperationIds(MetaClassDescription* type) {
    std::vector<int32_t> ids;
    for (const MetaOperationEntry* op = type->mpFirstOperation; op != nullptr; op = op->mpNext)
        ids.insert(ids.begin(), op->mId);
    return ids;
}

}  // namespace layouttest
