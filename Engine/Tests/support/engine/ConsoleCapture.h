#pragma once
// Captures the lines that reach a console (the engine console by default) while it is alive
// and keeps them off standard output, so tests check console messages instead of printing
// them:
//
//     { ConsoleCapture console;
//       EXPECT_FALSE(LoadProp(bytes));
//       EXPECT_TRUE(console.Contains("truncated")); }
//
// Captures nest; each sees every line finished while it is alive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/TextBuffer.h"

class ConsoleBase;

class ConsoleCapture {
public:
    struct Line {
        std::string mText;
        int32_t mLevel = 0;
        std::string mChannel;  // empty for none
        bool mbHasChannel = false;
    };

    explicit ConsoleCapture(ConsoleBase& console);
    ConsoleCapture();
    // Stops capturing and restores the console's standard output setting.
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // True when a captured line contains `text`.
    bool Contains(const char* text) const;
    // The number of captured lines that contain `text`.
    int CountContaining(const char* text) const;
    // The first captured line that holds a run of digits as long as a Symbol's number (a name
    // printed as its number); empty when there is none.
    std::string FindBareNumber() const;
    // A copy of the lines captured so far, oldest first.
    std::vector<Line> GetLines() const;
    size_t GetLineCount() const;
    // Forgets the lines captured so far.
    void Clear();

private:
    void OnLine(const TextBuffer::Line& line);

    ConsoleBase& mConsole;
    std::vector<Line> mLines;
    bool mbPreviousStandardOutput;
};
