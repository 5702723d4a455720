#include "core/text/TextBuffer.h"

#include <cstring>
#include <new>

namespace {
// Where a record would have to end for a following record to fit: the header of the next
// record and eight bytes of its text.
constexpr int32_t kNextRecordRoom = TextBuffer::kHeaderSize + 8;
}  // namespace

TextBuffer::~TextBuffer() {
    Release();
}

bool TextBuffer::Initialize(int32_t size) {
    Release();
    if (size < kMinSize)
        return false;
    char* storage = new (std::nothrow) char[static_cast<std::size_t>(size)];
    if (storage == nullptr)
        return false;
    std::memset(storage, 0, static_cast<std::size_t>(size));
    mpStorage = storage;
    mpEnd = storage + size;
    mSize = size;
    Clear();
    return true;
}

void TextBuffer::Release() {
    delete[] mpStorage;
    mpStorage = nullptr;
    mpEnd = nullptr;
    mSize = 0;
    mpCurrent = nullptr;
}

void TextBuffer::Clear() {
    if (mpStorage == nullptr)
        return;
    mpCurrent = FirstRecord();
    OpenRecord(mpCurrent, 0);
    mpCurrent->mpNext = nullptr;
}

void TextBuffer::OpenRecord(Line* line, int32_t flags) {
    line->mLength = 1;
    line->mFlags = flags;
    line->mpChannel = nullptr;
    line->mLevel = 0;
    line->mReserved = 0;
    line->GetText()[0] = '\0';
}

void TextBuffer::Append(Line* line, char c) {
    char* text = line->GetText();
    text[line->mLength - 1] = c;
    text[line->mLength] = '\0';
    ++line->mLength;
}

char* TextBuffer::EndOf(const Line* line) const {
    // The byte after the terminator: where the next record would start.
    return const_cast<char*>(reinterpret_cast<const char*>(line)) + kHeaderSize + line->mLength;
}

void TextBuffer::AppendChar(char c) {
    if (mpStorage == nullptr)
        return;
    if (c == '\n') {
        NewLine();
        return;
    }
    for (;;) {
        Line* line = mpCurrent;
        if (Line* next = line->mpNext; next != nullptr) {
            // The terminator is about to reach the next record: drop that record.
            if (EndOf(line) >= reinterpret_cast<char*>(next))
                line->mpNext = next->mpNext;
            Append(line, c);
            return;
        }
        if (EndOf(line) < mpEnd) {
            Append(line, c);
            return;
        }
        if (line == FirstRecord())
            return;  // the line already fills the block
        // Move the unfinished line to the start of the block, then append c there. The text
        // is copied forwards to a lower address, so every byte is read before the copy can
        // overwrite it; the record left behind is dropped once the copy reaches it.
        const int32_t flags = line->mFlags;
        line->mFlags = flags | kMovedFlag;
        const char* text = line->GetText();
        const int32_t count = line->mLength - 1;
        mpCurrent = FirstRecord();
        OpenRecord(mpCurrent, flags);
        for (int32_t i = 0; i < count; ++i)
            AppendChar(text[i]);
    }
}

TextBuffer::Line* TextBuffer::NewLine() {
    if (mpStorage == nullptr)
        return nullptr;
    Line* line = mpCurrent;
    char* const lineEnd = EndOf(line);
    char* const room = lineEnd + kNextRecordRoom;
    Line* next = line->mpNext;
    if (room > mpEnd || (next == nullptr && room == mpEnd)) {
        // No room for another record behind this one: the next line starts at the start of
        // the block, keeping that record's link to the lines after it.
        if (room > mpEnd)
            line->mpNext = nullptr;
        mpCurrent = FirstRecord();
        OpenRecord(mpCurrent, 0);
        return mpCurrent;
    }
    if (next != nullptr && room > reinterpret_cast<char*>(next))
        next = next->mpNext;  // the new record reaches into the next one: drop it
    Line* created = reinterpret_cast<Line*>(lineEnd);
    line->mpNext = created;
    OpenRecord(created, 0);
    created->mpNext = next;
    return mpCurrent = created;
}
