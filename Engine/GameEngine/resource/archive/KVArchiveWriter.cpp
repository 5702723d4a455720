/*
 * Collects named resources and builds from them the payload of an archive, which is then wrapped
 * in a container stream. Adding a resource records its name, size and stream; the bytes are read
 * only when the payload is built. The build sorts by name CRC, lays out the names, fills the
 * header and entry table, then copies the data in that same order. It is assembled whole in
 * memory, so a failure there leaves the destination unwritten.
 */
#include "resource/archive/KVArchiveWriter.h"

#include <algorithm>
#include <cstring>

#include "core/console/ErrorMacros.h"
#include "resource/container/ContainerFormat.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/container/DataStream_Container.h"

namespace {

// A short write counts as failure. An empty block succeeds without touching the stream, as happens
// with the name area of an archive that has no entries.
bool WriteBytes(const Ptr<DataStream>& stream, uint64_t offset, const void* bytes, size_t size) {
    if (size == 0)
        return true;
    DataStreamOp op;
    op.mpBuffer = const_cast<void*>(bytes);
    op.mSize = size;
    op.mOffset = offset;
    return stream->Write(op) && op.mDone == size;
}

// Low byte first: 0x1234 is stored as 34 12. Both bytes must already exist in `out`, which is not
// grown.
void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

}  // namespace

// Any version number is accepted here; an unknown one makes WritePayload fail.
KVArchiveWriter::KVArchiveWriter(int32_t version) : mVersion(version) {}

bool KVArchiveWriter::HasResource(const Symbol& name) const {
    for (const Resource& resource : mResources)
        if (resource.mSymbol == name)
            return true;
    return false;
}

bool KVArchiveWriter::AddResource(const String& name, const Ptr<DataStream>& data) {
    KV_FAIL_COND_V_MSG(name.empty() || name.size() > KVArchive2::kMaxNameLength, false,
                       "An archive resource name must have 1 to %u bytes", KVArchive2::kMaxNameLength);
    KV_FAIL_COND_V_MSG(!data, false, "No data for the archive resource '%s'", name.c_str());
    // Refuses the entry that would exceed the count limit, so WritePayload need not check the
    // count again.
    KV_FAIL_COND_V_MSG(mResources.size() >= KVArchive2::kMaxEntryCount, false,
                       "The archive is full: '%s' was not added", name.c_str());
    const Symbol symbol(name);
    // Entries are found by symbol alone, so a second one with an equal symbol is refused, even if
    // its text differs.
    for (const Resource& resource : mResources) {
        KV_FAIL_COND_V_MSG(resource.mSymbol == symbol, false, "The archive holds '%s' already (as '%s')",
                           name.c_str(), resource.mName.c_str());
    }
    Resource resource;
    resource.mName = name;
    resource.mSymbol = symbol;
    resource.mpData = data;
    // The size is fixed now, and the table is built from it. The stream must still deliver that
    // many bytes when WritePayload runs, or the build fails.
    resource.mSize = data->GetSize();
    mResources.push_back(resource);
    return true;
}

Ptr<DataStream> KVArchiveWriter::WritePayload(const Symbol& name) {
    const uint32_t magic = KVArchive2::GetMagic(mVersion);
    KV_FAIL_COND_V_MSG(magic == 0, nullptr, "Unknown archive version %d", static_cast<int>(mVersion));
    // Sorts a copy, so mResources keeps the order of adding.
    std::vector<Resource> sorted = mResources;
    std::sort(sorted.begin(), sorted.end(),
              [](const Resource& a, const Resource& b) { return a.mSymbol.GetCRC() < b.mSymbol.GetCRC(); });

    // Names: length-prefixed in table order (KVA2), or packed into 64 KiB pages that no name
    // crosses (KVA3, KVA4).
    const size_t count = sorted.size();
    std::vector<uint8_t> names;
    std::vector<uint32_t> nameOffsets(count);
    std::vector<uint16_t> namePages(count), pageOffsets(count);
    for (size_t i = 0; i < count; ++i) {
        const String& text = sorted[i].mName;
        if (mVersion == KVArchive2::eVersion_KVA2) {
            nameOffsets[i] = uint32_t(names.size());
            uint8_t length[4];
            ContainerFormat::StoreU32(length, uint32_t(text.size()));
            names.insert(names.end(), length, length + 4);
            names.insert(names.end(), text.begin(), text.end());
            continue;
        }
        // The terminator counts too. With 65530 bytes used in a page, a 9-byte name needs 10, so 6
        // zeros are added and it starts page 1 at offset 0; a 5-byte name would fit exactly.
        const size_t needed = text.size() + 1;
        size_t position = names.size() % KVArchive2::kNamePageSize;
        if (position + needed > KVArchive2::kNamePageSize) {
            names.resize(names.size() + (KVArchive2::kNamePageSize - position), 0);
            position = 0;
        }
        namePages[i] = uint16_t(names.size() / KVArchive2::kNamePageSize);
        pageOffsets[i] = uint16_t(position);
        names.insert(names.end(), text.begin(), text.end());
        names.push_back(0);
    }
    // Within this limit the last page number is 4095, so the 16-bit page numbers above lose
    // nothing.
    KV_FAIL_COND_V_MSG(names.size() > KVArchive2::kMaxNameAreaSize, nullptr, "The archive's names take %zu bytes",
                       names.size());

    // Header and entry table.
    std::vector<uint8_t> head(KVArchive2::GetHeaderSize(mVersion) + count * KVArchive2::kEntrySize, 0);
    size_t at = 0;
    ContainerFormat::StoreU32(&head[at], magic);
    at += 4;
    if (mVersion != KVArchive2::eVersion_KVA4)
        at += 4;  // the second word: 0
    ContainerFormat::StoreU32(&head[at], uint32_t(names.size()));
    ContainerFormat::StoreU32(&head[at + 4], uint32_t(count));
    at += 8;
    // Counted from the end of the names, not from the start of the payload: sizes 10, 0 and 5 give
    // offsets 0, 10 and 10.
    uint64_t dataOffset = 0;
    for (size_t i = 0; i < count; ++i, at += KVArchive2::kEntrySize) {
        const Resource& resource = sorted[i];
        // The table holds sizes in 32 bits, so a larger resource fails the whole build.
        KV_FAIL_COND_V_MSG(resource.mSize > 0xFFFFFFFFu, nullptr, "The archive resource '%s' is too large",
                           resource.mName.c_str());
        ContainerFormat::StoreU64(&head[at], resource.mSymbol.GetCRC());
        ContainerFormat::StoreU64(&head[at + 8], dataOffset);
        if (mVersion == KVArchive2::eVersion_KVA2) {
            ContainerFormat::StoreU32(&head[at + 16], nameOffsets[i]);
            ContainerFormat::StoreU32(&head[at + 20], uint32_t(resource.mSize));
        } else {
            ContainerFormat::StoreU32(&head[at + 16], uint32_t(resource.mSize));
            PutU16(head, at + 24, namePages[i]);
            PutU16(head, at + 26, pageOffsets[i]);
        }
        dataOffset += resource.mSize;
    }

    Ptr<DataStream> payload = DataStreamMemory::CreateNamed(name);
    KV_FAIL_COND_V_MSG(!payload, nullptr, "Out of memory for an archive");
    const uint64_t dataStart = head.size() + names.size();
    KV_FAIL_COND_V_MSG(!WriteBytes(payload, 0, head.data(), head.size()) ||
                           !WriteBytes(payload, head.size(), names.data(), names.size()),
                       nullptr, "Out of memory for an archive");
    uint64_t position = dataStart;
    // Must walk `sorted` just as the table loop did, or the data would not lie at the recorded
    // offsets.
    for (const Resource& resource : sorted) {
        if (resource.mSize != 0) {
            KV_FAIL_COND_V_MSG(resource.mpData->CopyTo(payload, position, 0, resource.mSize) != resource.mSize,
                               nullptr, "The archive resource '%s' could not be read whole", resource.mName.c_str());
        }
        position += resource.mSize;
    }
    return payload;
}

// Returns what the container writer returns, or 0 when there is no destination or the payload
// could not be built. The payload stream takes its name from the destination's address.
uint64_t KVArchiveWriter::Write(const Ptr<DataStream>& destination, bool compress, bool encipher, uint32_t method) {
    KV_FAIL_COND_V_MSG(!destination, 0, "No destination for the archive");
    Ptr<DataStream> payload = WritePayload(destination->GetAddress().GetResource());
    if (!payload)
        return 0;
    ContainerStreamParams params;
    params.mpDestination = destination;
    params.mpSource = payload;
    params.mbCompress = compress;
    params.mbEncipher = encipher;
    params.mMethod = method;
    return DataStream_Container::Write(params);
}
