/*
 * Checks how text becomes a ResourceAddress and how addresses are compared, interned, classified,
 * printed and resolved. Text goes through the ResourceAddressString parser, which keeps the case
 * of names, and then into the symbol-based address, whose parents are interned pointers. Matches
 * walks that parent chain beside a hand-built chain of Want nodes, so a parse is checked at each
 * level and not only at its last name. Resolving depends on hooks installed through
 * ResourceLocationLookup; the fixture puts them in and takes them out again, because one test
 * relies on there being none.
 */
#include <gtest/gtest.h>

#include "resource/locations/ResourceAddress.h"

namespace {

using RA = ResourceAddress;

// An expected address: scheme, name text and the expected parent (null for none).
struct Want {
    // Plain integer rather than an enumerator, because addresses also carry scheme numbers outside
    // the named set, such as -1, 11 and 12 in the tests below.
    int32_t scheme;
    const char* name;
    // Borrowed pointer: the node it points to must outlive this one, so the chains below are built
    // from named locals or constants.
    const Want* parent;
};

::testing::AssertionResult Matches(const ResourceAddress& a, const Want& want) {
    if (a.mScheme != want.scheme)
        return ::testing::AssertionFailure() << "scheme " << a.mScheme << ", wanted " << want.scheme;
    // Compared as symbols, which fold case, so a wrong capital passes here. The exact spelling is
    // checked separately through Case::nameText.
    if (a.mName != Symbol(want.name))
        return ::testing::AssertionFailure() << "name differs from '" << want.name << "'";
    // A null parent in the expectation is a claim of its own: the chain has to end here, and one
    // extra level is a failure.
    if (!want.parent)
        return a.mpParent ? ::testing::AssertionFailure() << "unexpected parent" : ::testing::AssertionSuccess();
    if (!a.mpParent)
        return ::testing::AssertionFailure() << "no parent";
    // Interning a parent that is already interned must give the same pointer back. Parents are
    // compared by pointer elsewhere in these tests, so an equal copy at another address would not
    // do.
    if (RA::Intern(*a.mpParent) != a.mpParent)
        return ::testing::AssertionFailure() << "parent is not the interned copy";
    // One call per level. For "m.scene" in the nested archive it visits m.scene, the nameless
    // location, b.kvarch, another nameless location, a.kvarch and "///d/", then stops at the null
    // parent.
    return Matches(*a.mpParent, *want.parent);
}

// What a refused text gives: no scheme, no name and no parent, which is also how the empty address
// looks. A failed parse must not leave half-filled fields behind.
const Want kFail{RA::eScheme_None, "", nullptr};

}  // namespace

// Table test of the parser. A new shape of text needs one row, plus a Want node if its parent
// chain is not among those below.
TEST(ResourceAddressParse, EveryShapeOfText) {
    // A directory is a single node that holds the whole path, not one node per folder. Its name
    // begins with "///" and ends with "/".
    const Want dDir{RA::eScheme_File, "///d/", nullptr};
    const Want cDir{RA::eScheme_File, "///C:/d/", nullptr};
    const Want dArchive{RA::eScheme_File, "a.kvarch", &dDir};
    const Want cArchive{RA::eScheme_File, "a.kvarch", &cDir};
    // An opened archive takes two nodes: the archive file, and below it a nameless node with the
    // archive scheme. Members hang under the nameless one, which keeps "the file a.kvarch" apart
    // from "inside a.kvarch".
    const Want dArchiveLocation{RA::eScheme_Archive, "", &dArchive};
    const Want cArchiveLocation{RA::eScheme_Archive, "", &cArchive};
    // An archive inside an archive is a member first, so it has the archive scheme instead of the
    // file scheme, and it gets a nameless node of its own when opened.
    const Want nestedArchive{RA::eScheme_Archive, "b.kvarch", &dArchiveLocation};
    const Want nestedLocation{RA::eScheme_Archive, "", &nestedArchive};
    const Want saveFile{RA::eScheme_File, "save.bundle", &dDir};
    const Want saveLocation{RA::eScheme_Bundle, "", &saveFile};
    const Want dataDir{RA::eScheme_File, "///C:/Games/Data/", nullptr};
    // Only two slashes in front here: a host and share before the ':' keep their own form instead
    // of the "///" of local paths.
    const Want shareDir{RA::eScheme_File, "//server/share:/", nullptr};
    const Want slashDir{RA::eScheme_File, "///dir/", nullptr};
    // Scheme prefixes are matched by case. "File:" with a capital is no scheme, so "File:/x" is
    // read like a path on a drive called "File:".
    const Want fileDriveDir{RA::eScheme_File, "///File:/", nullptr};
    const Want toolDll{RA::eScheme_Logical, "<Tool DLL>/", nullptr};
    // Unlike an archive, an executable keeps its full path in one name and has no directory node
    // above it. It also serves as the parent of its own members, as in "winexe:C:/g.exe!9004".
    const Want exe{RA::eScheme_WinExe, "C:/g.exe", nullptr};

    struct Case {
        const char* text;
        int32_t defaultScheme;
        Want want;
        const char* nameText;  // the ResourceAddressString name, exactly
    };
    // Some rows only make sense in pairs. "/a//b/" loses its doubled slash, while "C:/Games//"
    // keeps it and "C:/Games//x" is refused. "kvarch:C:/d/a.kvarch" parses, but with a member
    // behind it the drive path needs an inner "file:". "Locator:x" is a plain name under the
    // locator default and a failure when there is no default scheme.
    const Case cases[] = {
        {"", RA::eScheme_Locator, kFail, ""},
        {":x", RA::eScheme_Locator, kFail, ""},
        {"locator:", RA::eScheme_Locator, kFail, ""},
        {"locator:a/b", RA::eScheme_Locator, kFail, ""},
        {"locator:/", RA::eScheme_Locator, kFail, ""},  // slashes only: no name
        {"scene.scene", RA::eScheme_Locator, {RA::eScheme_Locator, "scene.scene", nullptr}, "scene.scene"},
        {"dir\\x.y", RA::eScheme_Locator, {RA::eScheme_Locator, "dir\\x.y", nullptr}, "dir\\x.y"},
        {"a!b", RA::eScheme_Locator, {RA::eScheme_Locator, "a", nullptr}, "a"},
        {"a!b:c", RA::eScheme_Locator, {RA::eScheme_Locator, "a", nullptr}, "a"},  // ':' in the member part
        {"Chapter:1", RA::eScheme_Locator, {RA::eScheme_Locator, "Chapter:1", nullptr}, "Chapter:1"},
        {"locator:///a", RA::eScheme_Locator, {RA::eScheme_Locator, "a", nullptr}, "a"},
        {"kvcache:prefs.prop", RA::eScheme_Locator, {RA::eScheme_Cache, "prefs.prop", nullptr}, "prefs.prop"},
        {"ps3save:Slot1", RA::eScheme_Locator, {RA::eScheme_PS3Save, "Slot1", nullptr}, "Slot1"},
        {"memory:Buf", RA::eScheme_Locator, {RA::eScheme_Memory, "Buf", nullptr}, "Buf"},
        {"\\dir\\x.y", RA::eScheme_Locator, {RA::eScheme_File, "x.y", &slashDir}, "x.y"},
        {"/a//b/", RA::eScheme_Locator, {RA::eScheme_File, "///a/b/", nullptr}, "///a/b/"},
        {"/", RA::eScheme_Locator, {RA::eScheme_File, "///", nullptr}, "///"},
        {"C:/Games//x", RA::eScheme_Locator, kFail, ""},
        {"C:/Games//", RA::eScheme_Locator, {RA::eScheme_File, "///C:/Games//", nullptr}, "///C:/Games//"},
        {"C:\\Games\\Data\\", RA::eScheme_Locator, dataDir, "///C:/Games/Data/"},
        {"C:/Games/Data/scene.scene", RA::eScheme_Locator, {RA::eScheme_File, "scene.scene", &dataDir}, "scene.scene"},
        {"//server/share:/x.bin", RA::eScheme_Locator, {RA::eScheme_File, "x.bin", &shareDir}, "x.bin"},
        {"/a/b/c:/x", RA::eScheme_Locator, kFail, ""},  // more than host and share before the ':'
        {"file:/d/x", RA::eScheme_Locator, {RA::eScheme_File, "x", &dDir}, "x"},
        {"file:C:/d/", RA::eScheme_Locator, cDir, "///C:/d/"},
        {"file:x", RA::eScheme_Locator, kFail, ""},
        {"File:/x", RA::eScheme_Locator, {RA::eScheme_File, "x", &fileDriveDir}, "x"},
        {"Locator:x", RA::eScheme_Locator, {RA::eScheme_Locator, "Locator:x", nullptr}, "Locator:x"},
        {"Locator:x", RA::eScheme_None, kFail, ""},
        {"http://host/p", RA::eScheme_Locator, {RA::eScheme_Http, "//host/p", nullptr}, "//host/p"},
        {"http:/x", RA::eScheme_Locator, kFail, ""},
        {"http://", RA::eScheme_Locator, kFail, ""},
        {"logical:<Project>/", RA::eScheme_Locator, {RA::eScheme_Logical, "<Project>/", nullptr}, "<Project>/"},
        {"logical:<a>/", RA::eScheme_Locator, {RA::eScheme_Logical, "<a>/", nullptr}, "<a>/"},
        {"logical:Project/x", RA::eScheme_Locator, kFail, ""},
        {"logical:<P>x/y", RA::eScheme_Locator, kFail, ""},
        {"logical:<Tool DLL>/9004", RA::eScheme_Locator, {RA::eScheme_Logical, "9004", &toolDll}, "9004"},
        {"kvarch:C:/d/a.kvarch", RA::eScheme_Locator, cArchiveLocation, ""},
        {"kvarch:/d/a.kvarch!m.scene", RA::eScheme_Locator, {RA::eScheme_Archive, "m.scene", &dArchiveLocation},
         "m.scene"},
        {"kvarch:/d/a.kvarch!!m", RA::eScheme_Locator, {RA::eScheme_Archive, "", &dArchiveLocation}, ""},
        {"kvarch:C:/d/a.kvarch!m.scene", RA::eScheme_Locator, kFail, ""},
        {"kvarch:file:C:/d/a.kvarch!m.scene", RA::eScheme_Locator, {RA::eScheme_Archive, "m.scene", &cArchiveLocation},
         "m.scene"},
        {"kvarch:kvarch:/d/a.kvarch!b.kvarch!m.scene", RA::eScheme_Locator,
         {RA::eScheme_Archive, "m.scene", &nestedLocation}, "m.scene"},
        {"kvarch:", RA::eScheme_Locator, kFail, ""},
        {"kvarch::x", RA::eScheme_Locator, kFail, ""},  // the container itself does not parse
        {"bundle:/d/save.bundle!State.scene", RA::eScheme_Locator, {RA::eScheme_Bundle, "State.scene", &saveLocation},
         "State.scene"},
        {"winexe:C:/g.exe", RA::eScheme_Locator, exe, "C:/g.exe"},
        {"winexe:C:/g.exe!9004", RA::eScheme_Locator, {RA::eScheme_WinExe, "9004", &exe}, "9004"},
    };
    for (const Case& c : cases) {
        // Rows carry no index, so the text itself has to identify the failing one.
        SCOPED_TRACE(c.text);
        // The address string is kept in a variable because two things are read from it: the
        // address it converts to and the spelling of its name.
        const ResourceAddressString parsed(c.text, c.defaultScheme);
        EXPECT_TRUE(Matches(ResourceAddress(parsed), c.want));
        // Exact comparison, case included. For a directory this is the normalised path:
        // "C:\\Games\\Data\\" must come out as "///C:/Games/Data/".
        EXPECT_EQ(parsed.mName, c.nameText);
        // The direct constructors, from a C string and from a String, must agree with the two-step
        // route above, failures included.
        EXPECT_TRUE(Matches(ResourceAddress(c.text, c.defaultScheme), c.want));
        EXPECT_TRUE(Matches(ResourceAddress(String(c.text), c.defaultScheme), c.want));
    }
}

// Parse returns whatever follows the last part it used, or an empty string when nothing is left.
TEST(ResourceAddressParse, RemainderAndHelpers) {
    ResourceAddressString address;
    // Each "kvarch:" prefix uses up one container: a.kvarch and then b.kvarch. The next part,
    // m.scene, becomes the name, and "rest" is handed back.
    EXPECT_EQ(address.Parse("kvarch:kvarch:/d/a.kvarch!b.kvarch!m.scene!rest", RA::eScheme_Locator), "rest");
    EXPECT_EQ(address.mName, "m.scene");
    // A bare name has no container, so the first '!' already ends it; compare the row "a!b" above,
    // where the name is just "a".
    EXPECT_EQ(address.Parse("name!member", RA::eScheme_Locator), "member");
    // An executable takes one member after its path, here 9004, so only the part behind the second
    // '!' is returned.
    EXPECT_EQ(address.Parse("winexe:C:/g.exe!9004!x", RA::eScheme_Locator), "x");
    EXPECT_EQ(address.Parse("scene.scene", RA::eScheme_Locator), "");

    // Normalising turns any number of leading slashes, even none, into three and collapses doubled
    // ones inside. It adds no slash at the end: "a/b" gives "///a/b".
    EXPECT_EQ(ResourceAddressString::NormalizeFolderPath("/a//b/"), "///a/b/");
    EXPECT_EQ(ResourceAddressString::NormalizeFolderPath("/"), "///");
    EXPECT_EQ(ResourceAddressString::NormalizeFolderPath("a/b"), "///a/b");
    // The empty name counts as valid, so a caller that needs a real name must test for empty
    // itself.
    EXPECT_TRUE(ResourceAddressString::IsValidName(""));
    for (const char* bad : {"a/b", "<a", "a>", "a*", "a?", "a!b"})
        EXPECT_FALSE(ResourceAddressString::IsValidName(bad)) << bad;
    EXPECT_TRUE(ResourceAddressString::IsValidFolderPath("/a/b/"));
    // Validation takes the text as it stands: the doubled slash that NormalizeFolderPath would
    // collapse is refused here.
    EXPECT_FALSE(ResourceAddressString::IsValidFolderPath("/a//b/"));

    // Assignment parses; Clear empties.
    ResourceAddress assigned;
    // Assigning a String runs the parser, so the "kvcache:" prefix selects the scheme and does not
    // end up in the name.
    assigned = String("kvcache:prefs.prop");
    EXPECT_EQ(assigned, ResourceAddress(Symbol("prefs.prop"), RA::eScheme_Cache));
    assigned.Clear();
    EXPECT_EQ(assigned, ResourceAddress::kEmpty);
}

TEST(ResourceAddress, EqualityOrderingAndInterning) {
    // Case folds in the address, not in the address string.
    EXPECT_EQ(ResourceAddress("Scene.Scene"), ResourceAddress("scene.scene"));
    EXPECT_NE(ResourceAddressString("Scene.Scene"), ResourceAddressString("scene.scene"));
    // The strings differ, yet the capitalised one is not the lesser, although 'S' (83) comes
    // before 's' (115) in byte order. Do not count on plain byte order between address strings.
    EXPECT_FALSE(ResourceAddressString("Scene.Scene") < ResourceAddressString("scene.scene"));
    // Same path, same parent pointer.
    const ResourceAddress a("C:/d/x.y");
    // Differs from the line above in drive letter, slashes and case. All three have to vanish
    // before the parent is interned, or the pointers would differ.
    const ResourceAddress b("c:\\D\\X.Y");
    EXPECT_EQ(a.mpParent, b.mpParent);
    EXPECT_EQ(a, b);
    // Same scheme and name but no parent: the parent takes part in equality.
    EXPECT_NE(a, ResourceAddress(Symbol("x.y"), RA::eScheme_File));

    // Scheme first (signed), then the name as an unsigned number, then the parent.
    const ResourceAddress locator(Symbol(uint64_t(5)), RA::eScheme_Locator);
    // Its name, 1, is smaller than the 5 of the locator address. The expected order, locator
    // before file, can therefore only come from the scheme.
    const ResourceAddress file(Symbol(uint64_t(1)), RA::eScheme_File);
    // Only the top bit is set, so a signed comparison would see a negative number and put it
    // before 5.
    const ResourceAddress high(Symbol(uint64_t(0x8000000000000000ull)), RA::eScheme_Locator);
    EXPECT_LT(locator, file);
    EXPECT_LT(locator, high);
    EXPECT_FALSE(high < locator);
    // With an unsigned scheme, -1 would be the largest value and could not sort before the empty
    // address.
    EXPECT_LT(ResourceAddress(Symbol(uint64_t(9)), -1), ResourceAddress());
    // The parent must be an interned pointer, so it is borrowed from an address that was parsed.
    const ResourceAddress withParent(RA::eScheme_File, Symbol(uint64_t(1)), a.mpParent);
    EXPECT_TRUE(file < withParent);  // null parent first
    // An address is never less than itself; ordered containers need a strict order to recognise
    // equal keys.
    EXPECT_FALSE(file < file);

    const ResourceAddress* interned = RA::Intern(a);
    EXPECT_EQ(*interned, a);
    // b was written differently from a but is equal to it, so both must lead to the one stored
    // copy.
    EXPECT_EQ(RA::Intern(b), interned);
    // The count is compared with an earlier reading instead of a fixed number, because other tests
    // in the same run intern addresses too.
    const uint64_t count = RA::GetInternedCount();
    RA::Intern(a);
    EXPECT_EQ(RA::GetInternedCount(), count);
}

TEST(ResourceAddress, ClassificationAndChildren) {
    const ResourceAddress dir("/d/");
    const ResourceAddress file("/d/x.scene");
    const ResourceAddress logical("logical:<Project>/");
    const ResourceAddress archive("kvarch:/d/a.kvarch");
    const ResourceAddress member("kvarch:/d/a.kvarch!m.scene");
    const ResourceAddress exe("winexe:C:/g.exe");
    const ResourceAddress locator("scene.scene");

    // Locations such as directories and logical folders hold resources but are none themselves, so
    // their resource name is the empty symbol.
    EXPECT_EQ(logical.GetResource(), Symbol());
    EXPECT_EQ(dir.GetResource(), Symbol());
    EXPECT_EQ(file.GetResource(), Symbol("x.scene"));
    EXPECT_EQ(locator.GetResource(), Symbol("scene.scene"));
    EXPECT_EQ(ResourceAddressString("/d/X.scene").GetResource(), "X.scene");
    EXPECT_EQ(ResourceAddressString("/d/").GetResource(), "");

    struct Kind { const ResourceAddress* address; bool location; bool concrete; };
    // The two flags are independent. Only the logical and locator schemes are not concrete, since
    // they must be resolved first. The empty address is the odd one: concrete, yet no location.
    const Kind kinds[] = {
        {&dir, true, true}, {&file, false, true}, {&logical, false, false}, {&archive, true, true},
        {&member, false, true}, {&exe, true, true}, {&locator, false, false},
        {&ResourceAddress::kEmpty, false, true},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.address->AsString().c_str());
        EXPECT_EQ(k.address->IsLocation(), k.location);
        EXPECT_EQ(k.address->IsConcrete(), k.concrete);
    }
    // A name below a logical folder is no more concrete than the folder, because the folder still
    // has to be looked up.
    const ResourceAddress logicalFile("logical:<Project>/x.prop");
    EXPECT_FALSE(logicalFile.IsConcrete());

    // Children of locations; nothing below a non-location.
    EXPECT_EQ(dir.GetChildAddress(Symbol("x.scene")), file);
    EXPECT_EQ(archive.GetChildAddress(Symbol("m.scene")), member);
    // Asking for a child of a file is not an error; it yields the empty address, which callers can
    // test for.
    EXPECT_EQ(file.GetChildAddress(Symbol("y")), ResourceAddress::kEmpty);
    // The string form keeps "X.Scene" as typed. Converting it folds the case, which is why it then
    // equals the address of x.scene.
    const ResourceAddressString child = dir.GetChildAddressString("X.Scene");
    EXPECT_EQ(child.mName, "X.Scene");
    EXPECT_EQ(ResourceAddress(child), file);
    EXPECT_EQ(locator.GetChildAddressString("x"), ResourceAddressString::kEmpty);

    // Location addresses made from the resource they hold.
    EXPECT_EQ(ResourceAddress("/d/a.kvarch").AsLocationAddress(RA::eScheme_Archive), archive);
    EXPECT_EQ(ResourceAddress::kEmpty.AsLocationAddress(RA::eScheme_Archive), ResourceAddress::kEmpty);
    // A scheme alone is not enough: without a name there is no file to open as a bundle.
    EXPECT_EQ(ResourceAddress(RA::eScheme_File, Symbol(), nullptr).AsLocationAddress(RA::eScheme_Bundle),
              ResourceAddress::kEmpty);
}

TEST(ResourceAddress, TextForms) {
    // Expected texts are built with the symbol's own conversion, so the table fixes prefixes and
    // separators without depending on how a symbol prints.
    auto n = [](const char* name) { return std::string(Symbol(name).AsString().c_str()); };
    struct Case { ResourceAddress address; std::string text; };
    // The prefix comes from the outermost node of the chain, so archive and bundle addresses print
    // as "file:". A directory joins its file directly, and other containers put '!' in between.
    // The nameless archive node prints too, hence the n("") between two '!'.
    const Case cases[] = {
        {ResourceAddress(), ""},
        {ResourceAddress(Symbol("x"), 11), ""},
        {ResourceAddress("scene.scene"), "locator:" + n("scene.scene")},
        {ResourceAddress("kvcache:prefs.prop"), "kvcache:" + n("prefs.prop")},
        {ResourceAddress("ps3save:s"), "ps3save:" + n("s")},
        {ResourceAddress("memory:m"), "memory:" + n("m")},
        {ResourceAddress("/d/"), "file:" + n("///d/")},
        {ResourceAddress("/d/x.y"), "file:" + n("///d/") + n("x.y")},
        {ResourceAddress("http://host/p"), "http:" + n("//host/p")},
        {ResourceAddress("logical:<P>/"), "logical:" + n("<P>/")},
        {ResourceAddress("logical:<P>/x"), "logical:" + n("<P>/") + n("x")},
        {ResourceAddress("kvarch:/d/a.kvarch"), "file:" + n("///d/") + n("a.kvarch") + "!" + n("")},
        {ResourceAddress("kvarch:/d/a.kvarch!m"), "file:" + n("///d/") + n("a.kvarch") + "!" + n("") + "!" + n("m")},
        {ResourceAddress("bundle:/d/s.bundle!m"), "file:" + n("///d/") + n("s.bundle") + "!" + n("") + "!" + n("m")},
        {ResourceAddress("winexe:C:/g.exe"), "winexe:" + n("C:/g.exe")},
        {ResourceAddress("winexe:C:/g.exe!9"), "winexe:" + n("C:/g.exe") + "!" + n("9")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.address.AsString().c_str()), c.text);
    // A logical name under a file location joins like a file; under an archive with '!'.
    const ResourceAddress* dir = ResourceAddress::Intern(ResourceAddress("/d/"));
    EXPECT_EQ(std::string(ResourceAddress(RA::eScheme_Logical, Symbol("x"), dir).AsString().c_str()),
              "file:" + n("///d/") + n("x"));
    const ResourceAddress* archive = ResourceAddress::Intern(ResourceAddress("kvarch:/d/a.kvarch"));
    EXPECT_EQ(std::string(ResourceAddress(RA::eScheme_Logical, Symbol("x"), archive).AsString().c_str()),
              std::string(archive->AsString().c_str()) + "!" + n("x"));
    EXPECT_EQ(ResourceAddressString("/d/x.y").AsString(), ResourceAddress("/d/x.y").AsString());
}

namespace {

// A registry with one directory that holds "scene.scene" and is registered as "<Tool DLL>/".
bool LocateInDataDirectory(const Symbol& name, ResourceAddress* pOut) {
    // On a miss the hook returns false and leaves the output alone. On a hit it gives the
    // directory that holds the name, not the address of the file.
    if (name != Symbol("scene.scene"))
        return false;
    *pOut = ResourceAddress("C:/Games/Data/");
    return true;
}

// Logical folders are looked up by their complete name, with the brackets and the trailing slash.
bool FindToolDirectory(const Symbol& name, ResourceAddress* pOut) {
    if (name != Symbol("<Tool DLL>/"))
        return false;
    *pOut = ResourceAddress("C:/Tools/");
    return true;
}

class ResourceAddressResolve : public ::testing::Test {
protected:
    void SetUp() override {
        ResourceLocationLookup lookup;
        lookup.mpLocateConcrete = LocateInDataDirectory;
        lookup.mpFindConcrete = FindToolDirectory;
        ResourceLocationLookup::Install(&lookup);
    }
    // The hooks are global state. Left installed, they would make names resolve in
    // UnresolvedWithoutARegistry, which expects none to.
    void TearDown() override { ResourceLocationLookup::Install(nullptr); }
};

}  // namespace

TEST_F(ResourceAddressResolve, ConcreteFormsAndLocations) {
    const ResourceAddress dataDir("C:/Games/Data/");
    const ResourceAddress toolDir("C:/Tools/");
    // Resolving takes two steps: the locate hook answers "C:/Games/Data/", then the name is added
    // as a child of that directory.
    EXPECT_EQ(ResourceAddress("scene.scene").ResolveConcrete(), ResourceAddress("C:/Games/Data/scene.scene"));
    // Here the parent is what gets looked up: "<Tool DLL>/" becomes "C:/Tools/" and 9004 is placed
    // below it.
    EXPECT_EQ(ResourceAddress("logical:<Tool DLL>/9004").ResolveConcrete(), ResourceAddress("C:/Tools/9004"));
    EXPECT_EQ(ResourceAddress("logical:<Tool DLL>/").ResolveConcrete(), toolDir);
    EXPECT_EQ(ResourceAddress("missing.scene").ResolveConcrete(), ResourceAddress::kEmpty);
    EXPECT_EQ(ResourceAddress("logical:<Other>/x").ResolveConcrete(), ResourceAddress::kEmpty);
    const ResourceAddress file("/d/x.y");
    // A concrete address comes back unchanged, although neither hook knows "/d/".
    EXPECT_EQ(file.ResolveConcrete(), file);

    // The holding location: a file's directory, a member's archive, a directory itself.
    EXPECT_EQ(ResourceAddress("scene.scene").GetLocationAddress(), ResourceAddress::Intern(dataDir));
    EXPECT_EQ(ResourceAddress("kvarch:/d/a.kvarch!m").GetLocationAddress(),
              ResourceAddress::Intern(ResourceAddress("kvarch:/d/a.kvarch")));
    EXPECT_EQ(dataDir.GetLocationAddress(), ResourceAddress::Intern(dataDir));
    // A failed lookup returns a pointer to kEmpty rather than null. The comparison is between
    // pointers, as with the interned results above.
    EXPECT_EQ(ResourceAddress("missing.scene").GetLocationAddress(), &ResourceAddress::kEmpty);
    EXPECT_EQ(ResourceAddress("kvcache:prefs.prop").GetLocationAddress(), &ResourceAddress::kEmpty);

    // Paths under a scheme, resolved on request.
    EXPECT_EQ(ResourceAddress::CreateWithScheme("prefs.prop", RA::eScheme_Cache, true),
              ResourceAddress(Symbol("prefs.prop"), RA::eScheme_Cache));
    EXPECT_EQ(ResourceAddress::CreateWithScheme("scene.scene", RA::eScheme_Locator, false), ResourceAddress("scene.scene"));
    // The flag decides between keeping the locator address and returning the file it leads to;
    // with no scheme given, the text is treated as a locator name.
    EXPECT_EQ(ResourceAddress::CreateWithScheme("scene.scene", RA::eScheme_Locator, true),
              ResourceAddress("C:/Games/Data/scene.scene"));
    EXPECT_EQ(ResourceAddress::CreateWithScheme("scene.scene", RA::eScheme_None, true),
              ResourceAddress("C:/Games/Data/scene.scene"));
    EXPECT_EQ(ResourceAddress::CreateWithScheme("/d/x.y", RA::eScheme_File, true), file);
    { // A text that parses as another scheme gives the empty address.
        EXPECT_EQ(ResourceAddress::CreateWithScheme("x.y", RA::eScheme_File, false), ResourceAddress::kEmpty);
        EXPECT_EQ(ResourceAddress::CreateWithScheme("x", 12, false), ResourceAddress::kEmpty);
    }
}

TEST(ResourceAddress, UnresolvedWithoutARegistry) {
    // Needs a state without hooks, which the fixture's TearDown restores whatever order the tests
    // run in.
    EXPECT_EQ(ResourceAddress("scene.scene").ResolveConcrete(), ResourceAddress::kEmpty);
    EXPECT_EQ(ResourceAddress("scene.scene").GetLocationAddress(), &ResourceAddress::kEmpty);
}

TEST(ResourceAddress, TypeDescriptionHasTheLifecycleOnly) {
    MetaClassDescription* desc = GetTypeDescription<ResourceAddress>();
    EXPECT_STREQ(desc->mpTypeInfoName, "class ResourceAddress");
    EXPECT_EQ(desc->mClassSize, sizeof(ResourceAddress));
    // No members and no operations: the description can create, copy and delete an address, but it
    // lists no fields to walk through.
    EXPECT_EQ(desc->mpFirstMember, nullptr);
    EXPECT_EQ(desc->mpFirstOperation, nullptr);
    auto* address = static_cast<ResourceAddress*>(desc->CreateObject());
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(*address, ResourceAddress::kEmpty);
    // Raw storage with the right size and alignment, because CopyConstructObject builds the copy
    // in memory the caller supplies and CreateObject allocates its own.
    alignas(ResourceAddress) unsigned char storage[sizeof(ResourceAddress)];
    const ResourceAddress source("/d/x.y");
    desc->CopyConstructObject(storage, &source);
    EXPECT_EQ(*reinterpret_cast<ResourceAddress*>(storage), source);
    desc->DeleteObject(address);
}
