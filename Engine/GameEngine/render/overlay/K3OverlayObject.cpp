#include "render/overlay/K3OverlayObject.h"

#include <cstdint>

#include "core/console/ConsoleBase.h"
#include "core/text/SymbolTable.h"
#include "render/core/RenderThread.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/ParticleSprite.h"
#include "render/text/Font.h"
#include "resource/handles/HandleObjectInfo.h"

namespace {

K3OverlayObject_Text::DialogTextFinder sDialogTextFinder = nullptr;

// One lock on the handle's record (none for an empty handle); whether one was taken.
bool Lock(const HandleBase& handle) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr)
        return false;
    HandleLock_ModifyLock(info, 1);
    return true;
}

// The texture with its GPU texture made from its stored picture when it has none yet (main
// thread, the render thread letting go of the device), so that the render thread draws it
// from the first frame the overlay shows. `pMade` tells whether it was made here.
K3Texture* Resident(K3Texture* texture, bool* pMade) {
    if (texture == nullptr || texture->HasGpuTexture() || !texture->HasPixelData() ||
        GFXPlatformContext_DX11::Get() == nullptr)
        return texture;
    if (!RenderThread::CanUseDevice()) {
        if (!RenderThread::IsMainThread() || !RenderThread::Flush())
            return texture;
    }
    if (texture->CreateFromPendingPixels(K3Texture::GetMemoryCategoryForType(texture->mType)))
        *pMade = true;
    return texture;
}

// A texture made resident here is unloaded again once nothing keeps it (its GPU texture goes
// with it): it is loaded and made anew at the next show, and none outlives the device.
void UnloadIfMade(const HandleBase& handle, bool* pMade) {
    if (*pMade && handle.GetHandleObjectInfo() != nullptr)
        handle.GetHandleObjectInfo()->Unload();
    *pMade = false;
}

void Unlock(const HandleBase& handle, bool* pLocked) {
    if (*pLocked)
        HandleLock_ModifyLock(handle.GetHandleObjectInfo(), -1);
    *pLocked = false;
}

}  // namespace

const Symbol& GetOverlayValueKey(int32_t kind) {
    static const Symbol sKeys[eOverlayValue_Count] = {
        Symbol("Overlay - Position"), Symbol("Overlay - ScaleX"),   Symbol("Overlay - ScaleY"),
        Symbol("Overlay - Scale"),    Symbol("Overlay - Rotation"), Symbol("Overlay - Color"),
        Symbol("Overlay - Alpha"),    Symbol("Overlay - Visible"),
    };
    static const Symbol sNone;
    return kind >= 0 && kind < eOverlayValue_Count ? sKeys[kind] : sNone;
}

K3OverlayObject::~K3OverlayObject() = default;

void K3OverlayObject::ReleaseValues() {
    for (std::unique_ptr<K3OverlayValue>& value : mValues)
        value.reset();
}

// ---- Background ----------------------------------------------------------------------------

void K3OverlayObject_Background::Acquire() {
    if (!mbLocked)
        mbLocked = Lock(mhTexture);
    mpTexture = Resident(mhTexture.GetObject(), &mbMadeResident);
}

void K3OverlayObject_Background::Release() {
    mpTexture = nullptr;
    Unlock(mhTexture, &mbLocked);
    UnloadIfMade(mhTexture, &mbMadeResident);
}

// ---- Sprite --------------------------------------------------------------------------------

K3OverlayObject_Sprite* K3OverlayObject_Sprite::Create(const K3OverlayObjectData_Sprite& entry,
                                                       const K3OverlaySpriteParams& params) {
    const ParticleSprite* sheet = params.mhSprite.GetObject();
    if (sheet == nullptr)
        return nullptr;
    const int32_t index = sheet->FindAnimation(params.mAnimation);
    auto* object = new K3OverlayObject_Sprite(entry, params);
    object->mAnimationIndex = index >= 0 ? index : 0;
    object->mPosition = Vector3(params.mInitialPosition.x, params.mInitialPosition.y, 0.0f);
    return object;
}

void K3OverlayObject_Sprite::Acquire() {
    if (!mbSpriteLocked)
        mbSpriteLocked = Lock(mParams.mhSprite);
    mpSprite = mParams.mhSprite.GetObject();
    if (mpSprite == nullptr)
        return;
    if (mhTexture.GetHandleObjectInfo() != mpSprite->mhTexture[0].GetHandleObjectInfo()) {
        Unlock(mhTexture, &mbTextureLocked);
        mhTexture = Handle<K3Texture>(static_cast<const HandleBase&>(mpSprite->mhTexture[0]));
    }
    if (!mbTextureLocked)
        mbTextureLocked = Lock(mhTexture);
    mpTexture = Resident(mhTexture.GetObject(), &mbMadeResident);
}

void K3OverlayObject_Sprite::Release() {
    mpSprite = nullptr;
    mpTexture = nullptr;
    Unlock(mhTexture, &mbTextureLocked);
    UnloadIfMade(mhTexture, &mbMadeResident);
    Unlock(mParams.mhSprite, &mbSpriteLocked);
}

bool K3OverlayObject_Sprite::GetCell(const ParticleSprite& sheet, float time, int32_t* pCell) const {
    if (mAnimationIndex < 0 || mAnimationIndex >= sheet.mAnimations.GetSize())
        return false;
    const ParticleSprite::Animation& animation = sheet.mAnimations[mAnimationIndex];
    if (animation.mFrameCount <= 0)
        return false;
    const float frames = mParams.mAnimationSpeed * time;
    // Truncated toward zero; kept in range before the conversion.
    const int64_t n = frames >= 2.0e9f ? int64_t(2000000000) : frames <= 0.0f ? 0 : int64_t(frames);
    int64_t frame;
    if (mParams.mFlags.Test(K3OverlaySpriteParams::eOverlaySprite_AnimationLoop))
        frame = n % animation.mFrameCount;
    else
        frame = n < animation.mFrameCount - 1 ? n : animation.mFrameCount - 1;
    // A stored start frame may sit anywhere in int32: the sum is taken wide.
    const int64_t cell = int64_t(animation.mStartFrame) + frame;
    if (cell < 0 || cell > INT32_MAX)
        return false;
    *pCell = int32_t(cell);
    return true;
}

// ---- Text ----------------------------------------------------------------------------------

K3OverlayObject_Text* K3OverlayObject_Text::Create(const K3OverlayObjectData_Text& entry,
                                                   const K3OverlayTextParams& params) {
    if (params.mhFont.GetObject() == nullptr)
        return nullptr;
    auto* object = new K3OverlayObject_Text(entry, params);
    object->mPosition = Vector3(params.mInitialPosition.x, params.mInitialPosition.y, 0.0f);
    return object;
}

void K3OverlayObject_Text::SetDialogTextFinder(DialogTextFinder finder) {
    sDialogTextFinder = finder;
}

void K3OverlayObject_Text::Acquire() {
    if (!mbLocked)
        mbLocked = Lock(mParams.mhFont);
    mpFont = mParams.mhFont.GetObject();
    if (!mParams.mText.empty()) {
        mDisplayText = mParams.mText;
    } else if (!mParams.mDlgNodeName.IsEmpty() && sDialogTextFinder != nullptr) {
        String text;
        if (sDialogTextFinder(mParams.mhDlg, mParams.mDlgNodeName, &text)) {
            mDisplayText = text;
        } else if (!mbMissingTextReported) {
            // The text keeps what it showed (nothing at first); said once per object, not at
            // every showing.
            mbMissingTextReported = true;
            ConsolePrintf("Overlay: text \"%s\" finds no text node \"%s\" in dialog \"%s\"; it shows nothing\n",
                          SymbolTable::NameOf(mName).c_str(), SymbolTable::NameOf(mParams.mDlgNodeName).c_str(),
                          SymbolTable::NameOf(mParams.mhDlg.GetObjectName()).c_str());
        }
    }
}

void K3OverlayObject_Text::Release() {
    mpFont = nullptr;
    Unlock(mParams.mhFont, &mbLocked);
}
