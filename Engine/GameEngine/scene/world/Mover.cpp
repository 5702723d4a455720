/*
 * Keeps every living mover in a doubly linked list and, alongside it, in a slot table that serves
 * ordered walks. Both constructors enter a mover through Link, and the destructor takes it out of
 * both. The list, death counter and teardown hook are globals without locking.
 */
#include "scene/world/Mover.h"

#include "core/memory/NeverDestroyed.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/types/PointerTypes.h"
#include "scene/world/Agent.h"
#include "scene/base/Node.h"

namespace {

struct MoverList {
    int32_t mCount = 0;
    Mover* mpFirst = nullptr;
    Mover* mpLast = nullptr;
};
MoverList gMoverList;
uint64_t gMoverDeaths = 0;
void (*gMoverTeardown)(Mover& mover) = nullptr;

void DescribeMover(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<Mover>::kTable;
    MetaMemberList members(desc);
    // Only the agent is described; placement and flags stay invisible to reflection.
    members.Add(sMembers[0], "mpAgent", KV_META_OFFSET_OF(Mover, mpAgent), GetTypeDescription<Ptr<PtrBase>>());
}

}  // namespace

Mover::Mover() { Link(); }

// The copy is always dirty: flags 0x4 become 0xC. It gets its own list position and slot serial
// from Link.
Mover::Mover(const Mover& other)
    : mpAgent(other.mpAgent), mFlags(other.mFlags | kDirty), mLastNodeTransform(other.mLastNodeTransform),
      mBaseTransform(other.mBaseTransform), mAccumTransform(other.mAccumTransform) {
    Link();
}

Mover::~Mover() {
    // Runs before unlinking, so the hook still finds the mover in the list with its members
    // intact.
    if (gMoverTeardown != nullptr)
        gMoverTeardown(*this);
    (mpPrev != nullptr ? mpPrev->mpNext : gMoverList.mpFirst) = mpNext;
    (mpNext != nullptr ? mpNext->mpPrev : gMoverList.mpLast) = mpPrev;
    --gMoverList.mCount;
    // Never decreases, so it reveals a death that the list count hides when another mover is
    // created in between.
    ++gMoverDeaths;
    Slots().Remove(mSlotSerial);
}

// Appends at the tail; in an empty list the mover becomes both first and last.
void Mover::Link() {
    mpPrev = gMoverList.mpLast;
    (mpPrev != nullptr ? mpPrev->mpNext : gMoverList.mpFirst) = this;
    gMoverList.mpLast = this;
    ++gMoverList.mCount;
    // The destructor needs this serial to remove the slot.
    mSlotSerial = Slots().Add(this);
}

ListOrderSlots<Mover>& Mover::Slots() {
    static NeverDestroyed<ListOrderSlots<Mover>> sSlots;  // movers may outlive the globals
    return sSlots.Get();
}

Mover* Mover::GetFirst() { return gMoverList.mpFirst; }
int32_t Mover::GetCount() { return gMoverList.mCount; }
uint64_t Mover::GetDestroyedCount() { return gMoverDeaths; }
void Mover::SetTeardown(void (*teardown)(Mover& mover)) { gMoverTeardown = teardown; }

void Mover::SetAgent(const Ptr<Agent>& agent) {
    // Setting the same agent again does not raise kDirty.
    if (mpAgent.Get() == agent.Get())
        return;
    mpAgent = agent;
    mFlags |= kDirty;
}

Mover* Mover::Find(const Node* node) {
    return node != nullptr ? node->GetObjData<Mover>(Symbol()) : nullptr;
}

MetaClassDescription* MetaTypeDescriptor<Mover>::Get() {
    return MetaBuildDescription<Mover>(&DescribeMover);
}
