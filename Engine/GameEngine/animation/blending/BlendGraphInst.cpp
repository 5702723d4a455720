#include "animation/blending/BlendGraphInst.h"

namespace {

void DescribeBlendGraphInst(MetaClassDescription* desc) {
    desc->mpLifecycle = &MetaStandardLifecycle<BlendGraphInst>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<BlendGraphInst>::Get() {
    return MetaBuildDescription<BlendGraphInst>(&DescribeBlendGraphInst);
}

void BlendGraphManagerInst::OnControllerCallback(PlaybackController* controller) {
    mpLastController = controller;
    ++mCallbacks;
}
