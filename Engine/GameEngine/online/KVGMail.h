#pragma once
// The mail service a platform can offer the game: contacts, e-mails written by the game and
// e-mails received in a mailbox. This system has no mail service: its classes (the *Linux
// ones) answer empty values and never make contacts or e-mails. One mail object exists for
// the process (KVGMail::Get); engine shutdown releases it. Main thread only.
#include <cstdint>

#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "dialog/NoteCategory.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

class KVGContact : public UID::Owner {
public:
    KVGContact();
    virtual ~KVGContact() = default;
    KVGContact(const KVGContact&) = delete;
    KVGContact& operator=(const KVGContact&) = delete;

    virtual String GetDisplayName() = 0;

    Handle<PropertySet> mhProperties;  // the contact's own set, taken at construction
    PropertySet mProperties;
    int32_t mFlags = 0;
};

class KVGAuthoredEmail : public UID::Owner {
public:
    explicit KVGAuthoredEmail(int32_t kind) : mKind(kind) {}
    virtual ~KVGAuthoredEmail() = default;

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool GetResult(int32_t& out) = 0;
    virtual bool AttachResource(Handle<PropertySet> attachment) = 0;
    virtual bool Send() = 0;
    virtual bool CanSend() { return true; }
    virtual bool IsSent() = 0;

    int32_t mKind;
};

class KVGMailboxEmail : public UID::Owner {
public:
    virtual ~KVGMailboxEmail() = default;

    virtual String GetSender() = 0;
    virtual String GetSubject() = 0;
    virtual int32_t GetSize() = 0;
    virtual bool IsRead() = 0;
};

class KVGMail : public UID::Generator {
public:
    KVGMail() = default;
    // Deletes every contact and authored e-mail.
    virtual ~KVGMail();
    KVGMail(const KVGMail&) = delete;
    KVGMail& operator=(const KVGMail&) = delete;

    // The process-wide mail object.
    static KVGMail* Get();

    virtual void Initialize() {}
    // Engine shutdown.
    virtual void Release() {}
    virtual bool IsAvailable() { return false; }
    virtual bool IsBusy() { return false; }
    virtual int32_t GetAccountCount() = 0;
    virtual int32_t GetCurrentAccount() = 0;
    virtual bool RefreshContacts() = 0;
    virtual int32_t GetMailboxCount() { return 0; }
    virtual int32_t GetUnreadCount(int32_t& out) {
        out = 0;
        return 0;
    }
    virtual void GetMailboxEmail(Ptr<KVGMailboxEmail>& out) = 0;
    virtual bool RefreshMailbox() = 0;
    virtual void Update() = 0;

    // The contact or authored e-mail `id`; null when absent.
    KVGContact* FindContact(int32_t id) const;
    KVGAuthoredEmail* FindAuthoredEmail(int32_t id) const;
    // Clears `out` and fills it with the identifiers of every contact.
    void GetContactIDs(Set<int32_t>& out) const;
    // Deletes the authored e-mail `id`; false when there is none.
    bool RemoveAuthoredEmail(int32_t id);

protected:
    // Takes `contact` into the map under a new identifier; answers the identifier.
    int32_t AddContact(KVGContact* contact);
    int32_t AddAuthoredEmail(KVGAuthoredEmail* email);

    Map<int32_t, Ptr<KVGContact>> mContacts;
    Map<int32_t, Ptr<KVGAuthoredEmail>> mAuthoredEmails;
    int32_t mState = 0;
};

// This system's classes: no mail service.
class KVGMailLinux final : public KVGMail {
public:
    int32_t GetAccountCount() override { return 0; }
    int32_t GetCurrentAccount() override { return -1; }
    bool RefreshContacts() override { return false; }
    void GetMailboxEmail(Ptr<KVGMailboxEmail>& out) override { out = nullptr; }
    bool RefreshMailbox() override { return false; }
    void Update() override {}
};

class KVGContactLinux final : public KVGContact {
public:
    String GetDisplayName() override { return String(); }
};

class KVGAuthoredEmailLinux final : public KVGAuthoredEmail {
public:
    using KVGAuthoredEmail::KVGAuthoredEmail;
    void Open() override {}
    void Close() override {}
    bool GetResult(int32_t& out) override {
        out = 0;
        return false;
    }
    bool AttachResource(Handle<PropertySet> attachment) override {
        attachment = Handle<PropertySet>();  // released here
        return false;
    }
    bool Send() override { return false; }
    bool IsSent() override { return false; }
};

class KVGMailboxEmailLinux final : public KVGMailboxEmail {
public:
    String GetSender() override { return String(); }
    String GetSubject() override { return String(); }
    int32_t GetSize() override { return 0; }
    bool IsRead() override { return false; }
};
