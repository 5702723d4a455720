#include "render/texture/K3SamplerStateBlock.h"

#include <cstddef>

#include "meta/IntrinsicTypes.h"

MetaClassDescription* MetaTypeDescriptor<K3SamplerStateBlock>::Get() {
    return MetaBuildDescription<K3SamplerStateBlock>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaStandardLifecycle<K3SamplerStateBlock>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mData", offsetof(K3SamplerStateBlock, mData), GetTypeDescription<uint32_t>());
    });
}
