#include "script_api/platform/ScriptMailFunctions.h"

#include <lua.hpp>

#include "script_api/platform/ScriptPlatformArguments.h"

/// Sessions, contacts, composing and sending e-mails, and reading mailboxes, for games that
/// use a console's messaging service. This system has no such service, so every function
/// answers as an empty one would: no contacts, empty mailboxes, nothing sent. Only the
/// address-type names ("public_email", "console_email", "console_app") and the mailbox names
/// ("inbox", "outbox") are recognised, so that a game can tell a mistyped name from an empty
/// service.
KV_SCRIPT_LIBRARY(gScriptLibrary_Mail, nullptr);

using namespace ScriptPlatformArguments;

namespace {

// The address type of a name ("public_email" 0, "console_email" 1, "console_app" 2, any case);
// -1 for any other name.
int AddressType(const String& name) {
    static constexpr const char* kTypes[] = {"public_email", "console_email", "console_app"};
    for (int type = 0; type < 3; ++type)
        if (name.EqualsNoCase(kTypes[type]))
            return type;
    return -1;
}

bool IsMailbox(const String& name) {
    return name.EqualsNoCase("inbox") || name.EqualsNoCase("outbox");
}

// MailInit(...) -> its arguments, unchanged.
int luaMailInit(lua_State* L) {
    return lua_gettop(L);
}

// MailCreateEmail(address type) -> 0 for a known type, nil otherwise.
int luaMailCreateEmail(lua_State* L) {
    const int type = AddressType(ToText(L, 1));
    return type >= 0 ? AnswerZero(L) : AnswerNil(L);
}

// MailGetMailboxEmailIDs(mailbox, [address type], [flag]) -> an empty table for "inbox" and
// "outbox", nil for any other name.
int luaMailGetMailboxEmailIDs(lua_State* L) {
    return IsMailbox(ToText(L, 1)) ? AnswerEmptyTable(L) : AnswerNil(L);
}

}  // namespace

// In the order of the library's name table.
/// MailInit(...) -> ...
/// Does nothing here and gives back its arguments unchanged; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailInit", luaMailInit);
/// MailBeginSession(...) -> bool
/// Always false here: no mail session can start.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailBeginSession", AnswerFalse);
/// MailEndSession(...) -> bool
/// Always false here.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailEndSession", AnswerFalse);
/// MailGetAllContactIDs(...) -> table
/// Always an empty table here: there are no contacts.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetAllContactIDs", AnswerEmptyTable);
/// MailGetContactName(...) -> string
/// Always "" here.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetContactName", AnswerEmptyText);
/// MailGetContactProps(...) -> nil
/// Always nil here.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetContactProps", AnswerNil);
/// MailGetContactAddressType(...) -> nil
/// Always nil here.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetContactAddressType", AnswerNil);
/// MailCreateEmail(addressType: string) -> integer|nil
/// Gives 0, the id of an e-mail that is never sent, for a known address type: "public_email",
/// "console_email" or "console_app" (any case). Nothing is created here.
/// Bad: any other address type, or one that is not a string, gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailCreateEmail", luaMailCreateEmail);
/// MailSetEmailSubject(...) -> bool
/// Always false here: nothing is stored.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailSetEmailSubject", AnswerFalse);
/// MailSetEmailText(...) -> bool
/// Always false here: nothing is stored.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailSetEmailText", AnswerFalse);
/// MailAddEmailRecipient(...) -> bool
/// Always false here: nothing is stored.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailAddEmailRecipient", AnswerFalse);
/// MailAddEmailFileAttachment(...) -> bool
/// Always false here: nothing is attached.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailAddEmailFileAttachment", AnswerFalse);
/// MailCanBeSent(...) -> bool
/// Always false here: no e-mail can be sent.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailCanBeSent", AnswerFalse);
/// MailSendAllEmails(...) -> integer
/// Always 0 here: nothing is sent.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailSendAllEmails", AnswerZero);
/// MailCheckMailboxEmail(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailCheckMailboxEmail", AnswerNothing);
/// MailGetNumMailboxEmails(...) -> integer
/// Always 0 here, for any mailbox name.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetNumMailboxEmails", AnswerZero);
/// MailGetMailboxEmailIDs(mailbox: string, ...) -> table|nil
/// An empty table for the mailbox "inbox" or "outbox" (any case): the mailboxes are always
/// empty here. Further arguments are ignored.
/// Bad: any other mailbox name, or one that is not a string, gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetMailboxEmailIDs", luaMailGetMailboxEmailIDs);
/// MailGetMailboxEmailSubject(...) -> string
/// Always "" here.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetMailboxEmailSubject", AnswerEmptyText);
/// MailGetMailboxEmailText(...) -> string
/// Always "" here.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetMailboxEmailText", AnswerEmptyText);
/// MailGetMailboxEmailNumAttachments(...) -> integer
/// Always 0 here.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetMailboxEmailNumAttachments", AnswerZero);
/// MailSaveMailboxEmailAttachmentAs(...) -> bool
/// Always false here: nothing is saved.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailSaveMailboxEmailAttachmentAs", AnswerFalse);
/// MailDeleteMailboxEmail(...) -> bool
/// Always false here: there is nothing to delete.
/// Bad: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailDeleteMailboxEmail", AnswerFalse);
