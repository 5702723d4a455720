// The mail and social-network services of this system.
#include <gtest/gtest.h>

#include "online/KVFacebook.h"
#include "online/KVGMail.h"

namespace {

// Blanks and a sign may come before the digits, and reading stops at the first other character, so
// "42abc" gives 42 and "+12 " gives 12. Text without digits gives 0. The largest signed 64-bit
// value is still read; one more gives 0 instead of the nearest value that fits.
TEST(KVFacebook, ParseAppId) {
    const struct {
        const char* mpText;
        int64_t mValue;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"42abc", 42},
        {" -7", -7},
        {"+12 ", 12},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 0},  // does not fit: no id
        {"-", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVFacebook::ParseAppId(c.mpText), c.mValue) << c.mpText;
}

TEST(KVFacebook, BrowserIsEnabledGrantsAndHasNoToken) {
    KVFacebook_Browser::Destroy();
    // Starts filled so that the empty check further down shows a request really cleared it.
    String token = "stale";
    EXPECT_FALSE(SocialService::RequestAccessToken(token, nullptr));  // no object yet
    EXPECT_FALSE(SocialService::IsEnabled());

    KVFacebook_Browser::Create();
    KVFacebook_Browser* social = KVFacebook_Browser::Get();
    ASSERT_NE(social, nullptr);
    KVFacebook_Browser::Create();
    EXPECT_EQ(KVFacebook_Browser::Get(), social);  // one object
    EXPECT_TRUE(SocialService::IsEnabled());
    // The request is granted at once, with no token.
    EXPECT_TRUE(SocialService::RequestAccessToken(token, nullptr));
    EXPECT_TRUE(token.empty());
    EXPECT_TRUE(SocialService::GetAccessToken().empty());

    SocialService::SetAppId("123456789012");
    SocialService::SetPermissions("email,public_profile");
    EXPECT_EQ(social->mAppId, 123456789012);
    EXPECT_STREQ(social->mPermissions.c_str(), "email,public_profile");
    // Text that is no number replaces the earlier id with 0; 123456789012 does not stay in place.
    SocialService::SetAppId("not a number");
    EXPECT_EQ(social->mAppId, 0);

    KVFacebook_Browser::Destroy();
    EXPECT_EQ(KVFacebook_Browser::Get(), nullptr);
    KVFacebook_Browser::Create();
    EXPECT_EQ(KVFacebook_Browser::Get()->mAppId, 0);
    // The permissions were still set when the old object was destroyed, so an empty list here
    // shows that nothing carries over to a new object.
    EXPECT_TRUE(KVFacebook_Browser::Get()->mPermissions.empty());
    KVFacebook_Browser::Destroy();
}

// A mail service that makes contacts and e-mails, to check what the interface keeps.
class TestMail final : public KVGMail {
public:
    int32_t GetAccountCount() override { return 1; }
    int32_t GetCurrentAccount() override { return 0; }
    bool RefreshContacts() override { return true; }
    void GetMailboxEmail(Ptr<KVGMailboxEmail>& out) override { out = nullptr; }
    bool RefreshMailbox() override { return true; }
    void Update() override {}
    // Both overloads pass a raw pointer to the base class and return the id it assigned.
    int32_t Add(KVGContact* contact) { return AddContact(contact); }
    int32_t Add(KVGAuthoredEmail* email) { return AddAuthoredEmail(email); }
};

TEST(KVGMail, ThisSystemHasNoMailService) {
    KVGMail* mail = KVGMail::Get();
    ASSERT_NE(mail, nullptr);
    EXPECT_FALSE(mail->IsAvailable());
    EXPECT_EQ(mail->GetAccountCount(), 0);
    EXPECT_EQ(mail->GetCurrentAccount(), -1);
    // A value other than 0, so the check shows that the call writes its output even without a mail
    // service.
    int32_t unread = 5;
    EXPECT_EQ(mail->GetUnreadCount(unread), 0);
    EXPECT_EQ(unread, 0);
    mail->Release();  // engine shutdown: nothing visible
    Set<int32_t> ids;
    // The stale 9 shows that the call empties the set first and does not just add to it.
    ids.insert(9);
    mail->GetContactIDs(ids);
    EXPECT_EQ(ids.size(), 0u);

    KVGContactLinux contact;
    EXPECT_TRUE(contact.GetDisplayName().empty());
    KVGAuthoredEmailLinux email(3);
    int32_t result = 7;
    EXPECT_FALSE(email.GetResult(result));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(email.CanSend());
    EXPECT_FALSE(email.Send());
}

TEST(KVGMail, OwnsItsContactsAndEmails) {
    auto* mail = new TestMail();
    const int32_t first = mail->Add(new KVGContactLinux());
    const int32_t second = mail->Add(new KVGContactLinux());
    const int32_t email = mail->Add(new KVGAuthoredEmailLinux(1));
    // Contacts and e-mails draw their ids from one counter that starts at 1: the contacts take 1
    // and 2, so the e-mail gets 3. Looking up 3 as a contact therefore finds nothing.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(email, 3);
    EXPECT_NE(mail->FindContact(first), nullptr);
    EXPECT_EQ(mail->FindContact(email), nullptr);
    Set<int32_t> ids;
    mail->GetContactIDs(ids);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_TRUE(mail->RemoveAuthoredEmail(email));
    // The id went with the first removal, so a second one reports false.
    EXPECT_FALSE(mail->RemoveAuthoredEmail(email));
    EXPECT_EQ(mail->FindAuthoredEmail(email), nullptr);
    delete mail;  // deletes the contacts (ASan would report a leak otherwise)
}

}  // namespace
