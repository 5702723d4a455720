#pragma once
// Language codes: one 32-bit value naming a language (bits 0-7, 1 to 255; 0 is none) and a set
// of localization resource sets (set k, 0 to 23, is bit 8 + k). Localization picks, among a
// resource's language variants, the first with the highest MatchScore against the wanted code.
// The tables that map names to languages belong to localization, which installs them here.
#include <cstdint>

#include "core/text/Symbol.h"

namespace LanguageCode {

constexpr int32_t kLanguageMask = 0xFF;
constexpr int32_t kResourceSetCount = 24;

// What localization answers (installed by it; the shell cannot include it).
struct Services {
    // The language number of `name` from the language table, or from the fallback table when
    // the table mode allows it; false when neither knows the name.
    bool (*mpLookupLanguage)(const Symbol& name, int32_t* pOutNumber) = nullptr;
    // The current game language; null reads the "Game Language" preference.
    Symbol (*mpGetGameLanguage)() = nullptr;
    // The flag bits (ResourceSetFlag) of every enabled resource set of `database`.
    int32_t (*mpGetResourceSetFlags)(const void* database) = nullptr;
};
Services& GetServices();

// The flag of resource set `setNumber` (0 for a number outside 0..23).
int32_t ResourceSetFlag(int32_t setNumber);

// Replaces the language byte of `code` by the number of `name`, keeping the flags. False, with
// the code unchanged, for the empty name, an unknown name or a number outside 1..255.
bool SetFromName(int32_t& code, const Symbol& name);
// The code of the current game language with the resource-set flags of `database`.
void FromGameLanguage(int32_t& code, const void* database);
// 100 when the languages are equal (else 0), plus the number of the candidate's flags when
// the candidate shares at least one flag with the wanted code.
int32_t MatchScore(int32_t candidate, int32_t wanted);
// The index of the first of `count` candidates with the highest score (-1 for none).
int32_t PickBest(const int32_t* candidates, int32_t count, int32_t wanted);

}  // namespace LanguageCode
