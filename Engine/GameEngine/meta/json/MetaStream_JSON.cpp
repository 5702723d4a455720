/*
 * Keeps a serialized document as a tree of nodes and values and turns it to and from JSON text
 * with yajl. Opening for reading parses the whole storage into the tree at once, and the Serialize
 * calls then take values from the front while EndObject deletes each node it leaves. Writing only
 * grows the tree, and nothing reaches the storage until Close renders it. Begin and End calls move
 * mpCurrent, the node every value call works on, so they must pair strictly. Memory failures while
 * writing are remembered and make Close write nothing.
 */
#include "meta/json/MetaStream_JSON.h"

#include <yajl/yajl_gen.h>
#include <yajl/yajl_parse.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/digest/Base64.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/values/MetaStreamStorage.h"
#include "meta/reflection/values/SerializedVersionInfo.h"
#include "core/text/SymbolTable.h"

// One value of a node. Numbers are kept in the form they are written in: integer types as
// their 32 bits, float and double as double; 64-bit integers, Symbols and raw bytes become
// Base64 text when written.
enum class JsonValueKind : uint8_t { Bool, Int32, Double, Text };

// Exactly one of mbBool, mBits, mDouble and mText is meaningful, chosen by mKind. A value is owned
// by the node whose list it hangs in. mIndex is the write position at which it was created, which
// lets a later write find it again; the parser leaves it at 0, since reading goes by list order
// instead.
struct JsonValue {
    JsonValueKind mKind = JsonValueKind::Int32;
    bool mbBool = false;
    uint32_t mBits = 0;
    double mDouble = 0.0;
    String mText;
    int32_t mIndex = 0;
    JsonValue* mpPrev = nullptr;
    JsonValue* mpNext = nullptr;
};

// A node owns its children and its values, both held in doubly linked lists. The name is the text
// of a CRC rather than the member's own name, so a lookup must convert its name the same way
// first. Own values and children may be present together, as in the version table, whose count is
// a value and whose entries sit in a child.
struct JsonNode {
    String mName;                 // decimal CRC text; empty for the root
    const void* mpObject = nullptr;
    int32_t mDepth = 0;           // open BeginObject calls on this node
    int32_t mElementCounter = 0;  // unnamed elements begun inside
    bool mbArray = false;
    bool mbValuesMode = false;    // parsing: inside this node's "Stream Data" array
    bool mbPlaceholder = false;   // reading: asked for but not in the document
    bool mbInsertAtEnd = true;
    JsonNode* mpParent = nullptr;
    JsonNode* mpPrev = nullptr;
    JsonNode* mpNext = nullptr;
    JsonNode* mpFirstChild = nullptr;
    JsonNode* mpLastChild = nullptr;
    int32_t mChildCount = 0;
    JsonValue* mpFirstValue = nullptr;
    JsonValue* mpLastValue = nullptr;
    int32_t mValueCount = 0;

    // Deleting a node frees its whole subtree, recursing once per level. It does not touch the
    // parent's list, so a node that is still linked must go through UnlinkChild first, as
    // EndObject does.
    ~JsonNode() {
        while (mpFirstChild != nullptr) {
            JsonNode* child = mpFirstChild;
            mpFirstChild = child->mpNext;
            delete child;
        }
        while (mpFirstValue != nullptr) {
            JsonValue* value = mpFirstValue;
            mpFirstValue = value->mpNext;
            delete value;
        }
    }

    // The child must come in unlinked: only the link towards its new neighbour is set here, and
    // the other one is expected to be null already. With an empty list the conditional picks the
    // opposite end pointer, so the first child becomes both first and last.
    void LinkChild(JsonNode* child, bool atEnd) {
        child->mpParent = this;
        if (atEnd) {
            child->mpPrev = mpLastChild;
            (mpLastChild != nullptr ? mpLastChild->mpNext : mpFirstChild) = child;
            mpLastChild = child;
        } else {
            child->mpNext = mpFirstChild;
            (mpFirstChild != nullptr ? mpFirstChild->mpPrev : mpLastChild) = child;
            mpFirstChild = child;
        }
        ++mChildCount;
    }
    void UnlinkChild(JsonNode* child) {
        (child->mpPrev != nullptr ? child->mpPrev->mpNext : mpFirstChild) = child->mpNext;
        (child->mpNext != nullptr ? child->mpNext->mpPrev : mpLastChild) = child->mpPrev;
        child->mpPrev = child->mpNext = nullptr;
        child->mpParent = nullptr;
        --mChildCount;
    }
    void AppendValue(JsonValue* value) {
        value->mpPrev = mpLastValue;
        (mpLastValue != nullptr ? mpLastValue->mpNext : mpFirstValue) = value;
        mpLastValue = value;
        ++mValueCount;
    }
    // The value keeps its own stale links, which is harmless only because ConsumeReadValue deletes
    // it straight afterwards. A caller that wanted to relink the value would have to clear them
    // first, as UnlinkChild does for nodes.
    void UnlinkValue(JsonValue* value) {
        (value->mpPrev != nullptr ? value->mpPrev->mpNext : mpFirstValue) = value->mpNext;
        (value->mpNext != nullptr ? value->mpNext->mpPrev : mpLastValue) = value->mpPrev;
        --mValueCount;
    }
    // A linear search in which the first match wins. Reading removes finished children, so members
    // asked for in document order are found at the front at once.
    JsonNode* FindChild(const String& name) const {
        for (JsonNode* child = mpFirstChild; child != nullptr; child = child->mpNext) {
            if (child->mName == name)
                return child;
        }
        return nullptr;
    }
};

namespace {

constexpr const char kStreamData[] = "Stream Data";
constexpr const char kVersionInfoName[] = "_metaVersionInfo";
constexpr const char kMissingData[] = "stream data is missing. Assuming it is corrupt";

// What a value can still give a read, counted so that the sum bounds both the elements and
// the raw bytes left (GetBytesLeft): a text counts its length (raw bytes come as Base64
// text, longer than the bytes), every other value 1.
uint64_t ReadItemWeight(const JsonValue* value) {
    // An empty text still counts 1, so that each value left adds at least 1 to the bound. Eight
    // raw bytes arrive as 12 Base64 characters and so count 12, which is never less than the bytes
    // they can give.
    if (value->mKind != JsonValueKind::Text || value->mText.length() == 0)
        return 1;
    return static_cast<uint64_t>(value->mText.length());
}

// The same over a parsed subtree, each node counting 1; placeholders, which stand for
// members the document lacks, hold nothing.
uint64_t CountReadItems(const JsonNode* node) {
    if (node->mbPlaceholder)
        return 0;
    // A member holding a single number counts 2, one for the node and one for the value; with a
    // 12-character text it counts 13. EndObject and ConsumeReadValue subtract by the same measure,
    // so the two must change together.
    uint64_t count = 1;
    for (const JsonValue* value = node->mpFirstValue; value != nullptr; value = value->mpNext)
        count += ReadItemWeight(value);
    for (const JsonNode* child = node->mpFirstChild; child != nullptr; child = child->mpNext)
        count += CountReadItems(child);
    return count;
}

String CrcText(Symbol symbol) {
    return symbol.AsString();
}

// The key of unnamed element `index` (1-based).
String ElementKey(int32_t index) {
    // Array members carry no keys in the text, so the parser numbers them by child count while
    // BeginAnonObject numbers them by mElementCounter. Both start at 1 and both go through the CRC
    // text, which is what makes a parsed element match the one a read asks for.
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", index);
    return CrcText(Symbol(digits));
}

// ---- yajl through the engine heap ---------------------------------------------------------
// yajl's realloc needs the old size, so each block carries it in a 16-byte header.

constexpr size_t kAllocHeader = 16;

// The caller gets the address just past the header, so such a block may be released only through
// JsonFree. The header is wider than a size_t so that the returned address stays 16-byte aligned
// whenever the block itself is.
void* JsonMalloc(void*, size_t size) {
    auto* block = static_cast<uint8_t*>(::operator new(size + kAllocHeader, std::nothrow));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &size, sizeof(size));
    return block + kAllocHeader;
}

void JsonFree(void*, void* ptr) {
    if (ptr != nullptr)
        ::operator delete(static_cast<uint8_t*>(ptr) - kAllocHeader);
}

// On failure the old block is left untouched and still belongs to the caller, as with the standard
// realloc. Otherwise the smaller of the two sizes is copied: growing from 10 to 40 bytes copies
// 10, shrinking from 40 to 10 copies 10 as well.
void* JsonRealloc(void* ctx, void* ptr, size_t size) {
    void* fresh = JsonMalloc(ctx, size);
    if (fresh == nullptr || ptr == nullptr)
        return fresh;
    size_t oldSize = 0;
    std::memcpy(&oldSize, static_cast<uint8_t*>(ptr) - kAllocHeader, sizeof(oldSize));
    std::memcpy(fresh, ptr, oldSize < size ? oldSize : size);
    JsonFree(ctx, ptr);
    return fresh;
}

yajl_alloc_funcs gJsonAllocFuncs = {&JsonMalloc, &JsonRealloc, &JsonFree, nullptr};

// ---- Base64 --------------------------------------------------------------------------------

String Base64Encode(const uint8_t* bytes, size_t count) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    String text;
    // One allocation of the final size: four characters for every three bytes begun.
    text.reserve((count + 2) / 3 * 4);
    // Three bytes make a 24-bit group that is cut into four 6-bit letters, and missing bytes count
    // as zero and are marked with '='. The single byte 0x4D gives the indices 19 and 16 and so the
    // text "TQ==".
    for (size_t i = 0; i < count; i += 3) {
        const size_t left = count - i;
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                               (left > 2 ? uint32_t{bytes[i + 2]} : 0);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        text += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return text;
}

// The most significant byte goes first whatever the machine's byte order, and SerializeUInt64
// rebuilds the number in that order. The value 1 becomes seven zero bytes and a 1, written as
// "AAAAAAAAAAE=".
String EncodeU64(uint64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
    return Base64Encode(bytes, sizeof(bytes));
}

// ---- Text assembly -----------------------------------------------------------------------------

class TextOut {
public:
    // Collects text in a caller's buffer of fixed size. A null buffer is allowed when the room is
    // 0: the first non-empty Put then overflows before anything is copied.
    TextOut(char* buffer, size_t room) : mpBuffer(buffer), mRoom(room) {}

    void Put(const char* text, size_t count) {
        // mUsed never exceeds mRoom, so the subtraction cannot wrap. An overflow is final: even a
        // shorter piece that would still fit is refused, because the text would have a hole in it.
        // Used must therefore be trusted only while Overflowed is false.
        if (mbOverflow || count > mRoom - mUsed) {
            mbOverflow = true;
            return;
        }
        std::memcpy(mpBuffer + mUsed, text, count);
        mUsed += count;
    }
    void Put(char c) { Put(&c, 1); }
    // One token from a fresh generator, as yajl escapes and formats it.
    template <class Fn>
    void Token(Fn generate) {
        // A fresh generator for each token keeps yajl from adding separators of its own; the
        // commas, colons and brackets come from WriteValues and WriteNodeText. The generator's
        // buffer belongs to the generator, so the token is copied out before it is freed. A
        // generator that cannot be allocated is treated as an overflow, which stops the document
        // from being written.
        yajl_gen gen = yajl_gen_alloc(&gJsonAllocFuncs);
        if (gen == nullptr) {
            mbOverflow = true;
            return;
        }
        if (generate(gen) != yajl_gen_status_ok) {
            // Non-finite numbers have no JSON token.
            Put("null", 4);
        } else {
            const unsigned char* text = nullptr;
            size_t length = 0;
            yajl_gen_get_buf(gen, &text, &length);
            Put(reinterpret_cast<const char*>(text), length);
        }
        yajl_gen_free(gen);
    }
    void Text(const String& text) {
        Token([&](yajl_gen gen) {
            return yajl_gen_string(gen, reinterpret_cast<const unsigned char*>(text.c_str()),
                                   static_cast<size_t>(text.length()));
        });
    }
    void Value(const JsonValue& value) {
        switch (value.mKind) {
        case JsonValueKind::Bool:
            Token([&](yajl_gen gen) { return yajl_gen_bool(gen, value.mbBool ? 1 : 0); });
            break;
        case JsonValueKind::Int32:
            // The bits go out unsigned, so an int32 of -1 is written as 4294967295. OnInteger
            // keeps the low 32 bits of a number, which brings the same -1 back, and a hand-written
            // -1 yields those bits too.
            Token([&](yajl_gen gen) { return yajl_gen_integer(gen, static_cast<long long>(value.mBits)); });
            break;
        case JsonValueKind::Double:
            Token([&](yajl_gen gen) { return yajl_gen_double(gen, value.mDouble); });
            break;
        case JsonValueKind::Text:
            Text(value.mText);
            break;
        }
    }

    bool Overflowed() const { return mbOverflow; }
    size_t Used() const { return mUsed; }

private:
    char* mpBuffer;
    size_t mRoom;
    size_t mUsed = 0;
    bool mbOverflow = false;
};

void WriteValues(const JsonNode& node, TextOut& out) {
    out.Text(kStreamData);
    out.Put(":[", 2);
    for (const JsonValue* value = node.mpFirstValue; value != nullptr; value = value->mpNext) {
        if (value != node.mpFirstValue)
            out.Put(',');
        out.Value(*value);
    }
    out.Put(']');
}

// Renders a node and, through recursion, its children. The parent decides whether a key is
// written: members of an object are keyed, elements of an array are not, since the parser numbers
// those again by position.
void WriteNodeText(const JsonNode& node, bool keyed, int32_t versionInfoMode, TextOut& out) {
    if (keyed && !node.mName.empty()) {
        out.Text(node.mName);
        out.Put(':');
    }
    // A named node with one value and no children shrinks to the bare value, such as "123":5 in
    // place of an object around it. The parser's Scalar reverses this by making a node for each
    // such value. The root has no name and is left out, so the document always starts with a
    // bracket.
    if (!node.mName.empty() && node.mValueCount == 1 && node.mChildCount == 0) {
        out.Value(*node.mpFirstValue);
        return;
    }
    out.Put(node.mbArray ? '[' : '{');
    bool first = true;
    if (versionInfoMode == 1 && node.mValueCount > 0) {
        if (node.mbArray)
            out.Put('{');
        WriteValues(node, out);
        if (node.mbArray)
            out.Put('}');
        first = false;
    }
    // Once the buffer has overflowed the rest of the tree is skipped, since the text will be
    // thrown away by Close anyway.
    for (const JsonNode* child = node.mpFirstChild; child != nullptr && !out.Overflowed(); child = child->mpNext) {
        if (!first)
            out.Put(',');
        first = false;
        WriteNodeText(*child, !node.mbArray, versionInfoMode, out);
    }
    out.Put(node.mbArray ? ']' : '}');
}

}  // namespace

// ---- Parsing ----------------------------------------------------------------------------------

// The parser's context: builds the tree from yajl's events. A callback answering 0 stops the
// parse (out of memory, nesting too deep).
struct JsonParseState {
    // mpCurrent starts at the stream's root, which exists before parsing begins, so the outermost
    // braces make no node. mDepth counts the nodes entered below that root. mpFailure tells a
    // refusal by a callback from malformed text and, when set, replaces yajl's own message.
    MetaStream_JSON* mpStream = nullptr;
    JsonNode* mpCurrent = nullptr;
    String mPendingKey;
    bool mbHasPendingKey = false;
    int32_t mDepth = 0;
    const char* mpFailure = nullptr;

    // Makes a child of the current node and steps into it. On failure nothing has moved, so
    // mpCurrent and mDepth still agree; the caller passes the failure on to yajl as 0. Leave is
    // the counterpart, and at the root it does nothing.
    bool Enter(const String& name) {
        if (mDepth >= MetaStream_JSON::kMaxDepth) {
            mpFailure = "nesting too deep";
            return false;
        }
        JsonNode* child = mpStream->NewChild(mpCurrent, name, true);
        if (child == nullptr) {
            mpFailure = "out of memory";
            return false;
        }
        ++mDepth;
        mpCurrent = child;
        return true;
    }
    void Leave() {
        if (mpCurrent->mpParent != nullptr) {
            mpCurrent = mpCurrent->mpParent;
            --mDepth;
        }
    }
    void ClearKey() {
        mPendingKey = String();
        mbHasPendingKey = false;
    }

    // Takes ownership of the value, deleting it when no node can be made for it. A null value
    // means the caller's allocation failed. Outside a "Stream Data" array the value gets a node of
    // its own, named by the pending key or by its place in the array; inside one it joins the
    // current node's list.
    int Scalar(JsonValue* value) {
        if (value == nullptr) {
            mpFailure = "out of memory";
            return 0;
        }
        const bool valuesMode = mpCurrent->mbValuesMode;
        if (!valuesMode && !Enter(mpCurrent->mbArray ? ElementKey(mpCurrent->mChildCount + 1) : mPendingKey)) {
            delete value;
            return 0;
        }
        mpCurrent->AppendValue(value);
        if (!valuesMode) {
            Leave();
            ClearKey();
        }
        return 1;
    }

    static JsonParseState& Of(void* ctx) { return *static_cast<JsonParseState*>(ctx); }
    static JsonValue* NewValue(JsonValueKind kind) {
        auto* value = new (std::nothrow) JsonValue;
        if (value != nullptr)
            value->mKind = kind;
        return value;
    }

    static int OnNull(void*) { return 1; }
    static int OnBool(void* ctx, int flag) {
        JsonValue* value = NewValue(JsonValueKind::Bool);
        if (value != nullptr)
            value->mbBool = flag != 0;
        return Of(ctx).Scalar(value);
    }
    static int OnInteger(void* ctx, long long number) {
        JsonValue* value = NewValue(JsonValueKind::Int32);
        if (value != nullptr)
            value->mBits = static_cast<uint32_t>(static_cast<unsigned long long>(number));
        return Of(ctx).Scalar(value);
    }
    static int OnDouble(void* ctx, double number) {
        JsonValue* value = NewValue(JsonValueKind::Double);
        if (value != nullptr)
            value->mDouble = number;
        return Of(ctx).Scalar(value);
    }
    static int OnString(void* ctx, const unsigned char* text, size_t length) {
        JsonValue* value = NewValue(JsonValueKind::Text);
        if (value != nullptr)
            value->mText = String(reinterpret_cast<const char*>(text), length);
        return Of(ctx).Scalar(value);
    }
    static int OnMapKey(void* ctx, const unsigned char* text, size_t length) {
        JsonParseState& state = Of(ctx);
        state.mPendingKey = String(reinterpret_cast<const char*>(text), length);
        state.mbHasPendingKey = true;
        return 1;
    }
    // The braces of an array element open a node numbered by its position, those after a key open
    // a node of that name, and the outermost braces match the root and open nothing. The pending
    // key is copied and cleared before Enter, so that it cannot name anything found inside the new
    // node.
    static int OnStartMap(void* ctx) {
        JsonParseState& state = Of(ctx);
        if (state.mpCurrent->mbArray)
            return state.Enter(ElementKey(state.mpCurrent->mChildCount + 1)) ? 1 : 0;
        if (state.mbHasPendingKey) {
            const String name = state.mPendingKey;
            state.ClearKey();
            return state.Enter(name) ? 1 : 0;
        }
        return 1;
    }
    static int OnEndMap(void* ctx) {
        JsonParseState& state = Of(ctx);
        if (!state.mpCurrent->mbArray)
            state.Leave();
        return 1;
    }
    static int OnStartArray(void* ctx) {
        JsonParseState& state = Of(ctx);
        // For {"7":{"Stream Data":[5,6]}} the second brace enters node "7", and this array then
        // only switches that node to values mode. Both numbers land in node "7" itself, the
        // closing bracket ends the mode, and the closing brace returns to the root.
        if (state.mbHasPendingKey && state.mPendingKey == kStreamData) {
            // The node's own values; the node keeps its kind.
            state.mpCurrent->mbValuesMode = true;
            return 1;
        }
        if (state.mbHasPendingKey || state.mpCurrent->mbArray) {
            // An array inside an array is an unnamed element of its own.
            const String name =
                state.mbHasPendingKey ? state.mPendingKey : ElementKey(state.mpCurrent->mChildCount + 1);
            state.ClearKey();
            if (!state.Enter(name))
                return 0;
        }
        // After Enter this marks the new child and not its parent. The flag makes the following
        // scalars, maps and arrays take numbered names instead of keys.
        state.mpCurrent->mbArray = true;
        return 1;
    }
    static int OnEndArray(void* ctx) {
        JsonParseState& state = Of(ctx);
        if (state.mpCurrent->mbValuesMode) {
            state.mpCurrent->mbValuesMode = false;
            state.ClearKey();
        } else {
            state.Leave();
        }
        return 1;
    }
};

namespace {

// yajl fixes the order of these entries, so they must not be rearranged. The null one is the
// callback for raw number text; leaving it out makes yajl convert numbers itself and call the
// integer and double callbacks.
const yajl_callbacks kParseCallbacks = {
    &JsonParseState::OnNull,     &JsonParseState::OnBool,     &JsonParseState::OnInteger,
    &JsonParseState::OnDouble,   nullptr,                     &JsonParseState::OnString,
    &JsonParseState::OnStartMap, &JsonParseState::OnMapKey,   &JsonParseState::OnEndMap,
    &JsonParseState::OnStartArray, &JsonParseState::OnEndArray,
};

}  // namespace

// ---- Stream ------------------------------------------------------------------------------------

MetaStream_JSON::MetaStream_JSON(int32_t versionInfoMode) : mVersionInfoMode(versionInfoMode) {
    AddFlags(eMetaStreamFlag_AllCurrent);
}

MetaStream_JSON::~MetaStream_JSON() {
    // A write stream destroyed while still open is rendered and stored here, and any failure is
    // then seen only on the console.
    Close();
}

// The new node belongs to the parent at once. A failed allocation sets mbOutOfMemory, which stays
// set until the next open and makes Close refuse to write a tree with gaps.
JsonNode* MetaStream_JSON::NewChild(JsonNode* parent, const String& name, bool atEnd) {
    auto* child = new (std::nothrow) JsonNode;
    if (child == nullptr) {
        mbOutOfMemory = true;
        return nullptr;
    }
    child->mName = name;
    parent->LinkChild(child, atEnd);
    return child;
}

void MetaStream_JSON::FreeTree() {
    delete mpRoot;
    mpRoot = nullptr;
    mpCurrent = nullptr;
}

bool MetaStream_JSON::OpenOnStorage(const Ptr<MetaStreamStorage>& storage, MetaStreamMode mode,
                                    const MetaStreamOpenParams&) {
    // The tree and the name of an open stream are still in use, so a second open is refused before
    // any of its state is touched. Everything below resets what an earlier document may have left
    // behind.
    if (GetMode() != eMetaStream_Closed) {
        ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr, "JSON meta stream '%s' is already open\n",
                                    SymbolTable::NameOf(mName).c_str());
        return false;
    }
    if (!storage || mode == eMetaStream_Closed)
        return false;
    mpRoot = new (std::nothrow) JsonNode;
    if (mpRoot == nullptr)
        return false;
    mpCurrent = mpRoot;
    mpStorage = storage;
    mName = storage->GetName();
    mPos = 0;
    mLastIndex = -1;
    mbOutOfMemory = false;
    mReadItemsLeft = 0;
    SetReadFailed(false);
    mVersionTable.Truncate(0);
    AddFlags(eMetaStreamFlag_AllCurrent);
    // Every mode other than reading ends up as writing here, closed having been turned away above.
    // The storage is not touched before Close.
    if (mode != eMetaStream_Read) {
        SetMode(eMetaStream_Write);
        return true;
    }

    // Used only while the mode is still closed, so releasing the tree and the storage is enough to
    // leave the stream ready for another open. The document text is not covered: each caller frees
    // that first.
    auto fail = [&](const char* reason) {
        ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr, "JSON meta stream '%s': %s\n",
                                    SymbolTable::NameOf(mName).c_str(), reason);
        FreeTree();
        mpStorage = nullptr;
        return false;
    };
    const uint64_t size = storage->GetSize();
    if (size == 0)
        return fail("the document is empty");
    if (size > 0x7FFFFFFF)
        return fail("the document is too large");
    auto* text = new (std::nothrow) uint8_t[size];
    if (text == nullptr)
        return fail("no memory for the document");
    uint32_t done = 0;
    const bool read = storage->Read(0, text, static_cast<uint32_t>(size), GetReadSettings(), &done);
    if (!read || done != size) {
        delete[] text;
        return fail("the document could not be read");
    }
    size_t start = 0;
    // Only an object can match the root that already exists, so the first character after white
    // space is checked before yajl runs.
    while (start < size && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r' || text[start] == '\n'))
        ++start;
    if (start == size || text[start] != '{') {
        delete[] text;
        return fail("the document is not a JSON object");
    }

    JsonParseState state;
    state.mpStream = this;
    state.mpCurrent = mpRoot;
    yajl_handle parser = yajl_alloc(&kParseCallbacks, &gJsonAllocFuncs, &state);
    if (parser == nullptr) {
        delete[] text;
        return fail("no memory for the parser");
    }
    // yajl_parse accepts a document that merely breaks off, because more text could follow.
    // yajl_complete_parse declares the end, so a missing closing brace is reported as an error.
    yajl_status status = yajl_parse(parser, text, size);
    if (status == yajl_status_ok)
        status = yajl_complete_parse(parser);
    bool ok = status == yajl_status_ok;
    if (!ok) {
        if (state.mpFailure != nullptr) {
            ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr, "JSON meta stream '%s': %s\n",
                                        SymbolTable::NameOf(mName).c_str(), state.mpFailure);
        } else {
            // The message is built from the parser and the document text, so both are released
            // only after it has been printed and freed.
            unsigned char* message = yajl_get_error(parser, 0, text, size);
            ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr, "JSON meta stream '%s': malformed JSON: %s\n",
                                        SymbolTable::NameOf(mName).c_str(),
                                        message != nullptr ? (const char*)message : "?");
            yajl_free_error(parser, message);
        }
    }
    yajl_free(parser);
    delete[] text;
    if (!ok) {
        FreeTree();
        mpStorage = nullptr;
        return false;
    }
    SetMode(eMetaStream_Read);
    mpCurrent = mpRoot;
    // The budget must be counted before the version table is read, since those reads already
    // subtract from it.
    mReadItemsLeft = CountReadItems(mpRoot);
    if (!ReadVersionTable()) {
        Close();
        return false;
    }
    return true;
}

// The table is optional, and only the root's first child is considered for it. A table keyed by
// its plain name is renamed to the CRC text, because BeginObject looks for nothing else. Finding
// one switches the stream to mode 1, whatever the constructor was given, so that version lookups
// use the document's entries.
bool MetaStream_JSON::ReadVersionTable() {
    JsonNode* first = mpRoot->mpFirstChild;
    const String key = CrcText(Symbol(kVersionInfoName));
    if (first == nullptr || (first->mName != key && first->mName != kVersionInfoName))
        return true;
    first->mName = key;
    mVersionInfoMode = 1;
    BeginObject(kVersionInfoName, nullptr);
    int32_t count = 0;
    bool ok = SerializeInt(&count);
    BeginObject("DCArray", nullptr);
    SetObjectAsArrayType();
    // The count comes from the document and is bounded before it drives the loop. An entry missing
    // from the array makes BeginAnonObject answer 0, which is reported as an error and does not
    // shorten the table silently.
    if (ok && (count < 0 || static_cast<uint32_t>(count) > kMaxVersionEntries)) {
        AddReadError("the version table has a bad count");
        ok = false;
    }
    for (int32_t i = 0; ok && i < count; ++i) {
        const int32_t id = BeginAnonObject(nullptr);
        MetaVersionInfo* entry = id != 0 ? mVersionTable.AddElement() : nullptr;
        if (entry == nullptr) {
            AddReadError("the version table has fewer entries than its count");
            ok = false;
            break;
        }
        ok = SerializeUInt64(&entry->mTypeSymbolCrc) && SerializeUInt(&entry->mVersionCrc);
        EndAnonObject(id);
    }
    EndObject("DCArray");
    EndObject(kVersionInfoName);
    if (!ok) {
        ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr, "JSON meta stream '%s': bad version table\n",
                                    SymbolTable::NameOf(mName).c_str());
        PrintMessages();
    }
    return ok;
}

void MetaStream_JSON::WriteVersionTable() {
    // Clearing the flag puts the table in front of everything written so far, the one place where
    // ReadVersionTable looks for it. The call needs mpCurrent to be the root, which Close sees to,
    // and it must come last so that every version added while writing is included.
    mpRoot->mbInsertAtEnd = false;
    BeginObject(kVersionInfoName, nullptr);
    int32_t count = mVersionTable.GetSize();
    SerializeInt(&count);
    BeginObject("DCArray", nullptr);
    SetObjectAsArrayType();
    for (MetaVersionInfo& entry : mVersionTable) {
        const int32_t id = BeginAnonObject(&entry);
        SerializeUInt64(&entry.mTypeSymbolCrc);
        SerializeUInt(&entry.mVersionCrc);
        EndAnonObject(id);
    }
    EndObject("DCArray");
    EndObject(kVersionInfoName);
    mpRoot->mbInsertAtEnd = true;
}

bool MetaStream_JSON::OpenInMemoryOnStorage(const Ptr<MetaStreamStorage>&, const MetaStreamOpenParams&) {
    ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr, "A JSON meta stream cannot be opened in memory\n");
    return false;
}

Ptr<MetaStreamStorage> MetaStream_JSON::CloseAndDetachStorage() {
    return nullptr;
}

// Answers the number of bytes stored, 0 for a closed or a reading stream, and the largest 64-bit
// value when writing failed. Whatever the outcome, the tree and the storage are released and the
// stream may be opened again. The mode changes last because IsWriting depends on it.
uint64_t MetaStream_JSON::Close() {
    if (GetMode() == eMetaStream_Closed)
        return 0;
    uint64_t result = 0;
    if (IsWriting()) {
        mpCurrent = mpRoot;
        if (mVersionInfoMode == 1)
            WriteVersionTable();
        auto* buffer = new (std::nothrow) char[kTextBufferSize];
        TextOut out(buffer, buffer != nullptr ? kTextBufferSize : 0);
        WriteNodeText(*mpRoot, false, mVersionInfoMode, out);
        uint32_t written = 0;
        if (mbOutOfMemory || out.Overflowed()) {
            // A document too long for the text buffer is reported at the plain level.
            ConsoleBase::Get().PrintfAt(mbOutOfMemory ? kConsoleLevel_Error : kConsoleLevel_Plain, nullptr,
                                        "JSON meta stream '%s': the document %s; nothing written\n",
                                        SymbolTable::NameOf(mName).c_str(),
                                        mbOutOfMemory ? "ran out of memory" : "exceeds 262144 bytes");
            result = static_cast<uint64_t>(-1);
        } else if (!mpStorage->Write(0, buffer, static_cast<uint32_t>(out.Used()), &written) ||
                   written != out.Used()) {
            ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr, "JSON meta stream '%s': the write failed\n",
                                        SymbolTable::NameOf(mName).c_str());
            result = static_cast<uint64_t>(-1);
        } else {
            result = out.Used();
        }
        delete[] buffer;
    }
    FreeTree();
    mpStorage = nullptr;
    SetMode(eMetaStream_Closed);
    return result;
}

Symbol MetaStream_JSON::GetName() {
    return mName;
}

// ---- Version table ----------------------------------------------------------------------------

MetaVersionInfo* MetaStream_JSON::FindVersionInfo(MetaClassDescription* pClassDesc) {
    // Without a document table the answer is the running program's own version, placed in one
    // record shared by all such calls. The next lookup overwrites it, so a caller must use it
    // before asking again. In mode 1 a type absent from the table answers null.
    if (mVersionInfoMode != 1) {
        mCurrentVersion.mTypeSymbolCrc = pClassDesc->mHash.GetCRC();
        mCurrentVersion.mVersionCrc = pClassDesc->GetSerializedVersionInfo()->mVersionCrc;
        return &mCurrentVersion;
    }
    return FindVersionInfoByCrc(pClassDesc->mHash.GetCRC());
}

MetaVersionInfo* MetaStream_JSON::FindVersionInfoByCrc(uint64_t typeCrc) {
    if (mVersionInfoMode != 1) {
        MetaClassDescription* desc = MetaClassDescription::FindByTypeNameCrc(typeCrc);
        if (desc == nullptr)
            return nullptr;
        return FindVersionInfo(desc);
    }
    for (MetaVersionInfo& entry : mVersionTable) {
        if (entry.mTypeSymbolCrc == typeCrc)
            return &entry;
    }
    return nullptr;
}

void MetaStream_JSON::AddVersionInfo(const SerializedVersionInfo& info) {
    // One entry is kept per type, and the first version added stays; a repeated call changes
    // nothing.
    for (const MetaVersionInfo& entry : mVersionTable) {
        if (entry.mTypeSymbolCrc == info.mTypeSymbolCrc)
            return;
    }
    if (MetaVersionInfo* entry = mVersionTable.AddElement()) {
        entry->mTypeSymbolCrc = info.mTypeSymbolCrc;
        entry->mVersionCrc = info.mVersionCrc;
    }
}

// ---- Positions ----------------------------------------------------------------------------------

uint64_t MetaStream_JSON::GetPos() {
    return static_cast<uint64_t>(mPos);
}

uint64_t MetaStream_JSON::SetPos(uint64_t pos) {
    // Positions count values, not bytes, and are capped at the largest int32. Moving back matters
    // for writing only, where TakeWriteValue then replaces an existing value; reading always takes
    // the current node's first value.
    mPos = pos > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(pos);
    return static_cast<uint64_t>(mPos);
}

// ---- Objects ------------------------------------------------------------------------------------

void MetaStream_JSON::BeginObject(const char* name, const void* pObj) {
    // The text is kept only for the length of the call, so that console messages can show the
    // member's name even when the symbol alone could not be turned back into one.
    mpObjectName = name;
    BeginObject(Symbol(name), pObj);
    mpObjectName = nullptr;
}

void MetaStream_JSON::EndObject(const char* name) {
    EndObject(Symbol(name));
}

void MetaStream_JSON::BeginObject(Symbol name, const void* pObj) {
    if (mpCurrent == nullptr)
        return;
    const String key = CrcText(name);
    // Beginning the same name on the same object again only deepens the current scope: two begins
    // give mDepth 2, and the node is left at the second end. A member of the same name at another
    // address gets its own node.
    if (mpCurrent->mName == key && mpCurrent->mpObject == pObj) {
        ++mpCurrent->mDepth;
        return;
    }
    JsonNode* node = nullptr;
    if (IsWriting()) {
        node = NewChild(mpCurrent, key, mpCurrent->mbInsertAtEnd);
    } else {
        node = mpCurrent->FindChild(key);
        // Reports name the member by its text where the caller gave one.
        const String member = mpObjectName != nullptr ? String(mpObjectName) : SymbolTable::NameOf(name);
        if (node != nullptr && node != mpCurrent->mpFirstChild) {
            ConsoleBase::Get().PrintfAt(kConsoleLevel_Plain, nullptr,
                                        "JSON meta stream '%s': member %s is out of order\n",
                                        SymbolTable::NameOf(mName).c_str(), member.c_str());
        }
        if (node == nullptr) {
            if (!mpCurrent->mbPlaceholder) {
                ConsoleBase::Get().PrintfAt(kConsoleLevel_Plain, nullptr,
                                            "JSON meta stream '%s': no member %s; it keeps its value\n",
                                            SymbolTable::NameOf(mName).c_str(), member.c_str());
            }
            // A member the document lacks still gets a node, so that the caller's End has
            // something to close. Reads inside it leave simple values unchanged and succeed, and
            // members begun inside it become placeholders without another message. EndObject
            // removes it again, so the real children keep their order.
            node = NewChild(mpCurrent, key, false);
            if (node != nullptr)
                node->mbPlaceholder = true;
        }
    }
    if (node == nullptr) {
        // Out of memory: the scope stays on the current node, and the text is not written.
        ++mpCurrent->mDepth;
        return;
    }
    node->mpObject = pObj;
    mpCurrent = node;
    ++node->mDepth;
}

// The name is not compared: an end closes whatever scope is current. The root is never left,
// because it has no parent.
void MetaStream_JSON::EndObject(Symbol) {
    if (mpCurrent == nullptr || mpCurrent->mDepth <= 0)
        return;
    if (--mpCurrent->mDepth > 0 || mpCurrent->mpParent == nullptr)
        return;
    JsonNode* node = mpCurrent;
    mpCurrent = node->mpParent;
    if (IsReading()) {
        // Whatever the caller left unread in the node, plus the node itself, is taken off the
        // budget before the node is deleted. Removing it also makes the next sibling the first
        // child, which both the order check and BeginAnonObject rely on.
        const uint64_t items = CountReadItems(node);
        mReadItemsLeft = mReadItemsLeft > items ? mReadItemsLeft - items : 0;
        mpCurrent->UnlinkChild(node);
        delete node;
    }
}

int32_t MetaStream_JSON::BeginAnonObject(const void* pObj) {
    if (mpCurrent == nullptr)
        return 0;
    JsonNode* node = mpCurrent;
    // An object that holds nothing yet needs no element level, so its members go directly into it.
    // The 0 answered here must be handed back to EndAnonObject, which then closes nothing.
    if (!node->mbArray && node->mChildCount == 0 && node->mValueCount == 0)
        return 0;
    const int32_t index = ++node->mElementCounter;
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", index);
    if (IsWriting()) {
        BeginObject(Symbol(digits), pObj);
        return index;
    }
    // Reading: the element is the first child left when it carries this element's key;
    // otherwise the members of an unnamed object are found by name from here.
    JsonNode* first = node->mpFirstChild;
    if (first == nullptr || first->mName != CrcText(Symbol(digits))) {
        // The number was not used, so it is given back and the next call tests the same one again.
        // When elements 1 and 2 are left, ending 1 deletes it and the next call finds 2 in front.
        --node->mElementCounter;
        return 0;
    }
    mpCurrent = first;
    ++first->mDepth;
    return index;
}

void MetaStream_JSON::EndAnonObject(int32_t id) {
    if (id == 0)
        return;
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", id);
    EndObject(Symbol(digits));
}

void MetaStream_JSON::SetObjectAsArrayType() {
    if (mpCurrent != nullptr)
        mpCurrent->mbArray = true;
}

// ---- Values -------------------------------------------------------------------------------------

namespace {

// Searches the whole tree depth first, because a value being rewritten may sit in a node that was
// left long ago. The cost grows with the document, so it is paid only for positions already
// written.
JsonValue* FindValueByIndex(JsonNode* node, int32_t index) {
    for (JsonValue* value = node->mpFirstValue; value != nullptr; value = value->mpNext) {
        if (value->mIndex == index)
            return value;
    }
    for (JsonNode* child = node->mpFirstChild; child != nullptr; child = child->mpNext) {
        if (JsonValue* value = FindValueByIndex(child, index))
            return value;
    }
    return nullptr;
}

}  // namespace

// After three writes the indices are 0 to 2 and mPos is 3. SetPos(1) followed by a write finds
// value 1 and replaces it where it is, even if another node is current. A position without a value
// gets a new one in the current node. The caller must set the kind and the content, as only the
// text is cleared here.
JsonValue* MetaStream_JSON::TakeWriteValue() {
    JsonValue* value = nullptr;
    if (mPos <= mLastIndex)
        value = FindValueByIndex(mpRoot, mPos);
    if (value == nullptr) {
        value = new (std::nothrow) JsonValue;
        if (value == nullptr) {
            mbOutOfMemory = true;
            return nullptr;
        }
        value->mIndex = mPos;
        mpCurrent->AppendValue(value);
        if (mPos > mLastIndex)
            mLastIndex = mPos;
    }
    ++mPos;
    value->mText = String();
    return value;
}

void MetaStream_JSON::AddReadError(const char* what) {
    AddMessage(0, String("JSON meta stream '") + SymbolTable::NameOf(mName) + "': " + what);
    // Marks the stream failed as a bad binary read does, so that read loops stop here.
    SetReadFailed(true);
}

// Lets a caller test a count against what the document can still hold before looping over it. It
// is an upper bound, not an exact size. A stream that is not reading answers the maximum and so
// restricts nothing.
uint64_t MetaStream_JSON::GetBytesLeft() {
    return IsReading() ? mReadItemsLeft : UINT64_MAX;
}

// Looks at the next value without removing it; ConsumeReadValue must follow once it has been used.
// Null has two meanings: with ok true the member is missing and the target keeps its value, with
// ok false the node has run out of values and an error has been added.
JsonValue* MetaStream_JSON::TakeReadValue(bool* pOutOk) {
    *pOutOk = true;
    if (mpCurrent == nullptr || mpCurrent->mbPlaceholder)
        return nullptr;
    if (mpCurrent->mpFirstValue == nullptr) {
        AddReadError(kMissingData);
        *pOutOk = false;
        return nullptr;
    }
    return mpCurrent->mpFirstValue;
}

void MetaStream_JSON::ConsumeReadValue(JsonValue* value) {
    const uint64_t weight = ReadItemWeight(value);
    mReadItemsLeft = mReadItemsLeft > weight ? mReadItemsLeft - weight : 0;
    mpCurrent->UnlinkValue(value);
    delete value;
    ++mPos;
}

bool MetaStream_JSON::SerializeBits(uint32_t* pBits, int32_t byteCount, bool isSigned) {
    if (IsWriting()) {
        JsonValue* value = TakeWriteValue();
        if (value == nullptr)
            return false;
        value->mKind = JsonValueKind::Int32;
        value->mBits = *pBits;
        return true;
    }
    if (!IsReading())
        return false;
    bool ok = true;
    JsonValue* value = TakeReadValue(&ok);
    if (value == nullptr)
        return ok;
    uint32_t bits = 0;
    bool converted = true;
    switch (value->mKind) {
    case JsonValueKind::Bool:
        bits = value->mbBool ? 1 : 0;
        break;
    case JsonValueKind::Int32:
        bits = value->mBits;
        break;
    case JsonValueKind::Double:
        // Truncation toward zero; values no 64-bit integer holds are not numbers for us.
        if (!std::isfinite(value->mDouble) || std::fabs(value->mDouble) >= 9.2e18) {
            AddReadError("a number is out of range");
            ok = false;
        } else {
            // The bound above lies just under 2 to the 63rd, so the conversion to int64 is always
            // defined. A value of -1.5 becomes -1 and then the bits 0xFFFFFFFF, the same as an
            // integer -1 gives.
            bits = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value->mDouble)));
        }
        break;
    case JsonValueKind::Text:
        // A string where a number belongs is used up and leaves the number as it was; the
        // rest of the document is still read.
        converted = false;
        break;
    }
    if (ok && converted) {
        // Narrower types keep their low bytes.
        if (byteCount < 4) {
            // For a signed byte the mask is 0xFF and the sign bit 0x80. Bits 0xFF therefore widen
            // to 0xFFFFFFFF, which is -1, while an unsigned byte keeps 255. A number of 300 read
            // into a byte leaves 44.
            const uint32_t mask = (1u << (8 * byteCount)) - 1;
            bits &= mask;
            if (isSigned && (bits & (1u << (8 * byteCount - 1))) != 0)
                bits |= ~mask;
        }
        *pBits = bits;
    }
    ConsumeReadValue(value);
    return ok;
}

// A real also accepts integers and bools. Integer bits are taken as signed, so 4294967295 reads as
// -1.0. The value is consumed even when it is refused, so the list does not stay stuck on it.
bool MetaStream_JSON::SerializeReal(double* pValue, bool isFloat) {
    if (IsWriting()) {
        JsonValue* value = TakeWriteValue();
        if (value == nullptr)
            return false;
        value->mKind = JsonValueKind::Double;
        value->mDouble = *pValue;
        return true;
    }
    if (!IsReading())
        return false;
    bool ok = true;
    JsonValue* value = TakeReadValue(&ok);
    if (value == nullptr)
        return ok;
    switch (value->mKind) {
    case JsonValueKind::Bool:
        *pValue = value->mbBool ? 1.0 : 0.0;
        break;
    case JsonValueKind::Int32:
        *pValue = static_cast<double>(static_cast<int32_t>(value->mBits));
        break;
    case JsonValueKind::Double:
        // The limit is the largest finite float; anything beyond it could not be converted by
        // SerializeFloat. Infinities and NaN pass, since a float can hold those.
        if (isFloat && std::isfinite(value->mDouble) && std::fabs(value->mDouble) > 3.4028234663852886e38) {
            AddReadError("a number is out of range");
            ok = false;
        } else {
            *pValue = value->mDouble;
        }
        break;
    case JsonValueKind::Text:
        break;  // used up; the number keeps its value (as in SerializeBits)
    }
    ConsumeReadValue(value);
    return ok;
}

bool MetaStream_JSON::SerializeFloat(float* pValue, MetaMemberRecord*) {
    // Starting from the current value matters: when the member is missing or holds a string,
    // SerializeReal succeeds without setting anything, and the same float is stored back
    // unchanged.
    double value = *pValue;
    if (!SerializeReal(&value, true))
        return false;
    *pValue = static_cast<float>(value);
    return true;
}

bool MetaStream_JSON::SerializeDouble(double* pValue, MetaMemberRecord*) {
    return SerializeReal(pValue, false);
}

template <class T>
bool MetaStream_JSON::SerializeIntegral(T* pValue) {
    // The current value goes in for both directions, so a read that succeeds without a number
    // stores the old one again. Widening to 32 bits and casting back loses nothing for the types
    // used below.
    uint32_t bits = static_cast<uint32_t>(*pValue);
    if (!SerializeBits(&bits, static_cast<int32_t>(sizeof(T)), T(-1) < T(0)))
        return false;
    *pValue = static_cast<T>(bits);
    return true;
}

bool MetaStream_JSON::SerializeInt(int32_t* pValue, MetaMemberRecord*) { return SerializeIntegral(pValue); }
bool MetaStream_JSON::SerializeUInt(uint32_t* pValue, MetaMemberRecord*) { return SerializeIntegral(pValue); }
bool MetaStream_JSON::SerializeInt8(int8_t* pValue, MetaMemberRecord*) { return SerializeIntegral(pValue); }
bool MetaStream_JSON::SerializeUInt8(uint8_t* pValue, MetaMemberRecord*) { return SerializeIntegral(pValue); }
bool MetaStream_JSON::SerializeInt16(int16_t* pValue, MetaMemberRecord*) { return SerializeIntegral(pValue); }
bool MetaStream_JSON::SerializeUInt16(uint16_t* pValue, MetaMemberRecord*) { return SerializeIntegral(pValue); }
bool MetaStream_JSON::SerializeInt32(int32_t* pValue, MetaMemberRecord*) { return SerializeIntegral(pValue); }
bool MetaStream_JSON::SerializeUInt32(uint32_t* pValue, MetaMemberRecord*) { return SerializeIntegral(pValue); }

bool MetaStream_JSON::SerializeBool(bool* pValue, MetaMemberRecord*) {
    if (IsWriting()) {
        JsonValue* value = TakeWriteValue();
        if (value == nullptr)
            return false;
        value->mKind = JsonValueKind::Bool;
        value->mbBool = *pValue;
        return true;
    }
    uint32_t bits = *pValue ? 1 : 0;
    if (!IsReading())
        return false;
    bool ok = true;
    JsonValue* value = TakeReadValue(&ok);
    if (value == nullptr)
        return ok;
    // Any number other than zero is true, so 0.5 gives true here although SerializeBits would
    // truncate it to 0.
    switch (value->mKind) {
    case JsonValueKind::Bool:
        bits = value->mbBool ? 1 : 0;
        break;
    case JsonValueKind::Int32:
        bits = value->mBits != 0 ? 1 : 0;
        break;
    case JsonValueKind::Double:
        bits = value->mDouble != 0.0 ? 1 : 0;
        break;
    case JsonValueKind::Text:
        ConsumeReadValue(value);  // the bool keeps its value (as in SerializeBits)
        return true;
    }
    if (ok)
        *pValue = bits != 0;
    ConsumeReadValue(value);
    return ok;
}

// Strings are stricter than numbers: a value of another kind is consumed and marks the stream
// failed. A missing member leaves the target as it was and answers true.
bool MetaStream_JSON::SerializeString(String* pValue, MetaMemberRecord*) {
    if (IsWriting()) {
        JsonValue* value = TakeWriteValue();
        if (value == nullptr)
            return false;
        value->mKind = JsonValueKind::Text;
        value->mText = *pValue;
        return true;
    }
    if (!IsReading())
        return false;
    bool ok = true;
    JsonValue* value = TakeReadValue(&ok);
    if (value == nullptr)
        return ok;
    if (value->mKind == JsonValueKind::Text) {
        *pValue = value->mText;
    } else {
        AddReadError("a string is expected");
        ok = false;
    }
    ConsumeReadValue(value);
    return ok;
}

bool MetaStream_JSON::SerializeUInt64(uint64_t* pValue, MetaMemberRecord*) {
    if (IsWriting()) {
        String text = EncodeU64(*pValue);
        return SerializeString(&text);
    }
    if (!IsReading())
        return false;
    // Without this test SerializeString would succeed for a missing member and leave the local
    // text empty, and the decoding below would report that as an error.
    if (mpCurrent == nullptr || mpCurrent->mbPlaceholder)
        return true;
    String text;
    if (!SerializeString(&text))
        return false;
    size_t length = 0;
    uint8_t* bytes = Base64Decode(text.c_str(), static_cast<size_t>(text.length()), &length);
    // At least eight bytes are needed, and bytes past the eighth are ignored. The target is
    // assigned only on success, and the decoded array is the caller's to delete.
    const bool ok = bytes != nullptr && length >= 8;
    if (ok) {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 8) | bytes[i];
        *pValue = value;
    } else {
        AddReadError("a 64-bit value is not 8 bytes of Base64");
    }
    delete[] bytes;
    return ok;
}

bool MetaStream_JSON::SerializeInt64(int64_t* pValue, MetaMemberRecord*) {
    uint64_t value = static_cast<uint64_t>(*pValue);
    if (!SerializeUInt64(&value))
        return false;
    *pValue = static_cast<int64_t>(value);
    return true;
}

// A symbol travels as its 64-bit CRC alone, so its name text is not part of the document.
bool MetaStream_JSON::SerializeSymbol(Symbol* pValue, MetaMemberRecord*) {
    uint64_t crc = pValue->GetCRC();
    if (!SerializeUInt64(&crc))
        return false;
    *pValue = Symbol(crc);
    return true;
}

// ---- Raw bytes -------------------------------------------------------------------------------------

uint32_t MetaStream_JSON::WriteData(const void* pBuffer, uint32_t size) {
    if (!IsWriting())
        return 0;
    JsonValue* value = TakeWriteValue();
    if (value == nullptr)
        return 0;
    value->mKind = JsonValueKind::Text;
    value->mText = Base64Encode(static_cast<const uint8_t*>(pBuffer), size);
    return size;
}

// Takes one value per call and answers how many bytes it gave. Bytes beyond the buffer are lost
// with the value: reading 4 bytes of a 10-byte write drops the other 6. Reads should therefore be
// cut as the writes were; ReadStorage is the one that joins several values.
uint32_t MetaStream_JSON::ReadData(void* pBuffer, uint32_t size) {
    if (!IsReading())
        return 0;
    // A placeholder gives nothing silently; a node without values adds the error.
    bool ok = true;
    if (TakeReadValue(&ok) == nullptr)
        return 0;
    String text;
    if (!SerializeString(&text))
        return 0;
    size_t length = 0;
    uint8_t* bytes = Base64Decode(text.c_str(), static_cast<size_t>(text.length()), &length);
    if (bytes == nullptr) {
        AddReadError("raw data is not Base64");
        return 0;
    }
    const uint32_t copied = length < size ? static_cast<uint32_t>(length) : size;
    std::memcpy(pBuffer, bytes, copied);
    delete[] bytes;
    return copied;
}

// Here a missing member is a failure for any size above 0, because ReadData gives no bytes; the
// number and string reads answer true in that case.
bool MetaStream_JSON::SerializeBytes(void* pBuffer, uint32_t size) {
    if (IsWriting())
        return WriteData(pBuffer, size) == size;
    return IsReading() && ReadData(pBuffer, size) == size;
}

// Collects consecutive raw values of the current node into a new memory storage until it holds the
// size asked for. Unlike the plain reads, a missing member is an error here, since there is no old
// content to keep. A size of 0 answers an empty storage without consuming a value.
Ptr<MetaStreamStorage> MetaStream_JSON::ReadStorage(uint64_t size) {
    if (!IsReading() || !mpStorage || size > 0x7FFFFFFF)
        return nullptr;
    Ptr<MetaStreamStorage> memory = mpStorage->CreateMemory();
    if (!memory)
        return nullptr;
    uint64_t filled = 0;
    while (filled < size) {
        bool ok = true;
        if (TakeReadValue(&ok) == nullptr) {
            if (ok)
                AddReadError(kMissingData);
            return nullptr;
        }
        String text;
        if (!SerializeString(&text))
            return nullptr;
        size_t length = 0;
        uint8_t* bytes = Base64Decode(text.c_str(), static_cast<size_t>(text.length()), &length);
        if (bytes == nullptr) {
            AddReadError("raw data is not Base64");
            return nullptr;
        }
        // The last value may hold more than is still wanted; with 10 of 16 bytes filled, an 8-byte
        // value gives 6 and its rest is dropped.
        const uint64_t take = length < size - filled ? length : size - filled;
        uint32_t written = 0;
        const bool stored = memory->Write(filled, bytes, static_cast<uint32_t>(take), &written);
        delete[] bytes;
        if (!stored || written != take)
            return nullptr;
        filled += take;
        // An empty value adds nothing, so the loop ends here and the size test below answers null.
        if (length == 0)
            break;
    }
    return filled == size ? memory : nullptr;
}
