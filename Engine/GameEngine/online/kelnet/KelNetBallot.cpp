/*
 * Keeps a ballot's choices as key/value maps: AddChoice returns a pointer that the ballot still
 * owns, or null at the limit, and SetValue fills it.
 */
#include "online/kelnet/KelNetBallot.h"

bool CKelNetBallotChoice::SetValue(const std::string& key, const std::string& value) {
    return mValues.emplace(key, value).second;
}

std::string CKelNetBallotChoice::GetValue(const std::string& key) const {
    auto found = mValues.find(key);
    return found != mValues.end() ? found->second : std::string();
}

IKelNetBallotChoice* CKelNetBallot::AddChoice() {
    if (mChoices.size() >= kMaxChoices)
        return nullptr;
    mChoices.push_back(std::make_unique<CKelNetBallotChoice>());
    return mChoices.back().get();
}
