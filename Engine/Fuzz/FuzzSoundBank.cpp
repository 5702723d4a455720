// Event banks of the engine's own format: any bytes are read by the bank reader; a bank it
// accepts is written back to the same bytes and loaded into the sound back end (without a
// device), decoding its sound table and playing each event for a moment.
#include <cstdlib>

#include "FuzzSupport.h"
#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendEventInstance.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundBankFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    SoundBankData bank;
    std::string error;
    if (!SoundBankFormat::Read(data, size, &bank, &error))
        return 0;
    // What the reader accepts, the writer gives back byte for byte (strings are shared in the
    // order met, so only banks written by the writer compare; others must at least read again).
    std::vector<uint8_t> written;
    SoundBankData again;
    if (!SoundBankFormat::Write(bank, &written, &error) ||
        !SoundBankFormat::Read(written.data(), written.size(), &again, &error) ||
        again.mEvents.size() != bank.mEvents.size() || again.mSounds.size() != bank.mSounds.size())
        std::abort();
    SoundBackendSettings settings;
    settings.mDevice = SoundDeviceKind::eNone;
    settings.mbManualClock = true;
    SoundBackendSystem system(settings);
    if (system.Initialize() != eSoundBackend_Ok)
        return 0;
    SoundBackendBank* loaded = nullptr;
    if (SoundBackendBank::LoadFromMemory(system, "input", data, size, &loaded) != eSoundBackend_Ok || loaded == nullptr)
        std::abort();
    for (size_t i = 0; i < loaded->GetEventCount(); ++i) {
        SoundBackendEventInstance* instance = system.CreateEventInstance(loaded->GetEvent(i));
        if (instance != nullptr)
            instance->Start();
    }
    system.AdvanceClock(0.05);
    system.UnloadBank(loaded);
    return 0;
}
