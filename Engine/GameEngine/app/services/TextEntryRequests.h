#pragma once
// Text-entry requests of scripts, which the frame driver's rendering step opens as entry boxes.
#include <cstdint>

#include "core/text/String.h"

namespace GameEngine {

// Text-entry requests of scripts: the box opens at the end of the next rendering step (a
// second request before then replaces the first).
void RequestPasswordBox(const String& email, const String& prompt, bool confirmationWanted);
void RequestGenericTextBox(const String& text, const String& prompt);
// Opens the requested box, after letting the render thread finish; clears the request.
void OpenRequestedEntryBox();
// 0 while the request waits or the box is open, 2 when closed without confirmation (also
// before any box), 1 when confirmed: the results are then handed over (the password and its
// confirmation only once; our copies are wiped).
int32_t GetPasswordBoxResults(String& email, String& password, String& confirmation);
int32_t GetGenericTextBoxResults(String& text);
// The same answers without handing anything over.
int32_t GetPasswordBoxState();
int32_t GetGenericTextBoxState();

}  // namespace GameEngine
