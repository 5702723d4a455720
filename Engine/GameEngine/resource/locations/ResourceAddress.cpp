/*
 * Parses the text form of resource addresses into a scheme, a name and a parent, writes addresses
 * back as text and resolves searched ones to real places. Parse picks a rule by the scheme word
 * and fills the string form, which converts to the symbol form used for comparing and storing. The
 * parents set here point into one locked intern table, so equal parents share one pointer and are
 * compared by it. Locator and logical addresses say only what to look for: resolving them needs
 * the lookup functions given to ResourceLocationLookup::Install. Interned pointers hold until
 * ShutdownInternTable clears the table.
 */
#include "resource/locations/ResourceAddress.h"

#include <functional>

#include "containers/Set.h"
#include "os/sync/CriticalSection.h"

const ResourceAddress ResourceAddress::kEmpty{};
const ResourceAddressString ResourceAddressString::kEmpty{};

namespace {

// Scheme n is entry n - 1.
constexpr const char* kSchemeWords[ResourceAddress::kSchemeCount - 1] = {
    "locator", "file", "http", "logical", "kvcache", "kvarch", "bundle", "winexe", "ps3save", "memory",
};

// GetResource returns a reference, so its empty answer needs a string that outlives the call.
const String kEmptyString;

// Constant-initialised, so the lock is ready even when an initialiser in another source file
// interns an address first.
constinit CriticalSection gInternLock(4000);

// Node-based, so stored addresses never move while the table lives.
Set<ResourceAddress>& InternTable() {
    // Built on the first call. The functions here that reach the table hold gInternLock while they
    // use it.
    static Set<ResourceAddress> table;
    return table;
}

constinit CriticalSection gLookupLock;
ResourceLocationLookup gLookup;

// Hands out a copy, so the lookup functions are called after the lock is released and may
// themselves take time or use addresses.
ResourceLocationLookup CurrentLookup() {
    CriticalSectionGuard guard(gLookupLock);
    return gLookup;
}

// Exact, case-sensitive match of a whole scheme word; 0 when unknown.
int32_t FindSchemeWord(const String& word) {
    for (int32_t i = 0; i < ResourceAddress::kSchemeCount - 1; ++i) {
        if (word == kSchemeWords[i])
            return i + 1;
    }
    return ResourceAddress::eScheme_None;
}

bool EndsWithSlash(const String& text) {
    return !text.empty() && text.back() == '/';
}

// "//server/share" becomes "server/share"; a text of nothing but slashes becomes empty.
String WithoutLeadingSlashes(const String& text) {
    size_t first = 0;
    while (first < text.size() && text[first] == '/')
        ++first;
    return text.substr(first);
}

size_t CountChar(const String& text, char c) {
    size_t count = 0;
    for (char x : text)
        count += x == c;
    return count;
}

const ResourceAddress* InternNamed(int32_t scheme, const String& name, const ResourceAddress* parent) {
    return ResourceAddress::Intern(ResourceAddress(scheme, Symbol(name), parent));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parsing

namespace {

// Fills `out` with one address shape or leaves it empty. Each rule below is one of the path
// forms of the text syntax.
class AddressParser {
public:
    // A rule that refuses its text returns without touching `out`, so the target must be cleared
    // beforehand, as Parse does.
    explicit AddressParser(ResourceAddressString& out) : mOut(out) {}

    // A text beginning with '/': a directory when it ends in '/', else a file in one.
    void AbsolutePath(const String& text) {
        // "/data/maps/" becomes the directory "///data/maps/", while "/data/a.txt" becomes the
        // file "a.txt" with the interned parent "///data/".
        if (EndsWithSlash(text)) {
            SetDirectory(ResourceAddressString::NormalizeFolderPath(text));
            return;
        }
        // Always found, since both callers pass a text that begins with '/'. For "/a.txt" the
        // folder is "/", which normalises to "///".
        const size_t slash = text.rfind('/');
        const String file = text.substr(slash + 1);
        if (!ResourceAddressString::IsValidName(file))
            return;
        const String folder = ResourceAddressString::NormalizeFolderPath(text.substr(0, slash + 1));
        Set(ResourceAddress::eScheme_File, file, InternNamed(ResourceAddress::eScheme_File, folder, nullptr));
    }

    // A text whose first ':' is followed by '/': a drive ("C:") or host and share
    // ("//server/share:") before the ':', a path after it.
    void DrivePath(const String& text) {
        const size_t colon = text.find(':');
        const String drive = text.substr(0, colon);
        String prefix;
        // "C:/data/a.txt" has the drive "C", so the prefix ends up as "///C:" and the file's
        // parent as "///C:/data/".
        if (drive.find('/') == String::npos) {
            prefix = "///";
            prefix += drive;
        } else {
            const String rest = WithoutLeadingSlashes(drive);
            if (rest.empty())
                return;
            // The slashes left inside tell the forms apart. "/C" leaves "C", a drive, and gets
            // "///"; "//server/share" leaves one slash, a host and share, and gets "//". More
            // slashes, or one at the end as in "server/", fit neither form and are refused.
            const size_t slashes = CountChar(rest, '/');
            if (slashes == 0) {
                prefix = "///";
            } else if (slashes == 1 && rest.back() != '/') {
                prefix = "//";
            } else {
                return;
            }
            prefix += rest;
        }
        prefix += ":";
        const String path = text.substr(colon + 1);
        if (EndsWithSlash(path)) {
            SetDirectory(prefix + path);
            return;
        }
        // The callers have checked that a '/' follows the ':', so a slash is always found and the
        // folder keeps it at its end.
        const size_t slash = path.rfind('/');
        const String file = path.substr(slash + 1);
        const String folder = path.substr(0, slash + 1);
        // The text may still carry a member part here; the '!' in it makes the file name invalid
        // and the address stays empty. A doubled slash in a file's folder is refused, whereas
        // AbsolutePath collapses it.
        if (!ResourceAddressString::IsValidName(file) || !ResourceAddressString::IsValidFolderPath(folder))
            return;
        Set(ResourceAddress::eScheme_File, file, InternNamed(ResourceAddress::eScheme_File, prefix + folder, nullptr));
    }

    // The part after "file:".
    void FileRule(const String& rest) {
        // "/data/a.txt" goes to AbsolutePath, "C:/a.txt" and "//server/share:/a.txt" to DrivePath.
        // Relative forms such as "data/a.txt" or "C:a.txt" match neither and leave the address
        // empty.
        const size_t colon = rest.find(':');
        if (colon == String::npos && !rest.empty() && rest[0] == '/')
            AbsolutePath(rest);
        else if (colon != String::npos && colon != 0 && colon + 1 < rest.size() && rest[colon + 1] == '/')
            DrivePath(rest);
    }

    // The part after "logical:": "<Name>/" and folders below it, or a file in one of them.
    void LogicalRule(const String& rest) {
        const String text = WithoutLeadingSlashes(rest);
        const size_t firstSlash = text.find('/');
        // The first folder must be a name in angle brackets. The shortest folder accepted is of
        // the form "<A>/", four characters; "<A>" without a slash is refused.
        if (text.empty() || firstSlash == String::npos || text.size() < 4 || text[0] != '<' || firstSlash == 0 ||
            text[firstSlash - 1] != '>') {
            return;
        }
        if (EndsWithSlash(text)) {
            Set(ResourceAddress::eScheme_Logical, text, nullptr);
            ResourceAddress::Intern(ResourceAddress(mOut));
            return;
        }
        // "<User>/maps/a.lua" gives the file "a.lua" with the interned parent "<User>/maps/".
        const size_t slash = text.rfind('/');
        const String file = text.substr(slash + 1);
        const String folder = text.substr(0, slash + 1);
        if (!ResourceAddressString::IsValidName(file) || !ResourceAddressString::IsValidFolderPath(folder))
            return;
        Set(ResourceAddress::eScheme_Logical, file, InternNamed(ResourceAddress::eScheme_Logical, folder, nullptr));
    }

    // kvarch and bundle: the text after the ':' names the container; its member part names
    // the member. Returns the remainder after the member.
    String ContainerRule(int32_t scheme, const String& inner) {
        // The container is parsed as an address of its own, so containers nest. In
        // "bundle:kvarch:x.a!y.b!z" the inner parse takes "kvarch:x.a!y.b" and returns "z", which
        // becomes the bundle's member. A bare container name is taken as a locator.
        ResourceAddressString container;
        String rest = container.Parse(inner, ResourceAddress::eScheme_Locator);
        if (container.mScheme == ResourceAddress::eScheme_None)
            return String();
        const ResourceAddress* containerAddress = ResourceAddress::Intern(ResourceAddress(container));
        // With no member the address stands for the inside of the container: an empty name with
        // the container as parent, the shape IsLocation expects. The member case below interns the
        // same shape and uses it as the member's parent.
        if (rest.empty()) {
            Set(scheme, String(), containerAddress);
            return String();
        }
        const ResourceAddress* location = ResourceAddress::Intern(ResourceAddress(scheme, Symbol(), containerAddress));
        String member;
        String remainder = SplitMember(rest, &member);
        Set(scheme, member, location);
        return remainder;
    }

    // winexe: an executable's path, or a resource inside it named by the member part.
    String ExecutableRule(const String& path, const String& remainder) {
        // "winexe:C:/app.exe!icon" arrives as the path "C:/app.exe" and the remainder "icon": the
        // path is interned as the parent and "icon" becomes the name.
        if (remainder.empty()) {
            Set(ResourceAddress::eScheme_WinExe, path, nullptr);
            return String();
        }
        const ResourceAddress* executable = InternNamed(ResourceAddress::eScheme_WinExe, path, nullptr);
        String member;
        String rest = SplitMember(remainder, &member);
        Set(ResourceAddress::eScheme_WinExe, member, executable);
        return rest;
    }

    // The parent is stored as a bare pointer, so it must be null or come from the intern table.
    void Set(int32_t scheme, const String& name, const ResourceAddress* parent) {
        mOut.mScheme = scheme;
        mOut.mName = name;
        mOut.mpParent = parent;
    }

private:
    // A directory address; it also goes into the intern table.
    void SetDirectory(const String& name) {
        Set(ResourceAddress::eScheme_File, name, nullptr);
        ResourceAddress::Intern(ResourceAddress(mOut));
    }

    // The member name is the text before the first '!' and the remainder the text after it;
    // a text that begins with '!' gives neither.
    static String SplitMember(const String& text, String* pOutMember) {
        // "a!b!c" gives the member "a" and the remainder "b!c", which the caller passes outward
        // for an enclosing container to use.
        const size_t bang = text.find('!');
        if (bang == 0)
            return String();
        if (bang == String::npos) {
            *pOutMember = text;
            return String();
        }
        *pOutMember = text.substr(0, bang);
        return text.substr(bang + 1);
    }

    ResourceAddressString& mOut;
};

}  // namespace

// Returns the text after the part that was used, which ContainerRule takes as the member of the
// enclosing container. A refused text leaves the scheme at none, and that is the sign of failure;
// the returned text is not. `text` must not be this address's own mName, which Clear empties
// first.
String ResourceAddressString::Parse(const String& text, int32_t defaultScheme) {
    Clear();
    if (text.empty())
        return String();
    const size_t bang = text.find('!');
    const size_t colon = text.find(':');
    // The name is not checked on this path, so "maps/a.lua" stays one whole name, slash included.
    if (bang == String::npos && colon == String::npos && text[0] != '/' && text[0] != '\\') {
        // A bare name: taken as it is, backslashes and all.
        mScheme = defaultScheme;
        mName = text;
        return String();
    }

    // `bang` was found in the original text but is used on this copy, so the conversion has to
    // keep the length. Only the copy changes.
    String whole(text);
    whole.ToForwardSlashes();
    const String head = bang == String::npos ? whole : whole.substr(0, bang);
    String remainder = bang == String::npos ? String() : whole.substr(bang + 1);
    AddressParser parser(*this);

    // A ':' after the first '!' is part of the member: the head then has no scheme word.
    const size_t c = head.find(':');
    if (c == String::npos) {
        if (!head.empty() && head[0] == '/')
            parser.AbsolutePath(head);
        else if (IsValidName(head))
            parser.Set(defaultScheme, head, nullptr);
        return remainder;
    }
    // An empty scheme word (":x") or nothing after the ':' ("file:") gives no address. The check
    // also guarantees that the character after the ':' exists when it is read below.
    if (c == 0 || c + 1 == head.size())
        return remainder;

    const int32_t scheme = FindSchemeWord(head.substr(0, c));
    const String rest = head.substr(c + 1);
    switch (scheme) {
    case ResourceAddress::eScheme_None:
        // A drive letter is no scheme word, so "C:/data/a.txt" arrives here.
        if (head[c + 1] == '/') {
            parser.DrivePath(whole);  // takes the member part too
            return String();
        }
        if (defaultScheme != ResourceAddress::eScheme_None)
            parser.Set(defaultScheme, head, nullptr);  // "Chapter:1" is a name
        return remainder;
    case ResourceAddress::eScheme_Locator:
    case ResourceAddress::eScheme_Cache:
    case ResourceAddress::eScheme_PS3Save:
    case ResourceAddress::eScheme_Memory: {
        // One name, never a folder path; "locator:/" (nothing but slashes) names nothing.
        const String name = WithoutLeadingSlashes(rest);
        if (!name.empty() && IsValidName(name))
            parser.Set(scheme, name, nullptr);
        return remainder;
    }
    case ResourceAddress::eScheme_File:
        parser.FileRule(rest);
        return remainder;
    case ResourceAddress::eScheme_Http:
        // The slashes stay in the name, so AsString needs to add only "http:" to restore the text.
        // "//" alone is refused.
        if (rest.size() > 2 && rest.StartsWith("//"))
            parser.Set(ResourceAddress::eScheme_Http, rest, nullptr);
        return remainder;
    case ResourceAddress::eScheme_Logical:
        parser.LogicalRule(rest);
        return remainder;
    case ResourceAddress::eScheme_Archive:
    case ResourceAddress::eScheme_Bundle:
        // Takes the text from `whole` rather than `head`, because the container's own parse has to
        // see the member parts that follow the '!'.
        return parser.ContainerRule(scheme, whole.substr(c + 1));
    case ResourceAddress::eScheme_WinExe:
        return parser.ExecutableRule(rest, remainder);
    default:
        return remainder;
    }
}

// Tests characters only, so an empty text passes; callers that need a name check for that
// themselves.
bool ResourceAddressString::IsValidName(const String& text) {
    return text.find_first_of("/<>*?!") == String::npos;
}

bool ResourceAddressString::IsValidFolderPath(const String& text) {
    return text.find("//") == String::npos;
}

// Puts three slashes in front and collapses each later run to one: "//data//maps/" becomes
// "///data/maps/" and "/" becomes "///". A last part without a slash is kept without one.
String ResourceAddressString::NormalizeFolderPath(const String& path) {
    String out("///");
    size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '/') {
            ++i;
            continue;
        }
        const size_t end = path.find('/', i);
        out.append(path, i, end == String::npos ? String::npos : end - i);
        if (end == String::npos)
            break;
        out.push_back('/');
        // Stays on the slash, which the next pass skips together with any that follow it.
        i = end;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// ResourceAddressString

ResourceAddressString::ResourceAddressString(const String& text, int32_t defaultScheme) {
    // The remainder is dropped: a text with more member parts than its scheme uses loses the rest
    // without notice.
    Parse(text, defaultScheme);
}

ResourceAddressString::ResourceAddressString(const char* text, int32_t defaultScheme) {
    // A null pointer counts as an empty text and gives an empty address.
    Parse(String(text ? text : ""), defaultScheme);
}

ResourceAddressString& ResourceAddressString::operator=(const String& text) {
    // A bare name assigned this way becomes a locator, to be searched for.
    Parse(text, ResourceAddress::eScheme_Locator);
    return *this;
}

ResourceAddressString::~ResourceAddressString() {
    Clear();
}

void ResourceAddressString::Clear() {
    mScheme = ResourceAddress::eScheme_None;
    mName.clear();
    // Only forgotten, never deleted: the intern table owns the parent.
    mpParent = nullptr;
}

bool ResourceAddressString::operator==(const ResourceAddressString& other) const {
    // Comparing the parents by pointer is enough because equal parents share one interned entry.
    return mScheme == other.mScheme && mName == other.mName && mpParent == other.mpParent;
}

bool ResourceAddressString::operator<(const ResourceAddressString& other) const {
    // Goes through the symbol form, so names sort by their CRC and not alphabetically.
    return ResourceAddress(*this) < ResourceAddress(other);
}

const String& ResourceAddressString::GetResource() const {
    // A parentless address of another scheme is itself a place, such as the folder "///data/", and
    // so has no resource part.
    return ResourceAddress::IsSingleNameScheme(mScheme) || mpParent ? mName : kEmptyString;
}

String ResourceAddressString::GetResourceName() const {
    const String& text = GetResource();
    // Resource names hold no '/', '<' or '>': what follows the last of them is the name.
    const size_t end = text.find_last_of("/<>");
    return end == String::npos ? text : text.substr(end + 1);
}

const ResourceAddress* ResourceAddressString::GetLocationAddress() const {
    // The pointer stays good after the temporary is gone, since it refers to the intern table or
    // to kEmpty.
    return ResourceAddress(*this).GetLocationAddress();
}

String ResourceAddressString::AsString() const {
    return ResourceAddress(*this).AsString();
}

// ---------------------------------------------------------------------------------------------
// ResourceAddress

ResourceAddress::ResourceAddress(const String& text, int32_t defaultScheme)
    : ResourceAddress(ResourceAddressString(text, defaultScheme)) {}

ResourceAddress::ResourceAddress(const char* text, int32_t defaultScheme)
    : ResourceAddress(ResourceAddressString(text, defaultScheme)) {}

ResourceAddress::ResourceAddress(const ResourceAddressString& address)
    : mScheme(address.mScheme), mName(address.mName), mpParent(address.mpParent) {}

ResourceAddress& ResourceAddress::operator=(const String& text) {
    return *this = ResourceAddress(text);
}

ResourceAddress& ResourceAddress::operator=(const ResourceAddressString& address) {
    return *this = ResourceAddress(address);
}

// The order the intern table is keyed by: two addresses of which neither is smaller share one
// entry. It depends on pointer values, so it may differ between runs and must not be stored.
bool ResourceAddress::operator<(const ResourceAddress& other) const {
    if (mScheme != other.mScheme)
        return mScheme < other.mScheme;
    if (mName != other.mName)
        return mName.GetCRC() < other.mName.GetCRC();
    // std::less gives a total order for unrelated pointers, which the built-in '<' does not
    // promise.
    return std::less<const ResourceAddress*>()(mpParent, other.mpParent);
}

const char* ResourceAddress::GetSchemeWord(int32_t scheme) {
    // Scheme 0 and numbers out of range give null, which AsString and CreateWithScheme take as "no
    // such scheme".
    return scheme >= 1 && scheme < kSchemeCount ? kSchemeWords[scheme - 1] : nullptr;
}

// Locations have two shapes. A file folder, executable or save is a name without a parent; the
// inside of an archive or bundle is a parent, its container, without a name.
bool ResourceAddress::IsLocation() const {
    switch (mScheme) {
    case eScheme_File:
    case eScheme_WinExe:
    case eScheme_PS3Save:
        return !mpParent && !mName.IsEmpty();
    case eScheme_Archive:
    case eScheme_Bundle:
        return mpParent && mName.IsEmpty();
    default:
        return false;
    }
}

// The whole chain counts: a bundle member is not concrete while its container is still a locator.
bool ResourceAddress::IsConcrete() const {
    for (const ResourceAddress* a = this; a; a = a->mpParent) {
        if (a->mScheme == eScheme_Locator || a->mScheme == eScheme_Logical)
            return false;
    }
    return true;
}

// An address that is not a location cannot have children and gives an empty address. Otherwise
// this address is interned, because the child keeps only a pointer to it.
ResourceAddress ResourceAddress::GetChildAddress(const Symbol& name) const {
    if (!IsLocation())
        return ResourceAddress();
    return ResourceAddress(mScheme, name, Intern(*this));
}

ResourceAddressString ResourceAddress::GetChildAddressString(const String& name) const {
    if (!IsLocation())
        return ResourceAddressString();
    return ResourceAddressString(mScheme, name, Intern(*this));
}

// Turns the address of a container into the location inside it: a file address with the bundle
// scheme becomes a nameless bundle address whose parent is that file, the shape IsLocation
// accepts. An empty address stays empty.
ResourceAddress ResourceAddress::AsLocationAddress(int32_t scheme) const {
    if (mScheme == eScheme_None || (mName.IsEmpty() && !mpParent))
        return ResourceAddress();
    return ResourceAddress(scheme, Symbol(), Intern(*this));
}

// Works from the outermost parent inward and rebuilds each level on its resolved parent. An empty
// result means that some level was not found.
ResourceAddress ResourceAddress::ResolveConcrete() const {
    const bool searched = mScheme == eScheme_Locator || mScheme == eScheme_Logical;
    if (!searched && (!mpParent || mpParent->IsConcrete()))
        return *this;
    if (mpParent) {
        const ResourceAddress parent = mpParent->ResolveConcrete();
        if (parent.mScheme == eScheme_None || (parent.mName.IsEmpty() && !parent.mpParent))
            return ResourceAddress();
        // A logical file takes the scheme of the place its folder resolved to: "a.lua" in
        // "<User>/" becomes a file address if the folder is one on disk. Other schemes keep their
        // own.
        const int32_t scheme = mScheme == eScheme_Logical ? parent.mScheme : mScheme;
        return ResourceAddress(scheme, mName, Intern(parent));
    }
    // A bare locator or logical name: ask the location registry (without the intern lock).
    const ResourceLocationLookup lookup = CurrentLookup();
    ResourceAddress location;
    bool found = false;
    // A lookup function that is not installed counts as "not found", so the answer is an empty
    // address.
    if (mScheme == eScheme_Locator && lookup.mpLocateConcrete)
        found = lookup.mpLocateConcrete(mName, &location);
    else if (mScheme == eScheme_Logical && lookup.mpFindConcrete)
        found = lookup.mpFindConcrete(mName, &location);
    if (!found)
        return ResourceAddress();
    // With a resource part the result is that name inside the location found; without one the
    // location itself is the answer.
    if (!GetResource().IsEmpty())
        return ResourceAddress(location.mScheme, mName, Intern(location));
    return location;
}

// Never returns null: an address without a location gives kEmpty, so callers compare with that.
const ResourceAddress* ResourceAddress::GetLocationAddress() const {
    const ResourceAddress resolved = ResolveConcrete();
    if (IsSingleNameScheme(resolved.mScheme))
        return &kEmpty;
    const ResourceAddress* current = &resolved;
    if (current->mpParent) {
        // Climbs to the nearest nameless address or to the outermost parent. A file stops at its
        // folder, a bundle member at the nameless address of its bundle; an address without a
        // parent is its own location.
        while (!current->mName.IsEmpty() && current->mpParent)
            current = current->mpParent;
    }
    // `current` may point at the local `resolved`, so an interned copy is returned instead.
    const ResourceAddress* interned = Intern(*current);
    return interned ? interned : &kEmpty;
}

ResourceAddress ResourceAddress::CreateWithScheme(const String& text, int32_t scheme, bool resolve) {
    ResourceAddress result;
    if (scheme == eScheme_None) {
        result = ResourceAddress(text);
    } else if (const char* word = GetSchemeWord(scheme)) {
        String full(word);
        full += ":";
        full += text;
        ResourceAddress parsed(full);
        // The rule behind the word can refuse the text: scheme file with "a.txt" gives
        // "file:a.txt", which is no absolute path, and the result stays empty.
        if (parsed.mScheme == scheme)
            result = parsed;
    }
    if (result == kEmpty || !resolve)
        return result;
    // Only addresses that still need a search are resolved. If the search fails, the result is
    // empty although the text itself was valid.
    const bool searched = result.mScheme == eScheme_Locator || result.mScheme == eScheme_Logical;
    if (searched || (result.mpParent && !result.mpParent->IsConcrete()))
        result = result.ResolveConcrete();
    return result;
}

String ResourceAddress::AsString() const {
    const char* word = GetSchemeWord(mScheme);
    if (!word)
        return String();
    if (IsSingleNameScheme(mScheme) || !mpParent) {
        String text(word);
        text += ":";
        text += mName.AsString();
        return text;
    }
    String text = mpParent->AsString();
    if (mScheme == eScheme_Logical && mpParent->mScheme == eScheme_Logical) {
        text += mName.AsString();
        return text;
    }
    // A logical name under another scheme is joined the way its parent's scheme does it. File,
    // http and logical names follow directly, as a folder already ends in '/'; the other schemes
    // put '!' before the member.
    const int32_t joint = mScheme == eScheme_Logical ? mpParent->mScheme : mScheme;
    if (joint != eScheme_File && joint != eScheme_Http && joint != eScheme_Logical)
        text += "!";
    text += mName.AsString();
    return text;
}

// Inserting an equal address again returns the entry already there, so equal addresses get the
// same pointer. Entries are not removed one by one; the table grows until ShutdownInternTable.
const ResourceAddress* ResourceAddress::Intern(const ResourceAddress& address) {
    CriticalSectionGuard guard(gInternLock);
    return &*InternTable().insert(address).first;
}

void ResourceAddress::InitializeInternTable() {
    CriticalSectionGuard guard(gInternLock);
    // The call alone is enough, as it constructs the static table.
    InternTable();
}

// Every interned pointer dangles after this, including the parents held by addresses that still
// exist, so it must run after their last use. The table itself remains and can be filled again.
void ResourceAddress::ShutdownInternTable() {
    CriticalSectionGuard guard(gInternLock);
    InternTable().clear();
}

uint64_t ResourceAddress::GetInternedCount() {
    CriticalSectionGuard guard(gInternLock);
    return InternTable().size();
}

// Null removes the functions, after which parentless locator and logical addresses resolve to
// nothing. A resolve already under way works on its own copy and may still call the old functions,
// so they must remain callable.
void ResourceLocationLookup::Install(const ResourceLocationLookup* lookup) {
    CriticalSectionGuard guard(gLookupLock);
    gLookup = lookup ? *lookup : ResourceLocationLookup();
}

MetaClassDescription* MetaTypeDescriptor<ResourceAddress>::Get() {
    return MetaBuildDescription<ResourceAddress>([](MetaClassDescription* desc) {
        // The setup fills in the lifecycle table and describes no members here.
        desc->mpLifecycle = &MetaStandardLifecycle<ResourceAddress>::kTable;
    });
}
