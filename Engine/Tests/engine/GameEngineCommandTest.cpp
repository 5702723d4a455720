// Engine commands: the command-line words, the builder registry, the three commands and the
// game body's dispatch of a command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FrameLimit.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineCommand.h"
#include "app/window/PlatformLayer.h"
#include "core/time/FrameTimer.h"
#include "support/engine/ConsoleCapture.h"

namespace {

std::vector<std::string> Words(const char* commandLine) {
    DCArray<String> words;
    EXPECT_TRUE(GameEngineCommand::SplitCommandLine(commandLine, &words));
    std::vector<std::string> out;
    for (const String& word : words)
        out.emplace_back(word.c_str());
    return out;
}

// What the script hooks were asked.
std::vector<std::string> gScriptCalls;
void QueueScriptFile(const char* name) { gScriptCalls.push_back(std::string("queue ") + name); }
bool CallScriptFunction(const char* function, const char* argument) {
    gScriptCalls.push_back(std::string(function) + "(" + argument + ")");
    return true;
}

// Installs the recording script hooks and the builders for one test.
class EngineCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        gScriptCalls.clear();
        GetEngineCommandHooks() = EngineCommandHooks{&QueueScriptFile, &CallScriptFunction};
        GameEngineCommand::RegisterBuilders();
    }
    void TearDown() override {
        GameEngineCommand::UnregisterBuilders();
        GetEngineCommandHooks() = EngineCommandHooks{};
    }
};

// A headless layer that keeps its message boxes.
struct BoxLayer final : PlatformLayer {
    void ShowMessageBox(const char* text, const char* caption) override {
        mBoxes.push_back(std::string(caption) + ": " + text);
    }
    void ShowGameWindow() override { ++mShown; }
    std::vector<std::string> mBoxes;
    int32_t mShown = 0;
};

}  // namespace

TEST(CommandLine, SplitsIntoWords) {
    using W = std::vector<std::string>;
    const struct {
        const char* mpLine;
        W mWords;
    } cases[] = {
        {"Run", W{"Run"}},
        {"  LoadScript\tboot.lua\r\n", W{"LoadScript", "boot.lua"}},
        // Quoted words keep their delimiters; the quotes go.
        {"LoadScript \"my script.lua\"", W{"LoadScript", "my script.lua"}},
        {"a 'b c' d", W{"a", "b c", "d"}},
        {"a \"it's\" 'say \"hi\"'", W{"a", "it's", "say \"hi\""}},
        // Quoted words are trimmed; empty words are dropped, quoted or not.
        {"a \"  padded  \" \"\" '' b", W{"a", "padded", "b"}},
        // No escape character: a backslash is an ordinary byte and ends no quote.
        {"a\\ b \"c\\\" d\"", W{"a\\", "b", "c\\", "d\""}},
        // A quote without its partner takes the rest of the line, quote included.
        {"a \"open end", W{"a", "\"open end"}},
        {" \t\r\n ", W{}},
        {"", W{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Words(c.mpLine), c.mWords) << "line: " << c.mpLine;
}

TEST_F(EngineCommandTest, BuildersRegisterInOrderAndUnregisterToEmpty) {
    EXPECT_EQ(GameEngineCommand::GetBuilderCount(), 3);
    GameEngineCommand::UnregisterBuilders();
    EXPECT_EQ(GameEngineCommand::GetBuilderCount(), 0);
    { // Without builders nothing is found: the line runs nothing and reports success.
        ConsoleCapture console;
        DCArray<String> arguments;
        EXPECT_TRUE(GameEngineCommand::ExecuteCommandLine("SetLanguageDatabase fr", &arguments));
        EXPECT_TRUE(gScriptCalls.empty());
        EXPECT_TRUE(console.Contains("unknown command 'SetLanguageDatabase'")); }
    GameEngineCommand::RegisterBuilders();
}

TEST_F(EngineCommandTest, ExecuteCommandLineResults) {
    DCArray<String> arguments;
    arguments.AddElement(String("stale"));
    { // No or an empty command line fails, and the argument list is emptied first.
        EXPECT_FALSE(GameEngineCommand::ExecuteCommandLine(nullptr, &arguments));
        EXPECT_TRUE(arguments.IsEmpty());
        EXPECT_FALSE(GameEngineCommand::ExecuteCommandLine("", &arguments)); }
    { // Delimiters only: no word, nothing runs, success.
        ConsoleCapture console;
        EXPECT_TRUE(GameEngineCommand::ExecuteCommandLine(" \t\n", &arguments));
        EXPECT_TRUE(gScriptCalls.empty()); }
    { // Names are case-sensitive: "setlanguagedatabase" is unknown, reported, and succeeds.
        ConsoleCapture console;
        EXPECT_TRUE(GameEngineCommand::ExecuteCommandLine("setlanguagedatabase fr", &arguments));
        EXPECT_TRUE(gScriptCalls.empty());
        EXPECT_TRUE(console.Contains("unknown command 'setlanguagedatabase'")); }
    { // A known command runs with the other words; its own (empty) argument list comes back.
        arguments.AddElement(String("stale"));
        EXPECT_TRUE(GameEngineCommand::ExecuteCommandLine("SetLanguageDatabase \"french canadian\" extra", &arguments));
        EXPECT_EQ(gScriptCalls, std::vector<std::string>{"LanguageSetDatabase(french canadian)"});
        EXPECT_TRUE(arguments.IsEmpty()); }
    { // A command that needs a name fails without one, with a message.
        ConsoleCapture console;
        EXPECT_FALSE(GameEngineCommand::ExecuteCommandLine("SetLanguageDatabase", &arguments));
        EXPECT_TRUE(console.Contains("SetLanguageDatabase: a name is needed")); }
    { // Without a script runtime the command says so and still succeeds.
        GetEngineCommandHooks() = EngineCommandHooks{};
        ConsoleCapture console;
        EXPECT_TRUE(GameEngineCommand::ExecuteCommandLine("SetLanguageDatabase fr", &arguments));
        EXPECT_TRUE(console.Contains("no script runtime")); }
}

TEST_F(EngineCommandTest, RunsOnOwnThreadLooksAtTheTextBeforeTheFirstBlank) {
    const struct {
        const char* mpLine;
    } lines[] = {{nullptr}, {""}, {"Run"}, {"LoadScript a.lua"}, {"Run\tx"}, {"Nothing"}};
    // No command wants a thread of its own; unknown names (a tab is no end of the name) and
    // missing lines answer false as well.
    for (const auto& line : lines)
        EXPECT_FALSE(GameEngineCommand::RunsOnOwnThread(line.mpLine)) << (line.mpLine ? line.mpLine : "(null)");
}

TEST_F(EngineCommandTest, RunAndLoadScriptRunTheGame) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    DCArray<String> arguments;
    { // "LoadScript" queues the quoted name with its blank, then runs the game until it quits.
        FrameLimit limit;
        limit.Start(2);
        const int32_t before = FrameTimer::Get().GetFrameCount();
        EXPECT_TRUE(GameEngineCommand::ExecuteCommandLine("LoadScript \"my script.lua\"", &arguments));
        limit.Stop();
        EXPECT_EQ(gScriptCalls, std::vector<std::string>{"queue my script.lua"});
        EXPECT_GE(FrameTimer::Get().GetFrameCount() - before, 2);
        EXPECT_TRUE(arguments.IsEmpty()); }
    { // "Run" runs the game with no command line.
        PlatformLayer::Get().CreateGameWindow();
        FrameLimit limit;
        limit.Start(2);
        const int32_t before = FrameTimer::Get().GetFrameCount();
        EXPECT_TRUE(GameEngineCommand::ExecuteCommandLine("Run", &arguments));
        limit.Stop();
        EXPECT_GE(FrameTimer::Get().GetFrameCount() - before, 2);
        EXPECT_FALSE(GameEngine::HasCommandLine()); }
    GameEngine::Shutdown();
}

TEST_F(EngineCommandTest, GameBodyDispatchesTheCurrentCommandLine) {
    BoxLayer layer;
    PlatformLayer::Install(&layer);
    GameEngineCommand::UnregisterBuilders();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(GameEngineCommand::GetBuilderCount(), 3);
    FrameLimit limit;
    { // A dispatched command: the body leaves showing the window to the command.
        limit.Start(1);
        EXPECT_EQ(GameEngine::Run("SetLanguageDatabase fr"), 0);
        limit.Stop();
        EXPECT_EQ(gScriptCalls, std::vector<std::string>{"LanguageSetDatabase(fr)"});
        EXPECT_EQ(layer.mShown, 0);
        EXPECT_TRUE(layer.mBoxes.empty()); }
    { // "Run " exactly dispatches nothing and shows the window.
        layer.CreateGameWindow();
        limit.Start(1);
        EXPECT_EQ(GameEngine::Run("Run "), 0);
        limit.Stop();
        EXPECT_EQ(layer.mShown, 1); }
    { // A failed command shows the command line in the "Command Line Error" box.
        ConsoleCapture console;
        layer.CreateGameWindow();
        limit.Start(1);
        EXPECT_EQ(GameEngine::Run("LoadScript"), 0);
        limit.Stop();
        EXPECT_EQ(layer.mBoxes, std::vector<std::string>{"Command Line Error: LoadScript"}); }
    GameEngine::Shutdown();
    PlatformLayer::Install(nullptr);
    // Shutdown removed the builders that initialisation registered.
    EXPECT_EQ(GameEngineCommand::GetBuilderCount(), 0);
}

TEST(EngineArguments, ReadOutsideTheListGivesEmptyText) {
    DCArray<String>& list = GameEngine::GetArgumentList();
    list.Truncate(0);
    list.AddElement(String("true"));
    EXPECT_EQ(GameEngine::GetArgumentCount(), 1);
    EXPECT_STREQ(GameEngine::GetArgument(0).c_str(), "true");
    EXPECT_TRUE(GameEngine::GetArgument(1).empty());
    EXPECT_TRUE(GameEngine::GetArgument(-1).empty());
    list.Truncate(0);
}
