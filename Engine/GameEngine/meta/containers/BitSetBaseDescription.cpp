/*
 * Reads the decimal number that follows the prefix in a type's clean name, writing the result only
 * on success.
 */
#include "meta/containers/BitSetBaseDescription.h"

#include "core/text/String.h"

bool Meta_GetBitSetWordCount(MetaClassDescription* type, uint32_t* pOutWordCount) {
    if (type == nullptr)
        return false;
    static constexpr char kPrefix[] = "BitSetBase<";
    constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
    const String name = type->GetCleanTypeName();
    if (!name.StartsWith(kPrefix))
        return false;
    uint64_t count = 0;
    size_t digits = 0;
    for (size_t i = kPrefixLength; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i, ++digits) {
        count = count * 10 + static_cast<uint64_t>(name[i] - '0');
        // Tested after every digit, so the 64-bit count cannot wrap: 4294967295 passes, 4294967296
        // is refused at its tenth digit.
        if (count > UINT32_MAX)
            return false;
    }
    if (digits == 0)
        return false;
    *pOutWordCount = static_cast<uint32_t>(count);
    return true;
}
