#include "os/text/StandardOutput.h"

#include <cstdio>

// Text goes out by length, embedded nulls included; null or empty text still gives a line feed.
void WriteStandardOutputLine(const char* text, size_t length, bool toError) {
    FILE* stream = toError ? stderr : stdout;
    if (text != nullptr && length > 0)
        std::fwrite(text, 1, length, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
