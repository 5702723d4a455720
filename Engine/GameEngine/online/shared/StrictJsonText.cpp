#include "online/shared/StrictJsonText.h"

#include "core/console/ConsoleBase.h"

int64_t FindNonJsonWhitespace(const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (text[i] == '\f' || text[i] == '\v')
            return static_cast<int64_t>(i);
    return -1;
}

bool CheckJsonWhitespace(const char* text, size_t size, const char* reader, const char* what) {
    const int64_t at = FindNonJsonWhitespace(text, size);
    if (at < 0)
        return true;
    ConsolePrintf("%s: %s holds a %s at byte %lld, which JSON does not allow; it is refused\n", reader, what,
                  text[at] == '\f' ? "form feed" : "vertical tab", static_cast<long long>(at));
    return false;
}
