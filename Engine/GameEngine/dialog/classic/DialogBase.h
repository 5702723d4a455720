#pragma once
// The shared part of every element of a classic dialog resource: dialogs, branches, items,
// exchanges, lines and display texts. Elements never point at one another: they name their
// children by ids of the resource's maps and their parent by the parent's uid.
//
// Stored layout, in member order: mDialogElemType (int32), mUID (uint32), mhBackgroundChore,
// mbHasStyleGuides (bool), mDependentVisBranch, mDescriptiveName (String), mFlags (Flags),
// mTaskID (uint32); then the rule when bit 0 of mFlags is set, then the style-guide
// references when the element has an array of them (mbHasStyleGuides, set before each write).
#include <cstdint>
#include <type_traits>

#include "containers/DArray.h"
#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "core/base/Flags.h"
#include "resource/handles/Handle.h"

class Chore;
class DialogResource;
class PropertySet;
class StyleGuideRef;
template <typename T>
class DCArray;
class Rule;

// Receives the language-record ids an element walk finds, one call per reference.
class DialogLangResSink {
public:
    virtual void Add(int id) = 0;

protected:
    ~DialogLangResSink() = default;
};

class DialogBase {
public:
    enum ElemType : int32_t {
        eLine = 0,
        eExchange = 1,
        eItem = 2,
        eBranch = 3,
        eDialog = 4,
        eText = 5,
    };
    enum : int32_t { eHasRule = 0x1 };
    static constexpr uint32_t kUnassignedUID = 0xFFFFFFFFu;

    DialogBase() = default;
    explicit DialogBase(DialogResource* owner) : mpOwner(owner) {}
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;
    virtual ~DialogBase();

    virtual int GetID() const { return 0; }
    // Removes the element's children from the resource (before the element itself goes).
    virtual void RemoveChildren() {}
    virtual const String& GetName(int mode) const;
    virtual bool IsValid() const { return mUID != 0; }
    virtual bool IsAvailable() { return false; }
    // The name shown for the element; empty here.
    virtual String GetDisplayName(bool refresh);
    // Moves the child `id` one place within its list: true when this element holds it (also
    // when it is already at the end it moves towards), false otherwise.
    virtual bool MoveChild(int id, bool up);
    // Gives every child this element's uid as its parent id, recursively.
    virtual void UpdateParentIDs() {}
    // Hands `sink` the language-record id of every proxy of this element (and, with `recurse`,
    // of its children in list order) that the current database holds; display texts only
    // without `skipTexts`.
    virtual void VisitLangResIDs(DialogLangResSink& sink, bool skipTexts, bool recurse) const;
    virtual MetaClassDescription* GetMetaClassDescription() const;

    // The shared part of a copy: kind, rule, background chore and dependent branch (and the
    // owner when this element has none). Uid, parent, descriptive name, task and style
    // guides stay.
    void CopyBase(const DialogBase& source);
    // Whether this element and everything below it have a uid.
    bool HasValidUIDs() const { return IsValid(); }
    void PropagateParentUID() { UpdateParentIDs(); }
    // The ids VisitLangResIDs finds, appended unless `ids` holds them already.
    void CollectLangResIDs(DArray<int>& ids, bool skipTexts, bool recurse) const;
    // One more count per reference VisitLangResIDs finds (a new id starts at 1).
    void CountLangResIDs(Map<int, int>& counts, bool skipTexts, bool recurse) const;
    // True without a dependent branch; otherwise whether the owner's first branch of that
    // name (ignoring case, in id order) has a normal item that is available and not a
    // fallback item. False when no branch has the name.
    bool TestDependentVisBranch() const;
    // The handle cache's handle on the owner, by the owner's name; empty when it has none.
    Handle<DialogResource> GetOwnerHandle() const;
    // Sets the text of record `id` of the current language database: the id, 0 when the
    // database lacks the record, -1 without a current database or for an empty text.
    static int SetLangResText(int id, const String& text, const char* context);
    // The text of record `id` of the current language database; empty without one.
    static String GetLangResText(int id, const char* context);
    // One place up (towards the front) or down in the parent's list, or in the resource's
    // top-level list when the element has no parent.
    bool Move(bool up);
    // The rule, made (bound to the game-logic set, flags 4) when the element has none.
    Rule* GetRule();
    Rule* FindRule() const { return mpRule; }
    void DeleteRule();
    // The rule's name: "<resource>:<element>" for a rule with content, else empty.
    void UpdateRuleName();
    bool HasRule() const { return (mFlags.mFlags & eHasRule) != 0; }
    // The element of any kind whose uid is this element's parent id; null for a top level.
    Ptr<DialogBase> GetParent() const;
    // The background chore when it can be loaded; with `inherit`, else the parent's own (one
    // level only).
    Handle<Chore> GetBackgroundChore(bool inherit) const;

    // Points the background chore at `chore` (the old reference dropped, one new one taken).
    void SetBackgroundChore(const Handle<Chore>& chore) { mhBackgroundChore = chore; }

    DialogResource* GetOwner() const { return mpOwner; }
    void SetOwner(DialogResource* owner) { mpOwner = owner; }
    const String& GetOwnerName() const;
    uint32_t GetParentUID() const { return mParentUID; }
    void SetParentUID(uint32_t uid) { mParentUID = uid; }

    // The kinds' default property sets live in the object cache under their names.
    // FindDefaultProps: the cached set, empty when it was never registered (nothing loads).
    static Handle<PropertySet> FindDefaultProps(const char* name);
    // RegisterDefaultProps: `defaults` (owned from here) cached under `name`, never purged.
    static Handle<PropertySet> RegisterDefaultProps(const char* name, PropertySet* defaults);

    // Elements live in their resource's maps: a Ptr counts nothing.
    friend void PtrModifyRefCount(DialogBase*, int) {}

    int32_t mDialogElemType = 0;
    Rule* mpRule = nullptr;
    String mDependentVisBranch;
    bool mbHasStyleGuides = false;
    // The element's style-guide references (owned; null when it has none).
    DCArray<StyleGuideRef>* mpStyleGuideRefs = nullptr;
    uint32_t mUID = 0;
    uint32_t mParentUID = 0;
    DialogResource* mpOwner = nullptr;
    String mDescriptiveName;
    Flags mFlags;
    uint32_t mTaskID = 0;
    Handle<Chore> mhBackgroundChore;
};

// An element's most-derived description and address, through its virtual functions.
void DialogBaseResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc);

// The lifecycle of the resource: made, built and destroyed through its description; a copy
// through it is a new empty resource (the elements stay with the resource that owns them).
template <class T>
struct DialogLifecycle {
    static void* Create() { return new T(); }
    static void Delete(void* pObj) { delete static_cast<T*>(pObj); }
    static void Construct(void* pStorage) {
        if (pStorage != nullptr)
            new (pStorage) T();
    }
    static void CopyEmpty(void* pStorage, const void*) { Construct(pStorage); }
    static void Destroy(void* pObj) { static_cast<T*>(pObj)->~T(); }

    static constexpr MetaLifecycleTable kTable{&Create, &Delete, &Construct, &CopyEmpty, &Destroy, nullptr};
};

// The lifecycle of the element kinds: their descriptions make nothing (new answers null,
// construct and copy do nothing), since elements are made only by their resource's reader and
// authoring operations; an element reached through any description resolves to its own kind.
template <class T>
struct DialogElementLifecycle {
    static_assert(std::is_base_of_v<DialogBase, T>);
    static void* Create() { return nullptr; }
    static void Delete(void* pObj) { delete static_cast<T*>(pObj); }
    static void Construct(void*) {}
    static void Copy(void*, const void*) {}
    static void Destroy(void* pObj) { static_cast<T*>(pObj)->~T(); }

    static constexpr MetaLifecycleTable kTable{&Create, &Delete, &Construct, &Copy, &Destroy,
                                               &DialogBaseResolveConcrete};
};

KV_META_CLASS_NAME(DialogBase)
KV_META_DECLARE_TYPE(DialogBase)
