// The sound tests never reach a real output: OpenAL Soft is told, before its first use in the
// runner, to know only its null output, so it does not probe the machine's sound servers
// (whose client libraries start threads of their own) when the loopback device opens.
#include <cstdlib>

namespace {

struct SoundTestEnvironment {
    SoundTestEnvironment() { setenv("ALSOFT_DRIVERS", "null", 0); }
};
const SoundTestEnvironment gSoundTestEnvironment;

}  // namespace
