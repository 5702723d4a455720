#pragma once
// MetaStream_JSON: the JSON form of the meta stream. Any type that serialises through meta
// operations 74 and 75 is written to and read from a JSON document without code of its own.
//
// The stream keeps a tree of named nodes holding values. Writing fills the tree as the type's
// operations run and turns it into compact JSON text at Close; reading parses the whole
// document into the tree at open and hands values out in the order they are asked for,
// consuming each member node when its scope ends.
//
// Keys are the decimal text of the member name's Symbol (CRC-64 of the lower-cased name), so
// documents do not depend on name case. Shapes:
//   - a named scope is an object member; a node with one value, no children and a name is
//     written as the value alone;
//   - an array scope (SetObjectAsArrayType) is a JSON array; its unnamed elements are keyed
//     internally by the CRC of "1", "2", ...;
//   - in version-info mode 1 a node's own values go first under "Stream Data" (wrapped in an
//     object as the first element of an array node), and the root's first member is the
//     version table "_metaVersionInfo"; mode 2 writes neither (the document is then for
//     reading by other tools, not back into the engine);
//   - int8/16/32 are written as the unsigned number of their 32 bits (-1 is 4294967295),
//     uint8/16/32 as their value, float and double as numbers, bool as true/false, String as
//     a string, int64/uint64 and Symbol as the Base64 text of their 8 bytes, most significant
//     first, raw bytes as their Base64 text; a float or double that is not finite has no
//     JSON token and is written as null, which reads back as a missing member.
//
// Reading is tolerant of members the document lacks (they keep their value) and strict about
// the rest: malformed or truncated text fails the open, and a member with no value left or a
// value of the wrong kind adds an error message and marks the stream failed (HasReadError),
// so PrintMessages answers true, the value operation answers false and container reads stop. Used by one thread.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/MetaStream.h"

struct JsonNode;
struct JsonValue;
class MetaStreamStorage;

class MetaStream_JSON : public MetaStream {
public:
    static constexpr uint32_t kTextBufferSize = 0x40000;  // largest document written
    static constexpr int32_t kMaxDepth = 256;            // deepest nesting a document may have

    // `versionInfoMode` 1 writes and reads the version table and node values under
    // "Stream Data"; 2 writes neither (write only).
    explicit MetaStream_JSON(int32_t versionInfoMode);
    // A stream still open for writing is written out as Close does.
    ~MetaStream_JSON() override;

    // 1 for the JSON stream.
    int32_t GetStreamType() override { return 1; }
    // Reading: reads the whole storage and parses it. False, with a console message, for a
    // null storage, mode 0, an empty storage, a failed read, malformed or truncated JSON, or
    // nesting deeper than kMaxDepth. Writing: keeps `storage` as the target written at Close.
    bool OpenOnStorage(const Ptr<MetaStreamStorage>& storage, MetaStreamMode mode,
                       const MetaStreamOpenParams& params) override;
    // Not available for JSON: answers false.
    bool OpenInMemoryOnStorage(const Ptr<MetaStreamStorage>& family, const MetaStreamOpenParams& params) override;
    // Writing: produces the text and writes it to the target in one request; answers its
    // length, or (uint64_t)-1 with a console message when it exceeds kTextBufferSize or the
    // write failed (nothing is written then). Reading: 0. Frees the tree; the stream is closed.
    uint64_t Close() override;
    // Not available for JSON: null.
    Ptr<MetaStreamStorage> CloseAndDetachStorage() override;
    Symbol GetName() override;

    // Mode 1: the table entry of the type, or null. Mode 2: an entry holding the type's
    // current version (every type counts as current).
    MetaVersionInfo* FindVersionInfo(MetaClassDescription* pClassDesc) override;
    MetaVersionInfo* FindVersionInfoByCrc(uint64_t typeCrc) override;
    void AddVersionInfo(const SerializedVersionInfo& info) override;

    // Reading: Base64-decodes the current node's first value into the buffer (at most `size`
    // bytes) and answers the bytes copied; 0 with an error message when there is no such text.
    uint32_t ReadData(void* pBuffer, uint32_t size) override;
    // Writing: stores the bytes as one Base64 value; answers `size`.
    uint32_t WriteData(const void* pBuffer, uint32_t size) override;
    // Reading: `size` bytes decoded from the current node's values in order, in a new memory
    // storage of the source's family. Null when the source cannot make one or the values run
    // out (an error message then).
    Ptr<MetaStreamStorage> ReadStorage(uint64_t size) override;
    uint64_t GetSize() override { return 0; }
    // Reading: the values and member nodes the document still holds, unconsumed, a text
    // counting its length. Every element a container writes leaves at least one, and raw
    // bytes are Base64 text longer than they are, so this bounds a count or a byte size read
    // from the document as the bytes left bound one in a binary stream.
    uint64_t GetBytesLeft() override;
    // The value counter: values written, or consumed when reading.
    uint64_t GetPos() override;
    // Writing: values written from here on replace those with the same index.
    uint64_t SetPos(uint64_t pos) override;
    void Advance(int32_t) override {}

    // One section only.
    bool BeginPayloadSection() override { return false; }
    void EndPayloadSection() override {}
    bool HasPayloadSection() override { return false; }
    bool BeginAnnotationSection() override { return false; }
    void EndAnnotationSection() override {}
    bool HasAnnotationSection() override { return false; }
    // No blocks in JSON.
    void BeginBlock() override {}
    void EndBlock() override {}
    void SkipToEndOfBlock() override {}
    void BeginMemberBlock(MetaClassDescription*, MetaMemberRecord*) override {}
    void EndMemberBlock(MetaClassDescription*, MetaMemberRecord*) override {}

    // The nodes are the JSON form's objects and arrays.
    bool ShapesObjects() const override { return true; }
    // Enters the member node `name` (writing: creates it; reading: the first child of that
    // name, or an empty placeholder with a console note when the document lacks it).
    void BeginObject(const char* name, const void* pObj) override;
    void BeginObject(Symbol name, const void* pObj) override;
    // Leaves the node; reading consumes it.
    void EndObject(const char* name) override;
    void EndObject(Symbol name) override;
    // Enters the next unnamed element of the current node; 0 (nothing entered) at the top of
    // a plain object.
    int32_t BeginAnonObject(const void* pObj) override;
    void EndAnonObject(int32_t id) override;
    void SetObjectAsArrayType() override;

    // Values. Writing appends a value to the current node (or, after SetPos, replaces the one
    // with that index). Reading takes the current node's first value and converts it: numbers
    // truncate toward zero for integer types, narrow types keep the low bytes. In a member the
    // document lacks the value keeps its content and the answer is true; a node without values
    // left or a value of the wrong kind adds an error message and answers false.
    bool SerializeFloat(float* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeDouble(double* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeInt(int32_t* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeUInt(uint32_t* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeInt8(int8_t* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeUInt8(uint8_t* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeInt16(int16_t* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeUInt16(uint16_t* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeInt32(int32_t* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeUInt32(uint32_t* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeInt64(int64_t* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeUInt64(uint64_t* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeString(String* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeSymbol(Symbol* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeBool(bool* pValue, MetaMemberRecord* pMember = nullptr) override;
    bool SerializeBytes(void* pBuffer, uint32_t size) override;

    int32_t GetVersionInfoMode() const { return mVersionInfoMode; }
    const DCArray<MetaVersionInfo>& GetVersionTable() const { return mVersionTable; }

private:
    friend struct JsonParseState;

    // Integer-like values: moved as their 32 bits (sign-extended when read when `isSigned`).
    bool SerializeBits(uint32_t* pBits, int32_t byteCount, bool isSigned);
    template <class T>
    bool SerializeIntegral(T* pValue);
    bool SerializeReal(double* pValue, bool isFloat);
    // The value at the position for writing (new or to overwrite); null when out of memory.
    JsonValue* TakeWriteValue();
    // The current node's first value for reading; null (and `*pOutOk` says whether that is
    // an error) when there is none.
    JsonValue* TakeReadValue(bool* pOutOk);
    void ConsumeReadValue(JsonValue* value);
    void AddReadError(const char* what);
    bool ReadVersionTable();
    void WriteVersionTable();
    JsonNode* NewChild(JsonNode* parent, const String& name, bool atEnd);
    void FreeTree();

    int32_t mVersionInfoMode;
    Ptr<MetaStreamStorage> mpStorage;  // source when reading, target when writing
    Symbol mName;
    JsonNode* mpRoot = nullptr;
    JsonNode* mpCurrent = nullptr;
    const char* mpObjectName = nullptr;  // the text of the name BeginObject was given, for reports
    int32_t mPos = 0;
    int32_t mLastIndex = -1;
    DCArray<MetaVersionInfo> mVersionTable;
    MetaVersionInfo mCurrentVersion;  // answer of the mode-2 lookups
    bool mbOutOfMemory = false;
    uint64_t mReadItemsLeft = 0;
};
