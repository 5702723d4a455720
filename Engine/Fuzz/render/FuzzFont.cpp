// The stored form of bitmap fonts ("font" files), read from the binary meta stream: the
// members, the glyph map and the page textures with their pixel data.
#include "FuzzSupport.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/text/Font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sRegistered;
    MetaStream stream;
    if (!stream.OpenOnStorage(FuzzMetaStorage(data, size), eMetaStream_Read, MetaStreamOpenParams()))
        return 0;
    auto* font = new Font();
    Meta_SerializeFull(&stream, font, GetTypeDescription<Font>());
    stream.Close();
    if (font->mGlyphInfo.size() > 0)
        (void)font->GetGlyph(65);
    K3RenderResource::Destroy(font);
    return 0;
}
