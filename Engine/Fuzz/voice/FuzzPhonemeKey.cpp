// Phoneme keys read from text ("name fadeIn hold fadeOut target", as property files and tools
// write them): any text either gives a key or leaves the key as it was, and a key read is
// written out and read back member for member.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "core/text/String.h"
#include "resource/locations/ResourceAddress.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "voice/PhonemeKey.h"

namespace {

// Member for member, the floats by their bits: a NaN read from the text is kept as it came.
bool SamePhonemeKeyBits(const PhonemeKey& a, const PhonemeKey& b) {
    const float first[] = {a.mFadeInTime, a.mHoldTime, a.mFadeOutTime, a.mTargetContribution};
    const float second[] = {b.mFadeInTime, b.mHoldTime, b.mFadeOutTime, b.mTargetContribution};
    return a.mPhoneme == b.mPhoneme && std::memcmp(first, second, sizeof first) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    MetaClassDescription* type = GetTypeDescription<PhonemeKey>();
    String text(reinterpret_cast<const char*>(data), size);
    PhonemeKey key;
    key.mPhoneme = Symbol("Untouched");
    const PhonemeKey before = key;
    if (Meta_RunOperation(eMetaOperation_FromString, &key, type, nullptr, &text) != eMetaOp_Succeed) {
        if (!SamePhonemeKeyBits(key, before))
            std::abort();  // a refused text changes nothing
        return 0;
    }
    MetaStream out;
    if (!out.OpenInMemory(ResourceAddress(Symbol("key"), ResourceAddress::eScheme_Memory), MetaStreamOpenParams()) ||
        Meta_SerializeFull(&out, &key, type) != eMetaOp_Succeed)
        std::abort();
    Ptr<DataStream> bytes = out.CloseAndDetachStream();
    if (!bytes)
        std::abort();
    MetaStream in;
    PhonemeKey back;
    if (!in.OpenOnStream(bytes, eMetaStream_Read, MetaStreamOpenParams()) || Meta_SerializeFull(&in, &back, type) != eMetaOp_Succeed)
        std::abort();
    in.Close();
    if (!SamePhonemeKeyBits(key, back))
        std::abort();
    return 0;
}
