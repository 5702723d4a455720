/*
 * Keeps one process-wide list of note categories with their id generator, and describes the class
 * to the meta system. Look-ups walk the whole map and compare the stored fields, because names
 * match without regard to case and ids are not the map's key. Add relies on Find for uniqueness.
 */
#include "dialog/NoteCategory.h"

#include "containers/Map.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"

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
struct NoteCategoryList {
    Map<String, NoteCategory> mByName;
    UID::Generator mIDs;
};

NoteCategoryList& NoteCategories() {
    static NoteCategoryList sList;
    return sList;
}

}  // namespace

bool NoteCategory::Add(const String& name, const Color& color) {
    NoteCategoryList& list = NoteCategories();
    // With "Door" in the list, adding "door" stops here.
    if (Find(name) != nullptr) {
        // Refused without a word: the console is only put at level 1 with no channel.
        ConsoleBase& console = ConsoleBase::Get();
        console.SetLevel(1);
        console.SetChannel(nullptr);
        return false;
    }
    if (GetCount() >= kMaxCategories)
        return false;
    // Indexing creates the entry, so both refusals come before it; a refused name leaves no blank
    // category behind and uses up no id.
    NoteCategory& category = list.mByName[name];
    category.miUniqueID = list.mIDs.GetNextUniqueID(true);
    category.mName = name;
    category.mColor = color;
    return true;
}

NoteCategory* NoteCategory::Find(const String& name) {
    // The result points at the list's own entry: changes through it change the category, and
    // ClearAll ends it.
    for (auto& entry : NoteCategories().mByName)
        if (entry.second.mName.EqualsNoCase(name))
            return &entry.second;
    return nullptr;
}

NoteCategory* NoteCategory::FindByID(int32_t id) {
    for (auto& entry : NoteCategories().mByName)
        if (entry.second.miUniqueID == id)
            return &entry.second;
    return nullptr;
}

Color NoteCategory::GetColor(const String& name) {
    const NoteCategory* category = Find(name);
    // An unknown name looks the same as a black category here; use Find to tell them apart.
    return category != nullptr ? category->mColor : Color(0.0f, 0.0f, 0.0f, 1.0f);
}

int32_t NoteCategory::GetCount() { return static_cast<int32_t>(NoteCategories().mByName.size()); }

void NoteCategory::ClearAll() {
    NoteCategories().mByName.clear();
    // Reset along with the map, so restarted ids cannot collide with categories still listed.
    NoteCategories().mIDs.Reset();
}

MetaClassDescription* MetaTypeDescriptor<NoteCategory>::Get() {
    return MetaBuildDescription<NoteCategory>(&DescribeCategory);
}
