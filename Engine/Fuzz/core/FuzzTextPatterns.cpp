// Text from outside: Base64 (stored 64-bit values and bytes of JSON documents) and the
// wildcard patterns of resource and name queries. The first byte splits pattern from text
// and picks the mode.
#include <new>

#include "FuzzSupport.h"
#include "core/digest/Base64.h"
#include "core/text/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    size_t decodedLength = 0;
    delete[] Base64Decode(reinterpret_cast<const char*>(data), size, &decodedLength);
    if (size < 1)
        return 0;
    const size_t split = size > 1 ? data[0] % size : 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const size_t restSize = size - 1;
    const size_t patternSize = split < restSize ? split : restSize;
    const auto mode = static_cast<String::WildcardMode>(data[0] % 4);
    String::WildcardMatch(rest, patternSize, rest + patternSize, restSize - patternSize, mode);
    const String pattern(rest, patternSize);
    pattern.WildcardMatch(String(rest + patternSize, restSize - patternSize));
    return 0;
}
