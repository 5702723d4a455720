#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text/TextBuffer.h"

namespace {

constexpr int32_t H = TextBuffer::kHeaderSize;

void Write(TextBuffer& buffer, const std::string& text) {
    for (char c : text)
        buffer.AppendChar(c);
}

// The finished lines that survive, oldest first: the records after the current one, then
// those from the start of the block up to the current one. Moved records are skipped.
std::vector<std::string> SurvivingLines(const TextBuffer& buffer) {
    std::vector<std::string> lines;
    const TextBuffer::Line* current = buffer.CurrentLine();
    for (const TextBuffer::Line* line = current->GetNext(); line != nullptr; line = line->GetNext()) {
        if ((line->GetFlags() & TextBuffer::kMovedFlag) == 0)
            lines.emplace_back(line->GetText());
    }
    for (const TextBuffer::Line* line = buffer.FirstRecord(); line != current; line = line->GetNext())
        lines.emplace_back(line->GetText());
    return lines;
}

int32_t OffsetOf(const TextBuffer& buffer, const TextBuffer::Line* line) {
    return static_cast<int32_t>(reinterpret_cast<const char*>(line) - buffer.GetStorage());
}

template <class T>
T ReadAt(const TextBuffer& buffer, int32_t offset) {
    T value;
    std::memcpy(&value, buffer.GetStorage() + offset, sizeof(T));
    return value;
}

}  // namespace

TEST(TextBuffer, RecordLayoutInTheBlock) {
    TextBuffer buffer;
    ASSERT_TRUE(buffer.Initialize(128));
    Write(buffer, "abc\n");
    // First record at the start: length 4, flags 0, no channel, level 0, next record
    // H + 4 bytes on, then the text and its terminator.
    const unsigned char expected[] = {
        0x04, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,                          // length, flags
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                           // channel
        0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,                          // level, reserved
    };
    EXPECT_EQ(std::memcmp(buffer.GetStorage(), expected, sizeof(expected)), 0);
    EXPECT_EQ(ReadAt<uintptr_t>(buffer, 24), reinterpret_cast<uintptr_t>(buffer.GetStorage() + H + 4));
    EXPECT_EQ(std::memcmp(buffer.GetStorage() + H, "abc", 4), 0);

    // The current record: empty, H + 4 bytes after the start, no next record.
    const TextBuffer::Line* current = buffer.CurrentLine();
    EXPECT_EQ(OffsetOf(buffer, current), H + 4);
    EXPECT_EQ(current->GetLength(), 1);
    EXPECT_EQ(current->GetFlags(), 0);
    EXPECT_EQ(current->GetNext(), nullptr);
    EXPECT_STREQ(current->GetText(), "");
    // Records are not aligned: the second header starts at byte 36.
    EXPECT_EQ(ReadAt<int32_t>(buffer, H + 4), 1);
}

TEST(TextBuffer, WrapsToTheStartAndDropsTheOldestLines) {
    // Ten-character lines in 200 bytes: records of H + 11 bytes at 0, 43, 86, 129.
    TextBuffer buffer;
    ASSERT_TRUE(buffer.Initialize(200));
    auto lineText = [](int i) { return "line-" + std::to_string(i) + "...."; };
    for (int i = 0; i < 3; ++i)
        Write(buffer, lineText(i) + "\n");
    EXPECT_EQ(SurvivingLines(buffer), (std::vector<std::string>{lineText(0), lineText(1), lineText(2)}));
    EXPECT_EQ(OffsetOf(buffer, buffer.CurrentLine()), 129);

    // After the fourth line no record fits behind it: the next line starts at the start of
    // the block, and the records after it are the oldest surviving lines.
    Write(buffer, lineText(3) + "\n");
    EXPECT_EQ(buffer.CurrentLine(), buffer.FirstRecord());
    EXPECT_EQ(OffsetOf(buffer, buffer.CurrentLine()->GetNext()), 43);
    EXPECT_EQ(SurvivingLines(buffer), (std::vector<std::string>{lineText(1), lineText(2), lineText(3)}));

    // Writing on drops the oldest record once the text reaches it.
    Write(buffer, "0123456789");
    EXPECT_EQ(SurvivingLines(buffer).front(), lineText(1));
    Write(buffer, "X");
    EXPECT_EQ(SurvivingLines(buffer).front(), lineText(2));
    Write(buffer, "\n");

    for (int i = 5; i < 12; ++i) {
        Write(buffer, lineText(i) + "\n");
        const std::vector<std::string> lines = SurvivingLines(buffer);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), lineText(i));
        EXPECT_EQ(lines[lines.size() - 2], i == 5 ? "0123456789X" : lineText(i - 1));
    }
}

TEST(TextBuffer, LineReachingTheEndMovesToTheStart) {
    // A 120-character line, then a line whose text runs into the end of the block.
    TextBuffer buffer;
    ASSERT_TRUE(buffer.Initialize(200));
    std::string line(121, 'a');  // 120 letters and the line's end
    line.back() = '\n';
    Write(buffer, line);
    const TextBuffer::Line* left = buffer.CurrentLine();
    EXPECT_EQ(OffsetOf(buffer, left), H + 121);
    // 153 + H + 15 reaches the end: the fourteen characters so far move, then the fifteenth
    // follows them at the start.
    Write(buffer, "0123456789ABCDE");
    EXPECT_EQ(buffer.CurrentLine(), buffer.FirstRecord());
    EXPECT_STREQ(buffer.CurrentLine()->GetText(), "0123456789ABCDE");
    EXPECT_EQ(buffer.CurrentLine()->GetFlags(), 0);
    EXPECT_EQ(left->GetFlags(), TextBuffer::kMovedFlag);
    EXPECT_STREQ(left->GetText(), "0123456789ABCD");
    Write(buffer, "\n");
    EXPECT_EQ(SurvivingLines(buffer), std::vector<std::string>{"0123456789ABCDE"});
}

TEST(TextBuffer, OverlongLineKeepsWhatFits) {
    TextBuffer buffer;
    ASSERT_TRUE(buffer.Initialize(2048));
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += static_cast<char>('a' + i % 26);
    Write(buffer, text);
    EXPECT_EQ(buffer.CurrentLine()->GetTextLength(), 2048 - H - 1);
    EXPECT_EQ(std::string(buffer.CurrentLine()->GetText()), text.substr(0, 2048 - H - 1));

    // The same after earlier lines: the line moves to the start and still keeps that much.
    Write(buffer, "\nshort\n");
    Write(buffer, text);
    EXPECT_EQ(std::string(buffer.CurrentLine()->GetText()), text.substr(0, 2048 - H - 1));
}

TEST(TextBuffer, ClearStartsAgainAtTheStart) {
    TextBuffer buffer;
    ASSERT_TRUE(buffer.Initialize(256));
    for (int i = 0; i < 20; ++i)
        Write(buffer, "some earlier line\n");
    buffer.Clear();
    Write(buffer, "one\n");
    const TextBuffer::Line* first = buffer.FirstRecord();
    EXPECT_STREQ(first->GetText(), "one");
    EXPECT_EQ(first->GetNext(), buffer.CurrentLine());
    EXPECT_EQ(buffer.CurrentLine()->GetNext(), nullptr);
    EXPECT_EQ(SurvivingLines(buffer), std::vector<std::string>{"one"});
}

TEST(TextBuffer, WithoutABlockWritesAreIgnored) {
    TextBuffer buffer;
    { // Too small for one record.
        EXPECT_FALSE(buffer.Initialize(TextBuffer::kMinSize - 1));
        EXPECT_EQ(buffer.CurrentLine(), nullptr);
    }
    Write(buffer, "text\n");
    EXPECT_EQ(buffer.NewLine(), nullptr);
    buffer.Clear();
    EXPECT_EQ(buffer.CurrentLine(), nullptr);
    EXPECT_TRUE(buffer.Initialize(TextBuffer::kMinSize));
    Write(buffer, "abcdefghij\n");  // a line fills the smallest block: further characters drop
    EXPECT_EQ(buffer.CurrentLine(), buffer.FirstRecord());
}
