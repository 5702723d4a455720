/*
 * Describes ToolProps to the reflection system and supplies its serialize operation.
 * DescribeToolProps attaches ToolPropsSerialize, which handles both directions of the stream.
 */
#include "resource/propertyset/ToolProps.h"

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// 74: always written false; a set that follows a stored true is read into a temporary.
int ToolPropsSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& props = *static_cast<ToolProps*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Changes the live object as well: one that was read with true holds false once it has been
    // written, matching a stream in which no set follows the flag.
    if (stream->IsWriting())
        props.mbHasProps = false;
    if (!stream->SerializeBool(&props.mbHasProps))
        return eMetaOp_Fail;
    // The stored set has to be consumed even though nobody wants it, or whatever comes next in the
    // stream would be read from the wrong position.
    if (stream->IsReading() && props.mbHasProps) {
        PropertySet dropped;
        if (Meta_RunOperation(eMetaOperation_Serialize, &dropped, GetTypeDescription<PropertySet>(), nullptr, stream) !=
            eMetaOp_Succeed)
            return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

void DescribeToolProps(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[1];
    desc->AddFlags(kMetaClass_Marker400000 | kMetaClass_NoBlock);
    desc->mpLifecycle = &MetaStandardLifecycle<ToolProps>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &ToolPropsSerialize);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mbHasProps", KV_META_OFFSET_OF(ToolProps, mbHasProps), GetTypeDescription<bool>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ToolProps>::Get() {
    return MetaBuildDescription<ToolProps>(&DescribeToolProps);
}
