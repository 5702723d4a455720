/*
 * Checks how a console turns printed text into finished lines. Text gathers in the line buffer
 * until a newline ends the line; the line then gets the current level and channel and goes to the
 * listeners. Many tests attach a ConsoleCapture to a console of their own and compare what it
 * collected, while others look at standard output and error, at listeners that print, and at
 * several threads writing at once. Listeners that are plain functions report through globals,
 * which the tests set or clear around their use.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/console/ConsoleBase.h"
#include "core/callbacks/FunctionImpl.h"
#include "core/text/Symbol.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// A console of the test's own, kept off standard output.
class QuietConsole : public ConsoleBase {
public:
    QuietConsole() { SetStandardOutputEnabled(false); }
};

std::string Text(const ConsoleCapture::Line& line) { return line.mText; }

// Reduces the captured lines to their text so a whole sequence can be compared at once, leaving
// level and channel aside.
std::vector<std::string> Texts(const ConsoleCapture& capture) {
    std::vector<std::string> texts;
    for (const ConsoleCapture::Line& line : capture.GetLines())
        texts.push_back(Text(line));
    return texts;
}

std::vector<std::string> gPlainLines;
void PlainListener(const TextBuffer::Line& line) { gPlainLines.emplace_back(line.GetText()); }

ConsoleBase* gpReentered = nullptr;
// Prints into the console that is calling it. The pointer is used unchecked, so a test must set it
// before any line is finished.
void PrintingListener(const TextBuffer::Line&) { gpReentered->Printf("from a listener\n"); }

MetaClassDescription* gpSeenType = nullptr;
void TypeListener(const TextBuffer::Line&) {}
// Overrides Call to see the type description, which a plain listener function does not receive.
// TypeListener only gives the base something to wrap and is not run.
class TypeRecorder : public FunctionImpl<void (*)(const TextBuffer::Line&)> {
public:
    TypeRecorder() : FunctionImpl(&TypeListener) {}
    void Call(void*, MetaClassDescription* type) override { gpSeenType = type; }
};
MetaClassDescription* FakeLineDescription() {
    static char sFake;
    return reinterpret_cast<MetaClassDescription*>(&sFake);
}

}  // namespace

TEST(ConsoleBase, StartsAsDescribed) {
    QuietConsole console;
    EXPECT_EQ(console.GetName(), String("Unnamed console"));
    EXPECT_EQ(console.GetVerbosity(), 0);
    EXPECT_EQ(console.GetLevel(), 0);
    EXPECT_EQ(console.GetChannel(), nullptr);
    EXPECT_EQ(console.GetListenerCount(), 0);
    EXPECT_EQ(console.GetLineBuffer().GetSize(), 2048);
    // This flag makes the stream flush after each insertion, so text written with << reaches the
    // line buffer without an explicit flush.
    EXPECT_TRUE(console.flags() & std::ios_base::unitbuf);
    // Asks a fresh base console, because QuietConsole has already turned its output off.
    EXPECT_TRUE(ConsoleBase().IsStandardOutputEnabled());
}

TEST(ConsoleBase, FinishedLinesCarryTheLevelAndChannelOfTheirNewline) {
    QuietConsole console;
    ConsoleCapture capture(console);
    console.SetLevel(3);
    console.SetChannel("Cache");
    console.Printf("a\nb");
    // An assertion that stops the test, since the next line indexes the first entry.
    ASSERT_EQ(capture.GetLineCount(), 1u);
    const ConsoleCapture::Line line = capture.GetLines()[0];
    EXPECT_EQ(line.mText, "a");
    EXPECT_EQ(line.mLevel, 3);
    EXPECT_EQ(line.mChannel, "Cache");
    // "b" waits for its newline; it is stamped with what is current then.
    EXPECT_STREQ(console.GetLineBuffer().CurrentLine()->GetText(), "b");
    console.SetLevel(1);
    console.SetChannel(nullptr);
    console.Printf("c\n");
    ASSERT_EQ(capture.GetLineCount(), 2u);
    const ConsoleCapture::Line second = capture.GetLines()[1];
    // One line made of two prints takes its stamp from the second, which brought the newline:
    // level 1 and no channel, although "b" was written at level 3.
    EXPECT_EQ(second.mText, "bc");
    EXPECT_EQ(second.mLevel, 1);
    EXPECT_FALSE(second.mbHasChannel);
}

TEST(ConsoleBase, PrintfAtStampsItsLineAndRestoresTheCurrentValues) {
    QuietConsole console;
    ConsoleCapture capture(console);
    console.SetLevel(2);
    console.SetChannel("Cache");
    console.PrintfAt(1, "Dlg System", "No node %d\n", 7);
    EXPECT_EQ(console.GetLevel(), 2);
    EXPECT_STREQ(console.GetChannel(), "Cache");
    ASSERT_EQ(capture.GetLineCount(), 1u);
    EXPECT_EQ(capture.GetLines()[0].mText, "No node 7");
    EXPECT_EQ(capture.GetLines()[0].mLevel, 1);
    EXPECT_EQ(capture.GetLines()[0].mChannel, "Dlg System");
}

TEST(ConsoleBase, ConsolePrintfPrintsAtLevelZeroWithoutChannel) {
    // Without an argument the capture listens to the console that ConsoleBase::Get returns, the
    // one ConsolePrintf writes to.
    ConsoleCapture capture;
    ConsoleBase& console = ConsoleBase::Get();
    console.SetLevel(3);
    console.SetChannel("Cache");
    ConsolePrintf("Received %d low memory warnings this frame\n", 2);
    // Unlike PrintfAt, this call does not put the earlier values back: level 3 and "Cache" are
    // gone afterwards.
    EXPECT_EQ(console.GetLevel(), 0);
    EXPECT_EQ(console.GetChannel(), nullptr);
    ASSERT_EQ(capture.GetLineCount(), 1u);
    EXPECT_EQ(capture.GetLines()[0].mText, "Received 2 low memory warnings this frame");
    EXPECT_EQ(capture.GetLines()[0].mLevel, 0);
    EXPECT_FALSE(capture.GetLines()[0].mbHasChannel);
}

TEST(ConsoleBase, PrintfCutsAt8191Characters) {
    QuietConsole console;
    ConsoleCapture capture(console);
    // 100 lines of 99 characters and a newline: 10,000 characters.
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += std::string(99, static_cast<char>('a' + i % 26)) + '\n';
    console.Printf("%s", text.c_str());
    console.Printf("\n");  // ends the line that was cut
    size_t delivered = 0;
    for (const std::string& line : Texts(capture))
        delivered += line.size() + 1;
    // The cut leaves 81 whole lines of 100 characters, 8100 in all, and 91 characters of the next,
    // 8191 together. The sum counts one newline per line, including the one printed separately,
    // hence the minus 1.
    EXPECT_EQ(delivered - 1, 8191u);  // minus the newline written afterwards
    EXPECT_EQ(capture.GetLineCount(), 82u);
    // The cut line has index 81, and 81 % 26 is 3, so it consists of 91 times 'd'.
    EXPECT_EQ(Texts(capture).back(), std::string(91, static_cast<char>('a' + 81 % 26)));

    { // An empty result writes nothing.
        capture.Clear();
        // The empty print adds nothing to the buffer, so the newline after it ends a single empty
        // line.
        console.Printf("%s", "");
        console.Printf("\n");
        EXPECT_EQ(Texts(capture), std::vector<std::string>{""});
    }
}

TEST(ConsoleBase, StreamInsertionReachesTheLineBufferAtOnce) {
    QuietConsole console;
    ConsoleCapture capture(console);
    console << "value " << 42 << ' ' << 1.5f;
    // Unit-buffered: the text is in the line buffer, but no listener saw a line yet.
    EXPECT_STREQ(console.GetLineBuffer().CurrentLine()->GetText(), "value 42 1.5");
    EXPECT_EQ(capture.GetLineCount(), 0u);
    console << std::endl;
    EXPECT_EQ(Texts(capture), std::vector<std::string>{"value 42 1.5"});

    { // A failed insertion does not silence the console.
        // Inserting a null string can put a stream into a failed state, in which later insertions
        // write nothing. The console has to recover for the text after it to arrive.
        console << static_cast<const char*>(nullptr) << "still here\n";
        EXPECT_TRUE(capture.Contains("still here"));
    }
}

TEST(ConsoleBase, StringAndSymbolInsertionWriteTheirText) {
    QuietConsole console;
    ConsoleCapture capture(console);
    const String name("Agent 'Boris'");
    console << name << " in " << Symbol("adv_forest.scene") << "\n";
    // The expected text comes from the symbol itself, so the test does not depend on how a Symbol
    // spells its name.
    const std::string expected = std::string("Agent 'Boris' in ") + Symbol("adv_forest.scene").AsCString();
    EXPECT_EQ(Texts(capture), std::vector<std::string>{expected});
}

TEST(ConsoleBase, ListenersAreCalledInOrderUntilRemoved) {
    QuietConsole console;
    gPlainLines.clear();
    ConsoleCapture capture(console);
    ASSERT_TRUE(console.AddListener(new FunctionImpl<void (*)(const TextBuffer::Line&)>(&PlainListener)));
    // The capture is a listener too, which makes two.
    EXPECT_EQ(console.GetListenerCount(), 2);
    console.Printf("one\ntwo\n");
    EXPECT_EQ(gPlainLines, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(Texts(capture), (std::vector<std::string>{"one", "two"}));

    // Removal goes by equality, so a second callback on the same function finds the one the
    // console owns. The capture's listener is a different callback and stays.
    const FunctionImpl<void (*)(const TextBuffer::Line&)> probe(&PlainListener);
    EXPECT_TRUE(console.RemoveListener(&probe));
    console.Printf("three\n");
    EXPECT_EQ(gPlainLines.size(), 2u);
    EXPECT_TRUE(capture.Contains("three"));
}

TEST(ConsoleBase, ListenersReceiveTheLineTypeDescription) {
    QuietConsole console;
    ASSERT_TRUE(console.AddListener(new TypeRecorder));
    // Preset to something other than null, so the null found below proves that the listener ran
    // and was handed null.
    gpSeenType = FakeLineDescription();
    console.Printf("x\n");
    EXPECT_EQ(gpSeenType, nullptr);  // not described yet
    TypeDescriptionHook<TextBuffer::Line>::Install(&FakeLineDescription);
    // The listener was added before the hook was installed, so the description must be looked up
    // when a line is delivered, not when the listener is added.
    console.Printf("y\n");
    EXPECT_EQ(gpSeenType, FakeLineDescription());
    TypeDescriptionHook<TextBuffer::Line>::Install(nullptr);
}

TEST(ConsoleBase, TextPrintedByAListenerIsDropped) {
    QuietConsole console;
    gpReentered = &console;
    ConsoleCapture capture(console);
    console.AddListener(new FunctionImpl<void (*)(const TextBuffer::Line&)>(&PrintingListener));
    // The listener prints a full line for each line it gets. If that text were delivered, it would
    // trigger the listener again without end.
    console.Printf("first\nsecond\n");
    EXPECT_EQ(Texts(capture), (std::vector<std::string>{"first", "second"}));
    gpReentered = nullptr;
}

TEST(ConsoleBase, LinesAlsoGoToStandardOutputOrError) {
    ConsoleBase console;
    // The level or the channel alone can send a line to the error stream: warnings and errors go
    // there without a channel, and "ScriptError" goes there even at level 0.
    struct Case { int level; const char* channel; bool toError; } cases[] = {
        {0, nullptr, false},
        {3, "Cache", false},
        {kConsoleLevel_Warning, nullptr, true},
        {kConsoleLevel_Error, nullptr, true},
        {0, "ScriptError", true},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        console.PrintfAt(c.level, c.channel, "line at %d\n", c.level);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string expected = "line at " + std::to_string(c.level) + "\n";
        EXPECT_EQ(c.toError ? err : out, expected) << c.level;
        // The other stream must stay empty, so a line is written to one of the two and never to
        // both.
        EXPECT_EQ(c.toError ? out : err, "") << c.level;
    }

    { // Turned off, and while a capture is alive.
        console.SetStandardOutputEnabled(false);
        testing::internal::CaptureStdout();
        console.Printf("quiet\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Output is switched on again so that the silence that follows can only come from the
        // capture.
        console.SetStandardOutputEnabled(true);
        testing::internal::CaptureStdout();
        {
            ConsoleCapture capture(console);
            console.Printf("captured\n");
            EXPECT_TRUE(capture.Contains("captured"));
        }
        // The capture ended with the inner scope, which brings standard output back. Only "after"
        // may appear; "captured" must not.
        console.Printf("after\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "after\n");
    }
}

TEST(ConsoleBase, SeveralThreadsKeepLinesWholeAndStampedRight) {
    constexpr int kThreads = 6;
    constexpr int kLines = 300;
    static const char* const kChannels[kThreads] = {"T0", "T1", "T2", "T3", "T4", "T5"};
    QuietConsole console;
    ConsoleCapture capture(console);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number doubles as level and as index of the channel, so the text of a line
        // tells which stamp it must carry.
        threads.emplace_back([&console, t] {
            for (int i = 0; i < kLines; ++i) {
                if (i % 3 == 0) {
                    // Needs no lock around it, since one call sets the stamp, writes the whole
                    // line and restores the values.
                    console.PrintfAt(t, kChannels[t], "thread %d line %d %s\n", t, i, "payload-payload");
                    continue;
                }
                // Several writes kept together by the console's lock.
                CriticalSectionGuard guard(console.GetLock());
                // Level and channel belong to the console, not to the thread. Without the lock
                // another thread could change them, or add its own text, before this line's
                // newline arrives.
                console.SetLevel(t);
                console.SetChannel(kChannels[t]);
                if (i % 3 == 1) {
                    console << "thread " << t << " line " << i << " " << String("payload-payload") << "\n";
                } else {
                    console.Printf("thread %d ", t);
                    console.Printf("line %d payload-payload\n", i);
                }
            }
        });
    }
    // All threads must have ended before the capture is read, or lines could still be missing.
    for (std::thread& thread : threads)
        thread.join();

    const std::vector<ConsoleCapture::Line> lines = capture.GetLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    int nextLine[kThreads] = {};
    for (const ConsoleCapture::Line& line : lines) {
        int t = -1;
        int i = -1;
        char payload[32] = {};
        // The width of 31 leaves room for the terminating null in the 32-byte buffer.
        ASSERT_EQ(std::sscanf(line.mText.c_str(), "thread %d line %d %31s", &t, &i, payload), 3) << line.mText;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line.mText;
        EXPECT_STREQ(payload, "payload-payload");
        // Rebuilds the complete line, because sscanf ignores anything that follows the payload.
        EXPECT_EQ(line.mText, "thread " + std::to_string(t) + " line " + std::to_string(i) + " payload-payload");
        EXPECT_EQ(line.mLevel, t);
        EXPECT_EQ(line.mChannel, kChannels[t]);
        // Each thread must deliver 0, 1, 2 and so on up to 299. Together with the total of 1800
        // lines this shows that none was lost, doubled or overtaken by a later one of the same
        // thread.
        EXPECT_EQ(i, nextLine[t]++);  // each thread's lines arrive in its own order
    }
}
