/*
 * Looks for the two control characters with memchr and reports the one that comes first, so a
 * refused text prints one line however many it holds.
 */
#include "online/shared/StrictJsonText.h"

#include <cstring>

#include "core/console/ConsoleBase.h"

int64_t FindNonJsonWhitespace(const char* text, size_t size) {
    const void* formFeed = size > 0 ? std::memchr(text, '\f', size) : nullptr;
    // The vertical tab is looked for only before the form feed found.
    const size_t before = formFeed != nullptr ? static_cast<size_t>(static_cast<const char*>(formFeed) - text) : size;
    // With "a\vb\fc" the form feed is at 3, so 3 bytes are searched and the vertical tab at 1 is
    // the answer.
    const void* verticalTab = before > 0 ? std::memchr(text, '\v', before) : nullptr;
    const void* first = verticalTab != nullptr ? verticalTab : formFeed;
    return first != nullptr ? static_cast<int64_t>(static_cast<const char*>(first) - text) : -1;
}

bool CheckJsonWhitespace(const char* text, size_t size, const char* reader, const char* what) {
    const int64_t at = FindNonJsonWhitespace(text, size);
    if (at < 0)
        return true;
    ConsolePrintf("%s: %s holds a %s at byte %lld, which JSON does not allow; it is refused\n", reader, what,
                  text[at] == '\f' ? "form feed" : "vertical tab", static_cast<long long>(at));
    return false;
}
