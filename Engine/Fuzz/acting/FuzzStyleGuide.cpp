// Style guide files ("style"), read from the binary meta stream: the current form with its
// class list and the older form with classes held by value. A guide that reads is asked the
// questions agents and dialogs ask of it, and written back, so that a read that leaves it
// half-built shows.
#include "FuzzSupport.h"
#include "acting/style/StyleGuide.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

void FuzzStyleExercise(StyleGuide& guide) {
    (void)guide.GetSummary();
    (void)guide.FindPaletteClassByName(String("Calm"));
    for (Ptr<ActingPaletteClass>& paletteClass : guide.mPaletteClassPtrs) {
        (void)paletteClass->ChooseRandomPaletteGroup(false);
        for (Ptr<ActingPalette>& palette : paletteClass->mPalettePtrs) {
            const int32_t index = palette->PickResourceIndex();
            palette->MarkResourcePicked(index);
            (void)palette->GetFadeTime();
        }
    }
    (void)guide.GetUserPaletteClass();
    MetaStream out;
    if (out.OpenOnStorage(FuzzMetaStorage(nullptr, 0), eMetaStream_Write, MetaStreamOpenParams()))
        (void)Meta_SerializeFull(&out, &guide, GetTypeDescription<StyleGuide>());
    out.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sRegistered;
    MetaStream stream;
    if (!stream.OpenOnStorage(FuzzMetaStorage(data, size), eMetaStream_Read, MetaStreamOpenParams()))
        return 0;
    StyleGuide guide;
    if (Meta_SerializeFull(&stream, &guide, GetTypeDescription<StyleGuide>()) == eMetaOp_Succeed)
        FuzzStyleExercise(guide);
    stream.Close();
    return 0;
}
