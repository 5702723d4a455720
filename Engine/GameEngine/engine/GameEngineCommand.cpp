/*
 * Turns a command line into one short-lived command object and runs it. Builders wait in a linked
 * list that start-up fills and shutdown empties; a lookup by the first word picks the builder,
 * which makes the command. ExecuteCommandLine splits, looks up, creates, executes and copies the
 * arguments back, while RunsOnOwnThread stops after creating and reads a flag. Commands reach the
 * script runtime through function pointers in a shared struct, so these must be installed before a
 * command needs them.
 */
#include "engine/GameEngineCommand.h"

#include <cstring>

#include "engine/GameEngine.h"
#include "containers/LinkedList.h"
#include "core/console/ConsoleBase.h"

namespace {

// The builder registry: appended at the tail, searched from the head.
LinkedList<CommandBuilder> sBuilders;

EngineCommandHooks sHooks;
DCArray<String> sArgumentList;

// The first builder whose name is exactly the `length` bytes at `name`.
const CommandBuilder* FindBuilder(const char* name, size_t length) {
    // Lengths are compared before bytes, so `name` needs no terminator and "Run" does not match
    // "RunAll". Searching from the head lets the builder registered first win when two share a
    // name.
    for (const CommandBuilder* builder = sBuilders.mpHead; builder != nullptr; builder = builder->mpNext) {
        const String builderName = builder->GetName();
        if (builderName.size() == length && std::memcmp(builderName.data(), name, length) == 0)
            return builder;
    }
    return nullptr;
}

// The first argument of a command that needs one; null (with a console message) when missing.
const char* FirstArgument(const DCArray<String>& arguments, const char* command) {
    if (arguments.GetSize() < 1 || arguments[0].empty()) {
        ConsolePrintf("%s: a name is needed\n", command);
        return nullptr;
    }
    // Points into the caller's array, so it is valid only while `arguments` lives unchanged.
    return arguments[0].c_str();
}

}  // namespace

EngineCommandHooks& GetEngineCommandHooks() {
    return sHooks;
}

void GameEngineCommand::RegisterBuilders() {
    sBuilders.Append(new CommandBuilder_Typed<Cmd_GameEngineRun>("Run"));
    sBuilders.Append(new CommandBuilder_Typed<Cmd_LoadScript>("LoadScript"));
    sBuilders.Append(new CommandBuilder_Typed<Cmd_SetLanguageDatabase>("SetLanguageDatabase"));
}

// The list owns its builders. Emptying it at shutdown keeps a restart pass, which registers again,
// from adding a second set.
void GameEngineCommand::UnregisterBuilders() {
    while (CommandBuilder* builder = sBuilders.PopHead())
        delete builder;
}

int32_t GameEngineCommand::GetBuilderCount() {
    return sBuilders.mCount;
}

bool GameEngineCommand::RunsOnOwnThread(const char* commandLine) {
    if (commandLine == nullptr || commandLine[0] == '\0')
        return false;
    // Only a blank ends the name here: a tab after it makes the whole text the name.
    const char* blank = std::strchr(commandLine, ' ');
    // For "LoadScript a.lua" the blank is at offset 10, so the name is the first 10 bytes.
    const size_t length = blank != nullptr ? static_cast<size_t>(blank - commandLine) : std::strlen(commandLine);
    const CommandBuilder* builder = FindBuilder(commandLine, length);
    if (builder == nullptr)
        return false;
    // The flag belongs to the command, not the builder, so one is made just to be asked; Execute
    // is not called.
    GameEngineCommand* command = builder->Create();
    const bool ownThread = command != nullptr && command->WantsOwnThread();
    delete command;
    return ownThread;
}

// Words are appended to what `pOutWords` already holds, and a failure part-way leaves the words
// added so far.
bool GameEngineCommand::SplitCommandLine(const char* commandLine, DCArray<String>* pOutWords) {
    DCArray<String> tokens;
    if (!String::Tokenize(String(commandLine != nullptr ? commandLine : ""), tokens))
        return false;
    // The tokenizer keeps an empty double-quoted word; a command line drops every empty word.
    for (const String& token : tokens)
        if (!token.empty() && pOutWords->AddElement(token) == nullptr)
            return false;
    return true;
}

bool GameEngineCommand::ExecuteCommandLine(const char* commandLine, DCArray<String>* pArguments) {
    pArguments->Truncate(0);
    if (commandLine == nullptr || commandLine[0] == '\0')
        return false;
    DCArray<String> words;
    if (!SplitCommandLine(commandLine, &words)) {
        ConsolePrintf("Command line: out of memory splitting '%s'\n", commandLine);
        return false;
    }
    if (words.IsEmpty())
        return true;
    const CommandBuilder* builder = FindBuilder(words[0].data(), words[0].size());
    if (builder == nullptr) {
        // Not an error: nothing runs and the dispatch reports success.
        ConsolePrintf("Command line: unknown command '%s'\n", words[0].c_str());
        return true;
    }
    // `LoadScript "my script.lua"` gives two words; the first chose the builder, so `arguments`
    // holds just "my script.lua".
    DCArray<String> arguments;
    for (int i = 1; i < words.GetSize(); ++i)
        arguments.AddElement(words[i]);
    GameEngineCommand* command = builder->Create();
    if (command == nullptr)
        return false;
    const bool result = command->Execute(arguments);
    *pArguments = command->GetArguments();
    // GetArguments refers to a member of the command, so the copy has to be made before this
    // delete.
    delete command;
    return result;
}

bool Cmd_GameEngineRun::Execute(const DCArray<String>&) {
    // Returns when the game body has ended. Its exit code is dropped, so the command reports
    // success whatever the game returned.
    GameEngine::Run(nullptr);
    return true;
}

bool Cmd_LoadScript::Execute(const DCArray<String>& arguments) {
    const char* file = FirstArgument(arguments, "LoadScript");
    if (file == nullptr)
        return false;
    // Queued before Run, because Run comes back only after the game is over. Without a hook the
    // game still runs, just without the file.
    if (sHooks.mpQueueScriptFile != nullptr)
        sHooks.mpQueueScriptFile(file);
    else
        ConsolePrintf("LoadScript: no script runtime to run '%s'\n", file);
    GameEngine::Run(nullptr);
    return true;
}

bool Cmd_SetLanguageDatabase::Execute(const DCArray<String>& arguments) {
    const char* name = FirstArgument(arguments, "SetLanguageDatabase");
    if (name == nullptr)
        return false;
    // Only a missing name fails this command; a missing hook or a failed call is reported and
    // still answers true. Unlike the other two commands, it does not start the game.
    if (sHooks.mpCallScriptFunction == nullptr)
        ConsolePrintf("SetLanguageDatabase: no script runtime to select '%s'\n", name);
    else if (!sHooks.mpCallScriptFunction("LanguageSetDatabase", name))
        ConsolePrintf("SetLanguageDatabase: the script function LanguageSetDatabase could not be called\n");
    return true;
}

namespace GameEngine {

DCArray<String>& GetArgumentList() {
    return sArgumentList;
}

int GetArgumentCount() {
    return sArgumentList.GetSize();
}

String GetArgument(int index) {
    if (index < 0 || index >= sArgumentList.GetSize())
        return String();
    return sArgumentList[index];
}

}  // namespace GameEngine
