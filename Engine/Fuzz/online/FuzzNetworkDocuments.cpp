// Multi-document replies of the web services: the first line is the item key (the header
// "X-KVG-itemKey"), the rest the reply body. The reply is cut into "IN_" files of a
// "<Temp>/" folder, the manifest applied and every received document read back; the set
// removes its files when it goes.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "online/http/NetworkDocumentSet.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"

namespace {

Ptr<ResourceConcreteLocation> FuzzNetDocTemp() {
    static Ptr<ResourceConcreteLocation> sTemp;
    if (!sTemp) {
        static char sPath[] = "/tmp/playhost-fuzz-netdocs-XXXXXX";
        if (mkdtemp(sPath) != nullptr) {
            sTemp = new ResourceConcreteLocation_Directory(Symbol("<Temp>/"), String(sPath));
            std::atexit([] {
                sTemp = nullptr;
                std::error_code ignored;
                std::filesystem::remove_all(sPath, ignored);
            });
        }
    }
    return sTemp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    if (!FuzzNetDocTemp())
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const char* newline = static_cast<const char*>(std::memchr(text, '\n', size));
    const size_t keyLength = newline != nullptr ? static_cast<size_t>(newline - text) : 0;
    const size_t bodyStart = newline != nullptr ? keyLength + 1 : 0;
    const String key(text, keyLength);
    const String body(text + bodyStart, size - bodyStart);
    NetworkDocumentSet set;
    set.AddDocument(String("sent"), String("{}"));
    String error;
    set.ParseReply(error, body, key);
    for (const auto& entry : set.GetDocuments()) {
        String document;
        (void)set.ReadDocument(entry.first, document);
    }
    return 0;
}
