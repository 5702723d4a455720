/*
 * Looks up the mover attached to a node and describes the class to the meta system.
 */
#include "scene/Mover.h"

#include "meta/MetaClassDescription.h"
#include "meta/PointerTypes.h"
#include "scene/Node.h"

namespace {

void DescribeMover(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<Mover>::kTable;
    MetaMemberList members(desc);
    // The agent is the only described member; placement, flags and controllers are left out. It is
    // described through the base pointer type.
    members.Add(sMembers[0], "mpAgent", KV_META_OFFSET_OF(Mover, mpAgent), GetTypeDescription<Ptr<PtrBase>>());
}

}  // namespace

Mover* Mover::Find(const Node* node) {
    return node != nullptr ? node->GetObjData<Mover>(Symbol()) : nullptr;
}

MetaClassDescription* MetaTypeDescriptor<Mover>::Get() {
    return MetaBuildDescription<Mover>(&DescribeMover);
}
