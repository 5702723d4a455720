// Container streams: the container header, page table, compression and cipher, then every
// byte of the content read in pieces of the sizes the input starts with.
#include "FuzzSupport.h"
#include "resource/container/DataStream_Container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    if (size < 1)
        return 0;
    const uint64_t piece = 1 + data[0] * 97u;
    uint64_t contentSize = 0;
    Ptr<DataStream> stream = DataStream_Container::Create(FuzzMemoryStream(data + 1, size - 1), 0, &contentSize);
    if (!stream)
        return 0;
    std::vector<uint8_t> buffer(piece);
    const uint64_t total = stream->GetSize();
    for (uint64_t offset = 0; offset < total && offset < (64u << 20); offset += piece) {
        DataStreamOp op;
        op.mpBuffer = buffer.data();
        op.mSize = piece;
        op.mOffset = offset;
        if (!stream->Read(op))
            break;
    }
    return 0;
}
