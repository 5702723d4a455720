#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <thread>

#include "core/text/Symbol.h"
#include "core/text/SymbolTextRing.h"
#include "core/threads/Thread.h"
#include "core/threads/ThreadRegistry.h"

namespace {
constexpr Symbol kDoorKey("Door");  // built without a static initialiser
}  // namespace

static_assert(Symbol("abc") == Symbol("ABC"));
static_assert(Symbol("abc").GetCRC() == 0x66501A349A0E0855ull);
static_assert(Symbol::EmptySymbol.IsEmpty());

TEST(Symbol, FoldedCRC64OfTheText) {
    EXPECT_EQ(Symbol("abc").GetCRC(), 0x66501A349A0E0855ull);
    EXPECT_EQ(Symbol("ABC"), Symbol("abc"));
    EXPECT_EQ(Symbol(String("aBc")), Symbol("abc"));
    EXPECT_STREQ(Symbol("abc").AsCString(), "7372421403230734421");
    EXPECT_EQ(Symbol("abc").AsString(), "7372421403230734421");
    EXPECT_EQ(kDoorKey, Symbol(String("DOOR")));
    // Bytes 0x80 and above are hashed unfolded: accented capitals differ.
    EXPECT_NE(Symbol("caf\xC3\x89"), Symbol("caf\xC3\xA9"));
    EXPECT_NE(Symbol("\xC9"), Symbol("\xE9"));
}

TEST(Symbol, EmptyAndRawValues) {
    for (const Symbol& s : {Symbol(), Symbol(nullptr), Symbol(""), Symbol(String()), Symbol::EmptySymbol}) {
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_EQ(s.GetCRC(), 0u);
        EXPECT_STREQ(s.AsCString(), "0");
        EXPECT_EQ(s.AsString(), "0");
    }
    Symbol raw(uint64_t(18446744073709551615ull));
    EXPECT_STREQ(raw.AsCString(), "18446744073709551615");  // twenty digits fill a slot
    raw.SetCRC(42);
    EXPECT_EQ(raw, Symbol(uint64_t(42)));
    EXPECT_EQ(raw.FormatCRC(), std::string_view("42"));
    // A String with a NUL byte is hashed up to it.
    EXPECT_EQ(Symbol(String("ab\0cd", 5)), Symbol("ab"));
}

TEST(Symbol, OrdersAsUnsignedNumbers) {
    EXPECT_LT(Symbol(uint64_t(1)), Symbol(uint64_t(2)));
    EXPECT_LT(Symbol(uint64_t(0x7FFFFFFFFFFFFFFFull)), Symbol(uint64_t(0x8000000000000000ull)));
    EXPECT_NE(Symbol("a"), Symbol("b"));
}

TEST(Symbol, ConcatContinuesTheText) {
    Symbol s("Dlg");
    s.Concat("Context").Concat("42");
    EXPECT_EQ(s, Symbol("DlgContext42"));
    EXPECT_EQ(s, Symbol("dlgcontext42"));
    const Symbol base("Scene_");
    EXPECT_EQ(base.Concatenated("Park"), Symbol("scene_park"));
    EXPECT_EQ(base, Symbol("Scene_"));  // unchanged
    EXPECT_EQ(Symbol().Concatenated("x"), Symbol("x"));
    EXPECT_EQ(Symbol("x").Concat(nullptr), Symbol("x"));
}

TEST(SymbolText, FourthTextReusesTheFirstSlot) {
    const char* first = Symbol(uint64_t(1)).AsCString();
    const char* second = Symbol(uint64_t(22)).AsCString();
    const char* third = Symbol(uint64_t(333)).AsCString();
    EXPECT_STREQ(first, "1");
    EXPECT_STREQ(second, "22");
    EXPECT_STREQ(third, "333");
    EXPECT_EQ(second - first == 21 || second - first == -42, true);
    const char* fourth = Symbol(uint64_t(4444)).AsCString();
    EXPECT_EQ(fourth, first);
    EXPECT_STREQ(first, "4444");
    EXPECT_STREQ(second, "22");
}

TEST(SymbolText, EachThreadHasItsOwnRing) {
    // Two threads take turns at a barrier: each keeps a text while the other writes three
    // texts of its own; neither disturbs the other's, and their slots lie apart.
    std::barrier turns(2);
    const char* textOfA = nullptr;
    const char* textOfB = nullptr;
    bool aIntact = false, bIntact = false, apart = false;
    std::thread a([&] {
        textOfA = Symbol(uint64_t(111)).AsCString();
        turns.arrive_and_wait();  // 1: B writes
        turns.arrive_and_wait();  // 2
        aIntact = std::strcmp(textOfA, "111") == 0;
        for (uint64_t v : {1, 2, 3})
            Symbol(v).AsCString();
        turns.arrive_and_wait();  // 3: B checks
        turns.arrive_and_wait();  // 4: both still alive until here
    });
    std::thread b([&] {
        turns.arrive_and_wait();  // 1
        for (uint64_t v : {7, 8, 9})
            textOfB = Symbol(v).AsCString();
        const char* ringOfB = SymbolTextRing::GetCurrent()->mText;
        apart = textOfA < ringOfB || textOfA >= ringOfB + SymbolTextRing::kAreaBytes;
        turns.arrive_and_wait();  // 2: A checks and writes
        turns.arrive_and_wait();  // 3
        bIntact = std::strcmp(textOfB, "9") == 0;
        turns.arrive_and_wait();  // 4
    });
    a.join();
    b.join();
    EXPECT_TRUE(aIntact);
    EXPECT_TRUE(bIntact);
    EXPECT_TRUE(apart);
}

TEST(SymbolText, RingLivesInTheThreadsRecord) {
    // The main thread and engine threads write into their record's ring; a thread without a
    // record gets a ring of its own, outside every record.
    ThreadRegistry::Initialize();
    const ThreadData* main = ThreadData::GetCurrent();
    ASSERT_NE(main, nullptr);
    const char* mainText = Symbol(uint64_t(5)).AsCString();
    EXPECT_GE(mainText, main->mTextRing.mText);
    EXPECT_LT(mainText, main->mTextRing.mText + SymbolTextRing::kAreaBytes);
    EXPECT_EQ(SymbolTextRing::GetCurrent(), &main->mTextRing);

    struct Seen {
        bool mbInRecord = false;
        bool mbText = false;
    } engine, library;
    ThreadParams params;
    params.mName = "Symbols";
    params.mpArgument = &engine;
    params.mpEntry = [](void* argument) {
        Seen& seen = *static_cast<Seen*>(argument);
        const char* text = Symbol(uint64_t(77)).AsCString();
        const char* ring = ThreadData::GetCurrent()->mTextRing.mText;
        seen.mbInRecord = text >= ring && text < ring + SymbolTextRing::kAreaBytes;
        seen.mbText = std::strcmp(text, "77") == 0;
    };
    Thread* thread = Thread::Create(params);
    ASSERT_NE(thread, nullptr);
    thread->Join();
    delete thread;
    EXPECT_TRUE(engine.mbInRecord);
    EXPECT_TRUE(engine.mbText);

    std::thread([&library, main] {
        const char* text = Symbol(uint64_t(88)).AsCString();
        library.mbText = std::strcmp(text, "88") == 0;
        library.mbInRecord = ThreadData::PeekCurrent() != nullptr ||
                             (text >= main->mTextRing.mText && text < main->mTextRing.mText + SymbolTextRing::kAreaBytes);
    }).join();
    EXPECT_TRUE(library.mbText);
    EXPECT_FALSE(library.mbInRecord);
    EXPECT_STREQ(mainText, "5");  // untouched by the other threads
}

TEST(Symbol, RecoverFromCRC) {
    { // One damaged byte is found; the result is lower case.
        String text("DOOR_WOODEN#PROP");
        EXPECT_TRUE(Symbol::RecoverFromCRC(Symbol("door_wooden.prop").GetCRC(), text));
        EXPECT_EQ(text, "door_wooden.prop");
    }
    { // Positions are tried one at a time, the other odd bytes left as they are.
        String text("a#b*c");
        EXPECT_TRUE(Symbol::RecoverFromCRC(Symbol("a#b.c").GetCRC(), text));
        EXPECT_EQ(text, "a#b.c");
    }
    { // Every byte of the set is a candidate, backslash and brackets included.
        String text("dir~file(1)");
        EXPECT_TRUE(Symbol::RecoverFromCRC(Symbol("dir\\file(1)").GetCRC(), text));
        EXPECT_EQ(text, "dir\\file(1)");
    }
    { // Nothing matches: false, and the text is not even lower-cased.
        String text("Broken#Name");
        EXPECT_FALSE(Symbol::RecoverFromCRC(Symbol("other").GetCRC(), text));
        EXPECT_EQ(text, "Broken#Name");
    }
    { // Two damaged bytes cannot be repaired.
        String text("ab#c#");
        EXPECT_FALSE(Symbol::RecoverFromCRC(Symbol("ab.c.").GetCRC(), text));
        EXPECT_EQ(text, "ab#c#");
    }
    { // A text without odd bytes has nothing to try.
        String text("fine");
        EXPECT_FALSE(Symbol::RecoverFromCRC(Symbol("fine").GetCRC(), text));
    }
}
