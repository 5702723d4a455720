#include "animation/chores/Chore.h"

namespace {

void DescribeChore(MetaClassDescription* desc) {
    desc->mpLifecycle = &MetaStandardLifecycle<Chore>::kTable;
    desc->mpExt = "chore";
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Chore>::Get() {
    return MetaBuildDescription<Chore>(&DescribeChore);
}
