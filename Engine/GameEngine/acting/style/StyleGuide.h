#pragma once
// A style guide ("style"): the acting resource of one character style. It owns the
// character's palette classes (moods), names one of them the default, and its overridable
// acting properties are the parent defaults of every class, palette and resource below it.
//
// Stored layout: the member walk
//   Baseclass_UID::Generator, Baseclass_ActingOverridablePropOwner, mDefPaletteClassID,
//   mbGeneratesLookAts, mFlags, mPaletteClasses, mDefPaletteClassIndex
// then, in files that carry kClassListStored in mFlags (every file written here), an int32
// class count and the classes. Older files hold their classes by value in mPaletteClasses
// and the default by index; reading converts them into the class list (same order, same
// identifiers) and marks the stream as converted.
#include <cstdint>

#include "acting/classes/ActingPaletteClass.h"
#include "acting/props/ActingOverridablePropOwner.h"
#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "meta/types/UID.h"

class MergeInGuideInfo;

class StyleGuide : public UID::Generator, public ActingOverridablePropOwner {
public:
    // Bit of mFlags: the classes follow the members as a list.
    static constexpr int32_t kClassListStored = 0x1;
    // The name of the guide's user palette class.
    static constexpr const char* kUserPaletteClassName = "__uSeR_pAl_cLaSS___";

    // The acting defaults come from the preferences when they are loaded.
    StyleGuide();
    StyleGuide(const StyleGuide&) = delete;
    StyleGuide& operator=(const StyleGuide&) = delete;
    ~StyleGuide() override;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMostDerivedObject() override { return this; }

    // Appends a new class under the next identifier, with the guide's overrides as its
    // parent; with `makeDefaultIfOnly`, the only class becomes the default.
    ActingPaletteClass* AddPaletteClass(bool makeDefaultIfOnly);
    ActingPaletteClass* FindPaletteClassByUID(int32_t id) const;
    ActingPaletteClass* GetDefaultPaletteClass() const { return FindPaletteClassByUID(mDefPaletteClassID); }
    bool SetDefaultPaletteClass(int32_t id);
    // A class whose name matches (ignoring case); else one whose alternate name does.
    ActingPaletteClass* FindPaletteClassByName(const String& name) const;
    // Makes the guide an independent copy of `source`: its classes with their ids, the
    // generator's next id, the default class and the look-at flag (mFlags and the stored
    // default index stay).
    void CopyFrom(const StyleGuide& source);
    // Appends copies of the request's source classes (all, or the named moods), each with a
    // fresh id from this guide; a whole-guide merge also takes the source's overrides, default
    // id and look-at flag. A default id left naming no class is repaired by the next write or
    // read.
    void MergeIn(const MergeInGuideInfo& request);
    // Deletes every class with `id`; a removed default passes to the first class left.
    void RemovePaletteClass(int32_t id);
    // The class named kUserPaletteClassName, made on the first request.
    ActingPaletteClass* GetUserPaletteClass();
    // Every class chooses its random group afresh next time.
    void ResetPaletteGroupChoices();
    // Deletes the palettes of every class (accent palettes and groups stay); 1.
    int ClearPalettes();
    // The class names, each followed by a blank, then "Default: " and the default's name and
    // a blank (nothing after "Default: " without a default).
    String GetSummary() const;

    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription* pClassDesc,
                                             MetaMemberRecord* pMember, void* pUserData);
    static int MetaOperation_LoadDependants(void* pObj, MetaClassDescription* pClassDesc,
                                            MetaMemberRecord* pMember, void* pUserData);

    int32_t mDefPaletteClassID = -1;
    bool mbGeneratesLookAts = true;
    DCArray<Ptr<ActingPaletteClass>> mPaletteClassPtrs;
    Flags mFlags;
    // Older files only: the classes by value and the default by index.
    DCArray<ActingPaletteClass> mPaletteClasses;
    int32_t mDefPaletteClassIndex = -1;

private:
    ActingPaletteClass* AppendClass();
    bool ConvertEmbeddedClasses();
    int SerializeClassList(MetaStream* stream);
    bool RepairIdsAndDefault();
};

KV_META_CLASS_NAME(StyleGuide)
KV_META_DECLARE_TYPE(StyleGuide)
