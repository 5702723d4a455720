#pragma once
// A language the game's text and voice are available in.
//
// Stored layout of Localization::Language, in member order: mName (String), mDisplayText
// (String), mIndex (uint32), mFlags (Flags, bit names "Bidirectional" 8 and "Right To Left" 1).
#include <cstdint>

#include "core/base/Flags.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"

namespace Localization {

class Language {
public:
    static constexpr int32_t kRightToLeft = 1;
    static constexpr int32_t kBidirectional = 8;
    // A resource patch set named like the language exists (unnamed in the stored bit names).
    static constexpr int32_t kInstalled = 4;

    // Enters (or overwrites) this language in the process-wide registry (voice/language/).
    void Register() const;

    String mName;
    String mDisplayText;
    uint32_t mIndex = 0;
    Flags mFlags;
};

}  // namespace Localization

KV_META_CLASS_NAME(Localization::Language)
KV_META_DECLARE_TYPE(Localization::Language)
