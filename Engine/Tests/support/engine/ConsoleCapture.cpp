/*
 * Records console lines for a test by hooking a listener into a console between construction and
 * destruction. The console calls OnLine, which appends a copy of the line to mLines. The query
 * methods and Clear touch that list under the console's own lock, so the capture keeps no mutex
 * itself.
 */
#include "support/engine/ConsoleCapture.h"

#include <gtest/gtest.h>

#include "core/console/ConsoleBase.h"
#include "core/callbacks/MethodImpl.h"
#include "os/sync/CriticalSection.h"

ConsoleCapture::ConsoleCapture() : ConsoleCapture(ConsoleBase::Get()) {}

ConsoleCapture::ConsoleCapture(ConsoleBase& console) : mConsole(console) {
    // Remembering the old setting lets nested captures unwind: with output on at first, the inner
    // one restores false and the outer one then restores true.
    mbPreviousStandardOutput = mConsole.SetStandardOutputEnabled(false);
    auto* listener = new MethodOptimizedImpl<ConsoleCapture, void (*)(const TextBuffer::Line&)>(
        this, &ConsoleCapture::OnLine);
    EXPECT_TRUE(listener != nullptr && mConsole.AddListener(listener)) << "console capture not registered";
}

ConsoleCapture::~ConsoleCapture() {
    // The listener holds this object's address, so it has to go before mLines is destroyed.
    mConsole.RemoveListenersForObject(this);
    mConsole.SetStandardOutputEnabled(mbPreviousStandardOutput);
}

void ConsoleCapture::OnLine(const TextBuffer::Line& line) {
    Line captured;
    captured.mText.assign(line.GetText(), static_cast<size_t>(line.GetTextLength()));
    captured.mLevel = line.mLevel;
    captured.mbHasChannel = line.mpChannel != nullptr;
    if (captured.mbHasChannel)
        captured.mChannel = line.mpChannel;
    mLines.push_back(std::move(captured));
}

bool ConsoleCapture::Contains(const char* text) const {
    return CountContaining(text) > 0;
}

std::string ConsoleCapture::FindBareNumber() const {
    constexpr size_t kDigits = 12;  // more than any count or size a line prints
    CriticalSectionGuard guard(mConsole.GetLock());
    for (const Line& line : mLines) {
        size_t run = 0;
        for (const char c : line.mText) {
            // Any other character restarts the count: 11 digits, a dot and 5 more do not match,
            // while a twelfth digit in a row does.
            run = (c >= '0' && c <= '9') ? run + 1 : 0;
            if (run >= kDigits)
                return line.mText;
        }
    }
    return std::string();
}

int ConsoleCapture::CountContaining(const char* text) const {
    CriticalSectionGuard guard(mConsole.GetLock());
    int count = 0;
    for (const Line& line : mLines)
        count += line.mText.find(text) != std::string::npos ? 1 : 0;
    return count;
}

std::vector<ConsoleCapture::Line> ConsoleCapture::GetLines() const {
    CriticalSectionGuard guard(mConsole.GetLock());
    return mLines;
}

size_t ConsoleCapture::GetLineCount() const {
    CriticalSectionGuard guard(mConsole.GetLock());
    return mLines.size();
}

void ConsoleCapture::Clear() {
    CriticalSectionGuard guard(mConsole.GetLock());
    mLines.clear();
}
