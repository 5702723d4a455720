/*
 * Stores one web client's values with the origin of each, which decides whether an entry may be
 * replaced, removed or reset.
 */
#include "online/kelnet/KelNetWebClient.h"

std::string CKelNetWebClient::GetValue(const std::string& key) const {
    auto found = mValues.find(key);
    return found != mValues.end() ? found->second.mValue : std::string();
}

int32_t CKelNetWebClient::GetOrigin(const std::string& key) const {
    auto found = mValues.find(key);
    return found != mValues.end() ? found->second.mOrigin : -1;
}

bool CKelNetWebClient::SetValue(const std::string& key, const std::string* value, int32_t origin) {
    auto found = mValues.find(key);
    // Tested before the null check, so removal is refused as well; a second write of origin room
    // is refused too, and the first value stands.
    if (found != mValues.end() && found->second.mOrigin == KELNET_VALUE_ROOM)
        return false;
    if (value == nullptr) {
        if (found == mValues.end())
            return false;
        mValues.erase(found);
        return true;
    }
    // Only a new key counts against the limit: with 64 values held, an existing one can still be
    // replaced.
    if (found == mValues.end() && mValues.size() >= kMaxValues)
        return false;
    mValues[key] = Entry{origin, *value};
    return true;
}

bool CKelNetWebClient::RemoveValues(int32_t origin) {
    if (origin == KELNET_VALUE_ROOM)
        return false;
    for (auto it = mValues.begin(); it != mValues.end();)
        it = it->second.mOrigin == origin ? mValues.erase(it) : std::next(it);
    return true;
}

bool CKelNetWebClient::ResetFeedback() {
    // Counters go back to "0" but keep their key and origin.
    for (auto& [key, entry] : mValues)
        if (entry.mOrigin == KELNET_VALUE_FEEDBACK)
            entry.mValue.assign(1, '0');  // not a literal assignment, which GCC 12 misreads in optimised builds
    return true;
}
