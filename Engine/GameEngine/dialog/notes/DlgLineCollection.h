#pragma once
// The lines of a dialog exchange, by id. A line is one spoken line: its id in the collection,
// its dialog object id and the language resource that holds its text, speaker and voice. The
// collection issues the ids (from 1) and holds the lines by value.
//
// Stored layouts, in member order:
//   DlgLine            Baseclass_UID::Owner, Baseclass_DlgObjIDOwner, mLangResProxy
//   DlgLineCollection  Baseclass_UID::Generator, mLines (Map<int, DlgLine>)
#include "containers/Map.h"
#include "dialog/ids/DlgObjIDOwner.h"
#include "dialog/ids/UID.h"
#include "dialog/language/LanguageResProxy.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class DlgLine : public UID::Owner, public DlgObjIDOwner {
public:
    DlgLine() = default;
    DlgLine(const DlgLine&) = default;
    DlgLine& operator=(const DlgLine&) = default;
    ~DlgLine() override = default;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMostDerivedObject() override { return this; }

    LanguageResProxy mLangResProxy;
};

class DlgLineCollection : public UID::Generator {
public:
    DlgLineCollection() = default;
    DlgLineCollection(const DlgLineCollection&) = default;
    DlgLineCollection& operator=(const DlgLineCollection&) = default;

    // A new line under the next id (with a fresh DlgObjID), answered.
    DlgLine* AddLine();
    // The line stored under `id`, or null.
    DlgLine* GetLine(int32_t id);
    const DlgLine* GetLine(int32_t id) const;
    // Removes every line; ids start again at 1.
    void Clear();
    int32_t GetLineCount() const { return static_cast<int32_t>(mLines.size()); }

    Map<int32_t, DlgLine> mLines;
};

KV_META_CLASS_NAME(DlgLine)
KV_META_CLASS_NAME(DlgLineCollection)
KV_META_DECLARE_TYPE(DlgLine)
KV_META_DECLARE_TYPE(DlgLineCollection)
