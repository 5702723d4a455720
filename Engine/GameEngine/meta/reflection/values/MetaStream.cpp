/*
 * Moves typed values to and from a binary stream made of a header and several sections, with the
 * open mode deciding the direction of each typed call. Values pass through the current section's
 * cache to its storage, and a logical position worked out from both tells where the caller stands.
 * An open stream holds a stack of contexts, one per nested stream, and most calls act on the
 * innermost context and its current section. Writing collects the sections in memory, and closing
 * then compresses them, builds the header from their final sizes and joins the parts, in that
 * order. Reading goes the other way: the header gives the stored sizes, from which each section is
 * placed.
 */
#include "meta/reflection/values/MetaStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <typeinfo>

#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "core/text/SymbolTable.h"

// Values are copied byte for byte between memory and stream with no swapping, so a big-endian
// build would read and write a different format.
static_assert(std::endian::native == std::endian::little, "values are stored as they lie in memory");

namespace {

// The top bit of a stored section size marks a compressed section, which leaves 31 bits for the
// size. A field of 0x80001000 means a compressed section of 4096 stored bytes.
constexpr uint32_t kCompressedBit = 0x80000000u;

// One accepted header form.
struct HeaderForm {
    // Compared with the first four bytes of the stream read as a little-endian number, so
    // 0x4D42494E lies in the stream as the text "NIBM".
    uint32_t mMagic;
    // Decides the layout that follows: which section sizes the header states, whether version
    // entries hold type names or CRCs, and whether a Symbol has a name record.
    int32_t mVersion;
    // The magic itself is stored plain; deciphering starts right behind it.
    bool mbEnciphered;
    bool mbExtraWord;  // one uint32 after the magic, read and ignored
};

constexpr HeaderForm kHeaderForms[] = {
    {0x4D42494E, 1, false, false},  // "NIBM"
    {0x4D424553, 1, true, false},   // "SEBM"
    {0xFB4A1764, 2, true, false},
    {0xEB794091, 2, true, false},
    {0x64AFDEFB, 2, true, false},
    {0x4D545245, 3, false, false},  // "ERTM"
    {0x4D434F4D, 3, false, true},   // "MOCM"
    {0x64AFDEAA, 3, true, false},
    {0x64AFDEBB, 3, true, true},
    {0x4D535634, 4, false, false},  // "4VSM"
    {0x4D535635, 5, false, false},  // "5VSM"
    {0x4D535636, 6, false, false},  // "6VSM"
};

// Answers null for an unknown magic, which ReadHeader turns into a failed open.
const HeaderForm* FindHeaderForm(uint32_t magic) {
    for (const HeaderForm& form : kHeaderForms) {
        if (form.mMagic == magic)
            return &form;
    }
    return nullptr;
}

// With both cache counters at 0 the logical position equals mPos. Writes still pending in the
// cache are lost, so a caller that may have some must run FlushWrites first.
void EmptyCache(MetaStreamSectionState& section, uint64_t logicalPos) {
    section.mPos = logicalPos;
    section.mCachePos = 0;
    section.mCacheFill = 0;
}

// Forgets the storage, sizes, position and open blocks, but leaves mbEnable as it is. The declared
// size and the compressed flag go too, so LayoutSections saves them around this call.
void ResetSection(MetaStreamSectionState& section) {
    section.mpStream = nullptr;
    section.mBaseOffset = 0;
    section.mSize = 0;
    section.mPos = 0;
    section.mDeclaredSize = 0;
    section.mBlockStack.Truncate(0);
    section.mbCompressed = false;
    section.mCachePos = 0;
    section.mCacheFill = 0;
}

}  // namespace

MetaStream::MetaStream() = default;

MetaStream::~MetaStream() {
    // Not virtual dispatch: a derived stream has closed itself in its own destructor.
    MetaStream::Close();
}

// ---- Opening and closing -------------------------------------------------------------------

bool MetaStream::OpenOnStorage(const Ptr<MetaStreamStorage>& storage, MetaStreamMode mode,
                               const MetaStreamOpenParams& params) {
    // An open stream is left untouched by a second open; it must be closed first.
    KV_FAIL_COND_V_MSG(mMode != eMetaStream_Closed, false, "Meta stream '%s' is already open",
                       SymbolTable::NameOf(mName).c_str());
    if (!storage || mode == eMetaStream_Closed)
        return false;
    // Set before the header is read, because the value functions used there test the mode.
    mMode = mode;
    // True for this exact class and false for a derived one. SerializeSymbol uses it to call the
    // base functions directly when no override can exist.
    mbPlainBinary = typeid(*this) == typeid(MetaStream);
    mName = storage->GetName();
    mFlags = 0;
    mbReadError = false;
    mbWriteError = false;
    // The bottom context, which stays until the stream closes. Each failure from here on goes
    // through ResetState, so the object is closed again and can be reused.
    if (mContexts.AddElement() == nullptr) {
        ResetState();
        return false;
    }
    if (mode == eMetaStream_Read) {
        MetaStreamContext& context = *CurrentContext();
        // The order matters: ReadHeader first treats the whole stream as the header and then cuts
        // mSection[0].mSize down to the real header size, which LayoutSections takes as the offset
        // of the first section.
        if (!ReadHeader(context, storage, storage->GetSize()) || !LayoutSections(context, context.mSection[0].mSize)) {
            ResetState();
            return false;
        }
        // Annotations are not read at the top level.
        ResetSection(context.mSection[eMetaSection_Annotation]);
        // With the annotation section reset, its stream is null, so BeginAnnotationSection answers
        // false and reading a Symbol stops after its CRC. Its declared size also reads as 0.
        context.mCurrentSection = eMetaSection_Main;
        return true;
    }
    // Writing uses this one version; the older forms can be read but are not written.
    mStreamVersion = kCurrentVersion;
    CurrentContext()->mbCompress = params.mbCompress;
    mbWriteInPlace = params.mbWriteInPlace;
    mpTarget = storage;
    // Sections are created in memory through this storage, so it must be set before the first
    // SwitchToSection.
    mpFamily = storage;
    if (!SwitchToSection(eMetaSection_Main)) {
        ResetState();
        return false;
    }
    return true;
}

bool MetaStream::OpenInMemoryOnStorage(const Ptr<MetaStreamStorage>& family, const MetaStreamOpenParams& params) {
    if (!OpenOnStorage(family, eMetaStream_Write, params))
        return false;
    // Without a target, Close writes nothing and answers 0; CloseAndDetachStorage is the way to
    // get the result. mpFamily stays set, so sections can still be created.
    mpTarget = nullptr;
    return true;
}

// Answers the bytes written, or for a read stream the sum of the section sizes, where a compressed
// section counts with its unpacked size. A second call answers 0, which lets the destructor call
// it after an explicit close. Nested streams must be popped before, since this works on the
// innermost context.
uint64_t MetaStream::Close() {
    if (mMode == eMetaStream_Closed)
        return 0;
    PrintMessages();
    uint64_t result = 0;
    MetaStreamContext& context = *CurrentContext();
    if (mMode == eMetaStream_Write) {
        if (mpTarget && mbWriteInPlace) {
            result = WriteSectionsInPlace(context, *mpTarget);
        } else if (mpTarget) {
            // Compression comes first because the header records the stored sizes and the
            // compressed flags. The copy comes last because the header, though written late, lies
            // in front of the sections.
            CompressSections(context);
            WriteHeader();
            result = CopySectionsTo(context, *mpTarget, 0);
        }
    } else {
        for (const MetaStreamSectionState& section : context.mSection)
            result += section.mSize;
    }
    ResetState();
    return result;
}

Ptr<MetaStreamStorage> MetaStream::CloseAndDetachStorage() {
    // In read mode this answers null and leaves the stream open.
    if (mMode != eMetaStream_Write)
        return nullptr;
    PrintMessages();
    MetaStreamContext& context = *CurrentContext();
    CompressSections(context);
    WriteHeader();
    // The ranges keep the result reachable after ResetState has dropped the sections.
    Ptr<MetaStreamStorage> image = ChainSections(context);
    ResetState();
    return image;
}

Symbol MetaStream::GetName() {
    return mName;
}

// Leaves the error flags, mFlags and mStreamVersion alone, so they can still be looked at after
// closing; the next open sets them anew.
void MetaStream::ResetState() {
    mMode = eMetaStream_Closed;
    mbPlainBinary = false;
    mbWriteInPlace = false;
    mContexts.Truncate(0);
    mpTarget = nullptr;
    mpFamily = nullptr;
    mName = Symbol();
}

// ---- Header ----------------------------------------------------------------------------------

bool MetaStream::ReadHeader(MetaStreamContext& context, const Ptr<MetaStreamStorage>& storage, uint64_t streamSize) {
    // Reads through the header section as a window over the whole stream, since the header's
    // length is known only once its version table has been read. The context must be the innermost
    // one, because the value functions work on the current section. They are called as
    // MetaStream:: so that a derived stream's overrides do not change how the header is read.
    MetaStreamSectionState& header = context.mSection[eMetaSection_Header];
    ResetSection(header);
    header.mpStream = storage;
    header.mSize = streamSize;
    context.mCurrentSection = eMetaSection_Header;
    KV_FAIL_COND_V_MSG(streamSize < 4, false, "Meta stream '%s' is too short (%llu bytes)",
                       SymbolTable::NameOf(mName).c_str(), static_cast<unsigned long long>(streamSize));

    uint32_t magic = 0;
    KV_FAIL_COND_V_MSG(!MetaStream::SerializeUInt(&magic), false, "Cannot read the header of meta stream '%s'",
                       SymbolTable::NameOf(mName).c_str());
    const HeaderForm* form = FindHeaderForm(magic);
    KV_FAIL_COND_V_MSG(form == nullptr, false, "'%s' is not a meta stream (magic 0x%08X)",
                       SymbolTable::NameOf(mName).c_str(), magic);

    if (form->mbEnciphered) {
        // The rest of the header and everything after it is read through the deciphering
        // stream, which keeps the positions of the stored stream.
        const uint64_t pos = SectionLogicalPos(header);
        // Reading the magic may have filled the cache with many more bytes, still enciphered. They
        // are dropped and the position is set back to just behind the magic, so the next read
        // fetches them again through the deciphering stream.
        EmptyCache(header, pos);
        header.mpStream = storage->OpenDeciphered(form->mVersion, pos);
        KV_FAIL_COND_V_MSG(!header.mpStream, false, "Cannot decipher meta stream '%s'",
                           SymbolTable::NameOf(mName).c_str());
    }
    uint32_t ignored = 0;
    if (form->mbExtraWord && !MetaStream::SerializeUInt(&ignored))
        return false;

    uint32_t sizes[eMetaSection_Count] = {};
    for (int32_t section = eMetaSection_Main; section < eMetaSection_Count; ++section) {
        // From version 5 on all sizes are stated. Version 4 leaves out the main size, and earlier
        // versions state none, so main is worked out below and the other sections are empty.
        const bool stated = form->mVersion >= 5 || (form->mVersion == 4 && section != eMetaSection_Main);
        if (stated && !MetaStream::SerializeUInt(&sizes[section]))
            return false;
        // The flag must be taken before the next line masks it out of the size.
        context.mSection[section].mbCompressed = (sizes[section] & kCompressedBit) != 0;
        sizes[section] &= ~kCompressedBit;
    }

    int32_t count = 0;
    if (!MetaStream::SerializeInt(&count))
        return false;
    // The cast also catches negative counts: -1 becomes 4294967295 and fails the same test.
    KV_FAIL_COND_V_MSG(static_cast<uint32_t>(count) > kMaxVersionEntries, false,
                       "Meta stream '%s' is corrupt: %d version entries", SymbolTable::NameOf(mName).c_str(), count);
    // Must be set before the loop, since ReadVersionEntry chooses the entry's form by it.
    mStreamVersion = form->mVersion;
    // Stays true when each listed type is known here with the same version CRC, and also when the
    // table is empty.
    bool allCurrent = true;
    for (int32_t i = 0; i < count; ++i) {
        MetaVersionInfo entry;
        if (!ReadVersionEntry(entry))
            return false;
        KV_FAIL_COND_V(context.mVersionInfo.AddElement(entry) == nullptr, false);
        MetaClassDescription* desc = MetaClassDescription::FindByTypeNameCrc(entry.mTypeSymbolCrc);
        if (desc == nullptr || desc->GetSerializedVersionInfo()->mVersionCrc != entry.mVersionCrc)
            allCurrent = false;
    }
    if (allCurrent)
        mFlags |= eMetaStreamFlag_AllCurrent;
    else
        mFlags &= ~eMetaStreamFlag_AllCurrent;

    // The header section starts at 0, so the logical position after the last entry is the header's
    // length. mPos would not do, as it may lie further on, behind bytes that were only cached.
    const uint64_t headerSize = SectionLogicalPos(header);
    if (form->mVersion < 5) {
        // Computed in 32 bits; a header whose sizes do not fit fails the check below.
        sizes[eMetaSection_Main] = static_cast<uint32_t>(streamSize) - static_cast<uint32_t>(headerSize) -
                                   sizes[eMetaSection_Annotation] - sizes[eMetaSection_Payload];
    }
    // Summed in 64 bits so that large sizes cannot wrap. A total below the stream size is
    // accepted: a nested stream is handed all that is left of its parent, including bytes that
    // follow it.
    const uint64_t total = headerSize + uint64_t{sizes[1]} + sizes[2] + sizes[3];
    KV_FAIL_COND_V_MSG(total > streamSize, false,
                       "Meta stream '%s' is corrupt: sections end at %llu, beyond its %llu bytes",
                       SymbolTable::NameOf(mName).c_str(), static_cast<unsigned long long>(total),
                       static_cast<unsigned long long>(streamSize));
    // From here on the header section covers the header alone, and its size is the offset of the
    // first section.
    header.mSize = headerSize;
    header.mDeclaredSize = headerSize;
    for (int32_t section = eMetaSection_Main; section < eMetaSection_Count; ++section)
        context.mSection[section].mDeclaredSize = sizes[section];
    return !mbReadError;
}

// Version 3 and later store the type's CRC. Earlier ones store its name as text, which is looked
// up to get the CRC, so the rest of the code can compare CRCs for all versions.
bool MetaStream::ReadVersionEntry(MetaVersionInfo& entry) {
    if (mStreamVersion >= 3) {
        if (!MetaStream::SerializeUInt64(&entry.mTypeSymbolCrc))
            return false;
    } else {
        String name;
        if (!MetaStream::SerializeString(&name))
            return false;
        // An unknown name is reported but is not a failure. The version CRC behind it is still
        // read, which keeps the following entries in step.
        if (MetaType_FindByNameText(name, &entry.mTypeSymbolCrc) == nullptr)
            ConsoleBase::Get().PrintfAt(2, nullptr, "Meta stream '%s' names the unknown type '%s'\n",
                                        SymbolTable::NameOf(mName).c_str(), name.c_str());
    }
    return MetaStream::SerializeUInt(&entry.mVersionCrc);
}

// Places the sections one behind the other after the header, using the stored sizes that
// ReadHeader left. With a header of 60 and a compressed main section of 500 stored bytes that
// unpacks to 1600, main gets a size of 1600 and the next section starts at 560.
bool MetaStream::LayoutSections(MetaStreamContext& context, uint64_t headerSize) {
    MetaStreamSectionState& header = context.mSection[eMetaSection_Header];
    uint64_t offset = headerSize;
    for (int32_t index = eMetaSection_Main; index < eMetaSection_Count; ++index) {
        MetaStreamSectionState& section = context.mSection[index];
        const uint64_t stored = section.mDeclaredSize;
        const bool compressed = section.mbCompressed;
        ResetSection(section);
        section.mDeclaredSize = stored;
        section.mbCompressed = compressed;
        // An empty section keeps a null stream, which is how HasPayloadSection and
        // HasAnnotationSection know it is absent.
        if (stored == 0)
            continue;
        if (compressed) {
            // Goes through the header's stream, which for an enciphered form is the deciphering
            // one. The container has positions of its own, so mBaseOffset stays 0.
            section.mpStream = header.mpStream->OpenContainer(header.mBaseOffset + offset, stored);
            KV_FAIL_COND_V_MSG(!section.mpStream, false, "Meta stream '%s': section %d is not a valid container",
                               SymbolTable::NameOf(mName).c_str(), index);
            section.mSize = section.mpStream->GetSize();
        } else {
            // A plain section shares the header's storage and differs by its base offset and size.
            section.mpStream = header.mpStream;
            section.mBaseOffset = header.mBaseOffset + offset;
            section.mSize = stored;
        }
        // Advances by the stored size, not the unpacked one, as the offsets are those of the
        // stored stream.
        offset += stored;
    }
    context.mCurrentSection = eMetaSection_Main;
    return true;
}

namespace {

// Header fields go out little-endian through WriteData, whatever the typed slots do.
template <class T>
void WriteField(MetaStream& stream, T value) {
    // The type of the argument fixes the width of the field, so callers pass fixed-width values.
    stream.MetaStream::WriteData(&value, sizeof(value));
}

}  // namespace

void MetaStream::WriteHeader() {
    // Needs the final mDeclaredSize and mbCompressed of the sections, so compression must be done.
    // It writes the magic, the section sizes, the entry count and 12 bytes per entry;
    // GetHeaderSize must follow each change made here. The header is left as the current section.
    if (!SwitchToSection(eMetaSection_Header))
        return;
    MetaStreamContext& context = *CurrentContext();
    MetaStreamSectionState& header = context.mSection[eMetaSection_Header];
    EmptyCache(header, 0);
    WriteField(*this, kMagic);
    for (int32_t index = eMetaSection_Main; index < eMetaSection_Count; ++index) {
        const MetaStreamSectionState& section = context.mSection[index];
        // The size is cut to 31 bits, because the top bit carries the compressed flag.
        uint32_t stored = static_cast<uint32_t>(section.mDeclaredSize) & ~kCompressedBit;
        if (section.mbCompressed)
            stored |= kCompressedBit;
        WriteField(*this, stored);
    }
    // AddVersionInfo fills this table while values are written, another reason why the header is
    // made last.
    WriteField(*this, static_cast<int32_t>(context.mVersionInfo.GetSize()));
    for (const MetaVersionInfo& entry : context.mVersionInfo) {
        WriteField(*this, entry.mTypeSymbolCrc);
        WriteField(*this, entry.mVersionCrc);
    }
    FlushWrites(header);
    header.mDeclaredSize = header.mSize;
}

// Settles the stored size of the sections from first up to, but not including, end. A section that
// gets compressed has its storage replaced by the container, so positions in it lose their
// meaning; this is a closing step, after which no values should be written.
void MetaStream::CompressSections(MetaStreamContext& context, int32_t first, int32_t end) {
    for (int32_t index = first; index < end; ++index) {
        MetaStreamSectionState& section = context.mSection[index];
        // The container is made from the storage, so bytes still in the cache must reach it first.
        FlushWrites(section);
        section.mDeclaredSize = section.mSize;
        section.mbCompressed = false;
        // Small sections stay plain, and so do those that were never opened and have no storage.
        if (!context.mbCompress || section.mSize <= kCompressThreshold || !section.mpStream)
            continue;
        Ptr<MetaStreamStorage> container =
            section.mpStream->WriteContainer(section.mBaseOffset, section.mSize, mReadSettings.mpCallingWorker);
        if (!container)
            continue;  // kept plain: the kind of storage cannot compress
        section.mpStream = container;
        section.mBaseOffset = 0;
        // The size becomes the container's, so that the later copy moves the compressed bytes.
        section.mSize = container->GetSize();
        section.mDeclaredSize = section.mSize;
        section.mbCompressed = true;
        EmptyCache(section, 0);
    }
}

uint64_t MetaStream::CopySectionsTo(MetaStreamContext& context, MetaStreamStorage& target, uint64_t targetOffset,
                                    int32_t end) {
    // Writes the sections up to end without gaps from targetOffset on and answers the bytes
    // written. A header of 60 and a main section of 500 at offset 0 land at 0 and 60, and the
    // answer is 560.
    uint64_t total = 0;
    for (int32_t index = eMetaSection_Header; index < end; ++index) {
        MetaStreamSectionState& section = context.mSection[index];
        FlushWrites(section);
        if (section.mSize == 0 || !section.mpStream)
            continue;
        const uint64_t copied =
            section.mpStream->CopyTo(target, targetOffset + total, section.mBaseOffset, section.mSize);
        total += copied;
        // Stops at the first short copy, since anything written behind it would not lie where the
        // header's sizes put it.
        if (copied != section.mSize) {
            AddMessage(0, String("Could not write all of meta stream '") + SymbolTable::NameOf(mName) + "'");
            PrintMessages();
            break;
        }
    }
    return total;
}

uint64_t MetaStream::GetHeaderSize(const MetaStreamContext& context) const {
    // Foretells the length WriteHeader will produce: 4 bytes of magic, 12 for three section sizes
    // and 4 for the count make 20, and each version entry adds 12. Three entries give 56.
    const uint64_t fixed = sizeof(kMagic) + 4 * (eMetaSection_Count - 1) + sizeof(int32_t);
    return fixed + uint64_t(context.mVersionInfo.GetSize()) * (sizeof(uint64_t) + sizeof(uint32_t));
}

// The last section with bytes is the large one (a bundle's payload): it goes through the
// container writer straight to its place behind the others, its pages written while later
// ones are still being compressed. The header, which needs its stored size, and the sections
// before it are written after it. Answers the bytes written, 0 when any write failed.
uint64_t MetaStream::WriteSectionsInPlace(MetaStreamContext& context, MetaStreamStorage& target) {
    // Looks for the last section with bytes, from the back, and settles on main when the ones
    // behind it are empty. Each is flushed first so that its storage is complete.
    int32_t last = eMetaSection_Count - 1;
    for (; last > eMetaSection_Main; --last) {
        FlushWrites(context.mSection[last]);
        if (context.mSection[last].mSize > 0 && context.mSection[last].mpStream)
            break;
    }
    MetaStreamSectionState& tail = context.mSection[last];
    FlushWrites(tail);
    int32_t compressFrom = eMetaSection_Main;  // sections from here on are compressed in memory
    uint64_t place = 0;
    uint64_t placed = 0;
    // Placing directly pays only for a tail that would be compressed anyway. Otherwise all
    // sections take the same path as in Close.
    if (context.mbCompress && tail.mSize > kCompressThreshold && tail.mpStream) {
        // The tail's place depends on the stored sizes of the sections in front of it, so those
        // are compressed first.
        CompressSections(context, eMetaSection_Main, last);
        // The header does not exist yet, so its length is calculated. With two version entries it
        // is 44, and a main section of 500 stored bytes puts the tail at 544.
        place = GetHeaderSize(context);
        for (int32_t index = eMetaSection_Main; index < last; ++index)
            place += context.mSection[index].mSize;
        placed = tail.mpStream->WriteContainerInto(target, place, tail.mBaseOffset, tail.mSize,
                                                   mReadSettings.mpCallingWorker);
        // When nothing was placed, compression resumes at the tail itself. Starting at main again
        // would pack the finished containers a second time.
        compressFrom = placed > 0 ? last + 1 : last;  // behind a placed tail: only empty sections
        if (placed > 0) {
            // The header needs the stored size. mSize keeps the unpacked size, which does no harm
            // because a placed tail is left out of the copy below.
            tail.mDeclaredSize = placed;
            tail.mbCompressed = true;
        }
    }
    CompressSections(context, compressFrom, eMetaSection_Count);
    WriteHeader();
    // The sections in front of a placed tail must end where it begins.
    const int32_t end = placed > 0 ? last : eMetaSection_Count;
    uint64_t expected = 0;
    for (int32_t index = eMetaSection_Header; index < end; ++index)
        expected += context.mSection[index].mpStream ? context.mSection[index].mSize : 0;
    // A longer header would overwrite the start of the placed tail, and a shorter one would leave
    // a gap that the stored sizes do not account for.
    KV_FAIL_COND_V_MSG(placed > 0 && expected != place, 0, "Meta stream '%s': its header is not the size planned",
                       SymbolTable::NameOf(mName).c_str());
    const uint64_t copied = CopySectionsTo(context, target, 0, end);
    // With 544 bytes copied and 9000 placed the answer is 9544. A short copy gives 0, since the
    // result would be incomplete.
    return copied == expected ? copied + placed : 0;
}

// Joins the sections as ranges of their storages, in the same order and with the same gaps-free
// layout as CopySectionsTo, but without a target to write into.
Ptr<MetaStreamStorage> MetaStream::ChainSections(MetaStreamContext& context) {
    Ptr<MetaStreamStorage> chain;
    for (MetaStreamSectionState& section : context.mSection) {
        FlushWrites(section);
        if (section.mSize == 0 || !section.mpStream)
            continue;
        Ptr<MetaStreamStorage> part = section.mpStream->GetRange(section.mBaseOffset, section.mSize);
        chain = chain ? chain->Append(part) : part;
    }
    return chain;
}

// ---- Sections and positions ------------------------------------------------------------------

MetaStreamContext* MetaStream::CurrentContext() {
    // The innermost context is the last one. Null means that the stream is closed.
    const int32_t count = mContexts.GetSize();
    return count > 0 ? &mContexts[count - 1] : nullptr;
}

MetaStreamSectionState* MetaStream::CurrentSection() {
    MetaStreamContext* context = CurrentContext();
    return context != nullptr ? &context->mSection[context->mCurrentSection] : nullptr;
}

uint64_t MetaStream::SectionLogicalPos(const MetaStreamSectionState& section) const {
    // While reading, mPos lies behind the cached bytes: with mPos 1000, a fill of 400 and a cache
    // position of 50, the caller stands at 650. While writing the fill is 0, so mPos 100 with 8
    // pending bytes gives 108.
    return section.mPos + section.mCachePos - section.mCacheFill;
}

void MetaStream::FlushWrites(MetaStreamSectionState& section) {
    // Pending writes are the first mCachePos bytes of the cache, with nothing read into it.
    if (section.mCacheFill != 0 || section.mCachePos == 0 || !section.mpStream)
        return;
    uint32_t done = 0;
    section.mpStream->Write(section.mBaseOffset + section.mPos, section.mCache, section.mCachePos, &done);
    // The flag keeps repeated failures from filling the message list.
    if (done != section.mCachePos && !mbWriteError) {
        mbWriteError = true;
        AddMessage(0, String("Meta stream '") + SymbolTable::NameOf(mName) + "': a write request failed");
    }
    // The position moves on by the full amount even after a short write, so the offsets of later
    // data stay as planned and the failure shows in mbWriteError.
    section.mPos += section.mCachePos;
    section.mCachePos = 0;
}

// On failure the current section stays what it was.
bool MetaStream::SwitchToSection(MetaStreamSection index) {
    MetaStreamContext* context = CurrentContext();
    if (context == nullptr)
        return false;
    MetaStreamSectionState& section = context->mSection[index];
    // A section gets its storage at first use, so one that is not used has no storage and a stored
    // size of 0.
    if (!section.mpStream && mMode == eMetaStream_Write && section.mbEnable && mpFamily) {
        section.mpStream = mpFamily->CreateMemory();
        section.mBaseOffset = 0;
        section.mSize = 0;
        EmptyCache(section, 0);
    }
    if (!section.mpStream)
        return false;
    context->mCurrentSection = index;
    return true;
}

// Keeps the first reason alone, as later failures usually follow from it. The flag holds until the
// next open.
void MetaStream::FailRead(const char* reason) {
    if (mbReadError)
        return;
    mbReadError = true;
    AddMessage(0, String("Meta stream '") + SymbolTable::NameOf(mName) + "': " + reason);
}

// Reads up to the end of the section and pays no regard to open blocks. A short answer at the end
// is not recorded as an error here; callers that need all the bytes compare the count and call
// FailRead themselves.
uint32_t MetaStream::ReadData(void* pBuffer, uint32_t size) {
    MetaStreamSectionState* section = CurrentSection();
    if (section == nullptr || !section->mpStream)
        return 0;
    // A stream open for writing may also be read, and its pending bytes must be in storage for
    // that.
    FlushWrites(*section);
    const uint64_t logical = SectionLogicalPos(*section);
    const uint64_t remaining = section->mSize > logical ? section->mSize - logical : 0;
    const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(size, remaining));
    auto* out = static_cast<uint8_t*>(pBuffer);
    uint32_t copied = 0;
    while (copied < wanted) {
        if (section->mCachePos == section->mCacheFill) {
            // A large read goes to the storage as one request, straight into the caller's buffer:
            // through the cache it would be a request per cache-full (for a container, a page
            // lookup each, and no pages decoded side by side).
            const bool direct = wanted - copied >= kCacheSize;
            uint8_t* target = direct ? out + copied : section->mCache;
            // A cache fill ends with the section, since in a shared storage the next section's
            // bytes follow directly.
            const uint32_t request =
                direct ? wanted - copied
                       : static_cast<uint32_t>(std::min<uint64_t>(kCacheSize, section->mSize - section->mPos));
            uint32_t done = 0;
            if (!section->mpStream->Read(section->mBaseOffset + section->mPos, target, request, mReadSettings,
                                         &done)) {
                // The position is put behind the last byte delivered, not behind the request.
                EmptyCache(*section, logical + copied);
                FailRead("a read request failed");
                return 0;
            }
            if (done == 0) {
                // The storage ends before the size its header gave.
                EmptyCache(*section, logical + copied);
                FailRead("the data ends early");
                return copied;
            }
            // The storage may answer fewer bytes than requested; the loop then asks again from
            // here. After a direct read the cache stays empty, so mPos alone is the logical
            // position.
            section->mPos += done;
            section->mCachePos = 0;
            section->mCacheFill = direct ? 0 : done;
            if (direct) {
                copied += done;
                continue;
            }
        }
        // With 6 bytes left in the cache and 10 wanted, this copies 6; the next round refills the
        // cache and copies the other 4.
        const uint32_t chunk = std::min(section->mCacheFill - section->mCachePos, wanted - copied);
        std::memcpy(out + copied, section->mCache + section->mCachePos, chunk);
        section->mCachePos += chunk;
        copied += chunk;
    }
    return copied;
}

uint32_t MetaStream::WriteData(const void* pBuffer, uint32_t size) {
    MetaStreamSectionState* section = CurrentSection();
    if (section == nullptr || !section->mpStream || size == 0)
        return 0;
    // Moves mPos back from behind the cached bytes to where the caller stands. It also sets the
    // fill to 0, without which FlushWrites would not see the new bytes as pending.
    if (section->mCacheFill != 0)
        EmptyCache(*section, SectionLogicalPos(*section));  // drop what was read into the cache
    // Small writes collect in the cache and go out as one request (see FlushWrites).
    if (size <= kCacheSize) {
        // After the flush the cache is empty, so a write of up to kCacheSize bytes fits.
        if (section->mCachePos + size > kCacheSize)
            FlushWrites(*section);
        std::memcpy(section->mCache + section->mCachePos, pBuffer, size);
        section->mCachePos += size;
        // Counts bytes that are still pending, so GetSize is right before a flush. Overwriting
        // bytes inside the section does not change it.
        section->mSize = std::max(section->mSize, section->mPos + section->mCachePos);
        return size;
    }
    // The pending bytes belong in front of this data, so they go out first.
    FlushWrites(*section);
    uint32_t done = 0;
    section->mpStream->Write(section->mBaseOffset + section->mPos, pBuffer, size, &done);
    section->mPos += done;
    section->mSize = std::max(section->mSize, section->mPos);
    return done;
}

// Hands out the next bytes as a range of the storage and steps past them without passing them
// through the cache. A size beyond the end of the section is cut to what is left.
Ptr<MetaStreamStorage> MetaStream::ReadStorage(uint64_t size) {
    MetaStreamSectionState* section = CurrentSection();
    if (section == nullptr || !section->mpStream)
        return nullptr;
    FlushWrites(*section);
    const uint64_t logical = SectionLogicalPos(*section);
    const uint64_t count = std::min(size, section->mSize > logical ? section->mSize - logical : 0);
    Ptr<MetaStreamStorage> range = section->mpStream->GetRange(section->mBaseOffset + logical, count);
    SetPos(logical + count);
    return range;
}

uint64_t MetaStream::GetSize() {
    MetaStreamSectionState* section = CurrentSection();
    return section != nullptr ? section->mSize : 0;
}

// The answer is UINT64_MAX when the stream is not being read, meaning no limit. While reading, the
// innermost block counts: at position 260, in a block that ends at 300, 40 bytes are left even if
// the section goes on to 1000.
uint64_t MetaStream::GetBytesLeft() {
    MetaStreamSectionState* section = CurrentSection();
    if (mMode != eMetaStream_Read || section == nullptr)
        return UINT64_MAX;
    const int32_t depth = section->mBlockStack.GetSize();
    const uint64_t end = depth > 0 ? std::min(section->mBlockStack[depth - 1], section->mSize) : section->mSize;
    const uint64_t pos = SectionLogicalPos(*section);
    return end > pos ? end - pos : 0;
}

uint64_t MetaStream::GetPos() {
    MetaStreamSectionState* section = CurrentSection();
    return section != nullptr ? SectionLogicalPos(*section) : 0;
}

// Moves within the current section. Going past the end makes the section longer while writing and
// stops at the end while reading.
uint64_t MetaStream::SetPos(uint64_t pos) {
    MetaStreamSectionState* section = CurrentSection();
    if (section == nullptr)
        return 0;
    FlushWrites(*section);
    if (mMode == eMetaStream_Write) {
        section->mSize = std::max(section->mSize, pos);
    } else {
        pos = std::min(pos, section->mSize);
        // A position among the bytes already read into the cache moves within them: nothing
        // is read again (a Symbol's name record moves the annotation section by 0 each time).
        const uint64_t cacheStart = section->mPos - section->mCacheFill;
        // With mPos 1000 and a fill of 400 the cache covers 600 to 1000, so going to 650 sets the
        // cache position to 50. The upper end is allowed too: the cache then counts as used up and
        // the next read refills it.
        if (section->mCacheFill != 0 && pos >= cacheStart && pos <= section->mPos) {
            section->mCachePos = static_cast<uint32_t>(pos - cacheStart);
            return pos;
        }
    }
    EmptyCache(*section, pos);
    return pos;
}

void MetaStream::Advance(int32_t count) {
    const uint64_t pos = GetPos();
    // Widened to 64 bits before the negation, because -INT32_MIN does not fit in an int32_t. A
    // step back beyond the start stops at 0.
    if (count < 0 && static_cast<uint64_t>(-static_cast<int64_t>(count)) > pos)
        SetPos(0);
    else
        SetPos(pos + static_cast<uint64_t>(static_cast<int64_t>(count)));
}

// Can be entered from the main section alone and does not nest. EndPayloadSection belongs to a
// call that answered true.
bool MetaStream::BeginPayloadSection() {
    MetaStreamContext* context = CurrentContext();
    if (context == nullptr || context->mCurrentSection != eMetaSection_Main)
        return false;
    return SwitchToSection(eMetaSection_Payload);
}

void MetaStream::EndPayloadSection() {
    MetaStreamContext* context = CurrentContext();
    if (context != nullptr && context->mCurrentSection == eMetaSection_Payload)
        context->mCurrentSection = eMetaSection_Main;
}

// While writing, this turns true with the first BeginPayloadSection that succeeds, as the storage
// is created then.
bool MetaStream::HasPayloadSection() {
    MetaStreamContext* context = CurrentContext();
    return context != nullptr && context->mSection[eMetaSection_Payload].mpStream;
}

// Unlike the payload section this one nests: the first call switches over from main, and further
// calls only count up. It answers false from the header and payload sections.
bool MetaStream::BeginAnnotationSection() {
    MetaStreamContext* context = CurrentContext();
    if (context == nullptr)
        return false;
    if (context->mCurrentSection == eMetaSection_Main && context->mAnnotationDepth == 0) {
        // Reading at the top level, where there is none: asked for every Symbol.
        if (mMode == eMetaStream_Read && !context->mSection[eMetaSection_Annotation].mpStream)
            return false;
        if (!SwitchToSection(eMetaSection_Annotation))
            return false;
        context->mAnnotationDepth = 1;
        return true;
    }
    if (context->mCurrentSection == eMetaSection_Annotation && context->mAnnotationDepth > 0) {
        ++context->mAnnotationDepth;
        return true;
    }
    return false;
}

// Returns to main when the outermost call ends; a call without a matching begin does nothing.
void MetaStream::EndAnnotationSection() {
    MetaStreamContext* context = CurrentContext();
    if (context == nullptr || context->mCurrentSection != eMetaSection_Annotation || context->mAnnotationDepth <= 0)
        return;
    if (--context->mAnnotationDepth == 0)
        context->mCurrentSection = eMetaSection_Main;
}

bool MetaStream::HasAnnotationSection() {
    MetaStreamContext* context = CurrentContext();
    return context != nullptr && context->mSection[eMetaSection_Annotation].mpStream;
}

// The size as stored, so compressed if the section is. While writing it stays 0 until the sections
// are settled at closing.
uint64_t MetaStream::GetDeclaredSectionSize(MetaStreamSection index) {
    MetaStreamContext* context = CurrentContext();
    return context != nullptr ? context->mSection[index].mDeclaredSize : 0;
}

bool MetaStream::IsSectionCompressed(MetaStreamSection index) {
    MetaStreamContext* context = CurrentContext();
    return context != nullptr && context->mSection[index].mbCompressed;
}

// ---- Blocks ----------------------------------------------------------------------------------

void MetaStream::BeginBlock() {
    // A block is an int32 size, which includes its own 4 bytes, followed by the contents. Each
    // section has its own stack of open blocks: while writing an entry is the block's start, while
    // reading it is the block's end.
    MetaStreamSectionState* section = CurrentSection();
    if (section == nullptr || mMode == eMetaStream_Closed)
        return;
    const uint64_t start = SectionLogicalPos(*section);
    if (mMode == eMetaStream_Write) {
        // The value does not matter, as EndBlock overwrites it once the length is known.
        int32_t placeholder = static_cast<int32_t>(start);
        section->mBlockStack.AddElement(start);
        MetaStream::SerializeInt(&placeholder);
        return;
    }
    // A block may not reach beyond the block around it, nor beyond its section.
    const int32_t depth = section->mBlockStack.GetSize();
    const uint64_t limit = depth > 0 ? section->mBlockStack[depth - 1] : section->mSize;
    int32_t size = 0;
    // An entry is pushed on the failure paths as well, so that the matching EndBlock removes this
    // block and not the one around it.
    if (!MetaStream::SerializeInt(&size)) {
        section->mBlockStack.AddElement(limit);
        return;
    }
    // A block that starts at 100 with size 24 ends at 124 and holds 20 bytes of contents. A size
    // under 4 cannot cover its own field, and testing that first also keeps negative sizes out of
    // the cast.
    if (size < 4 || start + static_cast<uint64_t>(size) > limit) {
        FailBlockSize();
        section->mBlockStack.AddElement(limit);
        return;
    }
    section->mBlockStack.AddElement(start + static_cast<uint64_t>(size));
}

void MetaStream::EndBlock() {
    MetaStreamSectionState* section = CurrentSection();
    if (section == nullptr || section->mBlockStack.GetSize() == 0)
        return;
    const int32_t top = section->mBlockStack.GetSize() - 1;
    const uint64_t mark = section->mBlockStack[top];
    if (mMode == eMetaStream_Write) {
        const uint64_t end = SectionLogicalPos(*section);
        // With the start at 100 and the position at 124 this gives 24, the size field included.
        int32_t size = static_cast<int32_t>(end - mark);
        if (section->mCacheFill == 0 && mark >= section->mPos && mark + 4 <= end) {
            // The size field still waits in the cache: fill it in there.
            std::memcpy(section->mCache + (mark - section->mPos), &size, sizeof(size));
        } else {
            // The field has already gone to storage, so this goes back, overwrites it and returns
            // to the end.
            SetPos(mark);
            MetaStream::SerializeInt(&size);
            SetPos(end);
        }
    } else if (SectionLogicalPos(*section) != mark) {
        // Goes to the end of the block however much of it was read, so contents the reader does
        // not know are skipped and the next value starts in the right place.
        SetPos(mark);
    }
    section->mBlockStack.Truncate(top);
}

void MetaStream::FailBlockSize() {
    FailRead("a block size runs past its section");
}

// Meant for reading, where the top entry is the block's end. The block stays open and still needs
// its EndBlock.
void MetaStream::SkipToEndOfBlock() {
    MetaStreamSectionState* section = CurrentSection();
    if (section != nullptr && section->mBlockStack.GetSize() > 0)
        SetPos(section->mBlockStack[section->mBlockStack.GetSize() - 1]);
}

// Either the class or the member can rule the block out. EndMemberBlock makes the same test and so
// must get the same arguments, or the block stack goes out of step.
void MetaStream::BeginMemberBlock(MetaClassDescription* pClassDesc, MetaMemberRecord* pMember) {
    const bool noBlock = (pClassDesc != nullptr && pClassDesc->HasFlag(kMetaClass_NoBlock)) ||
                         (pMember != nullptr && (pMember->mFlags & kMetaMember_NoBlock) != 0);
    if (!noBlock)
        BeginBlock();
}

void MetaStream::EndMemberBlock(MetaClassDescription* pClassDesc, MetaMemberRecord* pMember) {
    const bool noBlock = (pClassDesc != nullptr && pClassDesc->HasFlag(kMetaClass_NoBlock)) ||
                         (pMember != nullptr && (pMember->mFlags & kMetaMember_NoBlock) != 0);
    if (!noBlock)
        EndBlock();
}

// The binary form has no object structure. The text forms do not turn the name into a Symbol
// here: that would cost a CRC per member for nothing; the JSON stream overrides both forms.
void MetaStream::BeginObject(const char*, const void*) {}
void MetaStream::BeginObject(Symbol, const void*) {}
void MetaStream::EndObject(const char*) {}
void MetaStream::EndObject(Symbol) {}
// The 0 is a token without meaning here, since EndAnonObject ignores it.
int32_t MetaStream::BeginAnonObject(const void*) {
    return 0;
}
void MetaStream::EndAnonObject(int32_t) {}
void MetaStream::SetObjectAsArrayType() {}

// ---- Version table ---------------------------------------------------------------------------

MetaVersionInfo* MetaStream::FindVersionInfo(MetaClassDescription* pClassDesc) {
    return pClassDesc != nullptr ? FindVersionInfoByCrc(pClassDesc->mHash.GetCRC()) : nullptr;
}

// Searches the innermost context alone: a nested stream has its own version table and does not see
// its parent's.
MetaVersionInfo* MetaStream::FindVersionInfoByCrc(uint64_t typeCrc) {
    MetaStreamContext* context = CurrentContext();
    if (context == nullptr)
        return nullptr;
    for (MetaVersionInfo& entry : context->mVersionInfo) {
        if (entry.mTypeSymbolCrc == typeCrc)
            return &entry;
    }
    return nullptr;
}

// Each type is entered once per context and the first entry stays, so callers may repeat this for
// each value they write.
void MetaStream::AddVersionInfo(const SerializedVersionInfo& info) {
    MetaStreamContext* context = CurrentContext();
    if (context == nullptr || FindVersionInfoByCrc(info.mTypeSymbolCrc) != nullptr)
        return;
    context->mVersionInfo.AddElement(MetaVersionInfo{info.mTypeSymbolCrc, info.mVersionCrc});
}

// ---- Values ----------------------------------------------------------------------------------

bool MetaStream::ReadValue(void* pValue, uint32_t size) {
    // The bytes land here first, so a short read leaves the caller's value unchanged. The buffer
    // limits size to 8.
    uint8_t bytes[8];
    if (MetaStream::ReadData(bytes, size) != size) {
        FailRead("a value runs past the end of its section");
        return false;
    }
    std::memcpy(pValue, bytes, size);
    return true;
}

// Values of a fixed size past MoveValue's cached read: a read through ReadData; a write in
// the cache when it has room, else through WriteData.
template <uint32_t kSize>
bool MetaStream::MoveValueUncached(void* pValue) {
    MetaStreamSectionState* section = CurrentSection();
    if (mMode == eMetaStream_Read) {
        // The value lies whole in the cache. If it does not, for example an 8-byte value with 5
        // bytes left, ReadValue lets ReadData join the two parts.
        if (section != nullptr && section->mCacheFill - section->mCachePos >= kSize) {
            std::memcpy(pValue, section->mCache + section->mCachePos, kSize);
            section->mCachePos += kSize;
            return true;
        }
        return ReadValue(pValue, kSize);
    }
    if (mMode != eMetaStream_Write)
        return false;
    // The fill must be 0, since otherwise the cache holds bytes read from storage and its position
    // does not mark pending writes.
    if (section != nullptr && section->mCacheFill == 0 && section->mCachePos + kSize <= kCacheSize &&
        section->mpStream) {
        std::memcpy(section->mCache + section->mCachePos, pValue, kSize);
        section->mCachePos += kSize;
        section->mSize = std::max(section->mSize, section->mPos + section->mCachePos);
        return true;
    }
    return MetaStream::WriteData(pValue, kSize) == kSize;
}

// The template's body is in this source file, so each size used elsewhere must be instantiated
// here. Size 3 serves the legacy bool.
template bool MetaStream::MoveValueUncached<1>(void*);
template bool MetaStream::MoveValueUncached<2>(void*);
template bool MetaStream::MoveValueUncached<3>(void*);
template bool MetaStream::MoveValueUncached<4>(void*);
template bool MetaStream::MoveValueUncached<8>(void*);

// This and the typed functions below move the raw bytes of the value, with the pointed-to type
// giving the size and the mode the direction. The member record is not used in the binary form.
bool MetaStream::SerializeFloat(float* pValue, MetaMemberRecord*) {
    return MoveValue<sizeof(*pValue)>(pValue);
}
bool MetaStream::SerializeDouble(double* pValue, MetaMemberRecord*) {
    return MoveValue<sizeof(*pValue)>(pValue);
}
bool MetaStream::SerializeInt(int32_t* pValue, MetaMemberRecord*) {
    return MoveValue<sizeof(*pValue)>(pValue);
}
bool MetaStream::SerializeUInt(uint32_t* pValue, MetaMemberRecord*) {
    return MoveValue<sizeof(*pValue)>(pValue);
}
bool MetaStream::SerializeInt8(int8_t* pValue, MetaMemberRecord*) {
    return MoveValue<sizeof(*pValue)>(pValue);
}
bool MetaStream::SerializeUInt8(uint8_t* pValue, MetaMemberRecord*) {
    return MoveValue<sizeof(*pValue)>(pValue);
}
bool MetaStream::SerializeInt16(int16_t* pValue, MetaMemberRecord*) {
    return MoveValue<sizeof(*pValue)>(pValue);
}
bool MetaStream::SerializeUInt16(uint16_t* pValue, MetaMemberRecord*) {
    return MoveValue<sizeof(*pValue)>(pValue);
}
bool MetaStream::SerializeInt32(int32_t* pValue, MetaMemberRecord*) {
    return MoveValue<sizeof(*pValue)>(pValue);
}
bool MetaStream::SerializeUInt32(uint32_t* pValue, MetaMemberRecord*) {
    return MoveValue<sizeof(*pValue)>(pValue);
}
bool MetaStream::SerializeInt64(int64_t* pValue, MetaMemberRecord*) {
    return MoveValue<sizeof(*pValue)>(pValue);
}
bool MetaStream::SerializeUInt64(uint64_t* pValue, MetaMemberRecord*) {
    return MoveValue<sizeof(*pValue)>(pValue);
}

// Stored as a uint32 length and then the characters, with no terminator.
bool MetaStream::SerializeString(String* pValue, MetaMemberRecord*) {
    if (mMode == eMetaStream_Write) {
        uint32_t length = static_cast<uint32_t>(pValue->size());
        if (!MoveValue<sizeof(length)>(&length))
            return false;
        return length == 0 || MetaStream::WriteData(pValue->data(), length) == length;
    }
    uint32_t length = 0;
    if (!MoveValue<sizeof(length)>(&length))
        return false;
    // Most strings lie whole in the section's cache: copied straight into the value.
    if (MetaStreamSectionState* section = CurrentSection();
        section != nullptr && length <= section->mCacheFill - section->mCachePos) {
        pValue->assign(reinterpret_cast<const char*>(section->mCache + section->mCachePos), length);
        section->mCachePos += length;
        return true;
    }
    // The length is checked against what the section still holds before anything is allocated.
    const uint64_t pos = GetPos();
    const uint64_t remaining = GetSize() > pos ? GetSize() - pos : 0;
    if (length > remaining) {
        FailRead("a string length runs past the end of its section");
        return false;
    }
    // Read into a temporary, so the caller's string keeps its old value when the read fails.
    String text;
    if (!text.resize(length)) {
        FailRead("no memory for a string");
        return false;
    }
    if (length > 0 && MetaStream::ReadData(text.data(), length) != length) {
        FailRead("a string runs past the end of its section");
        return false;
    }
    *pValue = std::move(text);
    return true;
}

// The main section gets the 8-byte CRC. From version 4 on a name record, a uint32 length and that
// many bytes, goes with it in the annotation section, outside the blocks of the main section.
bool MetaStream::SerializeSymbol(Symbol* pValue, MetaMemberRecord*) {
    if (mMode == eMetaStream_Closed)
        return false;
    uint64_t crc = pValue->GetCRC();
    // The Symbol type itself is listed in the version table, once however many Symbols are
    // written.
    if (mMode == eMetaStream_Write)
        AddVersionInfo(*GetTypeDescription<Symbol>()->GetSerializedVersionInfo());
    if (!MoveValue<sizeof(crc)>(&crc))
        return false;
    if (mMode == eMetaStream_Read)
        pValue->SetCRC(crc);
    // Earlier versions have no name records.
    if (mStreamVersion < 4)
        return true;
    // Reading the main section of a plain binary stream without annotations (the top level):
    // BeginAnnotationSection would answer false.
    if (mbPlainBinary && mMode == eMetaStream_Read) {
        const MetaStreamContext& context = mContexts[mContexts.GetSize() - 1];
        if (context.mCurrentSection == eMetaSection_Main && context.mAnnotationDepth == 0 &&
            !context.mSection[eMetaSection_Annotation].mpStream)
            return true;
    }
    // The name record: no text is stored, and a stored one is skipped.
    if (mbPlainBinary ? MetaStream::BeginAnnotationSection() : BeginAnnotationSection()) {
        // Written as it stands, so each Symbol adds four zero bytes to the annotations. While
        // reading it takes on the stored length.
        uint32_t length = 0;
        MoveValue<sizeof(length)>(&length);
        // Limited because Advance takes an int32_t. While reading, SetPos stops at the end of the
        // section in any case.
        if (mMode == eMetaStream_Read && length != 0)
            Advance(static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX)));
        if (mbPlainBinary)
            MetaStream::EndAnnotationSection();
        else
            EndAnnotationSection();
    }
    return true;
}

// Written as one character, '0' or '1'. Reading also takes the older form of four bytes, of which
// any bit set means true.
bool MetaStream::SerializeBool(bool* pValue, MetaMemberRecord*) {
    if (mMode == eMetaStream_Write) {
        char c = *pValue ? '1' : '0';
        return MoveValue<1>(&c);
    }
    uint8_t bytes[4] = {};
    if (!MoveValue<1>(bytes))
        return false;
    // A first byte other than the two characters marks the older form. The bytes 01 00 00 00 begin
    // with the value 1, not the character '1', so three more are read and the result is true.
    if (bytes[0] == '0' || bytes[0] == '1') {
        *pValue = bytes[0] == '1';
        return true;
    }
    // A legacy 4-byte value.
    if (!MoveValue<3>(bytes + 1))
        return false;
    *pValue = (bytes[0] | bytes[1] | bytes[2] | bytes[3]) != 0;
    return true;
}

// No length is stored, so the reader must know the size and ask for the same number of bytes.
bool MetaStream::SerializeBytes(void* pBuffer, uint32_t size) {
    if (mMode == eMetaStream_Write)
        return MetaStream::WriteData(pBuffer, size) == size;
    if (mMode != eMetaStream_Read)
        return false;
    if (MetaStream::ReadData(pBuffer, size) != size) {
        FailRead("bytes run past the end of their section");
        return false;
    }
    return true;
}

// ---- Nested streams --------------------------------------------------------------------------

bool MetaStream::PushContext() {
    // While writing, a nested stream gets sections of its own in memory, and the parent sees none
    // of it until PopContext joins them up.
    if (mMode == eMetaStream_Write) {
        if (mContexts.AddElement() == nullptr)
            return false;
        return SwitchToSection(eMetaSection_Main);
    }
    MetaStreamSectionState* parent = CurrentSection();
    if (mMode != eMetaStream_Read || parent == nullptr || !parent->mpStream)
        return false;
    const uint64_t logical = SectionLogicalPos(*parent);
    // The nested stream's length is not known before its header is read, so it is given all that
    // remains of the parent's section.
    const uint64_t remaining = parent->mSize > logical ? parent->mSize - logical : 0;
    Ptr<MetaStreamStorage> nested = parent->mpStream->GetRange(parent->mBaseOffset + logical, remaining);
    if (!nested || mContexts.AddElement() == nullptr)
        return false;
    MetaStreamContext& context = *CurrentContext();
    // The annotation section is kept here, while OpenOnStorage drops it at the top level. Symbols
    // in a nested stream therefore have their name records skipped properly.
    return ReadHeader(context, nested, remaining) && LayoutSections(context, context.mSection[0].mSize);
}

void MetaStream::PopContext() {
    const int32_t depth = mContexts.GetSize();
    // The bottom context belongs to Close and is not popped here.
    if (depth <= 1)
        return;
    MetaStreamContext& nested = mContexts[depth - 1];
    MetaStreamContext& parentContext = mContexts[depth - 2];
    MetaStreamSectionState& parent = parentContext.mSection[parentContext.mCurrentSection];
    const uint64_t logical = SectionLogicalPos(parent);
    if (mMode == eMetaStream_Write) {
        // Same order as in Close. The nested context must still be on the stack, because
        // WriteHeader works on the innermost one.
        CompressSections(nested);
        WriteHeader();
        FlushWrites(parent);
        if (parent.mpStream) {
            // The flush has brought mPos up to the logical position: at 100 with 8 pending bytes
            // both are 108, and a nested stream of 560 bytes leaves the parent at 668.
            parent.mPos += CopySectionsTo(nested, *parent.mpStream, parent.mBaseOffset + logical);
            parent.mSize = std::max(parent.mSize, parent.mPos);
        }
    } else {
        // Adds the stored sizes, not the unpacked ones and not how far the reader got. A header of
        // 60 with sections stored in 500 and 200 bytes moves the parent on by 760, so whatever was
        // left unread is skipped.
        uint64_t length = nested.mSection[eMetaSection_Header].mSize;
        for (int32_t index = eMetaSection_Main; index < eMetaSection_Count; ++index)
            length += nested.mSection[index].mDeclaredSize;
        EmptyCache(parent, std::min(logical + length, parent.mSize));
    }
    mContexts.Truncate(depth - 1);
}

// ---- Missing members and messages ------------------------------------------------------------

void MetaStream::PushMissingMemberHandler(MissingMemberFn fn, void* pUserData) {
    // The handlers form a stack. User data is kept as a plain pointer, so it must stay valid until
    // the handler is popped.
    mMissingMemberHandlers.AddElement(MissingMemberHandler{fn, pUserData});
}

void MetaStream::PopMissingMemberHandler() {
    const int32_t count = mMissingMemberHandlers.GetSize();
    if (count > 0)
        mMissingMemberHandlers.Truncate(count - 1);
}

// Asks the top handler alone. An entry with a null function therefore switches off the ones below
// it until it is popped.
bool MetaStream::CallMissingMemberHandler(const SerializedVersionInfo::MemberDesc& member) {
    const int32_t count = mMissingMemberHandlers.GetSize();
    if (count == 0)
        return false;
    const MissingMemberHandler& handler = mMissingMemberHandlers[count - 1];
    return handler.mFn != nullptr && handler.mFn(this, member, handler.mpUserData);
}

// Kind 0 is an error and any other kind a warning. The text waits until PrintMessages is called,
// at the latest when the stream closes.
void MetaStream::AddMessage(int32_t kind, const String& text) {
    mMessages.AddElement(Message{kind, text});
}

// Prints and then empties the list, so each message comes out once. Answers true if there was an
// error; warnings do not count.
bool MetaStream::PrintMessages() {
    int32_t errors = 0;
    for (const Message& message : mMessages) {
        if (message.mKind == 0)
            ++errors;
        ConsoleBase::Get().PrintfAt(1, nullptr, "%s%s\n", message.mKind == 0 ? "ERROR: " : "WARNING: ",
                                    message.mText.c_str());
    }
    mMessages.Truncate(0);
    return errors > 0;
}

MetaClassDescription* MetaTypeDescriptor<MetaVersionInfo>::Get() {
    return MetaBuildDescription<MetaVersionInfo>([](MetaClassDescription* desc) {
        // Static, so that the records outlive this function along with the description that lists
        // them.
        static MetaMemberRecord sMembers[2];
        desc->mpLifecycle = &MetaStandardLifecycle<MetaVersionInfo>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mTypeSymbolCrc", KV_META_OFFSET_OF(MetaVersionInfo, mTypeSymbolCrc),
                    GetTypeDescription<uint64_t>());
        members.Add(sMembers[1], "mVersionCrc", KV_META_OFFSET_OF(MetaVersionInfo, mVersionCrc),
                    GetTypeDescription<uint32_t>());
    });
}
