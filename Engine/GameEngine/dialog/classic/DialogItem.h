#pragma once
// An item of a branch, or a solo item of the resource: its exchanges, named by exchange id,
// and what it shows as a choice.
//
// Stored layout: Baseclass_DialogBase, mExchanges (DArray<int>), mName, mDispTextProxy,
// mPlaybackMode (EnumPlaybackMode), mEnterScript, mExitScript, mExitTrigger (int32),
// mBranchLink, mbSpoken, mbFallbackModeOn (bool), mFallbackInput (int32),
// mbResetCurExchangeOnBranchReEntry, mbAllowAutoActing, mbCutscene (bool), mhTexture
// (Handle<K3Texture>), mUserData (Symbol).
#include "core/text/Symbol.h"
#include "dialog/classic/DialogBase.h"
#include "meta/reflection/values/EnumBase.h"
#include "voice/language/LanguageResourceProxy.h"

class DialogExchange;
class K3Texture;
class PropertySet;

class DialogItem : public DialogBase {
public:
    // The kind's default set, parent of every item's state: "dlg visible" true, "dlg current
    // exchange index" 0, "dlg visited" false, "dlg used exchange IDs" empty.
    static constexpr const char* kDefaultPropsName = "Default_Dialog_Item.prop";

    // Which exchange plays the next time the item is chosen (DialogItemInstance picks it).
    struct EnumPlaybackMode : public EnumBase {
        enum : int32_t {
            eSequentialLooping = 0,
            eSequentialRepeatFinal = 1,
            eSequentialDieOff = 2,
            eShuffleRepeatAll = 3,
            eShuffleRepeatFinal = 4,
            eShuffleDieOff = 5,
            eFirstThenShuffleRepeatRemaining = 6,
        };
        int32_t mVal = eSequentialLooping;
    };

    DialogItem() { mDialogElemType = eItem; }
    // A new item of `owner`: its playback mode is the preference "Default Item Playback Mode"
    // when the preferences hold one, else sequential looping.
    DialogItem(DialogResource* owner, const String& name);
    // Copies take the source's exchanges as new exchanges of this item's resource; the user
    // data stays this item's (empty for a new copy).
    DialogItem(const DialogItem& other);
    DialogItem& operator=(const DialogItem& other);
    // This item's exchanges leave the resource; the shared part, the settings and the display
    // text are copied, and every exchange of `other` is copied in under a new id.
    void CopyFrom(const DialogItem& other);

    int GetID() const override;
    const String& GetName(int) const override { return mName; }
    bool IsValid() const override;
    // An authored name; for an automatic one ("item 3", or none) the display text, else the
    // first exchange's display text, else its first line's text as stored.
    String GetDisplayName(bool refresh) override;
    // Whether the name is one the tools gave: empty, or "item " and a digit 1 to 9 in it
    // (ignoring case).
    bool HasAutomaticName() const;
    bool MoveChild(int id, bool up) override;
    // Whether the item may play now (IsVisible).
    bool IsAvailable() override;
    // Whether the item may play now, as a new instance of it would answer (making its state
    // when it has none): visible, with a playable exchange, its dependent branch and its rule.
    bool IsVisible();
    // ---- The exchange list --------------------------------------------------------------
    // The exchange at `index` of mExchanges; empty outside the list.
    Ptr<DialogExchange> GetExchange(int index) const;
    // The position of that very exchange in mExchanges; -1 when absent.
    int IndexOfExchange(const DialogExchange* exchange) const;
    bool HasExchange(int id) const;
    // A new exchange of the resource at the end, with this item's uid as its parent; empty
    // without a resource or a free exchange id.
    Ptr<DialogExchange> AddExchange();
    // AddExchange, then a copy of `source` (its lines as new lines); empty for an empty source.
    Ptr<DialogExchange> DuplicateExchange(const Ptr<DialogExchange>& source);
    // Takes the id at `index` out of mExchanges and the exchange out of the resource; false
    // outside the list or when the resource held no exchange under the id.
    bool RemoveExchangeAt(int index);
    bool RemoveExchange(const DialogExchange* exchange);
    // Removes the last exchange; false when there is none.
    bool PopExchange();
    // Swaps the exchange with its neighbour above (`up`) or below; false when absent or
    // already at that end.
    bool MoveExchange(const DialogExchange* exchange, bool up);

    // The cached default set; empty when it is not cached.
    static Handle<PropertySet> GetDefaultProps();
    // Registers the default set (non-purgeable) in the object cache.
    static Handle<PropertySet> CreateDefaultProps();
    void UpdateParentIDs() override;
    void RemoveChildren() override;
    void VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool recurse) const override;
    MetaClassDescription* GetMetaClassDescription() const override;

    DArray<int> mExchanges;
    String mName;
    LanguageResourceProxy mDispTextProxy;
    EnumPlaybackMode mPlaybackMode;
    String mEnterScript;
    String mExitScript;
    int32_t mExitTrigger = 0;
    String mBranchLink;
    bool mbSpoken = true;
    bool mbFallbackModeOn = false;
    int32_t mFallbackInput = 0;
    bool mbResetCurExchangeOnBranchReEntry = false;
    bool mbAllowAutoActing = true;
    bool mbCutscene = false;
    // The picture of the item as a choice.
    Handle<K3Texture> mhTexture;
    Symbol mUserData;
};

KV_META_CLASS_NAME(DialogItem)
KV_META_TYPE_NAME(DialogItem::EnumPlaybackMode, "struct DialogItem::EnumPlaybackMode")
KV_META_DECLARE_TYPE(DialogItem)
KV_META_DECLARE_TYPE(DialogItem::EnumPlaybackMode)
