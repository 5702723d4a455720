#pragma once
// The name of every resource, location and stream: a scheme, the name reduced to a Symbol,
// and the interned address of the location that contains it. Parents live in one process-wide
// intern table and are never removed while the engine runs, so addresses are three words that
// copy freely and compare by value and parent pointer.
//
// Text forms: "scheme:path", an absolute path ("/d/x.scene"), a drive path ("C:/d/x.scene"),
// or a bare name ("x.scene"); a part after '!' names a member of an archive, bundle or
// executable under "kvarch", "bundle" and "winexe". Failed parses give scheme 0, silently.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class ResourceAddressString;

class ResourceAddress {
public:
    enum Scheme : int32_t {
        eScheme_None = 0,
        eScheme_Locator = 1,  // "locator": a name found by the resource search
        eScheme_File = 2,     // "file": a directory ("///C:/d/") or a file in one
        eScheme_Http = 3,     // "http": a URL path "//host/p"
        eScheme_Logical = 4,  // "logical": "<Project>/" or a name in such a folder
        eScheme_Cache = 5,    // "kvcache": an object of the handle object cache
        eScheme_Archive = 6,  // "kvarch": a game-data archive or one of its members
        eScheme_Bundle = 7,   // "bundle": a resource bundle or one of its members
        eScheme_WinExe = 8,   // "winexe": an executable or a resource inside it
        eScheme_PS3Save = 9,  // "ps3save": a save-data name
        eScheme_Memory = 10,  // "memory": a memory or buffer stream
    };
    static constexpr int32_t kSchemeCount = 11;

    int32_t mScheme = eScheme_None;
    Symbol mName;
    const ResourceAddress* mpParent = nullptr;  // interned, never owned

    // The empty address: scheme 0, empty name, no parent.
    static const ResourceAddress kEmpty;

    constexpr ResourceAddress() = default;
    // Parses `text` with the default scheme locator (or `defaultScheme`); a text that does
    // not parse gives scheme 0.
    explicit ResourceAddress(const String& text, int32_t defaultScheme = eScheme_Locator);
    explicit ResourceAddress(const char* text, int32_t defaultScheme = eScheme_Locator);
    // A name under a scheme (locator by default), no parent.
    explicit ResourceAddress(const Symbol& name, int32_t scheme = eScheme_Locator) : mScheme(scheme), mName(name) {}
    // The same scheme and parent, the name text reduced to its Symbol.
    explicit ResourceAddress(const ResourceAddressString& address);
    constexpr ResourceAddress(int32_t scheme, const Symbol& name, const ResourceAddress* parent)
        : mScheme(scheme), mName(name), mpParent(parent) {}

    ResourceAddress& operator=(const String& text);
    ResourceAddress& operator=(const ResourceAddressString& address);

    void Clear() { *this = ResourceAddress(); }

    // Scheme, Symbol and parent pointer all equal.
    bool operator==(const ResourceAddress& other) const {
        return mScheme == other.mScheme && mName == other.mName && mpParent == other.mpParent;
    }
    bool operator!=(const ResourceAddress& other) const { return !(*this == other); }
    // Scheme (signed), then name (unsigned), then parent storage address.
    bool operator<(const ResourceAddress& other) const;

    int32_t GetScheme() const { return mScheme; }
    const ResourceAddress* GetParent() const { return mpParent; }
    // The resource name: the name under a single-name scheme or with a parent; else empty.
    const Symbol& GetResource() const {
        return IsSingleNameScheme(mScheme) || mpParent ? mName : Symbol::EmptySymbol;
    }

    // Whether the address names a location that holds children: a file, winexe or ps3save
    // address with a name and no parent, or a kvarch or bundle address with a parent and no name.
    bool IsLocation() const;
    // No locator or logical scheme in the address or any parent.
    bool IsConcrete() const;

    // The address of `name` inside this location; the empty address when this is no location.
    ResourceAddress GetChildAddress(const Symbol& name) const;
    ResourceAddressString GetChildAddressString(const String& name) const;
    // The kvarch or bundle location whose content is the resource this address names; empty
    // for an address with neither name nor parent.
    ResourceAddress AsLocationAddress(int32_t scheme) const;

    // The concrete form: locator and logical addresses resolved through the location registry.
    // Empty when nothing holds the resource (or no registry is installed).
    ResourceAddress ResolveConcrete() const;
    // The interned address of the concrete location that holds the resource: a file's directory,
    // an archive member's archive, a directory itself. &kEmpty when unresolved.
    const ResourceAddress* GetLocationAddress() const;
    // An address of `scheme` from a path text (scheme 0: the text parsed as it is), resolved
    // when `resolve` is set and the result is not concrete. Empty when the text does not parse
    // as that scheme.
    static ResourceAddress CreateWithScheme(const String& text, int32_t scheme, bool resolve);

    // The text form: scheme word, ':' and the name's decimal Symbol value, after the parent's
    // text where there is one. Not parseable back. Empty for scheme 0.
    String AsString() const;

    // The scheme word of `scheme` ("locator" ...), null for 0 and unknown numbers.
    static const char* GetSchemeWord(int32_t scheme);
    // True for the schemes whose name is a resource name by itself: 0, locator, kvcache,
    // ps3save and memory.
    static bool IsSingleNameScheme(int32_t scheme) {
        return scheme == eScheme_None || scheme == eScheme_Locator || scheme == eScheme_Cache ||
               scheme == eScheme_PS3Save || scheme == eScheme_Memory;
    }

    // The one stored copy that compares equal to `address`, inserted first when absent. Null
    // only when memory is exhausted.
    static const ResourceAddress* Intern(const ResourceAddress& address);
    // Start-up and shutdown of the intern table. Shutdown frees the table: every interned
    // pointer is invalid afterwards.
    static void InitializeInternTable();
    static void ShutdownInternTable();
    static uint64_t GetInternedCount();
};

// Where addresses find locations. The location registry sits above this layer and installs
// its lookups at start-up; without them locator and logical addresses do not resolve.
struct ResourceLocationLookup {
    // The address of the concrete location that holds `name`, searched from the root; false
    // when none holds it.
    bool (*mpLocateConcrete)(const Symbol& name, ResourceAddress* pOutLocation) = nullptr;
    // The address of the concrete location registered under `name`; false when there is none.
    bool (*mpFindConcrete)(const Symbol& name, ResourceAddress* pOutLocation) = nullptr;

    // Installs `lookup` (copied); null removes it.
    static void Install(const ResourceLocationLookup* lookup);
};

// An address whose name keeps its text exactly as parsed (case preserved).
class ResourceAddressString {
public:
    int32_t mScheme = ResourceAddress::eScheme_None;
    String mName;
    const ResourceAddress* mpParent = nullptr;

    static const ResourceAddressString kEmpty;

    ResourceAddressString() = default;
    explicit ResourceAddressString(const String& text, int32_t defaultScheme = ResourceAddress::eScheme_Locator);
    explicit ResourceAddressString(const char* text, int32_t defaultScheme = ResourceAddress::eScheme_Locator);
    ResourceAddressString(int32_t scheme, const String& name, const ResourceAddress* parent)
        : mScheme(scheme), mName(name), mpParent(parent) {}
    ResourceAddressString(const ResourceAddressString&) = default;
    ResourceAddressString& operator=(const ResourceAddressString&) = default;
    ResourceAddressString& operator=(const String& text);
    ~ResourceAddressString();

    void Clear();

    // Scheme, name text byte for byte, and parent pointer equal.
    bool operator==(const ResourceAddressString& other) const;
    bool operator!=(const ResourceAddressString& other) const { return !(*this == other); }
    // Compares the ResourceAddress values of both sides.
    bool operator<(const ResourceAddressString& other) const;

    // The name text under the rule of ResourceAddress::GetResource; else the empty String.
    const String& GetResource() const;
    // The resource-name text alone: GetResource without the location part of a textual
    // address ("<Game>/hero.prop" gives "hero.prop"); empty when the address names no
    // resource ("<Game>/").
    String GetResourceName() const;
    const ResourceAddress* GetLocationAddress() const;
    String AsString() const;

    // Parses `text` into this object with `defaultScheme` for texts without a scheme word and
    // returns the remainder: the member part after a '!' that the rule did not take. A text
    // that does not parse leaves scheme 0.
    String Parse(const String& text, int32_t defaultScheme);

    // No '/', '<', '>', '*', '?' or '!'; the empty text is valid.
    static bool IsValidName(const String& text);
    // No "//".
    static bool IsValidFolderPath(const String& text);
    // "///" followed by the path's runs of non-'/' characters, each followed by one '/' when
    // a '/' followed it: "/a//b/" gives "///a/b/", "/" gives "///".
    static String NormalizeFolderPath(const String& path);
};

// Known to the meta system with its lifecycle only: no members, no operations of its own.
KV_META_CLASS_NAME(ResourceAddress)
KV_META_DECLARE_TYPE(ResourceAddress)
