/*
 * Keeps contacts and authored emails in two maps keyed by identifier, behind one process-wide mail
 * object. The Add methods number an object and take ownership of it, the Find methods lend a raw
 * pointer, and removal or the destructor deletes it.
 */
#include "online/KVGMail.h"

namespace {

// Built on the first call, as a KVGMailLinux seen through its base class.
KVGMail& TheMail() {
    static KVGMailLinux sMail;
    return sMail;
}

}  // namespace

KVGContact::KVGContact() {
    mhProperties = mProperties.GetHandle();
}

KVGMail::~KVGMail() {
    for (auto& entry : mContacts)
        delete entry.second.Get();
    for (auto& entry : mAuthoredEmails)
        delete entry.second.Get();
    mContacts.clear();
    mAuthoredEmails.clear();
}

KVGMail* KVGMail::Get() {
    return &TheMail();
}

KVGContact* KVGMail::FindContact(int32_t id) const {
    // Using find rather than operator[] keeps a lookup of an unknown identifier from inserting an
    // empty entry.
    auto found = mContacts.find(id);
    return found != mContacts.end() ? found->second.Get() : nullptr;
}

KVGAuthoredEmail* KVGMail::FindAuthoredEmail(int32_t id) const {
    auto found = mAuthoredEmails.find(id);
    return found != mAuthoredEmails.end() ? found->second.Get() : nullptr;
}

void KVGMail::GetContactIDs(Set<int32_t>& out) const {
    out.clear();
    for (const auto& entry : mContacts)
        out.insert(entry.first);
}

// Pointers earlier obtained from FindAuthoredEmail for this identifier dangle afterwards.
bool KVGMail::RemoveAuthoredEmail(int32_t id) {
    auto found = mAuthoredEmails.find(id);
    if (found == mAuthoredEmails.end())
        return false;
    delete found->second.Get();
    mAuthoredEmails.erase(found);
    return true;
}

// The contact must be non-null and heap-allocated with new, because it is written to at once and
// later deleted here. Any identifier it had is overwritten.
int32_t KVGMail::AddContact(KVGContact* contact) {
    contact->miUniqueID = GetNextUniqueID();
    mContacts[contact->miUniqueID] = Ptr<KVGContact>(contact);
    return contact->miUniqueID;
}

int32_t KVGMail::AddAuthoredEmail(KVGAuthoredEmail* email) {
    email->miUniqueID = GetNextUniqueID();
    mAuthoredEmails[email->miUniqueID] = Ptr<KVGAuthoredEmail>(email);
    return email->miUniqueID;
}
