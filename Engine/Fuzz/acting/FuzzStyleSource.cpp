// The game-data tool's reader of style guide sources ("*.style.json", GameData/StyleSource.h):
// any text either builds a guide or is refused with a message. A guide it builds is written
// out, as the tool writes it.
#include <string>

#include "FuzzSupport.h"
#include "GameData/StyleSource.h"
#include "acting/style/StyleGuide.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sRegistered;
    const std::string text(reinterpret_cast<const char*>(data), size);
    StyleGuide guide;
    std::string error;
    if (!BuildStyleGuideFromJson(text, guide, &error))
        return error.empty() ? (std::abort(), 0) : 0;
    MetaStream out;
    if (out.OpenOnStorage(FuzzMetaStorage(nullptr, 0), eMetaStream_Write, MetaStreamOpenParams()))
        (void)Meta_SerializeFull(&out, &guide, GetTypeDescription<StyleGuide>());
    out.Close();
    return 0;
}
