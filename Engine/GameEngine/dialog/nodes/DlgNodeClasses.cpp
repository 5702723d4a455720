#include "dialog/nodes/DlgNodeClasses.h"

#include "core/memory/NeverDestroyed.h"
#include "dialog/DlgClassRegistry.h"
#include "meta/MetaOperation.h"

// ---- Class-wide records ----------------------------------------------------------------------

namespace {

// The type description of a concrete child class: "Baseclass_DlgChild" (0x10), class flag 0x8.
template <class T>
void DlgClassesDescribeChild(MetaClassDescription* desc) {
    static MetaMemberRecord sMember;
    desc->AddFlags(kMetaClass_Marker8);
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaMemberList members(desc);
    members.Add(sMember, "Baseclass_DlgChild", MetaBaseClassOffset<T, DlgChild>(), GetTypeDescription<DlgChild>(),
                kMetaMember_BaseClass);
}

// The type description of a concrete child-set class: "Baseclass_DlgChildSet" (0x10).
template <class T>
void DlgClassesDescribeSet(MetaClassDescription* desc) {
    static MetaMemberRecord sMember;
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaMemberList members(desc);
    members.Add(sMember, "Baseclass_DlgChildSet", MetaBaseClassOffset<T, DlgChildSet>(),
                GetTypeDescription<DlgChildSet>(), kMetaMember_BaseClass);
}

// The type description of a concrete node class: "Baseclass_DlgNode" (0x10), then the child
// sets in member order (0x20), class flag 0x8.
template <class T, int kSets>
struct DlgClassesNodeMembers {
    struct SetMember {
        const char* mpName;
        int64_t mOffset;
        MetaClassDescription* mpType;
    };
    static void Describe(MetaClassDescription* desc, const SetMember (&sets)[kSets == 0 ? 1 : kSets]) {
        static MetaMemberRecord sMembers[kSets + 1];
        desc->AddFlags(kMetaClass_Marker8);
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "Baseclass_DlgNode", MetaBaseClassOffset<T, DlgNode>(), GetTypeDescription<DlgNode>(),
                    kMetaMember_BaseClass);
        for (int i = 0; i < kSets; ++i)
            members.Add(sMembers[i + 1], sets[i].mpName, sets[i].mOffset, sets[i].mpType, kMetaMember_Marker20);
    }
};

// Appends `set` to `pOutSets`, growing by the larger of 10 and the capacity.
void DlgClassesAppendSet(DCArray<Ptr<DlgChildSet>>& pOutSets, DlgChildSet* set) {
    if (pOutSets.GetSize() == pOutSets.GetCapacity())
        pOutSets.Resize(pOutSets.GetCapacity() > 10 ? pOutSets.GetCapacity() : 10);
    pOutSets.AddElement(Ptr<DlgChildSet>(set));
}


DlgChildClassInfo gDlgChildRecord_DlgChoice;
DlgChildClassInfo gDlgChildRecord_DlgChoicesChildPre;
DlgChildClassInfo gDlgChildRecord_DlgChoicesChildPost;
DlgChildClassInfo gDlgChildRecord_DlgNodeSequence_Element;
DlgChildClassInfo gDlgChildRecord_DlgConditionalCase;
DlgChildClassInfo gDlgChildRecord_DlgFolderChild;
DlgChildClassInfo gDlgChildRecord_DlgNodeParallel_PElement;
DlgChildClassInfo gDlgChildRecord_DlgNodeStats_Cohort;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeChoices;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeConditional;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeChore;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeExchange;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeExit;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeIdle;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeJump;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeLogic;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeScript;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeSequence;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeStart;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeText;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeWait;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeNotes;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeCancelChoices;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeParallel;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeMarker;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeStoryBoard;
DlgNodeClassInfo gDlgNodeRecord_DlgNodeStats;

}  // namespace

// ---- Child classes -----------------------------------------------------------------------------

MetaClassDescription* DlgChoice::GetMetaClassDescription() const { return GetTypeDescription<DlgChoice>(); }
int32_t DlgChoice::GetClassID() const { return 100; }
DlgChildClassInfo* DlgChoice::GetClassInfo() const { return &gDlgChildRecord_DlgChoice; }
const String& DlgChoice::GetNamePrefix() const {
    static NeverDestroyed<String> sPrefix("Choice:");
    return sPrefix.Get();
}
MetaClassDescription* MetaTypeDescriptor<DlgChoice>::Get() {
    return MetaBuildDescription<DlgChoice>(&DlgClassesDescribeChild<DlgChoice>);
}

MetaClassDescription* DlgChoicesChildPre::GetMetaClassDescription() const { return GetTypeDescription<DlgChoicesChildPre>(); }
int32_t DlgChoicesChildPre::GetClassID() const { return 101; }
DlgChildClassInfo* DlgChoicesChildPre::GetClassInfo() const { return &gDlgChildRecord_DlgChoicesChildPre; }
const String& DlgChoicesChildPre::GetNamePrefix() const {
    static NeverDestroyed<String> sPrefix("Pre Choice:");
    return sPrefix.Get();
}
MetaClassDescription* MetaTypeDescriptor<DlgChoicesChildPre>::Get() {
    return MetaBuildDescription<DlgChoicesChildPre>(&DlgClassesDescribeChild<DlgChoicesChildPre>);
}

MetaClassDescription* DlgChoicesChildPost::GetMetaClassDescription() const { return GetTypeDescription<DlgChoicesChildPost>(); }
int32_t DlgChoicesChildPost::GetClassID() const { return 102; }
DlgChildClassInfo* DlgChoicesChildPost::GetClassInfo() const { return &gDlgChildRecord_DlgChoicesChildPost; }
const String& DlgChoicesChildPost::GetNamePrefix() const {
    static NeverDestroyed<String> sPrefix("Post Choice:");
    return sPrefix.Get();
}
MetaClassDescription* MetaTypeDescriptor<DlgChoicesChildPost>::Get() {
    return MetaBuildDescription<DlgChoicesChildPost>(&DlgClassesDescribeChild<DlgChoicesChildPost>);
}

MetaClassDescription* DlgNodeSequence::Element::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeSequence::Element>(); }
int32_t DlgNodeSequence::Element::GetClassID() const { return 103; }
DlgChildClassInfo* DlgNodeSequence::Element::GetClassInfo() const { return &gDlgChildRecord_DlgNodeSequence_Element; }
const String& DlgNodeSequence::Element::GetNamePrefix() const {
    static NeverDestroyed<String> sPrefix("Element:");
    return sPrefix.Get();
}
MetaClassDescription* MetaTypeDescriptor<DlgNodeSequence::Element>::Get() {
    return MetaBuildDescription<DlgNodeSequence::Element>(&DlgClassesDescribeChild<DlgNodeSequence::Element>);
}

MetaClassDescription* DlgConditionalCase::GetMetaClassDescription() const { return GetTypeDescription<DlgConditionalCase>(); }
int32_t DlgConditionalCase::GetClassID() const { return 104; }
DlgChildClassInfo* DlgConditionalCase::GetClassInfo() const { return &gDlgChildRecord_DlgConditionalCase; }
const String& DlgConditionalCase::GetNamePrefix() const {
    static NeverDestroyed<String> sPrefix("Case:");
    return sPrefix.Get();
}
MetaClassDescription* MetaTypeDescriptor<DlgConditionalCase>::Get() {
    return MetaBuildDescription<DlgConditionalCase>(&DlgClassesDescribeChild<DlgConditionalCase>);
}

MetaClassDescription* DlgFolderChild::GetMetaClassDescription() const { return GetTypeDescription<DlgFolderChild>(); }
int32_t DlgFolderChild::GetClassID() const { return 105; }
DlgChildClassInfo* DlgFolderChild::GetClassInfo() const { return &gDlgChildRecord_DlgFolderChild; }
const String& DlgFolderChild::GetNamePrefix() const {
    static NeverDestroyed<String> sPrefix("Chain:");
    return sPrefix.Get();
}
MetaClassDescription* MetaTypeDescriptor<DlgFolderChild>::Get() {
    return MetaBuildDescription<DlgFolderChild>(&DlgClassesDescribeChild<DlgFolderChild>);
}

MetaClassDescription* DlgNodeParallel::PElement::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeParallel::PElement>(); }
int32_t DlgNodeParallel::PElement::GetClassID() const { return 106; }
DlgChildClassInfo* DlgNodeParallel::PElement::GetClassInfo() const { return &gDlgChildRecord_DlgNodeParallel_PElement; }
const String& DlgNodeParallel::PElement::GetNamePrefix() const {
    static NeverDestroyed<String> sPrefix("Element:");
    return sPrefix.Get();
}
MetaClassDescription* MetaTypeDescriptor<DlgNodeParallel::PElement>::Get() {
    return MetaBuildDescription<DlgNodeParallel::PElement>(&DlgClassesDescribeChild<DlgNodeParallel::PElement>);
}

MetaClassDescription* DlgNodeStats::Cohort::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeStats::Cohort>(); }
int32_t DlgNodeStats::Cohort::GetClassID() const { return 107; }
DlgChildClassInfo* DlgNodeStats::Cohort::GetClassInfo() const { return &gDlgChildRecord_DlgNodeStats_Cohort; }
const String& DlgNodeStats::Cohort::GetNamePrefix() const {
    static NeverDestroyed<String> sPrefix("");
    return sPrefix.Get();
}
MetaClassDescription* MetaTypeDescriptor<DlgNodeStats::Cohort>::Get() {
    return MetaBuildDescription<DlgNodeStats::Cohort>(&DlgClassesDescribeChild<DlgNodeStats::Cohort>);
}

// ---- Child-set classes -------------------------------------------------------------------------

MetaClassDescription* DlgChildSetChoice::GetChildMetaClassDescription() const { return GetTypeDescription<DlgChoice>(); }
MetaClassDescription* DlgChildSetChoice::GetMetaClassDescription() const { return GetTypeDescription<DlgChildSetChoice>(); }
MetaClassDescription* MetaTypeDescriptor<DlgChildSetChoice>::Get() {
    return MetaBuildDescription<DlgChildSetChoice>(&DlgClassesDescribeSet<DlgChildSetChoice>);
}

MetaClassDescription* DlgChildSetChoicesChildPre::GetChildMetaClassDescription() const { return GetTypeDescription<DlgChoicesChildPre>(); }
MetaClassDescription* DlgChildSetChoicesChildPre::GetMetaClassDescription() const { return GetTypeDescription<DlgChildSetChoicesChildPre>(); }
MetaClassDescription* MetaTypeDescriptor<DlgChildSetChoicesChildPre>::Get() {
    return MetaBuildDescription<DlgChildSetChoicesChildPre>(&DlgClassesDescribeSet<DlgChildSetChoicesChildPre>);
}

MetaClassDescription* DlgChildSetChoicesChildPost::GetChildMetaClassDescription() const { return GetTypeDescription<DlgChoicesChildPost>(); }
MetaClassDescription* DlgChildSetChoicesChildPost::GetMetaClassDescription() const { return GetTypeDescription<DlgChildSetChoicesChildPost>(); }
MetaClassDescription* MetaTypeDescriptor<DlgChildSetChoicesChildPost>::Get() {
    return MetaBuildDescription<DlgChildSetChoicesChildPost>(&DlgClassesDescribeSet<DlgChildSetChoicesChildPost>);
}

MetaClassDescription* DlgNodeSequence::DlgChildSetElement::GetChildMetaClassDescription() const { return GetTypeDescription<DlgNodeSequence::Element>(); }
MetaClassDescription* DlgNodeSequence::DlgChildSetElement::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeSequence::DlgChildSetElement>(); }
MetaClassDescription* MetaTypeDescriptor<DlgNodeSequence::DlgChildSetElement>::Get() {
    return MetaBuildDescription<DlgNodeSequence::DlgChildSetElement>(&DlgClassesDescribeSet<DlgNodeSequence::DlgChildSetElement>);
}

MetaClassDescription* DlgChildSetConditionalCase::GetChildMetaClassDescription() const { return GetTypeDescription<DlgConditionalCase>(); }
MetaClassDescription* DlgChildSetConditionalCase::GetMetaClassDescription() const { return GetTypeDescription<DlgChildSetConditionalCase>(); }
MetaClassDescription* MetaTypeDescriptor<DlgChildSetConditionalCase>::Get() {
    return MetaBuildDescription<DlgChildSetConditionalCase>(&DlgClassesDescribeSet<DlgChildSetConditionalCase>);
}

MetaClassDescription* DlgNodeParallel::DlgChildSetElement::GetChildMetaClassDescription() const { return GetTypeDescription<DlgNodeParallel::PElement>(); }
MetaClassDescription* DlgNodeParallel::DlgChildSetElement::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeParallel::DlgChildSetElement>(); }
MetaClassDescription* MetaTypeDescriptor<DlgNodeParallel::DlgChildSetElement>::Get() {
    return MetaBuildDescription<DlgNodeParallel::DlgChildSetElement>(&DlgClassesDescribeSet<DlgNodeParallel::DlgChildSetElement>);
}

MetaClassDescription* DlgNodeStats::DlgChildSetCohort::GetChildMetaClassDescription() const { return GetTypeDescription<DlgNodeStats::Cohort>(); }
MetaClassDescription* DlgNodeStats::DlgChildSetCohort::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeStats::DlgChildSetCohort>(); }
MetaClassDescription* MetaTypeDescriptor<DlgNodeStats::DlgChildSetCohort>::Get() {
    return MetaBuildDescription<DlgNodeStats::DlgChildSetCohort>(&DlgClassesDescribeSet<DlgNodeStats::DlgChildSetCohort>);
}

// ---- Node classes ------------------------------------------------------------------------------

MetaClassDescription* DlgNodeChoices::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeChoices>(); }
int32_t* DlgNodeChoices::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x61;
    return &sFlags;
}
int32_t DlgNodeChoices::GetClassID() const { return 1; }
DlgNodeClassInfo* DlgNodeChoices::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeChoices; }
DlgNodeChoices::DlgNodeChoices() : DlgNode(1) { EnterChildSets(); }
DlgNodeChoices::DlgNodeChoices(const DlgNodeChoices& other) : DlgNode(other), mChoices(other.mChoices), mPreChoice(other.mPreChoice), mPostChoice(other.mPostChoice) { EnterChildSets(); }
void DlgNodeChoices::EnterChildSets() {
    AddChildSet(Symbol("choices"), Ptr<DlgChildSet>(&mChoices));
    AddChildSet(Symbol("pre-choices"), Ptr<DlgChildSet>(&mPreChoice));
    AddChildSet(Symbol("post-choices"), Ptr<DlgChildSet>(&mPostChoice));
}
DlgNodeChoices& DlgNodeChoices::operator=(const DlgNodeChoices& other) {
    if (this != &other) {
        DlgNode::operator=(other);
        mChoices = other.mChoices;
        mPreChoice = other.mPreChoice;
        mPostChoice = other.mPostChoice;
    }
    return *this;
}
// The map must not name the sets once they are gone.
DlgNodeChoices::~DlgNodeChoices() { mChildSets.clear(); }
int32_t DlgNodeChoices::GetChildSets(DCArray<Ptr<DlgChildSet>>& pOutSets) {
    DlgClassesAppendSet(pOutSets, &mPreChoice);
    DlgClassesAppendSet(pOutSets, &mChoices);
    DlgClassesAppendSet(pOutSets, &mPostChoice);
    return 3;
}
MetaClassDescription* MetaTypeDescriptor<DlgNodeChoices>::Get() {
    return MetaBuildDescription<DlgNodeChoices>([](MetaClassDescription* desc) {
        using Members = DlgClassesNodeMembers<DlgNodeChoices, 3>;
        const Members::SetMember sets[3] = {
        {"mChoices", KV_META_OFFSET_OF(DlgNodeChoices, mChoices), GetTypeDescription<DlgChildSetChoice>()},
        {"mPreChoice", KV_META_OFFSET_OF(DlgNodeChoices, mPreChoice), GetTypeDescription<DlgChildSetChoicesChildPre>()},
        {"mPostChoice", KV_META_OFFSET_OF(DlgNodeChoices, mPostChoice), GetTypeDescription<DlgChildSetChoicesChildPost>()}};
        Members::Describe(desc, sets);
    });
}

MetaClassDescription* DlgNodeConditional::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeConditional>(); }
int32_t* DlgNodeConditional::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x62;
    return &sFlags;
}
int32_t DlgNodeConditional::GetClassID() const { return 2; }
DlgNodeClassInfo* DlgNodeConditional::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeConditional; }
DlgNodeConditional::DlgNodeConditional() : DlgNode(1) {
    AddChildSet(Symbol("cases"), Ptr<DlgChildSet>(&mCases));
}
DlgNodeConditional::DlgNodeConditional(const DlgNodeConditional& other) : DlgNode(other), mCases(other.mCases) {
    AddChildSet(Symbol("cases"), Ptr<DlgChildSet>(&mCases));
}
DlgNodeConditional& DlgNodeConditional::operator=(const DlgNodeConditional& other) {
    if (this != &other) {
        DlgNode::operator=(other);
        mCases = other.mCases;
    }
    return *this;
}
// The map must not name the sets once they are gone.
DlgNodeConditional::~DlgNodeConditional() { mChildSets.clear(); }
int32_t DlgNodeConditional::GetChildSets(DCArray<Ptr<DlgChildSet>>& pOutSets) {
    DlgClassesAppendSet(pOutSets, &mCases);
    return 1;
}
MetaClassDescription* MetaTypeDescriptor<DlgNodeConditional>::Get() {
    return MetaBuildDescription<DlgNodeConditional>([](MetaClassDescription* desc) {
        using Members = DlgClassesNodeMembers<DlgNodeConditional, 1>;
        const Members::SetMember sets[1] = {
        {"mCases", KV_META_OFFSET_OF(DlgNodeConditional, mCases), GetTypeDescription<DlgChildSetConditionalCase>()}};
        Members::Describe(desc, sets);
    });
}

MetaClassDescription* DlgNodeChore::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeChore>(); }
int32_t* DlgNodeChore::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x01;
    return &sFlags;
}
int32_t DlgNodeChore::GetClassID() const { return 3; }
DlgNodeClassInfo* DlgNodeChore::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeChore; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeChore>::Get() {
    return MetaBuildDescription<DlgNodeChore>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeChore, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeChore, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeExchange::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeExchange>(); }
int32_t* DlgNodeExchange::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x51;
    return &sFlags;
}
int32_t DlgNodeExchange::GetClassID() const { return 4; }
DlgNodeClassInfo* DlgNodeExchange::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeExchange; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeExchange>::Get() {
    return MetaBuildDescription<DlgNodeExchange>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeExchange, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeExchange, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeExit::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeExit>(); }
int32_t* DlgNodeExit::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x01;
    return &sFlags;
}
int32_t DlgNodeExit::GetClassID() const { return 5; }
DlgNodeClassInfo* DlgNodeExit::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeExit; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeExit>::Get() {
    return MetaBuildDescription<DlgNodeExit>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeExit, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeExit, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeIdle::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeIdle>(); }
int32_t* DlgNodeIdle::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x01;
    return &sFlags;
}
int32_t DlgNodeIdle::GetClassID() const { return 6; }
DlgNodeClassInfo* DlgNodeIdle::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeIdle; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeIdle>::Get() {
    return MetaBuildDescription<DlgNodeIdle>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeIdle, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeIdle, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeJump::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeJump>(); }
int32_t* DlgNodeJump::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x02;
    return &sFlags;
}
int32_t DlgNodeJump::GetClassID() const { return 7; }
DlgNodeClassInfo* DlgNodeJump::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeJump; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeJump>::Get() {
    return MetaBuildDescription<DlgNodeJump>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeJump, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeJump, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeLogic::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeLogic>(); }
int32_t* DlgNodeLogic::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x01;
    return &sFlags;
}
int32_t DlgNodeLogic::GetClassID() const { return 8; }
DlgNodeClassInfo* DlgNodeLogic::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeLogic; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeLogic>::Get() {
    return MetaBuildDescription<DlgNodeLogic>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeLogic, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeLogic, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeScript::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeScript>(); }
int32_t* DlgNodeScript::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x01;
    return &sFlags;
}
int32_t DlgNodeScript::GetClassID() const { return 9; }
DlgNodeClassInfo* DlgNodeScript::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeScript; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeScript>::Get() {
    return MetaBuildDescription<DlgNodeScript>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeScript, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeScript, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeSequence::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeSequence>(); }
int32_t* DlgNodeSequence::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x62;
    return &sFlags;
}
int32_t DlgNodeSequence::GetClassID() const { return 10; }
DlgNodeClassInfo* DlgNodeSequence::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeSequence; }
DlgNodeSequence::DlgNodeSequence() : DlgNode(1) {
    AddChildSet(Symbol("elements"), Ptr<DlgChildSet>(&mElements));
}
DlgNodeSequence::DlgNodeSequence(const DlgNodeSequence& other) : DlgNode(other), mElements(other.mElements) {
    AddChildSet(Symbol("elements"), Ptr<DlgChildSet>(&mElements));
}
DlgNodeSequence& DlgNodeSequence::operator=(const DlgNodeSequence& other) {
    if (this != &other) {
        DlgNode::operator=(other);
        mElements = other.mElements;
    }
    return *this;
}
// The map must not name the sets once they are gone.
DlgNodeSequence::~DlgNodeSequence() { mChildSets.clear(); }
int32_t DlgNodeSequence::GetChildSets(DCArray<Ptr<DlgChildSet>>& pOutSets) {
    DlgClassesAppendSet(pOutSets, &mElements);
    return 1;
}
MetaClassDescription* MetaTypeDescriptor<DlgNodeSequence>::Get() {
    return MetaBuildDescription<DlgNodeSequence>([](MetaClassDescription* desc) {
        using Members = DlgClassesNodeMembers<DlgNodeSequence, 1>;
        const Members::SetMember sets[1] = {
        {"mElements", KV_META_OFFSET_OF(DlgNodeSequence, mElements), GetTypeDescription<DlgNodeSequence::DlgChildSetElement>()}};
        Members::Describe(desc, sets);
    });
}

MetaClassDescription* DlgNodeStart::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeStart>(); }
int32_t* DlgNodeStart::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x42;
    return &sFlags;
}
int32_t DlgNodeStart::GetClassID() const { return 11; }
DlgNodeClassInfo* DlgNodeStart::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeStart; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeStart>::Get() {
    return MetaBuildDescription<DlgNodeStart>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeStart, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeStart, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeText::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeText>(); }
int32_t* DlgNodeText::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x54;
    return &sFlags;
}
int32_t DlgNodeText::GetClassID() const { return 12; }
DlgNodeClassInfo* DlgNodeText::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeText; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeText>::Get() {
    return MetaBuildDescription<DlgNodeText>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeText, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeText, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeWait::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeWait>(); }
int32_t* DlgNodeWait::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x01;
    return &sFlags;
}
int32_t DlgNodeWait::GetClassID() const { return 13; }
DlgNodeClassInfo* DlgNodeWait::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeWait; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeWait>::Get() {
    return MetaBuildDescription<DlgNodeWait>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeWait, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeWait, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeNotes::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeNotes>(); }
int32_t* DlgNodeNotes::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x48;
    return &sFlags;
}
int32_t DlgNodeNotes::GetClassID() const { return 14; }
DlgNodeClassInfo* DlgNodeNotes::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeNotes; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeNotes>::Get() {
    return MetaBuildDescription<DlgNodeNotes>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeNotes, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeNotes, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeCancelChoices::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeCancelChoices>(); }
int32_t* DlgNodeCancelChoices::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x01;
    return &sFlags;
}
int32_t DlgNodeCancelChoices::GetClassID() const { return 15; }
DlgNodeClassInfo* DlgNodeCancelChoices::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeCancelChoices; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeCancelChoices>::Get() {
    return MetaBuildDescription<DlgNodeCancelChoices>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeCancelChoices, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeCancelChoices, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeParallel::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeParallel>(); }
int32_t* DlgNodeParallel::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x62;
    return &sFlags;
}
int32_t DlgNodeParallel::GetClassID() const { return 16; }
DlgNodeClassInfo* DlgNodeParallel::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeParallel; }
DlgNodeParallel::DlgNodeParallel() : DlgNode(1) {
    AddChildSet(Symbol("pelements"), Ptr<DlgChildSet>(&mPElements));
}
DlgNodeParallel::DlgNodeParallel(const DlgNodeParallel& other) : DlgNode(other), mPElements(other.mPElements) {
    AddChildSet(Symbol("pelements"), Ptr<DlgChildSet>(&mPElements));
}
DlgNodeParallel& DlgNodeParallel::operator=(const DlgNodeParallel& other) {
    if (this != &other) {
        DlgNode::operator=(other);
        mPElements = other.mPElements;
    }
    return *this;
}
// The map must not name the sets once they are gone.
DlgNodeParallel::~DlgNodeParallel() { mChildSets.clear(); }
int32_t DlgNodeParallel::GetChildSets(DCArray<Ptr<DlgChildSet>>& pOutSets) {
    DlgClassesAppendSet(pOutSets, &mPElements);
    return 1;
}
MetaClassDescription* MetaTypeDescriptor<DlgNodeParallel>::Get() {
    return MetaBuildDescription<DlgNodeParallel>([](MetaClassDescription* desc) {
        using Members = DlgClassesNodeMembers<DlgNodeParallel, 1>;
        const Members::SetMember sets[1] = {
        {"mPElements", KV_META_OFFSET_OF(DlgNodeParallel, mPElements), GetTypeDescription<DlgNodeParallel::DlgChildSetElement>()}};
        Members::Describe(desc, sets);
    });
}

MetaClassDescription* DlgNodeMarker::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeMarker>(); }
int32_t* DlgNodeMarker::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x01;
    return &sFlags;
}
int32_t DlgNodeMarker::GetClassID() const { return 17; }
DlgNodeClassInfo* DlgNodeMarker::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeMarker; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeMarker>::Get() {
    return MetaBuildDescription<DlgNodeMarker>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeMarker, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeMarker, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeStoryBoard::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeStoryBoard>(); }
int32_t* DlgNodeStoryBoard::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x08;
    return &sFlags;
}
int32_t DlgNodeStoryBoard::GetClassID() const { return 18; }
DlgNodeClassInfo* DlgNodeStoryBoard::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeStoryBoard; }
MetaClassDescription* MetaTypeDescriptor<DlgNodeStoryBoard>::Get() {
    return MetaBuildDescription<DlgNodeStoryBoard>([](MetaClassDescription* desc) {
        const DlgClassesNodeMembers<DlgNodeStoryBoard, 0>::SetMember none[1] = {};
        DlgClassesNodeMembers<DlgNodeStoryBoard, 0>::Describe(desc, none);
    });
}

MetaClassDescription* DlgNodeStats::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeStats>(); }
int32_t* DlgNodeStats::GetNodeTypeFlags() const {
    static int32_t sFlags = 0;
    if (sFlags == 0)
        sFlags = 0x62;
    return &sFlags;
}
int32_t DlgNodeStats::GetClassID() const { return 19; }
DlgNodeClassInfo* DlgNodeStats::GetClassInfo() const { return &gDlgNodeRecord_DlgNodeStats; }
DlgNodeStats::DlgNodeStats() : DlgNode(1) {
    AddChildSet(Symbol("cohorts"), Ptr<DlgChildSet>(&mCohorts));
}
DlgNodeStats::DlgNodeStats(const DlgNodeStats& other) : DlgNode(other), mCohorts(other.mCohorts) {
    AddChildSet(Symbol("cohorts"), Ptr<DlgChildSet>(&mCohorts));
}
DlgNodeStats& DlgNodeStats::operator=(const DlgNodeStats& other) {
    if (this != &other) {
        DlgNode::operator=(other);
        mCohorts = other.mCohorts;
    }
    return *this;
}
// The map must not name the sets once they are gone.
DlgNodeStats::~DlgNodeStats() { mChildSets.clear(); }
int32_t DlgNodeStats::GetChildSets(DCArray<Ptr<DlgChildSet>>& pOutSets) {
    DlgClassesAppendSet(pOutSets, &mCohorts);
    return 1;
}
MetaClassDescription* MetaTypeDescriptor<DlgNodeStats>::Get() {
    return MetaBuildDescription<DlgNodeStats>([](MetaClassDescription* desc) {
        using Members = DlgClassesNodeMembers<DlgNodeStats, 1>;
        const Members::SetMember sets[1] = {
        {"mCohorts", KV_META_OFFSET_OF(DlgNodeStats, mCohorts), GetTypeDescription<DlgNodeStats::DlgChildSetCohort>()}};
        Members::Describe(desc, sets);
    });
}

// ---- Registration ------------------------------------------------------------------------------

namespace {

// Fills a node record from its class: the flags are read from a node made for the purpose.
template <class T>
void DlgClassesRegisterNode(DlgNodeClassInfo& record, const char* name) {
    static DlgNodeFactoryOf<T> sFactory;
    static NeverDestroyed<T> sPrototype;
    record.mClassName = Symbol(name);
    record.mClassID = sPrototype.Get().GetClassID();
    {
        T probe;
        record.mTypeFlags = *probe.GetNodeTypeFlags();
    }
    record.mpFactory = &sFactory;
    record.mpPrototype = &sPrototype.Get();
    DlgNodeClassInfo::Register(&record);
}

template <class T>
void DlgClassesRegisterChild(DlgChildClassInfo& record, const char* name, int32_t parentClassID) {
    static NeverDestroyed<T> sPrototype;
    record.mpPrototype = &sPrototype.Get();
    record.mClassName = Symbol(name);
    record.mClassID = sPrototype.Get().GetClassID();
    record.mParentClassID = parentClassID;
    DlgChildClassInfo::Register(&record);
}

}  // namespace

void DlgRegisterNodeAndChildClasses() {
    if (!DlgNodeClassInfo::GetRegistry().IsEmpty() || !DlgChildClassInfo::GetRegistry().IsEmpty())
        return;
    Dlg_InstallRegenerateDefault();
    DlgClassesRegisterNode<DlgNodeCancelChoices>(gDlgNodeRecord_DlgNodeCancelChoices, "Cancel Choices");
    DlgClassesRegisterNode<DlgNodeChoices>(gDlgNodeRecord_DlgNodeChoices, "Choices");
    DlgClassesRegisterNode<DlgNodeConditional>(gDlgNodeRecord_DlgNodeConditional, "Conditional");
    DlgClassesRegisterNode<DlgNodeChore>(gDlgNodeRecord_DlgNodeChore, "Chore");
    DlgClassesRegisterNode<DlgNodeExchange>(gDlgNodeRecord_DlgNodeExchange, "Exchange");
    DlgClassesRegisterNode<DlgNodeExit>(gDlgNodeRecord_DlgNodeExit, "Exit");
    DlgClassesRegisterNode<DlgNodeIdle>(gDlgNodeRecord_DlgNodeIdle, "Idle");
    DlgClassesRegisterNode<DlgNodeJump>(gDlgNodeRecord_DlgNodeJump, "Jump");
    DlgClassesRegisterNode<DlgNodeLogic>(gDlgNodeRecord_DlgNodeLogic, "Logic");
    DlgClassesRegisterNode<DlgNodeNotes>(gDlgNodeRecord_DlgNodeNotes, "Notes");
    DlgClassesRegisterNode<DlgNodeMarker>(gDlgNodeRecord_DlgNodeMarker, "Marker");
    DlgClassesRegisterNode<DlgNodeScript>(gDlgNodeRecord_DlgNodeScript, "Script");
    DlgClassesRegisterNode<DlgNodeSequence>(gDlgNodeRecord_DlgNodeSequence, "Sequence");
    DlgClassesRegisterNode<DlgNodeParallel>(gDlgNodeRecord_DlgNodeParallel, "Parallel");
    DlgClassesRegisterNode<DlgNodeStart>(gDlgNodeRecord_DlgNodeStart, "Start");
    DlgClassesRegisterNode<DlgNodeStats>(gDlgNodeRecord_DlgNodeStats, "Stats");
    DlgClassesRegisterNode<DlgNodeText>(gDlgNodeRecord_DlgNodeText, "Text");
    DlgClassesRegisterNode<DlgNodeWait>(gDlgNodeRecord_DlgNodeWait, "Wait");
    DlgClassesRegisterNode<DlgNodeStoryBoard>(gDlgNodeRecord_DlgNodeStoryBoard, "StoryBoard");
    DlgClassesRegisterChild<DlgFolderChild>(gDlgChildRecord_DlgFolderChild, "Folder Child", 21);
    DlgClassesRegisterChild<DlgChoice>(gDlgChildRecord_DlgChoice, "Choice", 1);
    DlgClassesRegisterChild<DlgChoicesChildPre>(gDlgChildRecord_DlgChoicesChildPre, "Pre-Choice", 1);
    DlgClassesRegisterChild<DlgChoicesChildPost>(gDlgChildRecord_DlgChoicesChildPost, "Post-Choice", 1);
    DlgClassesRegisterChild<DlgConditionalCase>(gDlgChildRecord_DlgConditionalCase, "Case", 2);
    DlgClassesRegisterChild<DlgNodeSequence::Element>(gDlgChildRecord_DlgNodeSequence_Element, "Element", 10);
    DlgClassesRegisterChild<DlgNodeParallel::PElement>(gDlgChildRecord_DlgNodeParallel_PElement, "PElement", 16);
    DlgClassesRegisterChild<DlgNodeStats::Cohort>(gDlgChildRecord_DlgNodeStats_Cohort, "Cohort", 19);
}

void DlgUnregisterNodeAndChildClasses() {
    ClearNodeClassInfos();
    ClearChildClassInfos();
}
