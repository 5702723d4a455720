#include "dialog/NoteCategory.h"

#include <map>
#include <memory>

#include "core/console/ConsoleBase.h"
#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"

namespace {

void DescribeCategory(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<NoteCategory>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_UID::Owner", MetaBaseClassOffset<NoteCategory, UID::Owner>(),
                GetTypeDescription<UID::Owner>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mName", KV_META_OFFSET_OF(NoteCategory, mName), GetTypeDescription<String>());
    members.Add(sMembers[2], "mColor", KV_META_OFFSET_OF(NoteCategory, mColor), GetTypeDescription<Color>());
}

// The engine-wide categories by name, and the generator of their ids.
struct NoteCategoryRegistry {
    std::map<String, std::unique_ptr<NoteCategory>> mByName;
    UID::Generator mIds;
};

NoteCategoryRegistry& NoteCategories() {
    static NoteCategoryRegistry sRegistry;
    return sRegistry;
}

}  // namespace

bool NoteCategory::Add(const String& name, const Color& color) {
    NoteCategoryRegistry& registry = NoteCategories();
    if (registry.mByName.count(name) != 0) {
        ConsoleBase::Get().PrintfAt(1, nullptr, "Note category '%s' exists already\n", name.c_str());
        return false;
    }
    if (static_cast<int32_t>(registry.mByName.size()) >= kMaxCategories)
        return false;
    auto category = std::make_unique<NoteCategory>();
    category->miUniqueID = registry.mIds.GetNextUniqueID();
    category->mName = name;
    category->mColor = color;
    registry.mByName.emplace(name, std::move(category));
    return true;
}

NoteCategory* NoteCategory::Find(const String& name) {
    NoteCategoryRegistry& registry = NoteCategories();
    auto found = registry.mByName.find(name);
    return found != registry.mByName.end() ? found->second.get() : nullptr;
}

int32_t NoteCategory::GetCount() {
    return static_cast<int32_t>(NoteCategories().mByName.size());
}

void NoteCategory::ClearAll() {
    NoteCategories().mByName.clear();
}

MetaClassDescription* MetaTypeDescriptor<NoteCategory>::Get() {
    return MetaBuildDescription<NoteCategory>(&DescribeCategory);
}
