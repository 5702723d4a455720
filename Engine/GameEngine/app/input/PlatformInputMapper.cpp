/*
 * Keeps a list of code pairs and turns a platform event into engine events by scanning it.
 * CreateDefault fills the single instance; PostPlatformInputEvent hands events to its Translate,
 * which posts the results through PostInputEvent. Two bit sets filled by AddMapping let lookups of
 * unmapped codes end before the scan.
 */
#include "app/input/PlatformInputMapper.h"

#include "app/input/InputCodes.h"
#include "app/input/InputMapper.h"

namespace {
PlatformInputMapper* gpInstance = nullptr;
}

void PlatformInputMapper::CreateDefault() {
    Destroy();
    gpInstance = new PlatformInputMapper();
    if (gpInstance == nullptr)
        return;
    int32_t count = 0;
    const InputCodeMapping* mappings = GetBuiltInPlatformMappings(&count);
    for (int32_t i = 0; i < count; ++i)
        gpInstance->AddMapping(mappings[i].mPlatformInputCode, mappings[i].mInputCode);
}

void PlatformInputMapper::Destroy() {
    delete gpInstance;
    gpInstance = nullptr;
}

PlatformInputMapper* PlatformInputMapper::Get() { return gpInstance; }

void PlatformInputMapper::AddMapping(int32_t platformCode, int32_t inputCode) {
    // When the append fails neither bit is set, so no bit is recorded for a mapping the list
    // lacks.
    if (mMappings.AddElement(EventMapping{platformCode, inputCode}) == nullptr)
        return;
    if (inputCode >= 0 && inputCode < InputCode::kEngineCodeCount)
        mMappedInputCodes.Set(uint32_t(inputCode));
    mMappedPlatformCodes.Set(uint32_t(platformCode) & 0xFFFu);
}

void PlatformInputMapper::GetPlatformCodes(int32_t inputCode, DCArray<int32_t>& pOutCodes) const {
    pOutCodes.ClearElements();
    if (!IsInputCodeMapped(inputCode))
        return;
    for (int32_t i = 0; i < mMappings.GetSize(); ++i)
        if (mMappings[i].mInputCode == inputCode)
            pOutCodes.AddElement(mMappings[i].mPlatformInputCode);
}

bool PlatformInputMapper::IsInputCodeMapped(int32_t inputCode) const {
    return inputCode >= 0 && inputCode < InputCode::kEngineCodeCount && mMappedInputCodes.IsSet(uint32_t(inputCode));
}

void PlatformInputMapper::Translate(int32_t platformCode, int32_t kind, float x, float y, WeakPointerID* agent,
                                    int32_t controller, InputMapper* target) const {
    if (!mMappedPlatformCodes.IsSet(uint32_t(platformCode) & 0xFFFu))
        return;
    for (int32_t i = 0; i < mMappings.GetSize(); ++i) {
        // Platform codes with equal low 12 bits share a bit, 0x1005 and 0x2005 for instance, so
        // the whole code is compared here.
        if (mMappings[i].mPlatformInputCode != platformCode)
            continue;
        // PostInputEvent clears the pointer it is given. With one shared variable, a code's second
        // mapping would lose its target and reach every active mapper.
        InputMapper* each = target;
        PostInputEvent(mMappings[i].mInputCode, kind, x, y, agent, controller, &each);
    }
}

void PostPlatformInputEvent(int32_t platformCode, int32_t kind, float x, float y, WeakPointerID* agent,
                            int32_t controller, InputMapper** pTarget) {
    InputMapper* target = pTarget != nullptr ? *pTarget : nullptr;
    if (pTarget != nullptr)
        *pTarget = nullptr;
    if (gpInstance != nullptr)
        gpInstance->Translate(platformCode, kind, x, y, agent, controller, target);
}
