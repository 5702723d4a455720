#pragma once
// ConsoleBase: the engine console, one output stream that collects diagnostic text line by
// line. Writers print with a level (0 to 5) and a channel (a constant name, or null); when a
// newline is written, the finished line, stamped with the level and channel current at that
// moment, goes to every listener (callbacks taking a const TextBuffer::Line&), then, unless
// turned off, to the process's standard output (standard error for warning and error levels
// and the "ScriptError" channel). The line ring keeps the most recent lines.
//
//     ConsolePrintf("Loaded %d scripts\n", count);                  // level 0, no channel
//     ConsoleBase::Get().PrintfAt(1, "Dlg System", "No node '%s'\n", name);
//     ConsoleBase::Get() << "Missing agent " << agentName << "\n";
//
// Every write takes the console's lock (a recursive critical section), so several threads
// may print at once: a Printf or a single insertion is never torn, and PrintfAt sets level,
// channel and text as one step. To keep a line made of several writes whole, hold the lock
// across them (CriticalSectionGuard guard(console.GetLock())). Text that a listener prints
// while a line is being delivered is dropped, so listeners cannot recurse.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>

#include "core/callbacks/Callbacks.h"
#include "core/text/String.h"
#include "core/text/TextBuffer.h"
#include "os/sync/CriticalSection.h"

class FunctionBase;
class Symbol;

enum ConsoleLevel : int32_t {
    kConsoleLevel_Plain = 0,
    kConsoleLevel_Warning = 4,
    kConsoleLevel_Error = 5,
};

class ConsoleBase : public std::ostream {
public:
    // Size of the line ring.
    static constexpr int32_t kLineBufferSize = 2048;
    // Printf formats into this many bytes; longer output is cut to kPrintfSpace - 1.
    static constexpr std::size_t kPrintfSpace = 8192;

    // The engine console: built on first use and kept until the process ends, so that
    // reports from start-up and teardown have somewhere to go.
    static ConsoleBase& Get();

    // A console with its 2048-byte line ring, the name "Unnamed console", verbosity 0, level
    // 0, no channel, standard output on, and the stream unit-buffered (every insertion
    // reaches the console when it ends).
    ConsoleBase();
    ~ConsoleBase() override;
    ConsoleBase(const ConsoleBase&) = delete;
    ConsoleBase& operator=(const ConsoleBase&) = delete;

    // printf-style text at the current level and channel. Output longer than 8191 characters
    // is cut; an empty result writes nothing.
    [[gnu::format(printf, 2, 3)]] ConsoleBase& Printf(const char* format, ...);
    ConsoleBase& PrintfV(const char* format, va_list arguments);
    // Prints at `level` and `channel` as one step under the lock; the console's current
    // level and channel are the same afterwards as before.
    [[gnu::format(printf, 4, 5)]] ConsoleBase& PrintfAt(int32_t level, const char* channel, const char* format, ...);
    // Writes a NUL-terminated text character by character; null writes nothing.
    void WriteString(const char* text);
    // Writes `count` characters.
    void WriteChars(const char* text, std::size_t count);

    // Stream insertion under the console's lock; anything the standard streams can insert.
    template <class T>
    ConsoleBase& operator<<(const T& value) {
        CriticalSectionGuard guard(mLock);
        static_cast<std::ostream&>(*this) << value;
        if (!good())
            clear();  // a failed insertion must not silence the console for good
        return *this;
    }
    ConsoleBase& operator<<(std::ostream& (*manipulator)(std::ostream&));
    // The text of the String, all of its bytes.
    ConsoleBase& operator<<(const String& text);
    // The text of the Symbol (Symbol::AsCString).
    ConsoleBase& operator<<(const Symbol& symbol);

    // The level and channel that the next finished line carries. The channel must outlive
    // the console's use of it (constant names).
    void SetLevel(int32_t level);
    void SetChannel(const char* channel);
    int32_t GetLevel() const { return mLevel; }
    const char* GetChannel() const { return mpChannel; }
    // Kept for the scripts; writing does not consult it.
    void SetVerbosity(int32_t verbosity) { mVerbosity = verbosity; }
    int32_t GetVerbosity() const { return mVerbosity; }
    const String& GetName() const { return mName; }
    void SetName(const String& name);

    // Listeners: callbacks called with each finished line (a TextBuffer::Line and its type
    // description). The console owns added listeners. Same results as Callbacks.
    bool AddListener(FunctionBase* listener);
    bool RemoveListener(const FunctionBase* probe);
    int32_t RemoveListenersForObject(const void* object);
    int32_t GetListenerCount() const;

    // Whether finished lines also go to the process's standard output and error; answers
    // the previous setting.
    bool SetStandardOutputEnabled(bool enabled);
    bool IsStandardOutputEnabled() const { return mbStandardOutput; }

    // The line ring; read it under the lock.
    const TextBuffer& GetLineBuffer() const { return mLineBuffer; }
    // Drops the lines kept in the ring.
    void ClearLineBuffer();
    // The console's lock, for writers that need several writes to stay together.
    CriticalSection& GetLock() const { return mLock; }

private:
    // Characters reach the console one at a time or in runs, always under the lock. There is
    // no put area: the standard stream fills one without calling back, so it could not be
    // shared between threads.
    class ConsoleStreamBuf : public std::streambuf {
    public:
        explicit ConsoleStreamBuf(ConsoleBase& console) : mConsole(console) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override { return 0; }

    private:
        ConsoleBase& mConsole;
    };

    // One character: a newline first delivers the finished line.
    void WriteChar(char c);
    void DeliverLine();

    mutable CriticalSection mLock{4000};
    Callbacks mListeners;
    ConsoleStreamBuf mStreamBuf{*this};
    TextBuffer mLineBuffer;
    String mName;
    int32_t mVerbosity = 0;
    int32_t mLevel = 0;
    const char* mpChannel = nullptr;
    bool mbStandardOutput = true;
    bool mbDelivering = false;
};

// Prints printf-style text to the engine console at level 0 with no channel.
[[gnu::format(printf, 1, 2)]] void ConsolePrintf(const char* format, ...);
