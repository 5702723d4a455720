/*
 * Gives the dialog node and child classes their ids, registry records and class-wide answers, and
 * builds reflection descriptions from lists of base classes and members. Function templates hold
 * the per-class statics, macros turn them into member definitions, and specialisations of
 * DlgClassesDescribeOwnMembers supply the fields particular to a class. GetClassInfo and the
 * registration code share one static record per class, so registering fills in the very object
 * that GetClassInfo hands out. Nodes with child sets also keep pointers to their embedded sets in
 * a map, which their constructors and destructors maintain.
 */
#include "dialog/nodes/DlgNodeClasses.h"

#include "core/memory/NeverDestroyed.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/graph/DlgAbstractLifecycle.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/nodes/DlgNodeChainContext.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "render/mesh/texture/K3Texture.h"

namespace {

// ---- Class-wide records and descriptions -----------------------------------------------------

// The registry record of class T, one static object per class.
template <class T>
DlgNodeClassInfo& DlgClassesNodeRecord() {
    // A static local in a function template exists once per T, so GetClassInfo and
    // DlgClassesRegisterNode reach the same object. Its address is valid before registration too,
    // but the fields are only filled in by DlgClassesRegisterNode.
    static DlgNodeClassInfo sRecord;
    return sRecord;
}
template <class T>
DlgChildClassInfo& DlgClassesChildRecord() {
    // The child counterpart, shared in the same way by GetClassInfo of a child class and
    // DlgClassesRegisterChild.
    static DlgChildClassInfo sRecord;
    return sRecord;
}

// The node type flags word of class T: 0 until the first request sets it to `flags`.
template <class T>
int32_t* DlgClassesNodeFlags(int32_t flags) {
    // 0 doubles as "not set yet". For DlgNodeStart the first call stores 0x42 and later calls
    // leave the word alone, even if a caller has changed it through the returned pointer. A word
    // that a caller clears to 0 gets its starting flags back at the next request.
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = flags;
    // The address of the class-wide word, not a copy: a write through it is seen by all nodes of
    // class T.
    return &sFlags;
}

// A concrete child class: "Baseclass_DlgChild" (0x10), class flag 0x8.
// The members a class adds after its base part: none unless the class says otherwise below.
template <class T>
void DlgClassesDescribeOwnMembers(MetaMemberList&) {}

// Adds the base part first and the class's own members second. A child class without a
// specialisation of DlgClassesDescribeOwnMembers gets the empty primary template and so ends with
// the base part alone, as DlgFolderChild does.
template <class T>
void DlgClassesDescribeChild(MetaClassDescription* desc) {
    // Static because the record is handed over by reference for a description that outlives this
    // call; being in a template, each T has its own.
    static MetaMemberRecord sMember;
    desc->AddFlags(kMetaClass_Marker8);
    desc->mpLifecycle = &DlgConcreteLifecycle<T>::kTable;
    MetaMemberList members(desc);
    members.Add(sMember, "Baseclass_DlgChild", MetaBaseClassOffset<T, DlgChild>(), GetTypeDescription<DlgChild>(),
                kMetaMember_BaseClass);
    DlgClassesDescribeOwnMembers<T>(members);
}

// A concrete child-set class: "Baseclass_DlgChildSet" (0x10).
template <class T>
void DlgClassesDescribeSet(MetaClassDescription* desc) {
    // Unlike children and nodes, a set class takes the standard lifecycle and no class flag, and
    // it has no hook for members of its own.
    static MetaMemberRecord sMember;
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaMemberList members(desc);
    members.Add(sMember, "Baseclass_DlgChildSet", MetaBaseClassOffset<T, DlgChildSet>(),
                GetTypeDescription<DlgChildSet>(), kMetaMember_BaseClass);
}

// A concrete node class: "Baseclass_DlgNode" (0x10), class flag 0x8; the builder of a class
// with child sets adds them after it.
template <class T>
MetaMemberList DlgClassesDescribeNodeBase(MetaClassDescription* desc, MetaMemberRecord& base) {
    // The caller supplies the record for the base part, since this function is shared by builders
    // that keep their records differently: DlgClassesDescribePlainNode has a single static, while
    // the builders of nodes with sets use element 0 of an array.
    desc->AddFlags(kMetaClass_Marker8);
    desc->mpLifecycle = &DlgConcreteLifecycle<T>::kTable;
    MetaMemberList members(desc);
    members.Add(base, "Baseclass_DlgNode", MetaBaseClassOffset<T, DlgNode>(), GetTypeDescription<DlgNode>(),
                kMetaMember_BaseClass);
    // The list is returned so that the caller goes on adding to it; what it adds comes after the
    // base part.
    return members;
}
template <class T>
void DlgClassesDescribePlainNode(MetaClassDescription* desc) {
    // One record per T is enough here: further members bring their own static records in the
    // DlgClassesDescribeOwnMembers specialisation.
    static MetaMemberRecord sBase;
    MetaMemberList members = DlgClassesDescribeNodeBase<T>(desc, sBase);
    DlgClassesDescribeOwnMembers<T>(members);
}

// Appends `set` to `pOutSets`, growing by the larger of 10 and the capacity.
void DlgClassesAppendSet(DCArray<Ptr<DlgChildSet>>& pOutSets, DlgChildSet& set) {
    // Room is made only when the array is full. A capacity of 0 or 10 asks for 10 more, as the
    // comparison is strict, and a capacity of 20 asks for 20 more.
    if (pOutSets.GetSize() == pOutSets.GetCapacity())
        pOutSets.Resize(pOutSets.GetCapacity() > 10 ? pOutSets.GetCapacity() : 10);
    // The Ptr refers to a set embedded in its node, so the entry is of use only as long as that
    // node lives.
    pOutSets.AddElement(Ptr<DlgChildSet>(&set));
}

// ---- The members of the classes that add data -----------------------------------------------

// Copies the fields a class with one child set adds to that set (none for most).
template <class T>
void DlgClassesCopyOwnFields(T&, const T&) {}
// A plain overload is preferred to the template above for its own class. A class that gains a
// field without an overload here still compiles, but takes the empty template, and assignment then
// leaves the field as it was. The copy constructor does not come through here: its initialiser
// list in KV_DLG_NODE_WITH_SETS_LIFE has to name the same fields.
void DlgClassesCopyOwnFields(DlgNodeSequence& to, const DlgNodeSequence& from) {
    to.mPlaybackMode = from.mPlaybackMode;
    to.mLifetimeMode = from.mLifetimeMode;
    to.mElemUseCriteria = from.mElemUseCriteria;
}
// The set mPElements is left out because the assignment operator copies it before calling this;
// the same holds for the sets of the other overloads.
void DlgClassesCopyOwnFields(DlgNodeParallel& to, const DlgNodeParallel& from) {
    to.mElemUseCriteria = from.mElemUseCriteria;
}
void DlgClassesCopyOwnFields(DlgNodeStats& to, const DlgNodeStats& from) {
    to.mStatsType = from.mStatsType;
    to.mhImage = from.mhImage;
    to.mDisplayText = from.mDisplayText;
}

// An int32 member with named values, added in the given order (each new name becomes the head).
MetaMemberRecord& DlgClassesAddEnum(MetaMemberList& members, MetaMemberRecord& record, const char* name,
                                    int64_t offset, std::initializer_list<std::pair<MetaValueName*, std::pair<const char*, int32_t>>> values) {
    // The member is an ordinary int to the reflection system; the flag marks it as having value
    // names. Each MetaValueName must be static in the caller, because only its address travels
    // through the list.
    MetaMemberRecord& member = members.Add(record, name, offset, GetTypeDescription<int>(), kMetaMember_EnumValues);
    for (const auto& value : values)
        MetaMemberList::AddValueName(member, *value.first, value.second.first, value.second.second);
    return member;
}

// Specialisations have to stand before the first use that would instantiate the primary template
// for the same class, which means above the KV_DLG_ macro lines below. Placed after them, the
// program would be ill-formed, and a compiler need not report it.
template <>
void DlgClassesDescribeOwnMembers<DlgChoice>(MetaMemberList& members) {
    static MetaMemberRecord sMember;
    // DlgConditionSet is the second base of DlgChoice, so it sits at its own offset within the
    // object; MetaBaseClassOffset works that out from the two types. The DlgChild part has already
    // been added by DlgClassesDescribeChild.
    members.Add(sMember, "Baseclass_DlgConditionSet", MetaBaseClassOffset<DlgChoice, DlgConditionSet>(),
                GetTypeDescription<DlgConditionSet>(), kMetaMember_BaseClass);
}

template <>
void DlgClassesDescribeOwnMembers<DlgNodeWait>(MetaMemberList& members) {
    // Same shape as DlgChoice: the wait node is a DlgNode first and a DlgConditionSet second, and
    // the node part is already in the list when this runs.
    static MetaMemberRecord sMember;
    members.Add(sMember, "Baseclass_DlgConditionSet", MetaBaseClassOffset<DlgNodeWait, DlgConditionSet>(),
                GetTypeDescription<DlgConditionSet>(), kMetaMember_BaseClass);
}

template <>
void DlgClassesDescribeOwnMembers<DlgNodeSequence::Element>(MetaMemberList& members) {
    using E = DlgNodeSequence::Element;
    static MetaMemberRecord sMembers[2];
    static MetaValueName sRepeat[8], sPosition[3];
    // As each name goes to the head, walking the finished list gives the reverse of this order:
    // eOne (2), eTwo (3) and so on to eSix (7), then eIndefinitely (1) and finally eMaxPlusOne
    // (8). The stored numbers are thus one higher than the counts they name.
    DlgClassesAddEnum(members, sMembers[0], "mRepeat", KV_META_OFFSET_OF(E, mRepeat),
                      {{&sRepeat[0], {"eMaxPlusOne", E::eMaxPlusOne}}, {&sRepeat[1], {"eIndefinitely", E::eIndefinitely}},
                       {&sRepeat[2], {"eSix", E::eSix}}, {&sRepeat[3], {"eFive", E::eFive}},
                       {&sRepeat[4], {"eFour", E::eFour}}, {&sRepeat[5], {"eThree", E::eThree}},
                       {&sRepeat[6], {"eTwo", E::eTwo}}, {&sRepeat[7], {"eOne", E::eOne}}});
    // Index 0 is eMaxPlusOne, the first pair above, and it alone gets this bit. Reordering the
    // pairs without changing the index would mark another name.
    sRepeat[0].mFlags |= 0x20;
    DlgClassesAddEnum(members, sMembers[1], "mPlayPosition", KV_META_OFFSET_OF(E, mPlayPosition),
                      {{&sPosition[0], {"eLast", E::eLast}}, {&sPosition[1], {"eFirst", E::eFirst}},
                       {&sPosition[2], {"eUnspecified", E::eUnspecified}}});
}

// mElements is missing on purpose: KV_DLG_NODE_WITH_ONE_SET adds the set before it calls this,
// which gives base, mElements, mPlaybackMode, mLifetimeMode, mElemUseCriteria.
template <>
void DlgClassesDescribeOwnMembers<DlgNodeSequence>(MetaMemberList& members) {
    using S = DlgNodeSequence;
    static MetaMemberRecord sMembers[3];
    static MetaValueName sPlayback[2], sLifetime[3];
    DlgClassesAddEnum(members, sMembers[0], "mPlaybackMode", KV_META_OFFSET_OF(S, mPlaybackMode),
                      {{&sPlayback[0], {"eShuffle", S::eShuffle}}, {&sPlayback[1], {"eSequential", S::eSequential}}});
    DlgClassesAddEnum(members, sMembers[1], "mLifetimeMode", KV_META_OFFSET_OF(S, mLifetimeMode),
                      {{&sLifetime[0], {"eSingleSequenceRepeatFinal", S::eSingleSequenceRepeatFinal}},
                       {&sLifetime[1], {"eSingleSequence", S::eSingleSequence}},
                       {&sLifetime[2], {"eLooping", S::eLooping}}});
    members.Add(sMembers[2], "mElemUseCriteria", KV_META_OFFSET_OF(S, mElemUseCriteria),
                GetTypeDescription<DlgNodeCriteria>(), kMetaMember_Marker20);
}

template <>
void DlgClassesDescribeOwnMembers<DlgNodeParallel>(MetaMemberList& members) {
    // Follows mPElements, which the macro has added by then.
    static MetaMemberRecord sMember;
    members.Add(sMember, "mElemUseCriteria", KV_META_OFFSET_OF(DlgNodeParallel, mElemUseCriteria),
                GetTypeDescription<DlgNodeCriteria>(), kMetaMember_Marker20);
}

template <>
void DlgClassesDescribeOwnMembers<DlgNodeJump>(MetaMemberList& members) {
    using J = DlgNodeJump;
    // The order of the Add calls is the stored order and differs from the declaration order in one
    // place: mChoiceTransparency comes before mVisibilityBehavior here, though the class declares
    // it after. Sorting these calls to match the class would change the layout.
    static MetaMemberRecord sMembers[7];
    static MetaValueName sTarget[3], sBehavior[3], sVisibility[3];
    members.Add(sMembers[0], "mJumpToLink", KV_META_OFFSET_OF(J, mJumpToLink), GetTypeDescription<DlgNodeLink>(),
                kMetaMember_Marker20);
    members.Add(sMembers[1], "mJumpToName", KV_META_OFFSET_OF(J, mJumpToName), GetTypeDescription<Symbol>());
    DlgClassesAddEnum(members, sMembers[2], "mJumpTargetClass", KV_META_OFFSET_OF(J, mJumpTargetClass),
                      {{&sTarget[0], {"eToNodeAfterParentWaitNode", J::eToNodeAfterParentWaitNode}},
                       {&sTarget[1], {"eToParent", J::eToParent}}, {&sTarget[2], {"eToName", J::eToName}}});
    DlgClassesAddEnum(members, sMembers[3], "mJumpBehavior", KV_META_OFFSET_OF(J, mJumpBehavior),
                      {{&sBehavior[0], {"eJumpAndExecute", J::eJumpAndExecute}},
                       {&sBehavior[1], {"eJumpExecuteAndReturn", J::eJumpExecuteAndReturn}},
                       {&sBehavior[2], {"eReturn", J::eReturn}}});
    // A plain int without value names, although it stands between two members that have them.
    members.Add(sMembers[4], "mChoiceTransparency", KV_META_OFFSET_OF(J, mChoiceTransparency),
                GetTypeDescription<int>());
    // The last name is "eReturn" in the description but eVisibilityReturn in the code. Both enums
    // are unscoped and share the scope of DlgNodeJump, where JumpBehavior already uses eReturn.
    // Both enumerators have the value 3.
    DlgClassesAddEnum(members, sMembers[5], "mVisibilityBehavior", KV_META_OFFSET_OF(J, mVisibilityBehavior),
                      {{&sVisibility[0], {"eIgnoreVisibility", J::eIgnoreVisibility}},
                       {&sVisibility[1], {"eObeyVisibility", J::eObeyVisibility}},
                       {&sVisibility[2], {"eReturn", J::eVisibilityReturn}}});
    members.Add(sMembers[6], "mhJumpToDlg", KV_META_OFFSET_OF(J, mhJumpToDlg), GetTypeDescription<Handle<Dlg>>());
}

template <>
void DlgClassesDescribeOwnMembers<DlgNodeStart>(MetaMemberList& members) {
    static MetaMemberRecord sMember;
    members.Add(sMember, "mProdReportProps", KV_META_OFFSET_OF(DlgNodeStart, mProdReportProps),
                GetTypeDescription<PropertySet>());
}

template <>
void DlgClassesDescribeOwnMembers<DlgNodeCancelChoices>(MetaMemberList& members) {
    // The member has no value names; the flag is the same one that child sets and criteria are
    // added with.
    static MetaMemberRecord sMember;
    members.Add(sMember, "mCancelGroup", KV_META_OFFSET_OF(DlgNodeCancelChoices, mCancelGroup),
                GetTypeDescription<int>(), kMetaMember_Marker20);
}

template <>
void DlgClassesDescribeOwnMembers<DlgNodeLogic>(MetaMemberList& members) {
    static MetaMemberRecord sMember;
    members.Add(sMember, "mRule", KV_META_OFFSET_OF(DlgNodeLogic, mRule), GetTypeDescription<Rule>());
}

template <>
void DlgClassesDescribeOwnMembers<DlgNodeStats::Cohort>(MetaMemberList& members) {
    using C = DlgNodeStats::Cohort;
    // The Cohort has its own mhImage, separate from the member of the same name in DlgNodeStats;
    // each is described against its own class.
    static MetaMemberRecord sMembers[3];
    members.Add(sMembers[0], "mhImage", KV_META_OFFSET_OF(C, mhImage), GetTypeDescription<Handle<K3Texture>>());
    members.Add(sMembers[1], "mDisplayText1", KV_META_OFFSET_OF(C, mDisplayText1), GetTypeDescription<LanguageResProxy>());
    members.Add(sMembers[2], "mDisplayText2", KV_META_OFFSET_OF(C, mDisplayText2), GetTypeDescription<LanguageResProxy>());
}

}  // namespace

// ---- The class-wide answers of every class ---------------------------------------------------

#define KV_DLG_CHILD_CLASS(Class, id, prefix)                                                        \
    MetaClassDescription* Class::GetMetaClassDescription() const { return GetTypeDescription<Class>(); } \
    int32_t Class::GetClassID() const { return id; }                                                 \
    DlgChildClassInfo* Class::GetClassInfo() const { return &DlgClassesChildRecord<Class>(); }       \
    const String& Class::GetNamePrefix() const {                                                     \
        static NeverDestroyed<String> sPrefix(prefix);                                               \
        return sPrefix.Get();                                                                        \
    }                                                                                                \
    MetaClassDescription* MetaTypeDescriptor<Class>::Get() {                                         \
        return MetaBuildDescription<Class>(&DlgClassesDescribeChild<Class>);                         \
    }

// Child ids start at 100 and node ids run from 1 to 19, so the two ranges do not meet. The prefix
// string is built on the first GetNamePrefix call for a class and returned by reference from then
// on. Prefixes are no key: DlgNodeSequence::Element and DlgNodeParallel::PElement both answer
// "Element:".
KV_DLG_CHILD_CLASS(DlgChoice, 100, "Choice:")
KV_DLG_CHILD_CLASS(DlgChoicesChildPre, 101, "Pre Choice:")
KV_DLG_CHILD_CLASS(DlgChoicesChildPost, 102, "Post Choice:")
KV_DLG_CHILD_CLASS(DlgNodeSequence::Element, 103, "Element:")
KV_DLG_CHILD_CLASS(DlgConditionalCase, 104, "Case:")
KV_DLG_CHILD_CLASS(DlgFolderChild, 105, "Chain:")
KV_DLG_CHILD_CLASS(DlgNodeParallel::PElement, 106, "Element:")
KV_DLG_CHILD_CLASS(DlgNodeStats::Cohort, 107, "")

#define KV_DLG_CHILD_SET_CLASS(SetClass, ChildClass)                                                       \
    MetaClassDescription* SetClass::GetChildMetaClassDescription() const { return GetTypeDescription<ChildClass>(); } \
    MetaClassDescription* SetClass::GetMetaClassDescription() const { return GetTypeDescription<SetClass>(); } \
    MetaClassDescription* MetaTypeDescriptor<SetClass>::Get() {                                           \
        return MetaBuildDescription<SetClass>(&DlgClassesDescribeSet<SetClass>);                          \
    }

KV_DLG_CHILD_SET_CLASS(DlgChildSetChoice, DlgChoice)
KV_DLG_CHILD_SET_CLASS(DlgChildSetChoicesChildPre, DlgChoicesChildPre)
KV_DLG_CHILD_SET_CLASS(DlgChildSetChoicesChildPost, DlgChoicesChildPost)
KV_DLG_CHILD_SET_CLASS(DlgChildSetConditionalCase, DlgConditionalCase)
KV_DLG_CHILD_SET_CLASS(DlgNodeSequence::DlgChildSetElement, DlgNodeSequence::Element)
KV_DLG_CHILD_SET_CLASS(DlgNodeParallel::DlgChildSetElement, DlgNodeParallel::PElement)
KV_DLG_CHILD_SET_CLASS(DlgNodeStats::DlgChildSetCohort, DlgNodeStats::Cohort)

#define KV_DLG_NODE_CLASS(Class, id, flags)                                                           \
    MetaClassDescription* Class::GetMetaClassDescription() const { return GetTypeDescription<Class>(); } \
    int32_t* Class::GetNodeTypeFlags() const { return DlgClassesNodeFlags<Class>(flags); }           \
    int32_t Class::GetClassID() const { return id; }                                                 \
    DlgNodeClassInfo* Class::GetClassInfo() const { return &DlgClassesNodeRecord<Class>(); }

KV_DLG_NODE_CLASS(DlgNodeChoices, 1, 0x61)
KV_DLG_NODE_CLASS(DlgNodeConditional, 2, 0x62)
KV_DLG_NODE_CLASS(DlgNodeChore, 3, 0x01)
KV_DLG_NODE_CLASS(DlgNodeExchange, 4, 0x51)
KV_DLG_NODE_CLASS(DlgNodeExit, 5, 0x01)
KV_DLG_NODE_CLASS(DlgNodeIdle, 6, 0x01)
KV_DLG_NODE_CLASS(DlgNodeJump, 7, 0x02)
KV_DLG_NODE_CLASS(DlgNodeLogic, 8, 0x01)
KV_DLG_NODE_CLASS(DlgNodeScript, 9, 0x01)
KV_DLG_NODE_CLASS(DlgNodeSequence, 10, 0x62)
KV_DLG_NODE_CLASS(DlgNodeStart, 11, 0x42)
KV_DLG_NODE_CLASS(DlgNodeText, 12, 0x54)
KV_DLG_NODE_CLASS(DlgNodeWait, 13, 0x01)
KV_DLG_NODE_CLASS(DlgNodeNotes, 14, 0x48)
KV_DLG_NODE_CLASS(DlgNodeCancelChoices, 15, 0x01)
KV_DLG_NODE_CLASS(DlgNodeParallel, 16, 0x62)
KV_DLG_NODE_CLASS(DlgNodeMarker, 17, 0x01)
KV_DLG_NODE_CLASS(DlgNodeStoryBoard, 18, 0x08)
KV_DLG_NODE_CLASS(DlgNodeStats, 19, 0x62)

#define KV_DLG_PLAIN_NODE_DESCRIPTION(Class)                                  \
    MetaClassDescription* MetaTypeDescriptor<Class>::Get() {                  \
        return MetaBuildDescription<Class>(&DlgClassesDescribePlainNode<Class>); \
    }

KV_DLG_PLAIN_NODE_DESCRIPTION(DlgNodeExit)
KV_DLG_PLAIN_NODE_DESCRIPTION(DlgNodeJump)
KV_DLG_PLAIN_NODE_DESCRIPTION(DlgNodeLogic)
KV_DLG_PLAIN_NODE_DESCRIPTION(DlgNodeStart)
KV_DLG_PLAIN_NODE_DESCRIPTION(DlgNodeWait)
KV_DLG_PLAIN_NODE_DESCRIPTION(DlgNodeCancelChoices)

// A marker declares support (operation 4) like the notes and story-board nodes.
MetaClassDescription* MetaTypeDescriptor<DlgNodeMarker>::Get() {
    // The plain-node builder does the whole description first, and the operation is then added to
    // the result. The entry is static for the same reason as the member records: it is passed by
    // reference and must outlast the call.
    return MetaBuildDescription<DlgNodeMarker>([](MetaClassDescription* desc) {
        static MetaOperationEntry sOperation;
        DlgClassesDescribePlainNode<DlgNodeMarker>(desc);
        MetaAddOperation(desc, sOperation, eMetaOperation_DeclareSupport, &MetaOperation_AnswerDone);
    });
}

// The life of a node class with child sets: its sets are entered in its map at construction
// (a copy enters its own copies), the map is emptied before the sets go, and an assignment
// copies the sets' children.
#define KV_DLG_NODE_WITH_SETS_LIFE(Class, ...)                  \
    Class::Class() : DlgNode(1) { EnterChildSets(); }            \
    Class::Class(const Class& other) : DlgNode(other), __VA_ARGS__ { EnterChildSets(); } \
    Class::~Class() { mChildSets.clear(); }

// The arguments are the copy constructor's initialisers after the base. A member left out would
// silently take its default instead of the source's value; without mPlaybackMode, a copy of a
// shuffling sequence would be sequential. EnterChildSets runs in the constructor body, when the
// sets already exist. The destructor body runs before members are destroyed and the inherited map
// goes after them, so without the clear the map would for a while hold pointers to dead sets.
KV_DLG_NODE_WITH_SETS_LIFE(DlgNodeChoices, mChoices(other.mChoices), mPreChoice(other.mPreChoice),
                           mPostChoice(other.mPostChoice))
KV_DLG_NODE_WITH_SETS_LIFE(DlgNodeConditional, mCases(other.mCases))
KV_DLG_NODE_WITH_SETS_LIFE(DlgNodeSequence, mElements(other.mElements), mPlaybackMode(other.mPlaybackMode),
                           mLifetimeMode(other.mLifetimeMode), mElemUseCriteria(other.mElemUseCriteria))
KV_DLG_NODE_WITH_SETS_LIFE(DlgNodeParallel, mPElements(other.mPElements), mElemUseCriteria(other.mElemUseCriteria))
KV_DLG_NODE_WITH_SETS_LIFE(DlgNodeStats, mCohorts(other.mCohorts), mStatsType(other.mStatsType),
                           mhImage(other.mhImage), mDisplayText(other.mDisplayText))

// ---- Choices ---------------------------------------------------------------------------------

void DlgNodeChoices::EnterChildSets() {
    // The map gets pointers to this object's own members, which is why each constructor, the
    // copying one included, has to call this.
    AddChildSet(Symbol("choices"), Ptr<DlgChildSet>(&mChoices));
    AddChildSet(Symbol("pre-choices"), Ptr<DlgChildSet>(&mPreChoice));
    AddChildSet(Symbol("post-choices"), Ptr<DlgChildSet>(&mPostChoice));
}

// Assigns into the existing sets, whose addresses do not change, so they are not entered in the
// map again.
DlgNodeChoices& DlgNodeChoices::operator=(const DlgNodeChoices& other) {
    // Assigning a node to itself changes nothing.
    if (this != &other) {
        DlgNode::operator=(other);
        mChoices = other.mChoices;
        mPreChoice = other.mPreChoice;
        mPostChoice = other.mPostChoice;
    }
    return *this;
}

// Appends in the order pre-choices, choices, post-choices, which differs from both EnterChildSets
// and the description, where the choices come first. The array is not emptied beforehand and the
// result is its total size: one that held 2 sets on entry gives 5, not 3.
int32_t DlgNodeChoices::GetChildSets(DCArray<Ptr<DlgChildSet>>& pOutSets) {
    DlgClassesAppendSet(pOutSets, mPreChoice);
    DlgClassesAppendSet(pOutSets, mChoices);
    DlgClassesAppendSet(pOutSets, mPostChoice);
    return pOutSets.GetSize();
}

MetaClassDescription* MetaTypeDescriptor<DlgNodeChoices>::Get() {
    return MetaBuildDescription<DlgNodeChoices>([](MetaClassDescription* desc) {
        // One record per member, with element 0 for the node base. Adding a member means enlarging
        // the array and using a fresh element.
        static MetaMemberRecord sMembers[4];
        MetaMemberList members = DlgClassesDescribeNodeBase<DlgNodeChoices>(desc, sMembers[0]);
        members.Add(sMembers[1], "mChoices", KV_META_OFFSET_OF(DlgNodeChoices, mChoices),
                    GetTypeDescription<DlgChildSetChoice>(), kMetaMember_Marker20);
        members.Add(sMembers[2], "mPreChoice", KV_META_OFFSET_OF(DlgNodeChoices, mPreChoice),
                    GetTypeDescription<DlgChildSetChoicesChildPre>(), kMetaMember_Marker20);
        members.Add(sMembers[3], "mPostChoice", KV_META_OFFSET_OF(DlgNodeChoices, mPostChoice),
                    GetTypeDescription<DlgChildSetChoicesChildPost>(), kMetaMember_Marker20);
    });
}

// ---- The classes with one child set -----------------------------------------------------------

// The operations of a class with one child set; its fields besides the set are copied by
// DlgClassesCopyOwnFields.
#define KV_DLG_NODE_ONE_SET_OPERATIONS(Class, member, setName)                                  \
    void Class::EnterChildSets() { AddChildSet(Symbol(setName), Ptr<DlgChildSet>(&member)); }    \
    Class& Class::operator=(const Class& other) {                                               \
        if (this != &other) {                                                                   \
            DlgNode::operator=(other);                                                          \
            member = other.member;                                                              \
            DlgClassesCopyOwnFields(*this, other);                                              \
        }                                                                                       \
        return *this;                                                                           \
    }                                                                                           \
    int32_t Class::GetChildSets(DCArray<Ptr<DlgChildSet>>& pOutSets) {                          \
        DlgClassesAppendSet(pOutSets, member);                                                  \
        return pOutSets.GetSize();                                                              \
    }

// ... stored as the node base, the set, then the class's own members.
#define KV_DLG_NODE_WITH_ONE_SET(Class, member, setName)                                        \
    KV_DLG_NODE_ONE_SET_OPERATIONS(Class, member, setName)                                      \
    MetaClassDescription* MetaTypeDescriptor<Class>::Get() {                                    \
        return MetaBuildDescription<Class>([](MetaClassDescription* desc) {                    \
            static MetaMemberRecord sMembers[2];                                                \
            MetaMemberList members = DlgClassesDescribeNodeBase<Class>(desc, sMembers[0]);      \
            members.Add(sMembers[1], #member, KV_META_OFFSET_OF(Class, member),                 \
                        GetTypeDescription<decltype(Class::member)>(), kMetaMember_Marker20);   \
            DlgClassesDescribeOwnMembers<Class>(members);                                       \
        });                                                                                     \
    }

// The stored member name is the C++ name turned into a string, so renaming mCases would also
// rename it in the description. The conditional node has nothing beyond its set: both
// DlgClassesCopyOwnFields and DlgClassesDescribeOwnMembers fall back to their empty templates for
// it.
KV_DLG_NODE_WITH_ONE_SET(DlgNodeConditional, mCases, "cases")
KV_DLG_NODE_WITH_ONE_SET(DlgNodeSequence, mElements, "elements")
KV_DLG_NODE_WITH_ONE_SET(DlgNodeParallel, mPElements, "pelements")

// The stats node stores its kind before its cohorts, its image and text after them.
KV_DLG_NODE_ONE_SET_OPERATIONS(DlgNodeStats, mCohorts, "cohorts")

MetaClassDescription* MetaTypeDescriptor<DlgNodeStats>::Get() {
    // Written out by hand because KV_DLG_NODE_WITH_ONE_SET always puts the set directly after the
    // base. The operations are still the shared ones, so fields are copied by the DlgNodeStats
    // overload above.
    return MetaBuildDescription<DlgNodeStats>([](MetaClassDescription* desc) {
        using S = DlgNodeStats;
        static MetaMemberRecord sMembers[5];
        static MetaValueName sTypes[3];
        MetaMemberList members = DlgClassesDescribeNodeBase<S>(desc, sMembers[0]);
        // These pairs run upwards, unlike the enums above, so walking the list from its head gives
        // kTumultra (3), kExtended (2), kChoices (1).
        DlgClassesAddEnum(members, sMembers[1], "mStatsType", KV_META_OFFSET_OF(S, mStatsType),
                          {{&sTypes[0], {"kChoices", S::kChoices}}, {&sTypes[1], {"kExtended", S::kExtended}},
                           {&sTypes[2], {"kTumultra", S::kTumultra}}});
        members.Add(sMembers[2], "mCohorts", KV_META_OFFSET_OF(S, mCohorts), GetTypeDescription<S::DlgChildSetCohort>(),
                    kMetaMember_Marker20);
        members.Add(sMembers[3], "mhImage", KV_META_OFFSET_OF(S, mhImage), GetTypeDescription<Handle<K3Texture>>());
        members.Add(sMembers[4], "mDisplayText", KV_META_OFFSET_OF(S, mDisplayText),
                    GetTypeDescription<LanguageResProxy>());
    });
}

#undef KV_DLG_NODE_WITH_ONE_SET
#undef KV_DLG_NODE_ONE_SET_OPERATIONS
#undef KV_DLG_NODE_WITH_SETS_LIFE
#undef KV_DLG_PLAIN_NODE_DESCRIPTION
#undef KV_DLG_NODE_CLASS
#undef KV_DLG_CHILD_SET_CLASS
#undef KV_DLG_CHILD_CLASS

// ---- Registration ------------------------------------------------------------------------------

namespace {

// Fills the record of node class T: its flags are read from a node made for the purpose.
template <class T, class Factory>
void DlgClassesRegisterNode(const char* name) {
    // The record keeps pointers to the factory and the prototype, so both are static and stay at
    // the same address across repeated registrations.
    static Factory sFactory;
    static NeverDestroyed<T> sPrototype;
    DlgNodeClassInfo& record = DlgClassesNodeRecord<T>();
    record.mClassName = Symbol(name);
    record.mClassID = sPrototype.Get().GetClassID();
    {
        // The flags live in a class-wide word, so the probe serves only to make the virtual call
        // and can go at the end of the block.
        T probe;
        // Copies the value. A later write through GetNodeTypeFlags changes the class-wide word but
        // not this field.
        record.mTypeFlags = *probe.GetNodeTypeFlags();
    }
    record.mpFactory = &sFactory;
    record.mpPrototype = &sPrototype.Get();
    // Comes after every field above is set, so the registry is never handed a half-filled record.
    DlgNodeClassInfo::Register(&record);
    // Described now, so that a dialog read before any node of the class was written finds the
    // class by its stored type name.
    GetTypeDescription<T>();
}

template <class T>
void DlgClassesRegisterChild(const char* name, int32_t parentClassID) {
    // Children need no factory or type flags here; the prototype is the only object the record
    // points to.
    static NeverDestroyed<T> sPrototype;
    DlgChildClassInfo& record = DlgClassesChildRecord<T>();
    record.mpPrototype = &sPrototype.Get();
    record.mClassName = Symbol(name);
    record.mClassID = sPrototype.Get().GetClassID();
    // The id of the node class that owns this kind of child, passed as a bare number, so it has to
    // agree with that node's KV_DLG_NODE_CLASS line.
    record.mParentClassID = parentClassID;
    DlgChildClassInfo::Register(&record);
    GetTypeDescription<T>();
}

}  // namespace

void DlgRegisterNodeAndChildClasses() {
    // One filled registry is enough to make the call do nothing, so a second call without an
    // unregistration in between neither adds records twice nor repeats the two set-up calls below.
    if (!DlgNodeClassInfo::GetRegistry().IsEmpty() || !DlgChildClassInfo::GetRegistry().IsEmpty())
        return;
    // Both set-up calls come before the first class is registered, and so before any prototype or
    // probe is constructed by this function.
    Dlg_InstallRegenerateDefault();
    InitChainContexts();
    // The order of the node-class list, which the dialog system's start-up fixes.
    DlgClassesRegisterNode<DlgNodeCancelChoices, DlgNodeFactoryCancelChoices>("Cancel Choices");
    // The sequence follows neither ids nor names: Cancel Choices (15) comes before Choices (1),
    // and Notes before Marker. The two template arguments must name the same class, as the
    // template does not check that the factory belongs to T.
    DlgClassesRegisterNode<DlgNodeChoices, DlgNodeFactoryChoices>("Choices");
    DlgClassesRegisterNode<DlgNodeConditional, DlgNodeFactoryConditional>("Conditional");
    DlgClassesRegisterNode<DlgNodeChore, DlgNodeFactoryChore>("Chore");
    DlgClassesRegisterNode<DlgNodeExchange, DlgNodeFactoryExchange>("Exchange");
    DlgClassesRegisterNode<DlgNodeExit, DlgNodeFactoryExit>("Exit");
    DlgClassesRegisterNode<DlgNodeIdle, DlgNodeFactoryIdle>("Idle");
    DlgClassesRegisterNode<DlgNodeJump, DlgNodeFactoryJump>("Jump");
    DlgClassesRegisterNode<DlgNodeLogic, DlgNodeFactoryLogic>("Logic");
    DlgClassesRegisterNode<DlgNodeNotes, DlgNodeFactoryNotes>("Notes");
    DlgClassesRegisterNode<DlgNodeMarker, DlgNodeFactoryMarker>("Marker");
    DlgClassesRegisterNode<DlgNodeScript, DlgNodeFactoryScript>("Script");
    DlgClassesRegisterNode<DlgNodeSequence, DlgNodeFactorySequence>("Sequence");
    DlgClassesRegisterNode<DlgNodeParallel, DlgNodeFactoryParallel>("Parallel");
    DlgClassesRegisterNode<DlgNodeStart, DlgNodeFactoryStart>("Start");
    DlgClassesRegisterNode<DlgNodeStats, DlgNodeFactoryStats>("Stats");
    DlgClassesRegisterNode<DlgNodeText, DlgNodeFactoryText>("Text");
    DlgClassesRegisterNode<DlgNodeWait, DlgNodeFactoryWait>("Wait");
    DlgClassesRegisterNode<DlgNodeStoryBoard, DlgNodeFactoryStoryBoard>("StoryBoard");
    // No node registered above has the id 21; their ids end at 19. The remaining children name an
    // owner from that list.
    DlgClassesRegisterChild<DlgFolderChild>("Folder Child", 21);
    // Three child classes share owner 1, DlgNodeChoices, one for each of its sets.
    DlgClassesRegisterChild<DlgChoice>("Choice", 1);
    DlgClassesRegisterChild<DlgChoicesChildPre>("Pre-Choice", 1);
    DlgClassesRegisterChild<DlgChoicesChildPost>("Post-Choice", 1);
    DlgClassesRegisterChild<DlgConditionalCase>("Case", 2);
    // Owner 10 is DlgNodeSequence and 16 below is DlgNodeParallel. Their element classes share a
    // prefix, so the names "Element" and "PElement" are what tell them apart here.
    DlgClassesRegisterChild<DlgNodeSequence::Element>("Element", 10);
    DlgClassesRegisterChild<DlgNodeParallel::PElement>("PElement", 16);
    DlgClassesRegisterChild<DlgNodeStats::Cohort>("Cohort", 19);
}

void DlgUnregisterNodeAndChildClasses() {
    // Only the registries are emptied. The records, factories and prototypes are function statics
    // and remain, so a later DlgRegisterNodeAndChildClasses passes its guard, fills in the same
    // records again and registers them without constructing new prototypes.
    ClearNodeClassInfos();
    ClearChildClassInfos();
}
