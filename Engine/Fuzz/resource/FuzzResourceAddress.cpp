// Resource address text: schemes, locations, nested parents and names, as a player's command
// line or a game's data spells them; also the folder-path and name checks.
#include <string>

#include "FuzzSupport.h"
#include "resource/locations/ResourceAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    const String text(reinterpret_cast<const char*>(data), size);
    const ResourceAddress address(text);
    (void)address.AsString();
    ResourceAddressString parsed;
    (void)parsed.Parse(text, ResourceAddress::eScheme_Locator);
    (void)parsed.AsString();
    ResourceAddressString::IsValidName(text);
    ResourceAddressString::IsValidFolderPath(text);
    (void)ResourceAddressString::NormalizeFolderPath(text);
    return 0;
}
