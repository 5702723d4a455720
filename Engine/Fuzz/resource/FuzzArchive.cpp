// Game-data archives (KVA2/KVA3/KVA4): header, entry table and name pages, then each entry
// looked up and opened and a little of it read.
#include <memory>

#include "FuzzSupport.h"
#include "containers/Set.h"
#include "resource/archive/KVArchive2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    std::unique_ptr<KVArchive2> archive(KVArchive2::Create(FuzzMemoryStream(data, size)));
    if (!archive)
        return 0;
    Set<Symbol> symbols;
    Set<String> names;
    archive->CollectNames(&symbols, &names, nullptr);
    uint8_t buffer[64];
    int opened = 0;
    for (const Symbol& name : symbols) {
        if (++opened > 16)
            break;
        Ptr<DataStream> entry = archive->OpenResource(name);
        if (!entry)
            continue;
        DataStreamOp op;
        op.mpBuffer = buffer;
        op.mSize = sizeof(buffer);
        entry->Read(op);
    }
    return 0;
}
