#pragma once
// Secrets held as text (passwords, client secrets): overwritten before they are let go, so no
// copy of ours lingers in freed memory.
#include <string.h>

#include "core/text/String.h"

inline void WipeText(String& text) {
    if (!text.empty())
        explicit_bzero(&text[0], text.size());
    text = String();
}
