// Equality, state CRC, text, preload and conversion of container values through their
// descriptions.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/digest/CRC.h"
#include "core/callbacks/FunctionBase.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/MetaRegistration.h"

namespace opstest {
// An element whose operations show how they were called. Its state CRC folds its value in and
// answers by sign: 1 for a positive value, 2 for zero, 0 for a negative one; its preload counts
// into the request.
struct Probe {
    int32_t mValue = 0;
    bool operator<(const Probe& other) const { return mValue < other.mValue; }
};
inline int sComparisons = 0;
}  // namespace opstest

KV_META_STRUCT_NAME(opstest::Probe)

template <>
struct MetaTypeDescriptor<opstest::Probe> {
    static int AreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        ++opstest::sComparisons;
        auto* data = static_cast<MetaAreEqualData*>(pUserData);
        data->mbEqual = static_cast<opstest::Probe*>(pObj)->mValue ==
                        static_cast<const opstest::Probe*>(data->mpOther)->mValue;
        return eMetaOp_Succeed;
    }
    static int StateCrc(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        const int32_t value = static_cast<opstest::Probe*>(pObj)->mValue;
        auto* data = static_cast<MetaStateCrcData*>(pUserData);
        data->mCrc = CRC32(data->mCrc, &value, sizeof(value));
        return value > 0 ? eMetaOp_Succeed : value == 0 ? eMetaOp_NotHandled : eMetaOp_Fail;
    }
    static int Preload(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        ++*static_cast<int*>(pUserData);
        return eMetaOp_Fail;
    }
    static void Describe(MetaClassDescription* desc) {
        static MetaOperationEntry sOperations[3];
        desc->mpLifecycle = &MetaStandardLifecycle<opstest::Probe>::kTable;
        MetaAddOperation(desc, sOperations[0], eMetaOperation_AreEqual, &AreEqual);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_StateCrc, &StateCrc);
        MetaAddOperation(desc, sOperations[2], eMetaOperation_Preload, &Preload);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<opstest::Probe>(&Describe); }
};

namespace opstest {
// An element that counts how often its description is asked for.
struct Fetched {
    int32_t mValue = 0;
};
inline int sFetchedLookups = 0;
}  // namespace opstest

KV_META_STRUCT_NAME(opstest::Fetched)

template <>
struct MetaTypeDescriptor<opstest::Fetched> {
    static void Describe(MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<opstest::Fetched>::kTable;
    }
    static MetaClassDescription* Get() {
        ++opstest::sFetchedLookups;
        return MetaBuildDescription<opstest::Fetched>(&Describe);
    }
};

namespace container_operations_test {

namespace {

using opstest::Probe;

class ContainerOperations : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        opstest::sComparisons = 0;
    }
};

constexpr uint32_t kSeed = 0x5EEDu;

// Operation 9 of C on a and b (or the default where C has none): the verdict.
template <class C>
bool Equal(const C& a, const C& b) {
    return Meta_AreEqual(&a, &b, GetTypeDescription<C>());
}

// Operation 15 of C from kSeed: the answer and the CRC.
template <class C>
std::pair<int, uint32_t> StateCrc(const C& container) {
    MetaStateCrcData data{kSeed, false};
    const int answer =
        Meta_RunOperation(eMetaOperation_StateCrc, const_cast<C*>(&container), GetTypeDescription<C>(), nullptr, &data);
    return {answer, data.mCrc};
}

template <class T>
uint32_t Fold(uint32_t crc, const T& value) {
    return CRC32(crc, &value, sizeof(value));
}

template <class C>
C Probes(std::initializer_list<int32_t> values) {
    C container;
    for (int32_t value : values) {
        Probe probe{value};
        container.InsertElement(container.GetNumElements(), nullptr, &probe, nullptr);
    }
    return container;
}

}  // namespace

// ---- AreEqual -----------------------------------------------------------------------------

template <class C>
class ContainerEquality : public ContainerOperations {};
using ProbeKinds = ::testing::Types<DCArray<Probe>, Set<Probe>, List<Probe>, Deque<Probe>>;
TYPED_TEST_SUITE(ContainerEquality, ProbeKinds);

TYPED_TEST(ContainerEquality, CountsFirstThenElementsInOrder) {
    struct Case {
        std::initializer_list<int32_t> mA;
        std::initializer_list<int32_t> mB;
        bool mbEqual;
        int mComparisons;
    };
    const Case kCases[] = {
        {{}, {}, true, 0},
        {{1, 2}, {1, 2}, true, 2},
        {{1, 2}, {1, 2, 3}, false, 0},  // counts differ: no element is compared
        {{1, 2}, {1, 3}, false, 2},
        {{1, 5}, {2, 5}, false, 1},     // the walk ends at the first unequal pair
    };
    for (const Case& test : kCases) {
        opstest::sComparisons = 0;
        const TypeParam a = Probes<TypeParam>(test.mA);
        const TypeParam b = Probes<TypeParam>(test.mB);
        MetaAreEqualData data{!test.mbEqual, &b};
        MetaClassDescription* desc = GetTypeDescription<TypeParam>();
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_AreEqual, const_cast<TypeParam*>(&a), desc, nullptr, &data),
                  eMetaOp_Succeed);
        EXPECT_EQ(data.mbEqual, test.mbEqual);
        EXPECT_EQ(opstest::sComparisons, test.mComparisons);
    }
}

TEST_F(ContainerOperations, MapsCompareKeysThenValues) {
    Map<int, String> a;
    a[1] = "one";
    a[2] = "two";
    Map<int, String> b = a;
    EXPECT_TRUE(Equal(a, b));
    b[2] = "TWO";
    EXPECT_FALSE(Equal(a, b));
    Map<int, String> otherKey;
    otherKey[1] = "one";
    otherKey[3] = "two";
    EXPECT_FALSE(Equal(a, otherKey));
    otherKey.erase(3);
    EXPECT_FALSE(Equal(a, otherKey));
    EXPECT_TRUE(Equal(Map<int, String>(), Map<int, String>()));

    // Plain arrays: DArray compares its elements (not only its size fields), capacity aside.
    DArray<int> numbers;
    numbers.AddElement(1);
    numbers.AddElement(2);
    DArray<int> same;
    same.Resize(40);
    same.AddElement(1);
    same.AddElement(2);
    EXPECT_TRUE(Equal(numbers, same));
    same[1] = 3;
    EXPECT_FALSE(Equal(numbers, same));
    EXPECT_TRUE(Equal(SArray<int, 3>{{1, 2, 3}}, SArray<int, 3>{{1, 2, 3}}));
    EXPECT_FALSE(Equal(SArray<int, 3>{{1, 2, 3}}, SArray<int, 3>{{1, 2, 4}}));
}

// ---- StateCrc -----------------------------------------------------------------------------

TEST_F(ContainerOperations, StateCrcFoldsElementsInOrder) {
    Map<int, bool> flags;
    flags[7] = true;
    flags[-1] = false;
    const uint32_t mapCrc = Fold(Fold(Fold(Fold(kSeed, -1), false), 7), true);

    List<int> list;
    list.push_back(3);
    list.push_back(1);
    DCArray<int> array;
    array.AddElement(5);
    array.AddElement(6);
    DArray<int> plain;
    plain.AddElement(5);
    plain.AddElement(6);
    Set<int> set;
    set.insert(2);
    set.insert(1);
    Deque<int> deque;
    deque.push_back(9);
    deque.push_back(8);

    struct Case {
        const char* mpName;
        std::pair<int, uint32_t> mActual;
        uint32_t mExpected;
    };
    const Case kCases[] = {
        {"Map: key then value in key order", StateCrc(flags), mapCrc},
        {"List: front to back", StateCrc(list), Fold(Fold(kSeed, 3), 1)},
        {"DCArray: one more after each element", StateCrc(array), Fold(Fold(kSeed, 5) + 1, 6) + 1},
        {"DArray: nothing between elements", StateCrc(plain), Fold(Fold(kSeed, 5), 6)},
        {"Set: through its ContainerInterface", StateCrc(set), Fold(Fold(kSeed, 1), 2)},
        {"Deque: through its ContainerInterface", StateCrc(deque), Fold(Fold(kSeed, 9), 8)},
        {"empty Map", StateCrc(Map<int, bool>()), kSeed},
        {"empty List", StateCrc(List<int>()), kSeed},
        {"empty DCArray", StateCrc(DCArray<int>()), kSeed},
    };
    for (const Case& test : kCases) {
        EXPECT_EQ(test.mActual.first, eMetaOp_Succeed) << test.mpName;
        EXPECT_EQ(test.mActual.second, test.mExpected) << test.mpName;
    }
}

TEST_F(ContainerOperations, StateCrcAnswersFromEveryElement) {
    // Elements answer 0 for -1 and 2 for 0; every element is visited whatever they answer.
    const uint32_t folded = Fold(Fold(Fold(kSeed, -1), 0), 2);
    // Lists and maps take 2 as success.
    EXPECT_EQ(StateCrc(Probes<List<Probe>>({2, 0})).first, eMetaOp_Succeed);
    EXPECT_EQ(StateCrc(Probes<List<Probe>>({-1, 0, 2})), std::make_pair(int(eMetaOp_Fail), folded));
    Map<int, Probe> map;
    map[1] = Probe{0};
    EXPECT_EQ(StateCrc(map).first, eMetaOp_Succeed);
    map[2] = Probe{-1};
    EXPECT_EQ(StateCrc(map).first, eMetaOp_Fail);
    // The arrays want exactly 1.
    EXPECT_EQ(StateCrc(Probes<DCArray<Probe>>({2, 0})).first, eMetaOp_Fail);
    EXPECT_EQ(StateCrc(Probes<DCArray<Probe>>({-1, 0, 2})),
              std::make_pair(int(eMetaOp_Fail), Fold(Fold(Fold(kSeed, -1) + 1, 0) + 1, 2) + 1));
    DArray<Probe> plain;
    plain.AddElement(Probe{2});
    EXPECT_EQ(StateCrc(plain).first, eMetaOp_Succeed);
    plain.AddElement(Probe{0});
    plain.AddElement(Probe{3});
    EXPECT_EQ(StateCrc(plain), std::make_pair(int(eMetaOp_Fail), Fold(Fold(Fold(kSeed, 2), 0), 3)));
}

// ---- Text and preload ---------------------------------------------------------------------

namespace {

class CallCounter : public FunctionBase {
public:
    explicit CallCounter(int* count) : mpCount(count) {}
    bool Equals(const FunctionBase& other) const override { return &other == this; }
    void Call(void*, MetaClassDescription*) override { ++*mpCount; }

private:
    int* mpCount;
};

}  // namespace

TEST_F(ContainerOperations, ArraysHaveNoTextForm) {
    MetaClassDescription* desc = GetTypeDescription<DCArray<int>>();
    DCArray<int> array;
    array.AddElement(4);
    array.AddElement(5);

    String text("kept");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &array, desc, nullptr, &text), eMetaOp_Succeed);
    EXPECT_EQ(text, "kept");

    int calls = 0;
    array.GetModifiedCallbacks().AddCallback(new CallCounter(&calls));
    { // Text that holds elements cannot make them: the array keeps its contents.
        const String elements("1, 2");
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &array, desc, nullptr, const_cast<String*>(&elements)),
                  eMetaOp_Fail);
        EXPECT_EQ(array.GetSize(), 2);
        EXPECT_EQ(calls, 0);
    }
    const String empty;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &array, desc, nullptr, const_cast<String*>(&empty)),
              eMetaOp_Succeed);
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(calls, 1);

    // The other containers have no text operations: the defaults answer 0 and change nothing.
    Map<int, String> map;
    map[1] = "one";
    String mapText("kept");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &map, GetTypeDescription<Map<int, String>>(), nullptr,
                                &mapText),
              eMetaOp_Fail);
    EXPECT_EQ(mapText, "kept");
}

TEST_F(ContainerOperations, PreloadReachesEveryArrayElement) {
    DCArray<Probe> probes = Probes<DCArray<Probe>>({1, -2, 3});
    int preloaded = 0;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Preload, &probes, GetTypeDescription<DCArray<Probe>>(), nullptr,
                                &preloaded),
              eMetaOp_Succeed);
    EXPECT_EQ(preloaded, 3);
    // Elements without a preload of their own answer 2, which the array ignores.
    DCArray<int> numbers;
    numbers.AddElement(1);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Preload, &numbers, GetTypeDescription<DCArray<int>>(), nullptr, nullptr),
              eMetaOp_Succeed);
}

// State CRC and preload look the element's operation up also for an empty array (so its
// description is built on that first request); the second pass of an empty array does not.
TEST_F(ContainerOperations, EmptyArrayOperationsThatFetchTheElementDescription) {
    DCArray<opstest::Fetched> empty;
    MetaClassDescription* desc = GetTypeDescription<DCArray<opstest::Fetched>>();
    MetaStateCrcData crc{};
    crc.mCrc = kSeed;
    const struct {
        int32_t mId;
        void* mpUserData;
        int mLookups;
    } cases[] = {{eMetaOperation_StateCrc, &crc, 1}, {eMetaOperation_Preload, nullptr, 1},
                 {eMetaOperation_SerializeFinish, nullptr, 0}};
    for (const auto& c : cases) {
        opstest::sFetchedLookups = 0;
        EXPECT_EQ(Meta_RunOperation(c.mId, &empty, desc, nullptr, c.mpUserData), eMetaOp_Succeed) << c.mId;
        EXPECT_EQ(opstest::sFetchedLookups, c.mLookups) << c.mId;
    }
    EXPECT_EQ(crc.mCrc, kSeed);
}

// ---- Conversion ---------------------------------------------------------------------------

namespace {

// Operation 6 of To from `from`.
template <class To, class From>
int Convert(To& to, const From& from) {
    MetaConvertValueData data;
    data.mpFromObj = &from;
    data.mpFromObjDesc = GetTypeDescription<From>();
    return Meta_RunOperation(eMetaOperation_ConvertValue, &to, GetTypeDescription<To>(), nullptr, &data);
}

template <int N>
std::vector<uint32_t> Words(const BitSetBase<N>& bits) {
    return std::vector<uint32_t>(bits.mWords, bits.mWords + N);
}

}  // namespace

TEST_F(ContainerOperations, BitSetsConvertBetweenSizes) {
    BitSetBase<2> two;
    two.mWords[0] = 0x1;
    two.mWords[1] = 0x2;

    BitSetBase<1> narrower;
    narrower.mWords[0] = 0xFFFFFFFFu;
    EXPECT_EQ(Convert(narrower, two), eMetaOp_Succeed);
    EXPECT_EQ(Words(narrower), (std::vector<uint32_t>{0x1}));

    BitSetBase<2> fromOne;  // one word into two: the second becomes 0
    fromOne.mWords[1] = 0xFFu;
    EXPECT_EQ(Convert(fromOne, narrower), eMetaOp_Succeed);
    EXPECT_EQ(Words(fromOne), (std::vector<uint32_t>{0x1, 0}));

    BitSetBase<3> wider;
    wider.mWords[2] = 0xFFu;
    EXPECT_EQ(Convert(wider, two), eMetaOp_Succeed);
    EXPECT_EQ(Words(wider), (std::vector<uint32_t>{0x1, 0x2, 0}));

    BitSetBase<9> widest;
    EXPECT_EQ(Convert(widest, wider), eMetaOp_Succeed);
    EXPECT_EQ(widest.mWords[1], 0x2u);

    { // A value that is not a bit set goes to the default conversion, which knows none.
        BitSetBase<2> target = two;
        const int32_t number = 5;
        EXPECT_EQ(Convert(target, number), eMetaOp_Fail);
        EXPECT_EQ(Words(target), Words(two));
        const DCArray<int> array;
        EXPECT_EQ(Convert(target, array), eMetaOp_Fail);
        EXPECT_EQ(Words(target), Words(two));
    }

    uint32_t count = 0;
    EXPECT_TRUE(Meta_GetBitSetWordCount(GetTypeDescription<BitSetBase<7>>(), &count));
    EXPECT_EQ(count, 7u);
    EXPECT_FALSE(Meta_GetBitSetWordCount(GetTypeDescription<int>(), &count));
    EXPECT_FALSE(Meta_GetBitSetWordCount(GetTypeDescription<SArray<int, 3>>(), &count));
    EXPECT_FALSE(Meta_GetBitSetWordCount(nullptr, &count));
}

TEST_F(ContainerOperations, ContainersConvertThroughTheirInterface) {
    // Same element type: copied in order, appended to what the target holds.
    DCArray<int> numbers;
    numbers.AddElement(1);
    numbers.AddElement(2);
    List<int> list;
    list.push_back(9);
    EXPECT_EQ(Convert(list, numbers), eMetaOp_Succeed);
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{1, 2, 9}));

    // Unkeyed into keyed: the keys are made from the indices (bool from int32: not 0).
    DCArray<String> texts;
    texts.AddElement(String("zero"));
    texts.AddElement(String("one"));
    Map<bool, String> byIndex;
    EXPECT_EQ(Convert(byIndex, texts), eMetaOp_Succeed);
    ASSERT_EQ(byIndex.size(), 2u);
    EXPECT_EQ(byIndex[true], "one");

    // Keyed into a deque: the values in key order.
    Deque<String> values;
    EXPECT_EQ(Convert(values, byIndex), eMetaOp_Succeed);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], "zero");
}
}  // namespace container_operations_test
