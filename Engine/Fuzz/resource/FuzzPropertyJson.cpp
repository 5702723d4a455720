// JSON property documents: a document read into a property set, its objects becoming embedded
// sets and its arrays sets keyed by index.
#include "FuzzSupport.h"
#include "resource/propertyset/PropertySet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    PropertySet set;
    PropertySet::ReadJSON(&set, FuzzMemoryStream(data, size));
    return 0;
}
