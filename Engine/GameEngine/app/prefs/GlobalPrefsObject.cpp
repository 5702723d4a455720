#include "app/prefs/GlobalPrefsObject.h"

namespace globalprefsobject {

// {first, last} of the global list and of each category's list. Function-local so that
// statically constructed preference objects of any file find them built.
struct Lists {
    GlobalPrefsObjectBase* mpFirst = nullptr;
    GlobalPrefsObjectBase* mpLast = nullptr;
    GlobalPrefsObjectBase* mpCategoryFirst[GlobalPrefsObjectBase::kCategoryCount] = {};
    GlobalPrefsObjectBase* mpCategoryLast[GlobalPrefsObjectBase::kCategoryCount] = {};
};

Lists& GetLists() {
    static Lists sLists;
    return sLists;
}

int32_t ClampCategory(int32_t category) {
    return (category >= 0 && category < GlobalPrefsObjectBase::kCategoryCount) ? category : 0;
}

}  // namespace globalprefsobject

GlobalPrefsObjectBase::GlobalPrefsObjectBase(int32_t category, const char* key)
    : mCategory(globalprefsobject::ClampCategory(category)), mKey(key) {
    globalprefsobject::Lists& lists = globalprefsobject::GetLists();
    mpPrev = lists.mpLast;
    (mpPrev != nullptr ? mpPrev->mpNext : lists.mpFirst) = this;
    lists.mpLast = this;
    mpPrevInCategory = lists.mpCategoryLast[mCategory];
    (mpPrevInCategory != nullptr ? mpPrevInCategory->mpNextInCategory : lists.mpCategoryFirst[mCategory]) = this;
    lists.mpCategoryLast[mCategory] = this;
}

GlobalPrefsObjectBase::~GlobalPrefsObjectBase() {
    globalprefsobject::Lists& lists = globalprefsobject::GetLists();
    (mpPrev != nullptr ? mpPrev->mpNext : lists.mpFirst) = mpNext;
    (mpNext != nullptr ? mpNext->mpPrev : lists.mpLast) = mpPrev;
    (mpPrevInCategory != nullptr ? mpPrevInCategory->mpNextInCategory : lists.mpCategoryFirst[mCategory]) = mpNextInCategory;
    (mpNextInCategory != nullptr ? mpNextInCategory->mpPrevInCategory : lists.mpCategoryLast[mCategory]) = mpPrevInCategory;
}

GlobalPrefsObjectBase* GlobalPrefsObjectBase::GetFirst() { return globalprefsobject::GetLists().mpFirst; }

GlobalPrefsObjectBase* GlobalPrefsObjectBase::GetFirstInCategory(int32_t category) {
    if (category < 0 || category >= kCategoryCount)
        return nullptr;
    return globalprefsobject::GetLists().mpCategoryFirst[category];
}

void GlobalPrefsObjectBase::ReadAll(PropertySet& prefs) {
    for (GlobalPrefsObjectBase* object = GetFirst(); object != nullptr; object = object->mpNext)
        object->ReadFromPrefs(prefs);
}

void GlobalPrefsObjectBase::ReleaseAll(PropertySet& prefs) {
    for (GlobalPrefsObjectBase* object = GetFirst(); object != nullptr; object = object->mpNext)
        prefs.RemoveCallbackFromKeys(object, object->mKey);
}
