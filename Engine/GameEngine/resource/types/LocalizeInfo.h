#pragma once
// LocalizeInfo: a language selection, and the tag of every per-language text (a language
// line's local form, a chore synchronised to localisation): bits 0-7 the language index
// (1..255, 0 none), flag n (0..23) at bit n + 8.
//
// Kept below the areas that store it, so that chores (animation) and language lines (voice)
// share one type. What needs the languages themselves is the voice area's: the functions
// that take language names or a localization registry are defined there
// (voice/language/Localization.cpp), and the voice area installs the conversion from a
// language name Symbol (operation 6) with LocalizeInfo::SetLanguageNameConverter.
#include <cstdint>

#include "core/base/Flags.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class LocalizationRegistry;

struct LocalizeInfo {
    static constexpr int32_t kFlagCount = 24;

    Flags mFlags;
    bool operator==(const LocalizeInfo&) const = default;

    uint32_t GetWord() const { return static_cast<uint32_t>(mFlags.mFlags); }
    // Bits 0-7.
    uint32_t GetLanguage() const { return GetWord() & 0xFFu; }
    // The word with bits 0-7 cleared.
    uint32_t GetFlags() const { return GetWord() & ~0xFFu; }
    // Sets (or clears) flag `flag`; false, with the word unchanged, for a flag outside 0..23.
    bool SetFlag(int32_t flag, bool on);
    // Replaces the language byte by the index of language `name` (kept only in 1..255); false,
    // with the word unchanged, when no index is known.
    bool SetLanguageFromName(const Symbol& name);
    // Sets the flag of every enabled resource patch set, other than a language's, that
    // `registry` numbers.
    void AddPatchSetFlags(const LocalizationRegistry& registry);
    // How well an entry tagged `entry` fits the selection `wanted`: 100 when the languages are
    // equal, plus the number of the entry's flags when it shares one with the selection.
    static int32_t MatchScore(const LocalizeInfo& entry, const LocalizeInfo& wanted);

    // Operation 6 from a Symbol (a language name) runs `converter` when one is installed;
    // without one, and from any other source, the default conversion runs.
    using LanguageNameConverter = void (*)(LocalizeInfo& info, const Symbol& name);
    static void SetLanguageNameConverter(LanguageNameConverter converter);
};

KV_META_STRUCT_NAME(LocalizeInfo)
KV_META_DECLARE_TYPE(LocalizeInfo)
