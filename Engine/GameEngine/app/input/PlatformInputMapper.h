#pragma once
// The platform input mapper: turns each event of a platform input code (a mouse button, a
// controller button) into events of the engine codes it is mapped to, in mapping order. One
// instance exists while the engine runs, built from the built-in table (InputCodes.cpp).
// Main thread only.
#include <cstdint>

#include "containers/BitSetBase.h"
#include "containers/DCArray.h"

class InputMapper;
class WeakPointerID;

class PlatformInputMapper {
public:
    struct EventMapping {
        int32_t mPlatformInputCode = 0;
        int32_t mInputCode = 0;
    };

    // Builds the instance with the built-in mappings (replacing any earlier one).
    static void CreateDefault();
    // Deletes the instance.
    static void Destroy();
    // The instance, or null.
    static PlatformInputMapper* Get();

    // Appends a mapping and records both codes.
    void AddMapping(int32_t platformCode, int32_t inputCode);
    // Empties pOutCodes, then appends the platform code of every mapping onto `inputCode`, in
    // mapping order.
    void GetPlatformCodes(int32_t inputCode, DCArray<int32_t>& pOutCodes) const;
    // Whether some mapping produces `inputCode`.
    bool IsInputCodeMapped(int32_t inputCode) const;
    // Posts an engine event for every mapping of `platformCode`, in mapping order, with the
    // other arguments unchanged; nothing for an unmapped code.
    void Translate(int32_t platformCode, int32_t kind, float x, float y, WeakPointerID* agent, int32_t controller,
                   InputMapper* target) const;

    const DCArray<EventMapping>& GetMappings() const { return mMappings; }

private:
    DCArray<EventMapping> mMappings;
    BitSetBase<128> mMappedInputCodes;
    BitSetBase<128> mMappedPlatformCodes;  // indexed by the low 12 bits
};

// Hands a platform event to the platform input mapper; dropped when it does not exist.
// `pTarget`, when given, is cleared in every case.
void PostPlatformInputEvent(int32_t platformCode, int32_t kind, float x, float y, WeakPointerID* agent,
                            int32_t controller, InputMapper** pTarget = nullptr);
