#pragma once
// The default output opened on a thread of its own while the rest of the engine starts: loading
// OpenAL Soft and its first open (which probes the sound server and the ALSA set-up) take some
// 8-15 ms, which the audio thread would otherwise wait through after most of the start-up. The
// first default output a system opens through the process's OpenAL library takes this device;
// one nobody takes is closed at Discard (the sound system's shutdown).
#include <AL/alc.h>

class SoundOutputPreopen {
public:
    // Starts loading the library and opening the default output; nothing when an opening is
    // already under way or waiting to be taken. Called on the thread that owns the
    // environment's writes (the library's log settings go in there first). `library` names
    // another build of OpenAL Soft to open with (tests: one that does not exist, so that no
    // real device opens); null for the process's library.
    static void Begin(const char* library = nullptr);
    // True when an opening was begun and not yet taken; then `*pDevice` receives the device
    // (null when the machine has none), after the opening ends. The caller owns the device.
    static bool Take(ALCdevice** pDevice);
    // Waits (at most two seconds) for an opening under way and closes the device nobody took;
    // an opening still stuck then is left to the process's end, and no other begins.
    static void Discard();
};
