// Version schema files (".vers"): the bytes are served as the schema file of a registered
// type under a new version each run, so every run reads the file afresh.
#include "FuzzSupport.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/values/SerializedVersionInfo.h"

namespace {

const uint8_t* gData = nullptr;
size_t gSize = 0;

Ptr<MetaStreamStorage> OpenFuzzInput(const String&) {
    return FuzzMetaStorage(gData, gSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    static uint32_t sVersion = 0x10000000;
    size_t count = 0;
    MetaClassDescription* const* types = FuzzReadableTypes(&count);
    if (count == 0)
        return 0;
    gData = data;
    gSize = size;
    SerializedVersionInfo::SetFileOpener(&OpenFuzzInput);
    SerializedVersionInfo::Find(types[size % count]->mHash.GetCRC(), ++sVersion);
    SerializedVersionInfo::SetFileOpener(nullptr);
    return 0;
}
