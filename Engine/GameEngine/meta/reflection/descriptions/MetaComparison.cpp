/*
 * Answers ordering questions and computes sums and differences for values known only by their
 * description. Compare, Add and Subtract each fill a request record, send it through
 * Meta_RunOperation and read the outcome from the record or from the answer. A type without the
 * operation ends in one of the two defaults here, which print a message once per type and answer
 * 0, so the caller gets false.
 */
#include "meta/reflection/descriptions/MetaComparison.h"

#include <cstdint>

#include "core/console/ConsoleBase.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "os/sync/CriticalSection.h"

namespace {

// The texts already reported by one default operation. Each type is reported once per run.
class ReportedTexts {
public:
    // True when `text` was not reported before; it is then remembered.
    bool FirstTime(const String& text) {
        // Search and insertion share one lock, so two threads bringing the same text cannot both
        // be told it is new.
        CriticalSectionGuard guard(mLock);
        for (Node* node = mpFirst; node != nullptr; node = node->mpNext) {
            if (node->mText == text)
                return false;
        }
        Node* node = new Node{text, mpFirst};
        if (node != nullptr)
            mpFirst = node;
        return true;
    }

private:
    struct Node {
        String mText;
        Node* mpNext;
    };
    CriticalSection mLock;
    Node* mpFirst = nullptr;
};

// Reports "Need to implement <operation> for "<type>"" once per type; answers 0.
int ReportMissing(ReportedTexts& reported, const char* operation, MetaClassDescription* pClassDesc) {
    // The finished text is the key, so two descriptions with the same cleaned name share one
    // report.
    const String text =
        String::Format("Need to implement %s for \"%s\"", operation, pClassDesc->GetCleanTypeName().c_str());
    if (reported.FirstTime(text))
        ConsolePrintf("%s\n", text.c_str());
    return eMetaOp_Fail;
}

}  // namespace

int MetaOperation_Comparison(void*, MetaClassDescription* pClassDesc, MetaMemberRecord*, void*) {
    static ReportedTexts sReported;
    return ReportMissing(sReported, "MetaOperation_Comparison", pClassDesc);
}

int MetaOperation_Arithmetic(void*, MetaClassDescription* pClassDesc, MetaMemberRecord*, void*) {
    static ReportedTexts sReported;
    return ReportMissing(sReported, "MetaOperation_Arithmetic", pClassDesc);
}

bool MetaClassDescription::Compare(const void* a, const void* b, int32_t kind) {
    MetaComparisonData data;
    data.mpOther = b;
    // The answer is not needed: the flags start false and the default leaves them so, which makes
    // every kind below false for a type without the operation.
    Meta_RunOperation(eMetaOperation_Comparison, const_cast<void*>(a), this, nullptr, &data);
    switch (kind) {
        case eCompare_Equal:
            return data.mbEqual;
        case eCompare_Less:
            return data.mbLess;
        case eCompare_Greater:
            return data.mbGreater;
        case eCompare_LessOrEqual:
            // For 3 against 5 only mbLess is set, so this kind and eCompare_Less hold and the
            // other three do not.
            return data.mbEqual || data.mbLess;
        case eCompare_GreaterOrEqual:
            return data.mbEqual || data.mbGreater;
        default:
            return false;
    }
}

bool MetaClassDescription::Add(const void* a, const void* b, void* pResult) {
    MetaArithmeticData data;
    data.mMode = eArithmetic_Add;
    data.mpOther = b;
    data.mpResult = pResult;
    // Only answer 1 counts as done; 0 and 2 both become false.
    return Meta_RunOperation(eMetaOperation_Arithmetic, const_cast<void*>(a), this, nullptr, &data) == eMetaOp_Succeed;
}

// `a` is the left operand, so 5 and 3 give 2; swapping them changes the result.
bool MetaClassDescription::Subtract(const void* a, const void* b, void* pResult) {
    MetaArithmeticData data;
    data.mMode = eArithmetic_Subtract;
    data.mpOther = b;
    data.mpResult = pResult;
    return Meta_RunOperation(eMetaOperation_Arithmetic, const_cast<void*>(a), this, nullptr, &data) == eMetaOp_Succeed;
}
