// Acting commands as dialog text carries them ("{...}" spans): any text parses or is refused,
// never read or written past its work buffer. Each input is parsed twice into one command (as
// the classic dialog system reuses one) and its line length read as the voice reads it.
#include <string>

#include "FuzzSupport.h"
#include "acting/commands/ActingCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sRegistered;
    // Up to the first newline: the speaker's actor name; the rest is the command text.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string actor = newline == std::string::npos ? std::string() : input.substr(0, newline);
    const std::string text = newline == std::string::npos ? input : input.substr(newline + 1);
    const String commandText(text.data(), text.size());
    ActingCommand command(commandText, String(actor.data(), actor.size()));
    ActingCommand again = command;
    again.Parse(commandText, String());
    (void)command.Matches(again);
    (void)again.ParamsContainedIn(command);
    float length = 0.0f;
    (void)ReadActingLineLength(commandText, &length);
    float pause = 0.0f;
    (void)command.GetParamFloat(String("pausetime"), pause);
    return 0;
}
