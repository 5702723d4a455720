#include "core/console/ConsoleBase.h"

#include <cstring>

#include "core/memory/NeverDestroyed.h"
#include "core/text/Symbol.h"
#include "core/base/TypeDescriptionHook.h"
#include "os/text/StandardOutput.h"

ConsoleBase& ConsoleBase::Get() {
    static NeverDestroyed<ConsoleBase> sConsole;
    return sConsole.Get();
}

ConsoleBase::ConsoleBase() : std::ostream(nullptr), mName("Unnamed console") {
    rdbuf(&mStreamBuf);
    setf(std::ios_base::unitbuf);
    mLineBuffer.Initialize(kLineBufferSize);
}

ConsoleBase::~ConsoleBase() {
    CriticalSectionGuard guard(mLock);
    mListeners.Clear();
    rdbuf(nullptr);
}

ConsoleBase& ConsoleBase::Printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PrintfV(format, arguments);
    va_end(arguments);
    return *this;
}

ConsoleBase& ConsoleBase::PrintfV(const char* format, va_list arguments) {
    char buffer[kPrintfSpace];
    const int count = FormatTruncatedV(buffer, sizeof(buffer), format, arguments);
    if (count > 0)
        WriteChars(buffer, static_cast<std::size_t>(count));
    return *this;
}

ConsoleBase& ConsoleBase::PrintfAt(int32_t level, const char* channel, const char* format, ...) {
    CriticalSectionGuard guard(mLock);
    const int32_t previousLevel = mLevel;
    const char* previousChannel = mpChannel;
    mLevel = level;
    mpChannel = channel;
    va_list arguments;
    va_start(arguments, format);
    PrintfV(format, arguments);
    va_end(arguments);
    mLevel = previousLevel;
    mpChannel = previousChannel;
    return *this;
}

void ConsoleBase::WriteString(const char* text) {
    if (text != nullptr)
        WriteChars(text, std::strlen(text));
}

void ConsoleBase::WriteChars(const char* text, std::size_t count) {
    CriticalSectionGuard guard(mLock);
    for (std::size_t i = 0; i < count; ++i)
        WriteChar(text[i]);
}

void ConsoleBase::WriteChar(char c) {
    if (mbDelivering)
        return;  // printed by a listener: dropped, or lines would nest without end
    if (c == '\n')
        DeliverLine();
    mLineBuffer.AppendChar(c);
}

void ConsoleBase::DeliverLine() {
    TextBuffer::Line* line = mLineBuffer.CurrentLine();
    if (line == nullptr)
        return;
    line->mLevel = mLevel;
    line->mpChannel = mpChannel;
    mbDelivering = true;
    mListeners.Call(line, GetHookedTypeDescription<TextBuffer::Line>());
    if (mbStandardOutput) {
        const bool toError = mLevel >= kConsoleLevel_Warning ||
                             (mpChannel != nullptr && std::strcmp(mpChannel, "ScriptError") == 0);
        WriteStandardOutputLine(line->GetText(), static_cast<std::size_t>(line->GetTextLength()), toError);
    }
    mbDelivering = false;
}

ConsoleBase& ConsoleBase::operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    CriticalSectionGuard guard(mLock);
    manipulator(*this);
    if (!good())
        clear();
    return *this;
}

ConsoleBase& ConsoleBase::operator<<(const String& text) {
    WriteChars(text.data(), text.size());
    return *this;
}

ConsoleBase& ConsoleBase::operator<<(const Symbol& symbol) {
    WriteString(symbol.AsCString());
    return *this;
}

void ConsoleBase::SetLevel(int32_t level) {
    CriticalSectionGuard guard(mLock);
    mLevel = level;
}

void ConsoleBase::SetChannel(const char* channel) {
    CriticalSectionGuard guard(mLock);
    mpChannel = channel;
}

void ConsoleBase::SetName(const String& name) {
    CriticalSectionGuard guard(mLock);
    mName = name;
}

bool ConsoleBase::AddListener(FunctionBase* listener) {
    CriticalSectionGuard guard(mLock);
    return mListeners.AddCallback(listener);
}

bool ConsoleBase::RemoveListener(const FunctionBase* probe) {
    CriticalSectionGuard guard(mLock);
    return mListeners.RemoveCallback(probe);
}

int32_t ConsoleBase::RemoveListenersForObject(const void* object) {
    CriticalSectionGuard guard(mLock);
    return mListeners.RemoveCallbacksForObject(object);
}

int32_t ConsoleBase::GetListenerCount() const {
    CriticalSectionGuard guard(mLock);
    return mListeners.GetCount();
}

bool ConsoleBase::SetStandardOutputEnabled(bool enabled) {
    CriticalSectionGuard guard(mLock);
    const bool previous = mbStandardOutput;
    mbStandardOutput = enabled;
    return previous;
}

void ConsoleBase::ClearLineBuffer() {
    CriticalSectionGuard guard(mLock);
    mLineBuffer.Clear();
}

ConsoleBase::ConsoleStreamBuf::int_type ConsoleBase::ConsoleStreamBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    CriticalSectionGuard guard(mConsole.mLock);
    mConsole.WriteChar(traits_type::to_char_type(c));
    return c;
}

std::streamsize ConsoleBase::ConsoleStreamBuf::xsputn(const char* text, std::streamsize count) {
    if (count <= 0)
        return 0;
    mConsole.WriteChars(text, static_cast<std::size_t>(count));
    return count;
}

void ConsolePrintf(const char* format, ...) {
    ConsoleBase& console = ConsoleBase::Get();
    CriticalSectionGuard guard(console.GetLock());
    console.SetLevel(kConsoleLevel_Plain);
    console.SetChannel(nullptr);
    va_list arguments;
    va_start(arguments, format);
    console.PrintfV(format, arguments);
    va_end(arguments);
}
