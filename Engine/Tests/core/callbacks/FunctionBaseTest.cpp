/*
 * Checks the callback objects that wrap a free function or a method of an object. The free
 * functions and Listener store the value or address they receive and count their calls, which
 * shows whether a call took place, what arrived and whether a reference was passed on uncopied.
 * Further tests compare equality across kinds, follow the used bytes of the memory pools around
 * creation and deletion, and install a fake type description. The globals and the description hook
 * outlive a single test, so tests reset the counters they rely on and remove the hook when done.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "core/memory/DeleteFlags.h"
#include "core/memory/FixedSizePool.h"
#include "core/callbacks/FunctionImpl.h"
#include "core/callbacks/MethodImpl.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"

namespace {

bool gBool = false;
int gInt = 0;
float gFloat = 0.0f;
const String* gpString = nullptr;
int gCalls = 0;

void TakeBool(bool value) { gBool = value; ++gCalls; }
// Stores the opposite of what it is given. Because the body differs from TakeBool, a linker that
// folds identical functions cannot give both one address, and the equality test needs two
// addresses.
void TakeBoolToo(bool value) { gBool = !value; ++gCalls; }
void TakeInt(int value) { gInt = value; ++gCalls; }
void TakeFloat(float value) { gFloat = value; ++gCalls; }
// Keeps the address and not the text, so a test can tell the caller's own object from a copy.
void TakeString(const String& value) { gpString = &value; ++gCalls; }

// Stands in for a counted handle passed by value.
struct Resource {
    int mRefs = 0;
    // A friend defined inside the class is found only by argument-dependent lookup on Resource*.
    // It just adjusts the count and frees nothing at zero, so a Resource may live on the stack.
    friend void PtrModifyRefCount(Resource* resource, int delta) { resource->mRefs += delta; }
};
int gRefsDuringCall = 0;
// The parameter holds a reference of its own, so the count read here includes it.
void TakeResource(Ptr<Resource> resource) { gRefsDuringCall = resource->mRefs; ++gCalls; }

class Listener {
public:
    void OnBool(bool value) { mBool = value; ++mCalls; }
    void OnOtherBool(bool value) { mBool = !value; ++mCalls; }
    void OnString(const String& value) { mpString = &value; ++mCalls; }
    bool mBool = false;
    const String* mpString = nullptr;
    int mCalls = 0;
};

using BoolFunction = FunctionImpl<void (*)(bool), void (*)(bool)>;
using IntFunction = FunctionImpl<void (*)(int), void (*)(int)>;
using BoolOptimized = MethodOptimizedImpl<Listener, void (*)(bool)>;
using BoolComplex = MethodComplexImpl<Listener, void (*)(bool)>;

int gDestroyed = 0;
// Counts destructor runs, which lets a test tell destruction from the release of memory. It adds
// no fields, so its pooled form draws from the same 24-byte pool.
class CountingFunction : public IntFunction {
public:
    using IntFunction::IntFunction;
    ~CountingFunction() override { ++gDestroyed; }
};

// The address of a static byte serves as a unique pointer that is not null. It may be compared but
// never read through.
MetaClassDescription* FakeBoolDescription() {
    static char sFake;
    return reinterpret_cast<MetaClassDescription*>(&sFake);
}

uint64_t UsedBytes(FixedSizePool* pool) { return pool != nullptr ? pool->GetUsedBytes() : 0; }

}  // namespace

TEST(FunctionImpl, EqualityComparesSignatureAndFunction) {
    BoolFunction takeBool(&TakeBool);
    BoolFunction sameFunction(&TakeBool);
    BoolFunction otherFunction(&TakeBoolToo);
    // The same address under another signature.
    IntFunction sameAddress(reinterpret_cast<void (*)(int)>(reinterpret_cast<void (*)()>(&TakeBool)));
    // Equals is virtual and runs on the left operand, so the pair with different signatures is
    // tried both ways round.
    struct Case { const FunctionBase& a; const FunctionBase& b; bool equal; } cases[] = {
        {takeBool, sameFunction, true},
        {takeBool, otherFunction, false},
        {takeBool, sameAddress, false},
        {sameAddress, takeBool, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.Equals(c.b), c.equal);
}

TEST(FunctionImpl, CallsWithTheValueItIsGiven) {
    gCalls = 0;
    bool flag = true;
    // Call takes a pointer to the value, not the value itself, and the callback reads it as its
    // own parameter type.
    BoolFunction(&TakeBool).Call(&flag, nullptr);
    EXPECT_TRUE(gBool);
    int number = 42;
    IntFunction(&TakeInt).Call(&number, nullptr);
    EXPECT_EQ(gInt, 42);
    float real = 2.5f;
    FunctionImpl<void (*)(float)>(&TakeFloat).Call(&real, nullptr);
    EXPECT_EQ(gFloat, 2.5f);
    // References are passed on, not copied.
    String text("hello");
    FunctionImpl<void (*)(const String&)>(&TakeString).Call(&text, nullptr);
    EXPECT_EQ(gpString, &text);
    EXPECT_EQ(gCalls, 4);

    // The four-value call takes the argument pointer and the description.
    number = 7;
    // The pointer to number travels in the first 64-bit value, and the second, here 0, stands for
    // a null description.
    IntFunction(&TakeInt).CallWith4(reinterpret_cast<uint64_t>(&number), 0, 0, 0);
    EXPECT_EQ(gInt, 7);

    { // No value to read: nothing is called.
        gCalls = 0;
        IntFunction(&TakeInt).Call(nullptr, nullptr);
        EXPECT_EQ(gCalls, 0);
    }
}

TEST(FunctionImpl, CountedValuesPassedByValueAreReleasedAfterTheCall) {
    Resource resource;
    Ptr<Resource> handle(&resource);
    FunctionImpl<void (*)(Ptr<Resource>)>(&TakeResource).Call(&handle, nullptr);
    // The handle holds one reference and the by-value parameter a second, so the function sees 2.
    // Once the parameter is destroyed the count is back at 1; a higher count would mean a leaked
    // reference.
    EXPECT_EQ(gRefsDuringCall, 2);  // the temporary copy
    EXPECT_EQ(resource.mRefs, 1);
}

TEST(FunctionImpl, NoBoundObjectAndTheHookedArgumentDescription) {
    BoolFunction callback(&TakeBool);
    EXPECT_EQ(callback.GetBoundObject(), nullptr);
    EXPECT_EQ(callback.GetArgumentMetaClassDescription(), nullptr);
    // The hook is looked up at each query, so a callback built before the installation sees the
    // description too, and loses it again after the removal.
    TypeDescriptionHook<bool>::Install(&FakeBoolDescription);
    EXPECT_EQ(callback.GetArgumentMetaClassDescription(), FakeBoolDescription());
    Listener listener;
    EXPECT_EQ(BoolOptimized(&listener, &Listener::OnBool).GetArgumentMetaClassDescription(), FakeBoolDescription());
    // The hook is shared by everything that asks about bool, so leaving it installed would carry
    // the fake into later tests.
    TypeDescriptionHook<bool>::Install(nullptr);
    EXPECT_EQ(callback.GetArgumentMetaClassDescription(), nullptr);
}

TEST(FunctionImpl, ComesFromTheSizeClassPoolOfItsSize) {
    // Pins the size that the pool lookup below uses; with another size the test would watch the
    // wrong pool.
    static_assert(sizeof(BoolFunction) == 24);
    FixedSizePool* pool = FixedSizePool::ForSize(24, alignof(void*));
    ASSERT_NE(pool, nullptr);
    const uint64_t before = pool->GetUsedBytes();
    FunctionBase* callback = new BoolFunction(&TakeBool);
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(pool->GetUsedBytes(), before + 24);
    // Deletion goes through the base pointer, yet the bytes must return to the pool the derived
    // object came from.
    DeleteWithFlags(callback, kDeleteFlag_Free);
    EXPECT_EQ(pool->GetUsedBytes(), before);
}

TEST(FunctionImpl, CallerMemoryFlagRunsTheDestructorAndFreesNothing) {
    FixedSizePool* pool = FixedSizePool::ForSize(24, alignof(void*));
    const uint64_t before = UsedBytes(pool);
    alignas(16) unsigned char buffer[sizeof(CountingFunction)];
    // Placement new builds the callback in the local buffer and takes nothing from the pool.
    // Deleting it must therefore leave the pool's count as it was, even with the free flag set as
    // well.
    FunctionBase* callback = new (buffer) CountingFunction(&TakeInt);
    gDestroyed = 0;
    DeleteWithFlags(callback, kDeleteFlag_Free | kDeleteFlag_CallerMemory);
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(UsedBytes(pool), before);

    // The pooled form with flag 1 runs the destructor and frees.
    FunctionBase* pooled = new CountingFunction(&TakeInt);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(UsedBytes(pool), before + 24);
    DeleteWithFlags(pooled, kDeleteFlag_Free);
    // The counter is not reset between the two halves: 1 from the buffer object, 2 after the
    // pooled one.
    EXPECT_EQ(gDestroyed, 2);
    EXPECT_EQ(UsedBytes(pool), before);
}

TEST(MethodImpl, EqualityComparesObjectAndMethodAcrossForms) {
    Listener a;
    Listener b;
    int owner = 0;
    BoolOptimized optimized(&a, &Listener::OnBool);
    BoolComplex complex(&a, &Listener::OnBool, &owner);
    BoolOptimized otherObject(&b, &Listener::OnBool);
    BoolOptimized otherMethod(&a, &Listener::OnOtherBool);
    BoolFunction plain(&TakeBool);
    // The first two have the same target and method, so they are equal both ways although only one
    // carries an owner. Another target, another method or a plain function makes a pair unequal.
    struct Case { const FunctionBase& x; const FunctionBase& y; bool equal; } cases[] = {
        {optimized, complex, true},
        {complex, optimized, true},
        {optimized, otherObject, false},
        {optimized, otherMethod, false},
        {optimized, plain, false},
        {plain, optimized, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.x.Equals(c.y), c.equal);
}

TEST(MethodImpl, CallsTheMethodOnItsObject) {
    Listener listener;
    bool flag = true;
    BoolOptimized(&listener, &Listener::OnBool).Call(&flag, nullptr);
    EXPECT_TRUE(listener.mBool);
    int owner = 0;
    flag = true;
    BoolComplex(&listener, &Listener::OnOtherBool, &owner).CallWith4(reinterpret_cast<uint64_t>(&flag), 0, 0, 0);
    // OnOtherBool stores the opposite of its argument, so true turns into false. The earlier call
    // had left true, so the change shows that this method ran.
    EXPECT_FALSE(listener.mBool);
    String text("x");
    MethodOptimizedImpl<Listener, void (*)(const String&)>(&listener, &Listener::OnString).Call(&text, nullptr);
    EXPECT_EQ(listener.mpString, &text);
    EXPECT_EQ(listener.mCalls, 3);

    { // No value to read: nothing is called.
        BoolOptimized(&listener, &Listener::OnBool).Call(nullptr, nullptr);
        EXPECT_EQ(listener.mCalls, 3);
    }
}

TEST(MethodImpl, BoundObjectIsTheListener) {
    Listener listener;
    int owner = 0;
    EXPECT_EQ(BoolOptimized(&listener, &Listener::OnBool).GetBoundObject(), &listener);
    // The complex form reports its owner and not the object it calls, so removing callbacks by
    // object goes by the owner.
    EXPECT_EQ(BoolComplex(&listener, &Listener::OnBool, &owner).GetBoundObject(), &owner);
}

TEST(MethodImpl, MakeMethodCallbackPicksTheFormAndItsPool) {
    Listener listener;
    int owner = 0;
    FixedSizePool& methodPool = FunctionBase::MethodPool();
    FixedSizePool* complexPool = FunctionBase::SizeClassPool(sizeof(BoolComplex));
    ASSERT_NE(complexPool, nullptr);
    const uint64_t methodBefore = methodPool.GetUsedBytes();
    const uint64_t complexBefore = complexPool->GetUsedBytes();

    // The first argument is the owner and the second the call target. When they are the same
    // object one pointer serves both, and the optimized form is chosen; a separate owner needs the
    // complex form.
    FunctionBase* optimized = MakeMethodCallback(&listener, &listener, &Listener::OnBool);
    FunctionBase* complex = MakeMethodCallback(&owner, &listener, &Listener::OnBool);
    ASSERT_NE(dynamic_cast<BoolOptimized*>(optimized), nullptr);
    ASSERT_NE(dynamic_cast<BoolComplex*>(complex), nullptr);
    // Pools count whole elements, so the growth is compared with the element size and not with the
    // size of the callback.
    EXPECT_EQ(methodPool.GetUsedBytes(), methodBefore + FunctionBase::kMethodPoolElementSize);
    EXPECT_EQ(complexPool->GetUsedBytes(), complexBefore + complexPool->GetElementSize());
    EXPECT_TRUE(optimized->Equals(*complex));

    DeleteWithFlags(optimized, kDeleteFlag_Free);
    DeleteWithFlags(complex, kDeleteFlag_Free);
    EXPECT_EQ(methodPool.GetUsedBytes(), methodBefore);
    EXPECT_EQ(complexPool->GetUsedBytes(), complexBefore);
}

namespace {
// A callback kind that keeps the base's further queries and call entries.
class OnlyTwoValueCall : public FunctionBase {
public:
    bool Equals(const FunctionBase& other) const override { return &other == this; }
    // Counts calls so that a base entry which forwarded to Call would be noticed.
    void Call(void*, MetaClassDescription*) override { ++mCalls; }
    int mCalls = 0;
};
}  // namespace

TEST(FunctionBase, FurtherQueriesAnswerNullAndFurtherCallsAnswerTheCallOfEachKind) {
    Listener listener;
    int owner = 0;
    BoolFunction function(&TakeBool);
    BoolOptimized optimized(&listener, &Listener::OnBool);
    BoolComplex complex(&listener, &Listener::OnBool, &owner);
    OnlyTwoValueCall plain;
    FunctionBase* const kinds[] = {&function, &optimized, &complex, &plain};
    for (FunctionBase* callback : kinds) {
        EXPECT_EQ(callback->GetSecondArgumentMetaClassDescription(), nullptr);
        EXPECT_EQ(callback->GetThirdArgumentMetaClassDescription(), nullptr);
        EXPECT_EQ(callback->GetFourthArgumentMetaClassDescription(), nullptr);
    }
    // Each entry passes the first value as the argument pointer: the flag arrives as given.
    using Entry = void (*)(FunctionBase&, bool*);
    // Lambdas without captures convert to plain function pointers, so one loop can run each entry
    // on each kind of callback.
    const struct {
        const char* mName;
        Entry mCall;
    } entries[] = {
        {"one value", [](FunctionBase& c, bool* v) { c.CallWith1(reinterpret_cast<uint64_t>(v)); }},
        {"three values", [](FunctionBase& c, bool* v) { c.CallWith3(reinterpret_cast<uint64_t>(v), 0, 0); }},
        {"four values", [](FunctionBase& c, bool* v) { c.CallWith4(reinterpret_cast<uint64_t>(v), 0, 0, 0); }},
    };
    for (const auto& entry : entries) {
        for (bool value : {true, false}) {
            // Both targets start at the opposite of the value, so a call that never happens fails
            // the check.
            gBool = !value;
            listener.mBool = !value;
            entry.mCall(function, &value);
            EXPECT_EQ(gBool, value) << entry.mName;
            entry.mCall(optimized, &value);
            EXPECT_EQ(listener.mBool, value) << entry.mName;
            // The optimized and the complex callback share this listener. Without the reset the
            // result of the first would hide a missing call of the second.
            listener.mBool = !value;
            entry.mCall(complex, &value);
            EXPECT_EQ(listener.mBool, value) << entry.mName;
        }
        // The base bodies do nothing.
        bool value = true;
        entry.mCall(plain, &value);
        EXPECT_EQ(plain.mCalls, 0) << entry.mName;
    }
}
