#pragma once
// Engine commands: named actions a command line asks for ("Run", "LoadScript",
// "SetLanguageDatabase"). Builders registered by the engine's initialisation make a command
// on demand; each command lives for one question only (made, asked, destroyed).
//
//     GameEngineCommand::RegisterBuilders();
//     GameEngineCommand::ExecuteCommandLine("LoadScript \"my script.lua\"", &arguments);
//
// Command-line words are separated by blanks, tabs, line feeds and carriage returns; a word
// that begins with a double (or single) quote runs to the next double (single) quote, the
// quotes dropped, so it may hold blanks. Words are trimmed and empty words dropped; there is
// no escape character. The first word names the command (exact, case-sensitive); the rest are
// its arguments.
#include "containers/DCArray.h"
#include "core/text/String.h"

class GameEngineCommand {
public:
    GameEngineCommand() = default;
    GameEngineCommand(const GameEngineCommand&) = delete;
    GameEngineCommand& operator=(const GameEngineCommand&) = delete;
    virtual ~GameEngineCommand() = default;

    // Runs the command with its arguments; false only when the command failed.
    virtual bool Execute(const DCArray<String>& arguments) = 0;

    bool WantsOwnThread() const { return mbOwnThread; }
    // The arguments the command hands back to the engine's argument list.
    const DCArray<String>& GetArguments() const { return mArguments; }

    // Appends the builders of "Run", "LoadScript" and "SetLanguageDatabase", in that order.
    static void RegisterBuilders();
    // Removes and destroys every builder, from the head.
    static void UnregisterBuilders();
    // Registered builders (tests).
    static int32_t GetBuilderCount();

    // Whether the command named by the text before the first blank wants the game body on a
    // thread of its own. False for no or an empty command line and for an unknown name.
    static bool RunsOnOwnThread(const char* commandLine);
    // Empties `pArguments`, splits `commandLine` into words and runs the command the first word
    // names with the other words; `pArguments` then holds the command's own arguments. False
    // for no or an empty command line, or when the command failed. An unrecognised command (or
    // a line of delimiters only) runs nothing, is reported on the console and answers true.
    static bool ExecuteCommandLine(const char* commandLine, DCArray<String>* pArguments);
    // The words of `commandLine` by the rules above (false when the array cannot grow).
    static bool SplitCommandLine(const char* commandLine, DCArray<String>* pOutWords);

protected:
    bool mbOwnThread = false;
    DCArray<String> mArguments;
};

// The abstract maker of one named command, linked into the builder registry.
class CommandBuilder {
public:
    CommandBuilder() = default;
    CommandBuilder(const CommandBuilder&) = delete;
    CommandBuilder& operator=(const CommandBuilder&) = delete;
    virtual ~CommandBuilder() = default;

    virtual String GetName() const = 0;
    // A new command (the caller deletes it).
    virtual GameEngineCommand* Create() const = 0;

    CommandBuilder* mpPrev = nullptr;
    CommandBuilder* mpNext = nullptr;
};

template <class Command>
class CommandBuilder_Typed final : public CommandBuilder {
public:
    explicit CommandBuilder_Typed(const char* name) : mName(name) {}
    String GetName() const override { return mName; }
    GameEngineCommand* Create() const override { return new Command(); }

private:
    String mName;
};

// "Run": runs the game (GameEngine::Run with no command line).
class Cmd_GameEngineRun final : public GameEngineCommand {
public:
    bool Execute(const DCArray<String>& arguments) override;
};

// "LoadScript <file>": queues the file as the first script to run, then runs the game.
class Cmd_LoadScript final : public GameEngineCommand {
public:
    bool Execute(const DCArray<String>& arguments) override;
};

// "SetLanguageDatabase <name>": calls the script function "LanguageSetDatabase" with the name.
class Cmd_SetLanguageDatabase final : public GameEngineCommand {
public:
    bool Execute(const DCArray<String>& arguments) override;
};

// What the commands ask of the script runtime, installed by the script area (the shell cannot
// include it). A null member is reported on the console and does nothing.
struct EngineCommandHooks {
    // Queues `fileName` as the script to run first (the script manager's queued file).
    void (*mpQueueScriptFile)(const char* fileName) = nullptr;
    // Calls the global script function `function` with one string argument; its result is
    // ignored. False when there is no such function or no script state, or the call failed.
    bool (*mpCallScriptFunction)(const char* function, const char* argument) = nullptr;
};
EngineCommandHooks& GetEngineCommandHooks();

namespace GameEngine {
// The engine argument list, filled by the game body's command-line dispatch.
DCArray<String>& GetArgumentList();
int GetArgumentCount();
// The argument at `index`; the empty String outside the list.
String GetArgument(int index);
}  // namespace GameEngine
