#pragma once
// TextBuffer: the console's line ring. A fixed block holds the most recent lines one after
// another as variable-length records (a Line header followed by the NUL-terminated text);
// when the block is full, writing starts again at its beginning and the oldest lines are
// dropped as new text reaches them. Records are not aligned: each starts at the byte after
// the previous record's terminator, so the header is packed.
//
// The newest lines run from the start of the block to the current record; the oldest
// surviving lines follow the current record through the next links. A line holds at most
// size - kHeaderSize - 1 characters; further characters of it are dropped. A line that runs
// into the end of the block is moved, with its text so far, to the start; the record it
// leaves behind carries kMovedFlag.
//
// No lock: the console serialises its writes.
#include <cstddef>
#include <cstdint>

class TextBuffer {
public:
#pragma pack(push, 1)
    struct Line {
        int32_t mLength;         // characters + 1 (the terminator); 1 for an empty line
        int32_t mFlags;          // kMovedFlag, and whatever flags the line carried
        const char* mpChannel;   // stamped by the console when the line ends; null for none
        int32_t mLevel;          // stamped by the console when the line ends
        int32_t mReserved;       // keeps the header at its stored size
        Line* mpNext;            // the following surviving record, or null
        char mTextStart[8];      // the text begins here and runs on past the record

        // The NUL-terminated text.
        char* GetText() { return reinterpret_cast<char*>(this) + kTextOffset; }
        const char* GetText() const { return reinterpret_cast<const char*>(this) + kTextOffset; }
        // Characters without the terminator.
        int32_t GetTextLength() const { return mLength - 1; }
        // The fields by value: the record is packed, so references to its fields may be
        // misaligned.
        int32_t GetLength() const { return mLength; }
        int32_t GetFlags() const { return mFlags; }
        const char* GetChannel() const { return mpChannel; }
        int32_t GetLevel() const { return mLevel; }
        Line* GetNext() const { return mpNext; }
    };
#pragma pack(pop)

    // Bytes of a record before its text.
    static constexpr int32_t kHeaderSize = 32;
    static constexpr std::size_t kTextOffset = kHeaderSize;
    // Marks a record whose unfinished line was moved to the start of the block.
    static constexpr int32_t kMovedFlag = 0x1000;
    // Smallest block Initialize accepts: one header and a little text.
    static constexpr int32_t kMinSize = static_cast<int32_t>(sizeof(Line));

    TextBuffer() = default;
    // Release.
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // Allocates a zeroed block of `size` bytes and opens an empty first record at its start.
    // False, leaving the buffer without a block, when the size is below kMinSize or no memory
    // can be had; a buffer without a block ignores every write.
    bool Initialize(int32_t size);
    // Frees the block.
    void Release();
    // Opens an empty record at the start of the block again; the old records are abandoned.
    void Clear();
    // Appends `c` to the current line; a newline closes the line instead (NewLine).
    void AppendChar(char c);
    // Closes the current line and opens the next record; answers it (null without a block).
    Line* NewLine();

    // The record being written; null without a block.
    Line* CurrentLine() const { return mpCurrent; }
    // The record at the start of the block; null without a block.
    Line* FirstRecord() const { return reinterpret_cast<Line*>(mpStorage); }
    const char* GetStorage() const { return mpStorage; }
    int32_t GetSize() const { return mSize; }

private:
    // Opens an empty record at `line`: flags, length 1, empty text, no stamps. The next link
    // is left to the caller.
    static void OpenRecord(Line* line, int32_t flags);
    // Appends `c` to the text of `line`.
    static void Append(Line* line, char c);
    char* EndOf(const Line* line) const;

    char* mpStorage = nullptr;
    char* mpEnd = nullptr;
    int32_t mSize = 0;
    Line* mpCurrent = nullptr;
};

static_assert(sizeof(TextBuffer::Line) == 40);
static_assert(alignof(TextBuffer::Line) == 1);
