#include "script_api/platform/ScriptMailFunctions.h"

#include <lua.hpp>

#include "script_api/platform/ScriptPlatformArguments.h"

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
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailInit", luaMailInit);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailBeginSession", AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailEndSession", AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetAllContactIDs", AnswerEmptyTable);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetContactName", AnswerEmptyText);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetContactProps", AnswerNil);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetContactAddressType", AnswerNil);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailCreateEmail", luaMailCreateEmail);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailSetEmailSubject", AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailSetEmailText", AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailAddEmailRecipient", AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailAddEmailFileAttachment", AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailCanBeSent", AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailSendAllEmails", AnswerZero);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailCheckMailboxEmail", AnswerNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetNumMailboxEmails", AnswerZero);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetMailboxEmailIDs", luaMailGetMailboxEmailIDs);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetMailboxEmailSubject", AnswerEmptyText);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetMailboxEmailText", AnswerEmptyText);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailGetMailboxEmailNumAttachments", AnswerZero);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailSaveMailboxEmailAttachmentAs", AnswerFalse);
KV_SCRIPT_FUNCTION(gScriptLibrary_Mail, "MailDeleteMailboxEmail", AnswerFalse);
