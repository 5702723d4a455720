// The readable sprite-sheet and overlay sources of the game-data tool and its PNG pictures, read
// as the tool reads them; a sheet read whole also answers its cells.
#include <string>

#include "FuzzSupport.h"
#include "OverlaySource.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/K3OverlayData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sSetUp = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sSetUp;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    ParticleSprite sheet;
    if (BuildSpriteSheetFromText(text, sheet, &error)) {
        TRect<float> rect;
        for (int32_t i = 0; i < sheet.mAnimations.GetSize(); ++i)
            sheet.GetCellRect(sheet.mAnimations[i].mStartFrame + sheet.mAnimations[i].mFrameCount - 1, &rect);
    }
    K3OverlayData overlay;
    BuildOverlayFromText(text, overlay, &error);
    K3Texture texture;
    BuildTextureFromPngBytes(data, size, "fuzz.d3dtx", texture, &error);
    return 0;
}
