#include "app/prefs/GlobalPrefsObject.h"

namespace globalprefsobject {

// {first, last} of the global list and of each category's list. Function-local so that
// statically constructed preference objects of any file find them built.
struct Lists {
    GlobalPrefsObjectBase* mpFirst = nullptr;
    GlobalPrefsObjectBase* mpLast = nullptr;
    GlobalPrefsObjectBase* mpCategoryFirst[GlobalPrefsObjectBase::kCategoryCount] = {};
    GlobalPrefsObjectBase* mpCategoryLast[GlobalPrefsObjectBase::kCategoryCount] = {};
    // False while objects have joined whose predecessors do not point at them yet.
    bool mbForwardLinked = true;
};

Lists& GetLists() {
    static Lists sLists;
    return sLists;
}

int32_t ClampCategory(int32_t category) {
    return (category >= 0 && category < GlobalPrefsObjectBase::kCategoryCount) ? category : 0;
}

}  // namespace globalprefsobject

// A statically constructed object may live in another file than its predecessor, whose
// initialisation it must not touch (it may not have run yet): it records only its predecessor,
// and the forward links are made at the first walk of the lists.
GlobalPrefsObjectBase::GlobalPrefsObjectBase(int32_t category, const char* key)
    : mCategory(globalprefsobject::ClampCategory(category)), mKey(key) {
    globalprefsobject::Lists& lists = globalprefsobject::GetLists();
    mpPrev = lists.mpLast;
    lists.mpLast = this;
    mpPrevInCategory = lists.mpCategoryLast[mCategory];
    lists.mpCategoryLast[mCategory] = this;
    lists.mbForwardLinked = false;
}

GlobalPrefsObjectBase::~GlobalPrefsObjectBase() {
    globalprefsobject::Lists& lists = LinkForward();
    (mpPrev != nullptr ? mpPrev->mpNext : lists.mpFirst) = mpNext;
    (mpNext != nullptr ? mpNext->mpPrev : lists.mpLast) = mpPrev;
    (mpPrevInCategory != nullptr ? mpPrevInCategory->mpNextInCategory : lists.mpCategoryFirst[mCategory]) = mpNextInCategory;
    (mpNextInCategory != nullptr ? mpNextInCategory->mpPrevInCategory : lists.mpCategoryLast[mCategory]) = mpPrevInCategory;
}

globalprefsobject::Lists& GlobalPrefsObjectBase::LinkForward() {
    globalprefsobject::Lists& lists = globalprefsobject::GetLists();
    if (lists.mbForwardLinked)
        return lists;
    lists.mpFirst = nullptr;
    for (GlobalPrefsObjectBase* object = lists.mpLast; object != nullptr; object = object->mpPrev) {
        object->mpNext = lists.mpFirst;
        lists.mpFirst = object;
    }
    for (int32_t category = 0; category < kCategoryCount; ++category) {
        lists.mpCategoryFirst[category] = nullptr;
        for (GlobalPrefsObjectBase* object = lists.mpCategoryLast[category]; object != nullptr;
             object = object->mpPrevInCategory) {
            object->mpNextInCategory = lists.mpCategoryFirst[category];
            lists.mpCategoryFirst[category] = object;
        }
    }
    lists.mbForwardLinked = true;
    return lists;
}

GlobalPrefsObjectBase* GlobalPrefsObjectBase::GetFirst() { return LinkForward().mpFirst; }

GlobalPrefsObjectBase* GlobalPrefsObjectBase::GetFirstInCategory(int32_t category) {
    if (category < 0 || category >= kCategoryCount)
        return nullptr;
    return LinkForward().mpCategoryFirst[category];
}

void GlobalPrefsObjectBase::BindAll(PropertySet& prefs) {
    for (GlobalPrefsObjectBase* object = GetFirst(); object != nullptr; object = object->mpNext)
        object->Bind(prefs);
}

void GlobalPrefsObjectBase::ReleaseAll(PropertySet& prefs) {
    for (GlobalPrefsObjectBase* object = GetFirst(); object != nullptr; object = object->mpNext) {
        prefs.RemoveCallbackFromKeys(object, object->mKey);
        object->ReleaseValue();
    }
}
