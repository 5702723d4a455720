// Real containers run through the ContainerInterface description and the runner that the
// start-up registration installs: each element is handled by its own type's operation (or
// the id's default), found through the element type's hook.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "containers/DCArray.h"
#include "containers/List.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/digest/CRC.h"
#include "core/base/MetaOperationHook.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/descriptions/CollectRequest.h"
#include "meta/reflection/descriptions/ContainerInterfaceDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"

namespace container_interface_description_test {

namespace {

// An element type the meta layer does not describe.
struct Opaque {
    int mValue = 0;
};

class ContainerInterfaceDescription : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterAllTypes(); }

    // Runs `id` on the container as the ContainerInterface description's object.
    static int Run(int32_t id, ContainerInterface& container, void* userData) {
        return Meta_RunOperation(id, &container, GetTypeDescription<ContainerInterface>(), nullptr, userData);
    }
};

// Bytes appended in memory order, as the element types' CRC operations read them.
class Bytes {
public:
    template <class T>
    Bytes& Add(const T& value) {
        const auto* first = reinterpret_cast<const uint8_t*>(&value);
        mBytes.insert(mBytes.end(), first, first + sizeof(T));
        return *this;
    }
    Bytes& AddText(const char* text) {
        mBytes.insert(mBytes.end(), text, text + std::strlen(text));
        return *this;
    }
    uint32_t Crc(uint32_t seed) const { return CRC32(seed, mBytes.data(), mBytes.size()); }

private:
    std::vector<uint8_t> mBytes;
};

constexpr uint32_t kSeed = 0x1234ABCDu;

}  // namespace

TEST_F(ContainerInterfaceDescription, StateCrcFoldsEveryElementThroughItsType) {
    DCArray<int> numbers;
    numbers.AddElement(1);
    numbers.AddElement(-2);
    numbers.AddElement(0x01020304);
    const uint8_t kNumberBytes[] = {0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01};

    DCArray<String> texts;
    texts.AddElement(String("ab"));
    texts.AddElement(String());
    texts.AddElement(String("cde"));

    // Values in key order; the keys are not part of the state.
    Map<Symbol, int> counts;
    counts[Symbol("door")] = 7;
    counts[Symbol("window")] = -1;
    Bytes countBytes;
    for (const auto& pair : counts)
        countBytes.Add(pair.second);

    // Symbol has no operation of its own: the default folds its member, the 64-bit CRC.
    Set<Symbol> keys;
    keys.insert(Symbol("alpha"));
    keys.insert(Symbol("beta"));
    Bytes keyBytes;
    for (const Symbol& key : keys)
        keyBytes.Add(key.GetCRC());

    // Vector3 has none either: the default folds x, y and z as floats.
    List<Vector3> path;
    path.push_back(Vector3(1.0f, 2.0f, 3.0f));
    path.push_back(Vector3(-0.5f, 0.0f, 8.0f));
    Bytes pathBytes;
    pathBytes.Add(1.0f).Add(2.0f).Add(3.0f).Add(-0.5f).Add(0.0f).Add(8.0f);

    struct Case {
        const char* mpName;
        ContainerInterface* mpContainer;
        uint32_t mExpected;
    };
    const Case kCases[] = {
        {"DCArray<int>", &numbers, CRC32(kSeed, kNumberBytes, sizeof(kNumberBytes))},
        {"DCArray<String>", &texts, Bytes().AddText("abcde").Crc(kSeed)},
        {"Map<Symbol,int>", &counts, countBytes.Crc(kSeed)},
        {"Set<Symbol>", &keys, keyBytes.Crc(kSeed)},
        {"List<Vector3>", &path, pathBytes.Crc(kSeed)},
    };
    for (const Case& test : kCases) {
        MetaStateCrcData data{kSeed, false};
        EXPECT_EQ(Run(eMetaOperation_StateCrc, *test.mpContainer, &data), eMetaOp_Succeed) << test.mpName;
        EXPECT_EQ(data.mCrc, test.mExpected) << test.mpName;
        // The hook that code below the meta layer calls gives the same.
        MetaStateCrcData hooked{kSeed, false};
        EXPECT_EQ(MetaOperationHook::Run(eMetaOperation_StateCrc, test.mpContainer,
                                         GetTypeDescription<ContainerInterface>(), nullptr, &hooked),
                  eMetaOp_Succeed);
        EXPECT_EQ(hooked.mCrc, test.mExpected) << test.mpName;
    }

    { // An empty container succeeds and leaves the CRC as it was.
        DCArray<int> empty;
        MetaStateCrcData data{kSeed, false};
        EXPECT_EQ(Run(eMetaOperation_StateCrc, empty, &data), eMetaOp_Succeed);
        EXPECT_EQ(data.mCrc, kSeed);
    }
    { // Elements of a type meta does not describe fail.
        DCArray<Opaque> opaque;
        opaque.AddElement();
        MetaStateCrcData data{kSeed, false};
        EXPECT_EQ(Run(eMetaOperation_StateCrc, opaque, &data), eMetaOp_Fail);
        EXPECT_EQ(data.mCrc, kSeed);
    }
}

TEST_F(ContainerInterfaceDescription, KeyNamesComeFromTheKeyTypesText) {
    Map<int, String> byNumber;
    byNumber[5] = "five";
    byNumber[-3] = "minus three";
    Map<String, int> byText;
    byText["door"] = 1;
    Map<float, bool> byFloat;
    byFloat[0.5f] = true;
    Map<Symbol, int> bySymbol;
    bySymbol[Symbol("door")] = 1;

    ContainerInterface& numbers = byNumber;
    EXPECT_EQ(numbers.GetElementName(0), "-3");
    EXPECT_EQ(numbers.GetElementName(1), "5");
    EXPECT_EQ(static_cast<ContainerInterface&>(byText).GetElementName(0), "door");
    EXPECT_EQ(static_cast<ContainerInterface&>(byFloat).GetElementName(0), "0.500000");
    // A Symbol keeps no text.
    EXPECT_EQ(static_cast<ContainerInterface&>(bySymbol).GetElementName(0), "");

    ContainerInterface::Iterator iterator = numbers.CreateIterator();
    EXPECT_EQ(numbers.IteratorGetElementName(iterator), "-3");
}

TEST_F(ContainerInterfaceDescription, ScriptBindingAndCollectingRunThroughTheDescription) {
    List<Vector3> path;
    path.push_back(Vector3(1.0f, 2.0f, 3.0f));
    path.push_back(Vector3(4.0f, 5.0f, 6.0f));

    EXPECT_EQ(Run(eMetaOperation_AttachScript, path, nullptr), eMetaOp_Succeed);
    EXPECT_TRUE(path.IsScriptBound());
    EXPECT_EQ(Run(eMetaOperation_DetachScript, path, nullptr), eMetaOp_Succeed);
    EXPECT_FALSE(path.IsScriptBound());

    // The elements themselves, in order.
    CollectRequest vectors(GetTypeDescription<Vector3>());
    EXPECT_EQ(Run(eMetaOperation_CollectByType, path, &vectors), eMetaOp_Succeed);
    ASSERT_EQ(vectors.GetCount(), 2);
    EXPECT_EQ(vectors.GetResult(0), &path.front());
    EXPECT_EQ(vectors.GetResult(1), &path.back());

    // The elements' members, found by the default walk inside each element.
    CollectRequest floats(GetTypeDescription<float>());
    EXPECT_EQ(Run(eMetaOperation_CollectByType, path, &floats), eMetaOp_Succeed);
    ASSERT_EQ(floats.GetCount(), 6);
    EXPECT_EQ(floats.GetResult(0), &path.front().x);
    EXPECT_EQ(floats.GetResult(5), &path.back().z);

    // The description resolves a ContainerInterface pointer to the concrete container.
    void* object = static_cast<ContainerInterface*>(&path);
    MetaClassDescription* type = GetTypeDescription<ContainerInterface>();
    GetTypeDescription<ContainerInterface>()->ResolveConcrete(&object, &type);
    EXPECT_EQ(object, static_cast<ContainerInterface*>(&path));
    EXPECT_EQ(type, path.GetMetaClassDescription());
}

}  // namespace container_interface_description_test
