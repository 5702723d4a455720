#pragma once
// The mail library: sessions, contacts, composing and sending e-mails and reading mailboxes.
// This system has no messaging service, so every function answers as an empty service would:
// nothing to read, nothing sent. Only the address-type and mailbox names are recognised.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Mail;

namespace ScriptMailFunctions {
constexpr int kLibraryNumber = 15;
}
