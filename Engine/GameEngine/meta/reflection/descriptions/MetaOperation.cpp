/*
 * Decides which function runs for an operation id on a given type. The type's own entry comes
 * first, then a default installed at run time, then the core table built at compile time, and last
 * a function that answers 2. Meta_RunOperation is the common way in, and the defaults it reaches
 * may call it again for members.
 */
#include "meta/reflection/descriptions/MetaOperation.h"

#include <array>
#include <atomic>

#include "meta/reflection/descriptions/CollectRequest.h"
#include "meta/reflection/descriptions/MetaComparison.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"

namespace {

// Size of both default tables; valid ids run from 0 to 127.
constexpr int32_t kDefaultSlots = 128;

// Unlike the 2 of AnswerNotHandled, this 0 counts as a failure where answers are combined, as in
// Meta_ForEachMember.
int AnswerFail(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Fail; }
int AnswerNotHandled(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_NotHandled; }

// The defaults of the meta core itself; ids not listed answer 2 until a higher layer installs
// its default.
constexpr std::array<MetaOperation, kDefaultSlots> MakeCoreDefaults() {
    // Value-initialised, so every slot not assigned below is null, which Meta_GetDefaultOperation
    // relies on.
    std::array<MetaOperation, kDefaultSlots> defaults{};
    defaults[eMetaOperation_ConvertValue] = &MetaOperation_ConvertValue;
    defaults[eMetaOperation_MakeAnimatedValue] = &AnswerFail;
    defaults[eMetaOperation_MakeKeyframedValue] = &AnswerFail;
    defaults[eMetaOperation_AreEqual] = &MetaOperation_AreEqual;
    defaults[eMetaOperation_FromString] = &MetaOperation_FromString;
    defaults[eMetaOperation_LoadDependants] = &AnswerNotHandled;
    defaults[eMetaOperation_StateCrc] = &MetaOperation_StateCrc;
    defaults[eMetaOperation_AttachScript] = &AnswerNotHandled;
    defaults[eMetaOperation_DetachScript] = &AnswerNotHandled;
    defaults[eMetaOperation_SetName] = &AnswerNotHandled;
    defaults[eMetaOperation_ToString] = &MetaOperation_ToString;
    defaults[eMetaOperation_GetName] = &MetaOperation_GetName;
    defaults[eMetaOperation_CollectByType] = &MetaOperation_CollectObjectsOfType;
    defaults[eMetaOperation_Comparison] = &MetaOperation_Comparison;
    defaults[eMetaOperation_Arithmetic] = &MetaOperation_Arithmetic;
    defaults[eMetaOperation_MakeComputedValue] = &AnswerFail;
    defaults[eMetaOperation_Preload] = &MetaOperation_Preload;
    return defaults;
}

// As a compile-time constant the table is ready before any start-up code runs, whatever the order
// of static initialisation.
constexpr std::array<MetaOperation, kDefaultSlots> kCoreDefaults = MakeCoreDefaults();

// Defaults installed at start-up by the layers above; read without a lock on every call.
std::atomic<MetaOperation> sInstalledDefaults[kDefaultSlots];

}  // namespace

int MetaOperation_AnswerDone(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

MetaOperation Meta_GetDefaultOperation(int32_t id) {
    // Ids 128 and -1 both end here, which keeps the two table reads below in bounds.
    if (id < 0 || id >= kDefaultSlots)
        return &AnswerNotHandled;
    // The acquire pairs with the release in Meta_SetDefaultOperation, so a thread that sees the
    // pointer also sees what was written before it was installed.
    if (MetaOperation installed = sInstalledDefaults[id].load(std::memory_order_acquire))
        return installed;
    // Id 74, for example, has no core entry and answers 2 until a default is installed.
    return kCoreDefaults[id] != nullptr ? kCoreDefaults[id] : &AnswerNotHandled;
}

// An installed default hides the core one for that id; storing null brings the core one back.
void Meta_SetDefaultOperation(int32_t id, MetaOperation op) {
    if (id >= 0 && id < kDefaultSlots)
        sInstalledDefaults[id].store(op, std::memory_order_release);
}

// `pClassDesc` must not be null, as it is used at once; `pObj` and `pMember` are only passed on.
int Meta_RunOperation(int32_t id, void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                      void* pUserData) {
    MetaOperation op = pClassDesc->FindOperation(id);
    if (op == nullptr)
        op = Meta_GetDefaultOperation(id);
    return op(pObj, pClassDesc, pMember, pUserData);
}

bool Meta_AreEqual(const void* a, const void* b, MetaClassDescription* pClassDesc) {
    MetaAreEqualData data;
    data.mpOther = b;
    // The answer is dropped on purpose: MetaOperation_AreEqual answers 0 for a memberless type
    // even when the bytes match, so only mbEqual tells the result.
    Meta_RunOperation(eMetaOperation_AreEqual, const_cast<void*>(a), pClassDesc, nullptr, &data);
    return data.mbEqual;
}
