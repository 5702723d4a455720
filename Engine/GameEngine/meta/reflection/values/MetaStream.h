#pragma once
// MetaStream: the binary meta stream, through which every serialisable value is written to
// and read from bytes (resources, preferences, schemas, save games, embedded resources). The
// stream knows nothing of types: each type's operations 74 and 75 (meta/MetaSerialize.h for
// the default member walk) call the virtual operations below to move values, blocks and
// objects, and the JSON stream implements the same operations a second time.
//
// File format (little-endian), as written:
//
//     "6VSM"  main size  annotation size  payload size  N  N x {uint64 type CRC, uint32 version CRC}
//     main section | annotation section | payload section
//
// each size with bit 31 set when the section is stored compressed (a container stream). Older
// headers ("NIBM", "ERTM", "MOCM", "4VSM", "5VSM") and the legacy enciphered forms are read.
//
// A stream holds a stack of contexts, one for the stream and one per nested stream
// (PushContext); each context has four sections (header, main, annotation, payload), each
// with its own position, block stack and 512-byte read cache.
//
// The bytes come from a MetaStreamStorage. The functions that take data streams, resource
// addresses or locations (Open, OpenOnStream, OpenInMemory, CloseAndDetachStream,
// ReadStream) belong to the resource area, which sits above the meta layer, and are defined
// there (resource/handles/MetaStreamResource.cpp); they wrap the data stream into a storage and call
// the storage forms here.
//
// Reads are checked: a failed or short read, a block or string length that runs past its
// section, marks the stream as failed (HasReadError); typed reads then answer false and leave
// the value unchanged, so no caller takes garbage for data.
#include <cstdint>
#include <cstring>

#include "containers/DCArray.h"
#include "core/jobs/JobHandle.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/MetaStreamStorage.h"
#include "meta/reflection/values/SerializedVersionInfo.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class AsyncLoadInfo;
class BlowfishCipher;
class DataStream;
class MetaClassDescription;
class ResourceAddress;
struct MetaMemberRecord;

enum MetaStreamMode : int32_t {
    eMetaStream_Closed = 0,
    eMetaStream_Read = 1,
    eMetaStream_Write = 2,
};

enum MetaStreamFlag : uint32_t {
    eMetaStreamFlag_Converted = 0x1,   // a member was converted from an older version while reading
    eMetaStreamFlag_AllCurrent = 0x2,  // every type of the version table read is current
};

enum MetaStreamSection : int32_t {
    eMetaSection_Header = 0,
    eMetaSection_Main = 1,
    eMetaSection_Annotation = 2,
    eMetaSection_Payload = 3,
    eMetaSection_Count = 4,
};

// Open parameters; readers pass them zeroed.
struct MetaStreamOpenParams {
    bool mbCompress = false;  // when writing, store sections above 32 KiB compressed
    // When writing to a target: the last section is compressed straight into its place in the
    // target, each page written as soon as it is compressed, instead of into memory first and
    // copied. The target must take writes at any offset; the bytes are the same.
    bool mbWriteInPlace = false;
};

// One entry of a stream's version table. Described as mTypeSymbolCrc (uint64), then
// mVersionCrc (uint32), with no operations: its entries are written, compared and hashed
// member by member.
struct MetaVersionInfo {
    uint64_t mTypeSymbolCrc = 0;
    uint32_t mVersionCrc = 0;
};

KV_META_STRUCT_NAME(MetaVersionInfo)
KV_META_DECLARE_TYPE(MetaVersionInfo)

struct MetaStreamSectionState {
    Ptr<MetaStreamStorage> mpStream;  // shared with other sections when reading a plain file
    uint64_t mBaseOffset = 0;
    uint64_t mSize = 0;               // logical size (decompressed for a compressed section)
    uint64_t mPos = 0;                // runs ahead of the reader by the unread part of the cache
    uint64_t mDeclaredSize = 0;       // as stored in the header
    DCArray<uint64_t> mBlockStack;    // writing: block starts; reading: block ends
    bool mbEnable = true;
    bool mbCompressed = false;
    uint32_t mCachePos = 0;           // reading: next cached byte; writing: bytes waiting in the cache
    uint32_t mCacheFill = 0;          // bytes read into the cache (0 while writes wait in it)
    uint8_t mCache[512];
};

struct MetaStreamContext {
    MetaStreamSectionState mSection[eMetaSection_Count];
    DCArray<MetaVersionInfo> mVersionInfo;
    bool mbCompress = false;
    int32_t mAnnotationDepth = 0;
    int32_t mCurrentSection = eMetaSection_Main;
};

class MetaStream {
public:
    static constexpr uint32_t kMagic = 0x4D535636;            // "6VSM"
    static constexpr int32_t kCurrentVersion = 6;
    static constexpr uint32_t kMaxVersionEntries = 1000;
    static constexpr uint64_t kCompressThreshold = 0x8000;    // sections above this are compressed
    static constexpr uint32_t kCacheSize = 512;

    // Offered the members of older type versions that no longer exist; answers true when it
    // consumed the member's data.
    using MissingMemberFn = bool (*)(MetaStream* stream, const SerializedVersionInfo::MemberDesc& member,
                                     void* pUserData);
    struct Message {
        int32_t mKind = 0;  // 0 error, 1 warning
        String mText;
    };

    // A closed stream: no contexts, no messages, read settings priority 1, deadline 0.
    MetaStream();
    // Closes the stream (a writing stream with a target is written out).
    virtual ~MetaStream();
    MetaStream(const MetaStream&) = delete;
    MetaStream& operator=(const MetaStream&) = delete;

    // ---- Opening and closing --------------------------------------------------------------
    // 0 for the binary stream.
    virtual int32_t GetStreamType() { return 0; }
    // Opens on `storage`: reading parses the header and version table and lays out the
    // sections; writing keeps `storage` as the target written at Close. False, with the stream
    // closed, for a null storage, mode 0, a storage shorter than 4 bytes, an unknown magic,
    // more than 1000 version entries or sections beyond the storage's end.
    virtual bool OpenOnStorage(const Ptr<MetaStreamStorage>& storage, MetaStreamMode mode,
                               const MetaStreamOpenParams& params);
    // Opens for writing without a target: sections are made in memory by `family`'s kind and
    // the image is taken with CloseAndDetachStorage. False for a null family.
    virtual bool OpenInMemoryOnStorage(const Ptr<MetaStreamStorage>& family, const MetaStreamOpenParams& params);
    // Writing: compresses large sections, writes header and sections to the target and
    // answers the bytes written (0 without a target). Reading: the sum of the section sizes.
    // Closed: 0. Prints the collected messages and leaves the stream closed.
    virtual uint64_t Close();
    // Finishes writing and answers the image as one storage that chains the sections (no
    // copy); null when not writing.
    virtual Ptr<MetaStreamStorage> CloseAndDetachStorage();

    // Resource area forms (resource/handles/MetaStreamResource.cpp). Open finds the concrete location
    // of `address` and opens its stream for reading (mode 1) or creates it (mode 2); false when
    // no location holds it. OpenOnStream wraps `stream`, deciphering legacy forms with
    // `cipher` (null: the shared default schedule). OpenInMemory writes into memory streams.
    bool Open(const ResourceAddress& address, MetaStreamMode mode, const MetaStreamOpenParams& params);
    bool OpenOnStream(const Ptr<DataStream>& stream, MetaStreamMode mode, const MetaStreamOpenParams& params,
                      const Ptr<BlowfishCipher>& cipher);
    bool OpenOnStream(const Ptr<DataStream>& stream, MetaStreamMode mode, const MetaStreamOpenParams& params);
    bool OpenInMemory(const ResourceAddress& address, const MetaStreamOpenParams& params);
    // The image as one data stream (see CloseAndDetachStorage); null when not writing.
    Ptr<DataStream> CloseAndDetachStream();
    // Hands this stream (allocated with new; the caller must not touch it again) to a job
    // that compresses and chains the sections, copies the image into `target` at `offset` with
    // `priority` and `deadline`, and deletes the stream. The job's result is the copy's status
    // (0 success); its typed result the copy's DataStreamOp. On a stream that is not writing,
    // an empty handle and nothing scheduled (the stream stays the caller's). Without a job
    // scheduler the work is done at once and the handle is empty.
    JobHandleBase CloseAndDetachStreamAndCopyAsync(const Ptr<DataStream>& target, uint64_t offset, int32_t priority,
                                                   float deadline);
    // A data stream over the next `size` bytes of the current section (at most what remains);
    // the position moves past them. Null when the section is not held by a data stream.
    Ptr<DataStream> ReadStream(uint64_t size);

    // Resource name of the stream (empty when closed).
    virtual Symbol GetName();

    // ---- Version table ----------------------------------------------------------------------
    // First entry of the current context's table for the type (by name CRC), or null.
    virtual MetaVersionInfo* FindVersionInfo(MetaClassDescription* pClassDesc);
    virtual MetaVersionInfo* FindVersionInfoByCrc(uint64_t typeCrc);
    // Appends the schema's (type CRC, version CRC) unless the type is listed already.
    virtual void AddVersionInfo(const SerializedVersionInfo& info);

    // ---- Bytes and positions in the current section -------------------------------------------
    // Reads up to `size` bytes through the section's cache; answers the bytes copied (fewer at
    // the section's end). A failed request answers 0 and marks the stream failed.
    virtual uint32_t ReadData(void* pBuffer, uint32_t size);
    // Writes at the section's position; answers the bytes written. Small writes collect in the
    // section's cache and reach the storage as one request when it fills, on SetPos and at
    // close.
    virtual uint32_t WriteData(const void* pBuffer, uint32_t size);
    // A storage over the next `size` bytes (at most what remains); the position moves past them.
    virtual Ptr<MetaStreamStorage> ReadStorage(uint64_t size);
    virtual uint64_t GetSize();
    virtual uint64_t GetPos();
    // Reading: stops at the section's end. Writing: extends the section. Answers the new position.
    virtual uint64_t SetPos(uint64_t pos);
    virtual void Advance(int32_t count);
    // Reading: the bytes left before the end of the innermost open block, else of the
    // section: the most that a count read from the data can announce before anything is
    // allocated for it. UINT64_MAX when not reading a binary section (no bound known).
    virtual uint64_t GetBytesLeft();

    // ---- Sections -----------------------------------------------------------------------------
    virtual bool BeginPayloadSection();
    virtual void EndPayloadSection();
    virtual bool HasPayloadSection();
    // Enters the annotation section from main (nesting counts); fails when reading at the top
    // level, where the annotation section is not available.
    virtual bool BeginAnnotationSection();
    virtual void EndAnnotationSection();
    virtual bool HasAnnotationSection();

    // ---- Blocks: an int32 size (counting itself) before the block's bytes ---------------------
    virtual void BeginBlock();
    // Writing: fills in the size. Reading: moves to the block's end, whatever was consumed.
    virtual void EndBlock();
    virtual void SkipToEndOfBlock();
    // Reading a plain binary stream (IsPlainBinary), a block around a value that opens no
    // block and asks for no block bound itself (a string): BeginBlock's reads and checks, with
    // the block's end answered instead of kept on the section's block stack; EndValueBlock
    // with that end then does what EndBlock does.
    uint64_t BeginValueBlock();
    void EndValueBlock(uint64_t end);
    // Begin/EndBlock unless the type or the member is serialised without a block.
    virtual void BeginMemberBlock(MetaClassDescription* pClassDesc, MetaMemberRecord* pMember);
    virtual void EndMemberBlock(MetaClassDescription* pClassDesc, MetaMemberRecord* pMember);

    // ---- Object structure (shapes the JSON form; nothing in binary) ---------------------------
    // Whether these calls mean anything to this form; the member walk of the stream
    // operation leaves them out where they do not (the binary form reads a small record in a
    // fraction of the calls). A form that overrides them answers true.
    virtual bool ShapesObjects() const { return false; }
    virtual void BeginObject(const char* name, const void* pObj);
    virtual void BeginObject(Symbol name, const void* pObj);
    virtual void EndObject(const char* name);
    virtual void EndObject(Symbol name);
    virtual int32_t BeginAnonObject(const void* pObj);
    virtual void EndAnonObject(int32_t id);
    virtual void SetObjectAsArrayType();

    // ---- Values: read (mode 1) or write (mode 2) in place; nothing when closed -----------------
    // Each answers false when a read could not fill the value (which then keeps its content).
    virtual bool SerializeFloat(float* pValue, MetaMemberRecord* pMember = nullptr);
    virtual bool SerializeDouble(double* pValue, MetaMemberRecord* pMember = nullptr);
    virtual bool SerializeInt(int32_t* pValue, MetaMemberRecord* pMember = nullptr);  // counts, sizes
    virtual bool SerializeUInt(uint32_t* pValue, MetaMemberRecord* pMember = nullptr);
    virtual bool SerializeInt8(int8_t* pValue, MetaMemberRecord* pMember = nullptr);
    virtual bool SerializeUInt8(uint8_t* pValue, MetaMemberRecord* pMember = nullptr);
    virtual bool SerializeInt16(int16_t* pValue, MetaMemberRecord* pMember = nullptr);
    virtual bool SerializeUInt16(uint16_t* pValue, MetaMemberRecord* pMember = nullptr);
    virtual bool SerializeInt32(int32_t* pValue, MetaMemberRecord* pMember = nullptr);  // "int32" values
    virtual bool SerializeUInt32(uint32_t* pValue, MetaMemberRecord* pMember = nullptr);
    virtual bool SerializeInt64(int64_t* pValue, MetaMemberRecord* pMember = nullptr);
    virtual bool SerializeUInt64(uint64_t* pValue, MetaMemberRecord* pMember = nullptr);
    // uint32 length, then the bytes. A length beyond the section's end fails the stream.
    virtual bool SerializeString(String* pValue, MetaMemberRecord* pMember = nullptr);
    // The 64-bit CRC; from version 4 on an empty name record in the annotation section.
    virtual bool SerializeSymbol(Symbol* pValue, MetaMemberRecord* pMember = nullptr);
    // Writes '1' or '0'; reads those, or a legacy 4-byte value (true when any byte is set).
    virtual bool SerializeBool(bool* pValue, MetaMemberRecord* pMember = nullptr);
    virtual bool SerializeBytes(void* pBuffer, uint32_t size);

    // ---- Nested streams ---------------------------------------------------------------------
    // Writing: starts a nested stream (own header, version table, sections) in the current
    // section. Reading: reads the nested header at the current position; false when it is bad
    // (the context stays pushed; Close empties the stack).
    bool PushContext();
    // Writing: writes the nested stream into the parent's section. Reading: the parent
    // continues after the nested stream.
    void PopContext();

    // ---- Missing members, messages, state ----------------------------------------------------
    void PushMissingMemberHandler(MissingMemberFn fn, void* pUserData);
    void PopMissingMemberHandler();
    // Offers `member` to the top handler; false when there is none or it did not consume it.
    bool CallMissingMemberHandler(const SerializedVersionInfo::MemberDesc& member);
    void AddMessage(int32_t kind, const String& text);
    // Prints the messages ("ERROR: " / "WARNING: " lines) and clears them; true when one was
    // an error.
    bool PrintMessages();

    // True while open when this object is the binary form itself, with none of its calls
    // overridden: the member walk then calls the binary form directly, not through the
    // virtual table (a derived form, the JSON stream or a recording one, is always called
    // through it).
    bool IsPlainBinary() const { return mbPlainBinary; }
    // What the binary form's number calls (SerializeFloat ... SerializeUInt64) do with a value
    // of T: its sizeof(T) bytes read or written in place. For callers that checked
    // IsPlainBinary.
    template <class T>
    bool MoveNumber(T* pValue) {
        return MoveValue<sizeof(T)>(pValue);
    }

    // ---- Plain binary reading (IsPlainBinary and IsReading): the member walk's common cases ----
    // The current section, null when there is none. The Read...Cached calls below keep it
    // current; any other call may switch sections or contexts, after which it is asked again.
    MetaStreamSectionState* PlainReadSection();
    // True when a Symbol read here has no name record after its CRC (a stream before version
    // 4, or the top level's main section of a stream without an annotation section).
    bool PlainReadSymbolsBare() const;
    // Each reads its value from `section`'s cache when it lies there whole and needs nothing
    // else, as the general call would; otherwise answers false with nothing consumed.
    template <uint32_t kSize>
    static bool ReadCached(MetaStreamSectionState& section, void* pValue);
    // A Symbol's CRC; only where PlainReadSymbolsBare.
    static bool ReadSymbolCached(MetaStreamSectionState& section, Symbol* pValue);
    // A String in a block of its own that holds just the string (a valid block size, the
    // length and the bytes).
    static bool ReadBlockedStringCached(MetaStreamSectionState& section, String* pValue);

    MetaStreamMode GetMode() const { return mMode; }
    bool IsReading() const { return mMode == eMetaStream_Read; }
    bool IsWriting() const { return mMode == eMetaStream_Write; }
    int32_t GetStreamVersion() const { return mStreamVersion; }
    uint32_t GetFlags() const { return mFlags; }
    void AddFlags(uint32_t flags) { mFlags |= flags; }
    void ClearFlags(uint32_t flags) { mFlags &= ~flags; }
    // True once a read failed or met a length beyond its section; the load must be rejected.
    bool HasReadError() const { return mbReadError; }
    MetaStreamReadSettings& GetReadSettings() { return mReadSettings; }
    AsyncLoadInfo* GetOwningLoad() const { return mpOwningLoad; }
    void SetOwningLoad(AsyncLoadInfo* load) { mpOwningLoad = load; }
    int32_t GetContextDepth() const { return mContexts.GetSize(); }
    // Stored size of section `section` of the current context as the header gives it.
    uint64_t GetDeclaredSectionSize(MetaStreamSection section);
    bool IsSectionCompressed(MetaStreamSection section);

protected:
    // For derived forms that keep their own state in place of contexts and sections.
    void SetMode(MetaStreamMode mode) { mMode = mode; }
    MetaStreamContext* CurrentContext();
    MetaStreamSectionState* CurrentSection();
    // Marks the stream failed (once per stream a message says why).
    void FailRead(const char* reason);
    // Marks the stream failed (or clears the mark when opening) where the derived form says
    // why itself.
    void SetReadFailed(bool failed) { mbReadError = failed; }
    // Writes the bytes collected in the section's cache (writing only).
    void FlushWrites(MetaStreamSectionState& section);
    // Makes `section` current, creating its memory storage when writing; false when it has none.
    bool SwitchToSection(MetaStreamSection section);

private:
    struct MissingMemberHandler {
        MissingMemberFn mFn = nullptr;
        void* mpUserData = nullptr;
    };

    bool ReadHeader(MetaStreamContext& context, const Ptr<MetaStreamStorage>& storage, uint64_t streamSize);
    bool ReadVersionEntry(MetaVersionInfo& entry);
    bool LayoutSections(MetaStreamContext& context, uint64_t headerSize);
    void WriteHeader();
    void CompressSections(MetaStreamContext& context, int32_t first = eMetaSection_Main,
                          int32_t end = eMetaSection_Count);
    uint64_t CopySectionsTo(MetaStreamContext& context, MetaStreamStorage& target, uint64_t targetOffset,
                            int32_t end = eMetaSection_Count);
    uint64_t WriteSectionsInPlace(MetaStreamContext& context, MetaStreamStorage& target);
    uint64_t GetHeaderSize(const MetaStreamContext& context) const;
    Ptr<MetaStreamStorage> ChainSections(MetaStreamContext& context);
    bool ReadValue(void* pValue, uint32_t size);
    // Reads or writes a value of kSize bytes: in the section's cache when it lies there
    // whole (inline), else through MoveValueUncached.
    template <uint32_t kSize>
    bool MoveValue(void* pValue);
    template <uint32_t kSize>
    bool MoveValueUncached(void* pValue);
    uint64_t SectionLogicalPos(const MetaStreamSectionState& section) const;
    void FailBlockSize();
    void ResetState();

    int32_t mStreamVersion = 0;
    DCArray<MetaStreamContext> mContexts;
    Ptr<MetaStreamStorage> mpTarget;  // written at Close; null when reading or in memory
    Ptr<MetaStreamStorage> mpFamily;  // makes the memory sections when writing
    MetaStreamMode mMode = eMetaStream_Closed;
    uint32_t mFlags = 0;
    DCArray<MissingMemberHandler> mMissingMemberHandlers;
    DCArray<Message> mMessages;
    MetaStreamReadSettings mReadSettings;
    AsyncLoadInfo* mpOwningLoad = nullptr;
    Symbol mName;
    bool mbReadError = false;
    bool mbWriteError = false;
    bool mbPlainBinary = false;
    bool mbWriteInPlace = false;
};

// The common case of a read: the value lies whole in the current section's cache.
template <uint32_t kSize>
inline bool MetaStream::MoveValue(void* pValue) {
    const int32_t depth = mContexts.GetSize();
    if (mMode == eMetaStream_Read && depth > 0) {
        MetaStreamContext& context = mContexts[depth - 1];
        MetaStreamSectionState& section = context.mSection[context.mCurrentSection];
        if (section.mCacheFill - section.mCachePos >= kSize) {
            std::memcpy(pValue, section.mCache + section.mCachePos, kSize);
            section.mCachePos += kSize;
            return true;
        }
    }
    return MoveValueUncached<kSize>(pValue);
}

inline MetaStreamSectionState* MetaStream::PlainReadSection() {
    const int32_t depth = mContexts.GetSize();
    if (depth == 0)
        return nullptr;
    MetaStreamContext& context = mContexts[depth - 1];
    return &context.mSection[context.mCurrentSection];
}

inline bool MetaStream::PlainReadSymbolsBare() const {
    if (mStreamVersion < 4)
        return true;
    const int32_t depth = mContexts.GetSize();
    if (depth == 0)
        return false;
    const MetaStreamContext& context = mContexts[depth - 1];
    return context.mCurrentSection == eMetaSection_Main && context.mAnnotationDepth == 0 &&
           !context.mSection[eMetaSection_Annotation].mpStream;
}

template <uint32_t kSize>
inline bool MetaStream::ReadCached(MetaStreamSectionState& section, void* pValue) {
    if (section.mCacheFill - section.mCachePos < kSize)
        return false;
    std::memcpy(pValue, section.mCache + section.mCachePos, kSize);
    section.mCachePos += kSize;
    return true;
}

inline bool MetaStream::ReadSymbolCached(MetaStreamSectionState& section, Symbol* pValue) {
    uint64_t crc = 0;
    if (!ReadCached<sizeof(crc)>(section, &crc))
        return false;
    pValue->SetCRC(crc);
    return true;
}

inline bool MetaStream::ReadBlockedStringCached(MetaStreamSectionState& section, String* pValue) {
    const uint32_t available = section.mCacheFill - section.mCachePos;
    int32_t size = 0;
    uint32_t length = 0;
    if (available < sizeof(size) + sizeof(length))
        return false;
    const uint8_t* bytes = section.mCache + section.mCachePos;
    std::memcpy(&size, bytes, sizeof(size));
    std::memcpy(&length, bytes + sizeof(size), sizeof(length));
    if (length > available - (sizeof(size) + sizeof(length)))
        return false;
    const uint32_t stored = sizeof(size) + sizeof(length) + length;
    if (static_cast<uint32_t>(size) != stored)
        return false;
    // The block may not reach beyond the block around it, nor beyond its section.
    const uint64_t start = section.mPos + section.mCachePos - section.mCacheFill;
    const int32_t depth = section.mBlockStack.GetSize();
    const uint64_t limit = depth > 0 ? section.mBlockStack[depth - 1] : section.mSize;
    if (start + stored > limit)
        return false;
    pValue->assign(reinterpret_cast<const char*>(bytes + sizeof(size) + sizeof(length)), length);
    section.mCachePos += stored;
    return true;
}

inline uint64_t MetaStream::BeginValueBlock() {
    MetaStreamContext& context = mContexts[mContexts.GetSize() - 1];
    MetaStreamSectionState& section = context.mSection[context.mCurrentSection];
    const uint64_t start = section.mPos + section.mCachePos - section.mCacheFill;
    // A block may not reach beyond the block around it, nor beyond its section.
    const int32_t depth = section.mBlockStack.GetSize();
    const uint64_t limit = depth > 0 ? section.mBlockStack[depth - 1] : section.mSize;
    int32_t size = 0;
    if (!MoveValue<sizeof(size)>(&size))
        return limit;
    if (size < 4 || start + static_cast<uint64_t>(size) > limit) {
        FailBlockSize();
        return limit;
    }
    return start + static_cast<uint64_t>(size);
}

inline void MetaStream::EndValueBlock(uint64_t end) {
    const MetaStreamContext& context = mContexts[mContexts.GetSize() - 1];
    const MetaStreamSectionState& section = context.mSection[context.mCurrentSection];
    if (section.mPos + section.mCachePos - section.mCacheFill != end)
        SetPos(end);
}
