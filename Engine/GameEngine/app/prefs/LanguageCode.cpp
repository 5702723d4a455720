/*
 * Packs a language and its resource-set flags into one code and ranks codes against each other.
 * FromGameLanguage takes a name from the installed service or the preferences, and SetFromName has
 * the lookup service turn it into a number. MatchScore then gives PickBest its ranking. The
 * installed functions live in one shared record, and with none installed the code stays 0.
 */
#include "app/prefs/LanguageCode.h"

#include <bit>

#include "app/state/GameEngineState.h"
#include "core/text/KeySymbols.h"
#include "core/text/String.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

namespace {

LanguageCode::Services sServices;

Symbol GameLanguageFromPreferences() {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    if (prefs == nullptr)
        return Symbol();
    const String* language = prefs->GetKeyValue<String>(kSymGameLanguage);
    return language != nullptr && !language->empty() ? Symbol(language->c_str()) : Symbol();
}

}  // namespace

namespace LanguageCode {

Services& GetServices() {
    return sServices;
}

int32_t ResourceSetFlag(int32_t setNumber) {
    if (setNumber < 0 || setNumber >= kResourceSetCount)
        return 0;
    // The shift is unsigned because set 23 lands on bit 31, the sign bit; set 0 gives 0x100.
    return static_cast<int32_t>(1u << (8 + setNumber));
}

bool SetFromName(int32_t& code, const Symbol& name) {
    if (name == Symbol() || sServices.mpLookupLanguage == nullptr)
        return false;
    int32_t number = 0;
    // A number above 255 would spill into the flag bits.
    if (!sServices.mpLookupLanguage(name, &number) || number < 1 || number > kLanguageMask)
        return false;
    code = (code & ~kLanguageMask) | number;
    return true;
}

void FromGameLanguage(int32_t& code, const void* database) {
    code = 0;
    const Symbol language = sServices.mpGetGameLanguage != nullptr ? sServices.mpGetGameLanguage()
                                                                   : GameLanguageFromPreferences();
    // The result is ignored: on failure the language byte stays 0 and the flags are still added.
    SetFromName(code, language);
    if (sServices.mpGetResourceSetFlags != nullptr)
        code |= sServices.mpGetResourceSetFlags(database) & ~kLanguageMask;
}

int32_t MatchScore(int32_t candidate, int32_t wanted) {
    int32_t score = (candidate & kLanguageMask) == (wanted & kLanguageMask) ? 100 : 0;
    const uint32_t candidateFlags = static_cast<uint32_t>(candidate) & ~static_cast<uint32_t>(kLanguageMask);
    // Candidate 0x301 against wanted 0x101 shares flag 0x100, so both its flags count: 100 + 2 =
    // 102.
    if ((candidateFlags & static_cast<uint32_t>(wanted)) != 0)
        score += std::popcount(candidateFlags);
    return score;
}

int32_t PickBest(const int32_t* candidates, int32_t count, int32_t wanted) {
    int32_t best = -1;
    int32_t bestScore = -1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t score = MatchScore(candidates[i], wanted);
        // The strict comparison keeps the earlier of equal candidates; starting from -1 lets even
        // a score of 0 win.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

}  // namespace LanguageCode
