// Tests of the kit services: formatter, strings, paths, listings, channels, the lower-case
// table, the live-object counters and the fault injection.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include "host/kit/kit.h"
#include "host/kit/kit_asan.h"
#include "host/kit/kit_internal.h"
#include "tests/main/scratch.h"

namespace fs = std::filesystem;

namespace {

std::string KitName(const fs::path& path)
{
    std::string name = path.string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The name of a kit path, as a std::string; empty for null.
std::string NameOf(const FilePath* path)
{
    char* name = NameFromPath(path, 0);
    std::string result = name != nullptr ? name : "";
    FreeMemory(name);
    return result;
}

// Points the system's temporary folder at folder for the life of the object.
class TempFolderOverride {
  public:
    explicit TempFolderOverride(const fs::path& folder)
    {
#ifdef _WIN32
        // Wide: the folder's name may hold what the ANSI code page lacks.
        const std::wstring value = folder.wstring() + L"\\";
        SetEnvironmentVariableW(L"TMP", value.c_str());
        SetEnvironmentVariableW(L"TEMP", value.c_str());
#else
        const std::string value = folder.string();
        const char* old = std::getenv("TMPDIR");
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        setenv("TMPDIR", value.c_str(), 1);
#endif
    }
    ~TempFolderOverride()
    {
#ifdef _WIN32
        SetEnvironmentVariableA("TMP", nullptr);
        SetEnvironmentVariableA("TEMP", nullptr);
#else
        if (hadOld_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
#endif
    }

  private:
    bool hadOld_ = false;
    std::string old_;
};

// Every test leaves the kit as it found it: no live object added, no fault armed.
class KitTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        static std::atomic<int> serial{0};
        scratch_ = torvane_test::ScratchFolder("kit-test-" + std::to_string(serial++));
        fs::create_directories(scratch_);
        before_ = KitLiveCounters();
    }
    void TearDown() override
    {
        for (int32_t kind = 1; kind <= kKitFaultKinds; kind++)
            KitFailNth(static_cast<KitFaultKind>(kind), 0);
        EXPECT_TRUE(TvKitSameLiveObjects(KitLiveCounters(), before_)) << "a kit object was leaked";
        std::error_code ignored;
        fs::remove_all(scratch_, ignored);
    }

    // Sorts a listing of names added to it and hands them all out: each name without the
    // scratch folder's, in the order given, the listing's status after the last in *status.
    std::vector<std::string> SortedNames(DirHandle* listing, int32_t* status) const
    {
        ListingSort(listing);
        std::vector<std::string> names;
        while (FilePath* entry = NextEntry(listing, status)) {
            names.push_back(NameOf(entry).substr(KitName(scratch_).size() + 1));
            FreePath(entry);
        }
        return names;
    }

    fs::path scratch_;
    KitCounters before_{};
};

// ---- formatter --------------------------------------------------------------------------

TEST_F(KitTest, FormatterCases)
{
    struct Case {
        const char* name;
        const char* format;
        std::vector<PrintArg> args;
        size_t capacity;
        const char* expected;
    };
    const Case cases[] = {
        // Directives.
        {"plain text", "Idle", {}, 64, "Idle"},
        {"decimal", "%d documents found\n", {PrintArg(25)}, 64, "25 documents found\n"},
        {"negative", "%d", {PrintArg(-7)}, 64, "-7"},
        {"zero", "%d", {PrintArg(0)}, 64, "0"},
        {"INT_MIN", "%d", {PrintArg(INT32_MIN)}, 64, "-2147483648"},
        {"INT_MAX", "%d", {PrintArg(INT32_MAX)}, 64, "2147483647"},
        {"unsigned prints signed", "%d", {PrintArg(uint32_t{4000000000u})}, 64, "-294967296"},
        {"string", "'%s'", {PrintArg("D:\\A\\a1.fm")}, 64, "'D:\\A\\a1.fm'"},
        {"null string", "[%s]", {PrintArg(static_cast<const char*>(nullptr))}, 64, "[]"},
        {"percent", "%d%%", {PrintArg(40)}, 64, "40%"},
        {"mixed",
         "%d of %d documents (%d %s) converted",
         {PrintArg(2), PrintArg(3), PrintArg(1), PrintArg("body page")},
         64,
         "2 of 3 documents (1 body page) converted"},
        // Anything else after '%' is copied and takes no value.
        {"unknown directive", "%x%d", {PrintArg(5)}, 64, "%x5"},
        {"width is not known", "%5d", {PrintArg(5)}, 64, "%5d"},
        {"final percent", "100%", {}, 64, "100%"},
        // Values missing or of the other kind print nothing.
        {"no value left", "%d and %d", {PrintArg(1)}, 64, "1 and "},
        {"string for %d", "<%d>", {PrintArg("x")}, 64, "<>"},
        {"integer for %s", "<%s>", {PrintArg(3)}, 64, "<>"},
        // The bound: never past capacity, always a NUL.
        {"cut text", "abcdef", {}, 4, "abc"},
        {"cut number", "%d", {PrintArg(12345)}, 3, "12"},
        {"cut string", "%s!", {PrintArg("long")}, 3, "lo"},
        {"room for the NUL only", "abc", {}, 1, ""},
        {"exact fit", "abc", {}, 4, "abc"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        char buffer[80];
        std::memset(buffer, 'X', sizeof buffer);
        const uint32_t n =
            FormatToBuffer(buffer, tc.capacity, tc.format, tc.args.data(), tc.args.size());
        EXPECT_STREQ(buffer, tc.expected);
        EXPECT_EQ(n, std::strlen(tc.expected));
        for (size_t i = tc.capacity; i < sizeof buffer; i++)
            ASSERT_EQ(buffer[i], 'X') << "written past capacity at " << i;
    }
}

TEST_F(KitTest, FormatterEdges)
{
    char buffer[4] = {'X', 'X', 'X', 'X'};
    EXPECT_EQ(FormatToBuffer(buffer, 0, "abc", nullptr, 0), 0u);
    EXPECT_EQ(buffer[0], 'X'); // capacity 0: nothing written
    EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, nullptr, nullptr, 0), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(FormatToBuffer(nullptr, 10, "abc", nullptr, 0), 0u);

    // The template takes the bound from the array.
    char small[8];
    EXPECT_EQ(PrintToBuffer(small, "Converting documents... %d%%", 50), 7u);
    EXPECT_STREQ(small, "Convert");
    char status[256];
    PrintToBuffer(status, "Counting documents... %d", 20u);
    EXPECT_STREQ(status, "Counting documents... 20");
}

// ---- strings ----------------------------------------------------------------------------

TEST_F(KitTest, AllocAndFreeStrings)
{
    char* s = AllocString(5);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i <= 5; i++)
        EXPECT_EQ(s[i], '\0');
    EXPECT_EQ(KitLiveCounters().strings, before_.strings + 1);
    FreeString(&s);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(AllocString(UINT32_MAX), nullptr); // n + 1 does not fit

    char* copy = CopyOfString("a\\b");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "a\\b");
    FreeMemory(copy);
    EXPECT_EQ(CopyOfString(nullptr), nullptr);

    FreeMemory(nullptr);
    FreeString(nullptr);
    char* none = nullptr;
    FreeString(&none);
    EXPECT_EQ(StringLength(nullptr), 0u);
    EXPECT_EQ(StringLength(""), 0u);
    EXPECT_EQ(StringLength("\xE5\xE6x"), 3u);
}

TEST_F(KitTest, CopyStringBound)
{
    struct Case {
        const char* name;
        const char* src;
        uint32_t count;
        const char* expected; // null: nothing written
    };
    const Case cases[] = {
        {"count 0 writes nothing", "abc", 0, nullptr},
        {"count 1 gives empty", "abc", 1, ""},
        {"count - 1 bytes", "abcdef", 3, "ab"},
        {"whole string", "abc", 4, "abc"},
        {"larger count", "abc", 50, "abc"},
        {"null source", nullptr, 5, ""},
        // The MIF name: the FM name without its last two bytes.
        {"fm name", "D:\\A\\x.fm", 8, "D:\\A\\x."},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        char dst[16];
        std::memset(dst, 'X', sizeof dst);
        CopyString(dst, tc.src, tc.count);
        if (tc.expected == nullptr) {
            EXPECT_EQ(dst[0], 'X');
        } else {
            EXPECT_STREQ(dst, tc.expected);
            EXPECT_EQ(dst[std::strlen(tc.expected) + 1], 'X');
        }
    }
    CopyString(nullptr, "abc", 4); // no destination: nothing happens
}

TEST_F(KitTest, AppendAndFindLast)
{
    char buffer[32] = "D:\\A\\x.";
    AppendString(buffer, "mif");
    EXPECT_STREQ(buffer, "D:\\A\\x.mif");
    AppendString(buffer, nullptr);
    EXPECT_STREQ(buffer, "D:\\A\\x.mif");

    EXPECT_EQ(FindLastChar(buffer, '\\'), buffer + 4);
    EXPECT_EQ(FindLastChar(buffer, '/'), nullptr);
    EXPECT_EQ(FindLastChar(nullptr, '\\'), nullptr);
    const char high[] = "a\xE5"
                        "b\xE5"
                        "c";
    EXPECT_EQ(FindLastChar(high, 0xE5), high + 3);
}

// Names are one when the system takes them for one: on Windows case is ignored as the file
// system ignores it, elsewhere every byte counts. Names that are one share their hash.
TEST_F(KitTest, NamesComparedByTheSystemsRules)
{
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"equal", "D:\\A\\b.mif", "D:\\A\\b.mif", true},
        {"another name", "D:\\A\\b.mif", "D:\\A\\c.mif", false},
        {"longer", "D:\\A\\b.mif", "D:\\A\\b.mif2", false},
#ifdef _WIN32
        {"case ignored", "D:\\A\\B.MIF", "d:\\a\\b.mif", true},
#else
        {"case kept", "/a/B.mif", "/a/b.mif", false},
        {"bytes beyond ASCII", "/a/\xC3\xA9.mif", "/a/\xC3\x89.mif", false},
#endif
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(IsSameName(tc.a, tc.b) != 0, tc.same);
        EXPECT_EQ(IsSameName(tc.b, tc.a) != 0, tc.same);
        if (tc.same) {
            EXPECT_EQ(NameHash(tc.a), NameHash(tc.b));
        }
    }
#ifdef _WIN32
    // A name of one character hashes as another exactly when the two are one name (a step
    // of the hash is one to one in the character): every byte that is a character alone, with
    // every other, letters beyond ASCII included (\xE9 and \xE8 are é and è in code page 1252).
    std::vector<std::string> single;
    for (int byte = 0x20; byte < 0x100; byte++) {
        const char name[] = {static_cast<char>(byte), '\0'};
        if (byte != '\\' && !IsDBCSLeadByte(static_cast<BYTE>(byte)))
            single.push_back(name);
    }
    int pairs = 0;
    for (const std::string& a : single) {
        for (const std::string& b : single) {
            const bool same = IsSameName(a.c_str(), b.c_str()) != 0;
            if (same != (NameHash(a.c_str()) == NameHash(b.c_str())) && pairs++ < 5)
                ADD_FAILURE() << "bytes " << std::hex << (static_cast<unsigned>(a[0]) & 0xFF)
                              << " and " << (static_cast<unsigned>(b[0]) & 0xFF)
                              << (same ? ": one name, two hashes" : ": two names, one hash");
        }
    }
    EXPECT_EQ(pairs, 0);
    if (GetACP() == 1252) {
        // \xC9 and \xE9 are É and é; \xFF and \x9F are ÿ and its capital Ÿ.
        EXPECT_NE(IsSameName("\xC9t\xE9.mif", "\xE9T\xC9.MIF"), 0);
        EXPECT_EQ(NameHash("\xC9t\xE9.mif"), NameHash("\xE9T\xC9.MIF"));
        EXPECT_NE(IsSameName("\xFF.mif", "\x9F.mif"), 0);
        EXPECT_EQ(NameHash("\xFF.mif"), NameHash("\x9F.mif"));
        EXPECT_EQ(IsSameName("\xC9t\xE9.mif", "Ete.mif"), 0);
    }
#endif
}

// ---- lower-case table -------------------------------------------------------------------

TEST_F(KitTest, LowerCaseTable)
{
    // The accented capitals of the host's character set and their small letters.
    const unsigned char pairs[][2] = {
        {0x80, 0x8A}, {0x81, 0x8C}, {0x82, 0x8D}, {0x83, 0x8E}, {0x84, 0x96}, {0x85, 0x9A},
        {0x86, 0x9F}, {0xAE, 0xBE}, {0xAF, 0xBF}, {0xCB, 0x88}, {0xCC, 0x8B}, {0xCD, 0x9B},
        {0xCE, 0xCF}, {0xD9, 0xD8}, {0xE5, 0x89}, {0xE6, 0x90}, {0xE7, 0x87}, {0xE8, 0x91},
        {0xE9, 0x8F}, {0xEA, 0x92}, {0xEB, 0x94}, {0xEC, 0x95}, {0xED, 0x93}, {0xEE, 0x97},
        {0xEF, 0x99}, {0xF1, 0x98}, {0xF2, 0x9C}, {0xF3, 0x9E}, {0xF4, 0x9D},
    };
    unsigned char expected[256];
    for (int i = 0; i < 256; i++)
        expected[i] = static_cast<unsigned char>(i);
    for (int c = 'A'; c <= 'Z'; c++)
        expected[c] = static_cast<unsigned char>(c - 'A' + 'a');
    for (const auto& pair : pairs)
        expected[pair[0]] = pair[1];
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(LowerCaseTable[i], expected[i]) << "byte " << i;

    // The FM ending in every case maps to ".fm"; nothing else in reach of it does.
    for (const char* ending : {".fm", ".fM", ".Fm", ".FM"}) {
        EXPECT_EQ(LowerCaseTable[static_cast<unsigned char>(ending[1])], 'f');
        EXPECT_EQ(LowerCaseTable[static_cast<unsigned char>(ending[2])], 'm');
    }
    int mapsToF = 0;
    for (int i = 0; i < 256; i++)
        mapsToF += LowerCaseTable[i] == 'f';
    EXPECT_EQ(mapsToF, 2);
}

// ---- paths ------------------------------------------------------------------------------

TEST_F(KitTest, PathNames)
{
    struct Case {
        const char* name;
        std::string input;
        const char* expected; // null: no path
    };
    const std::string longest(kMaxPathName, 'a');
    const Case cases[] = {
        {"backslashes kept", "D:\\A\\a1.fm", "D:\\A\\a1.fm"},
        {"slashes become backslashes", "/home/u/x.fm", "\\home\\u\\x.fm"},
        {"mixed", "D:/A\\S/s1.fm", "D:\\A\\S\\s1.fm"},
        {"high bytes kept", "\xE5t\xE9.fm", "\xE5t\xE9.fm"},
        {"empty", "", nullptr},
        {"longest", longest, longest.c_str()},
        {"one byte too long", longest + "a", nullptr},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        FilePath* path = PathFromName(tc.input.c_str(), nullptr, 0);
        if (tc.expected == nullptr) {
            EXPECT_EQ(path, nullptr);
            continue;
        }
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(NameOf(path), tc.expected);
        FreePath(path);
    }
    EXPECT_EQ(PathFromName(nullptr, nullptr, 0), nullptr);
    FilePath* base = PathFromName("D:\\A", nullptr, 0);
    EXPECT_EQ(PathFromName("x.fm", base, 0), nullptr); // names are whole: no base
    FreePath(base);
    EXPECT_EQ(NameFromPath(nullptr, 0), nullptr);
    FreePath(nullptr);
}

TEST_F(KitTest, PathKinds)
{
    fs::create_directory(scratch_ / "folder");
    WriteFile(scratch_ / "file.fm", "x");
    struct Case {
        const char* name;
        std::string kitName;
        bool directory;
        bool file;
    };
    const Case cases[] = {
        // Backslash names reach the system on both platforms.
        {"folder", KitName(scratch_ / "folder"), true, false},
        {"folder with final backslash", KitName(scratch_ / "folder") + "\\", true, false},
        {"file", KitName(scratch_ / "file.fm"), false, true},
        {"missing", KitName(scratch_ / "missing.fm"), false, false},
        {"inside a file", KitName(scratch_ / "file.fm") + "\\x", false, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        FilePath* path = PathFromName(tc.kitName.c_str(), nullptr, 0);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(IsDirectory(path) != 0, tc.directory);
        EXPECT_EQ(IsRegularFile(path) != 0, tc.file);
        FreePath(path);
    }
    EXPECT_EQ(IsDirectory(nullptr), 0);
    EXPECT_EQ(IsRegularFile(nullptr), 0);
}

TEST_F(KitTest, OwnEntryKinds)
{
    fs::create_directory(scratch_ / "folder");
    WriteFile(scratch_ / "file.mif", "x");
    WriteFile(scratch_ / "shared.fm", "x");
    fs::create_hard_link(scratch_ / "shared.fm", scratch_ / "shared.mif");
    struct Case {
        const char* name;
        std::string kitName;
        KitOwnEntry kind;
    };
    std::vector<Case> cases = {
        {"absent", KitName(scratch_ / "missing.mif"), kKitEntryAbsent},
        {"regular file", KitName(scratch_ / "file.mif"), kKitEntryRegular},
        {"folder", KitName(scratch_ / "folder"), kKitEntryOther},
        {"hard link of another name", KitName(scratch_ / "shared.mif"), kKitEntryLinkToRegular},
    };
#ifndef _WIN32
    fs::create_symlink(scratch_ / "file.mif", scratch_ / "to-file.mif");
    fs::create_directory_symlink(scratch_ / "folder", scratch_ / "to-folder.mif");
    fs::create_symlink(scratch_ / "nowhere" / "created.txt", scratch_ / "dangling.mif");
    ASSERT_EQ(mkfifo((scratch_ / "pipe.mif").c_str(), 0600), 0);
    cases.insert(
        cases.end(),
        {
            {"link to a regular file", KitName(scratch_ / "to-file.mif"), kKitEntryLinkToRegular},
            {"link to a folder", KitName(scratch_ / "to-folder.mif"), kKitEntryOther},
            {"dangling link", KitName(scratch_ / "dangling.mif"), kKitEntryOther},
            {"pipe", KitName(scratch_ / "pipe.mif"), kKitEntryOther},
            {"device", "\\dev\\null", kKitEntryOther},
            // The MIF name of a 255-byte FM name is one byte longer than a name can be: its
            // examination fails (ENAMETOOLONG), and that is not "absent".
            {"name longer than a name can be", KitName(scratch_ / (std::string(252, 'm') + ".mif")),
             kKitEntryOther},
        });
#else
    cases.push_back(
        {"device name with an extension", KitName(scratch_ / "nul.mif"), kKitEntryOther});
#endif
    // On Windows the same names as entries of a listing of their folder, as the converting
    // walk examines MIF names: the same kinds (the listed examination takes shorter ways to
    // them there).
    const std::string folderName = KitName(scratch_);
    FilePath* folder = PathFromName(folderName.c_str(), nullptr, 0);
    DirHandle* listing = OpenDir(folder, nullptr);
    ASSERT_NE(listing, nullptr);
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        FilePath* path = PathFromName(tc.kitName.c_str(), nullptr, 0);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(ExamineOwnEntry(path), tc.kind);
#ifdef _WIN32
        EXPECT_EQ(ExamineListedEntry(listing, path), tc.kind) << "as a listed entry";
#endif
        FreePath(path);
    }
    CloseDir(listing);
    FreePath(folder);
    EXPECT_EQ(ExamineOwnEntry(nullptr), kKitEntryOther);
}

// A listing holds its folder: an entry is examined only while the folder's name still leads
// to the folder that was listed. On Windows nobody can rename the folder meanwhile; where a
// folder is renamed and another takes its name, or it is gone, the examination says so.
TEST_F(KitTest, ListedEntriesOfTheFolderThatWasListed)
{
    fs::create_directories(scratch_ / "listed");
    fs::create_directories(scratch_ / "beside");
    std::ofstream(scratch_ / "listed" / "file.mif") << "x";
    auto examine = [](const DirHandle* listing, const std::string& name) {
        FilePath* path = PathFromName(name.c_str(), nullptr, 0);
        const KitOwnEntry entry = ExamineListedEntry(listing, path);
        FreePath(path);
        return entry;
    };
    const std::string folderName = KitName(scratch_ / "listed");
    FilePath* folder = PathFromName(folderName.c_str(), nullptr, 0);
    int32_t status = -1;
    DirHandle* listing = OpenDir(folder, &status);
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(examine(listing, folderName + "\\file.mif"), kKitEntryRegular);
    EXPECT_EQ(examine(listing, folderName + "\\fresh.mif"), kKitEntryAbsent);
    // Only a name of the listed folder itself.
    EXPECT_EQ(examine(listing, KitName(scratch_ / "beside" / "file.mif")), kKitEntryOther);
    EXPECT_EQ(examine(listing, folderName + "\\sub\\file.mif"), kKitEntryOther);
    EXPECT_EQ(examine(listing, folderName), kKitEntryOther);
    EXPECT_EQ(ExamineListedEntry(nullptr, folder), kKitEntryOther);

    std::error_code error;
    fs::rename(scratch_ / "listed", scratch_ / "moved", error);
#ifdef _WIN32
    // Held without FILE_SHARE_DELETE: the rename is refused (Windows and Wine alike).
    EXPECT_TRUE(error) << "the listed folder was renamed while held";
#else
    ASSERT_FALSE(error) << error.message();
    // Gone: nothing can be told of its entries.
    EXPECT_EQ(examine(listing, folderName + "\\file.mif"), kKitEntryUnknown);
    // Another folder under its name, with a file of the same name.
    fs::create_directories(scratch_ / "listed");
    std::ofstream(scratch_ / "listed" / "file.mif") << "y";
    EXPECT_EQ(examine(listing, folderName + "\\file.mif"), kKitEntryNotListed);
    EXPECT_EQ(examine(listing, folderName + "\\fresh.mif"), kKitEntryNotListed);
#endif
    CloseDir(listing);
    // Once the listing is closed, the folder may be renamed.
    if (!fs::exists(scratch_ / "moved")) {
        fs::rename(scratch_ / "listed", scratch_ / "moved", error);
        EXPECT_FALSE(error) << error.message();
    }
    FreePath(folder);
}

TEST_F(KitTest, FinalPathNames)
{
    fs::create_directories(scratch_ / "a" / "sub");
    auto finalName = [](const std::string& name) {
        FilePath* path = PathFromName(name.c_str(), nullptr, 0);
        char* resolved = FinalPathName(path);
        std::string result = resolved != nullptr ? resolved : "(null)";
        FreeMemory(resolved);
        FreePath(path);
        return result;
    };
    const std::string a = finalName(KitName(scratch_ / "a"));
    ASSERT_NE(a, "(null)");
    EXPECT_EQ(a.find('/'), std::string::npos) << a;
    EXPECT_EQ(finalName(KitName(scratch_ / "a") + "\\sub\\.."), a);
    EXPECT_EQ(finalName(KitName(scratch_ / "a" / "sub")), a + "\\sub");
    EXPECT_EQ(finalName(KitName(scratch_ / "missing")), "(null)");
    EXPECT_EQ(FinalPathName(nullptr), nullptr);
#ifndef _WIN32
    // A link shows the folder it leads to, and is a link; the folder itself is not.
    fs::create_directory_symlink(scratch_ / "a", scratch_ / "a" / "sub" / "up");
    EXPECT_EQ(finalName(KitName(scratch_ / "a" / "sub" / "up")), a);
    FilePath* link = PathFromName(KitName(scratch_ / "a" / "sub" / "up").c_str(), nullptr, 0);
    FilePath* folder = PathFromName(KitName(scratch_ / "a").c_str(), nullptr, 0);
    EXPECT_NE(IsLink(link), 0);
    EXPECT_EQ(IsLink(folder), 0);
    FreePath(link);
    FreePath(folder);
    // The name comes back as a kit string, which the alloc fault can fail.
    KitFailNth(kKitFaultAlloc, 2);
    EXPECT_EQ(finalName(KitName(scratch_ / "a")), "(null)");
#endif
    EXPECT_EQ(IsLink(nullptr), 0);
}

// ---- listings ---------------------------------------------------------------------------

// The names of every entry of the listing of kitName, in the order given.
std::vector<std::string> ListNames(const std::string& kitName)
{
    std::vector<std::string> names;
    FilePath* folder = PathFromName(kitName.c_str(), nullptr, 0);
    int32_t status = 99;
    DirHandle* listing = OpenDir(folder, &status);
    EXPECT_EQ(status, 0);
    if (listing != nullptr) {
        while (FilePath* entry = NextEntry(listing, &status)) {
            names.push_back(NameOf(entry));
            FreePath(entry);
        }
        EXPECT_EQ(status, 0);
        CloseDir(listing);
    }
    FreePath(folder);
    return names;
}

#ifndef _WIN32
// A subfolder that a listing gave while it holds its folder is listed in that folder, by its
// own name: a folder renamed after its listing and another put in its place leave the walk in
// the folders that it listed. A path made from the whole name is listed where the name leads.
TEST_F(KitTest, SubfoldersListedInTheFolderThatWasListed)
{
    fs::create_directories(scratch_ / "listed" / "sub");
    WriteFile(scratch_ / "listed" / "sub" / "old.fm", "x");
    const std::string folderName = KitName(scratch_ / "listed");
    FilePath* folder = PathFromName(folderName.c_str(), nullptr, 0);
    int32_t status = -1;
    DirHandle* listing = OpenDir(folder, &status);
    ASSERT_NE(listing, nullptr);
    FilePath* sub = NextEntry(listing, &status);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(NameOf(sub), folderName + "\\sub");

    fs::rename(scratch_ / "listed", scratch_ / "moved");
    fs::create_directories(scratch_ / "listed" / "sub");
    WriteFile(scratch_ / "listed" / "sub" / "new.fm", "x");
    DirHandle* inner = OpenDir(sub, &status);
    ASSERT_NE(inner, nullptr);
    std::vector<std::string> names;
    while (FilePath* entry = NextEntry(inner, &status)) {
        names.push_back(NameOf(entry));
        FreePath(entry);
    }
    EXPECT_EQ(names, std::vector<std::string>{folderName + "\\sub\\old.fm"});
    CloseDir(inner);
    EXPECT_EQ(ListNames(folderName + "\\sub"),
              std::vector<std::string>{folderName + "\\sub\\new.fm"});

    // Once a link has taken the subfolder's place in the listed folder, it is not followed.
    fs::remove_all(scratch_ / "moved" / "sub");
    fs::create_directory_symlink(scratch_ / "listed" / "sub", scratch_ / "moved" / "sub");
    EXPECT_EQ(OpenDir(sub, &status), nullptr);
    EXPECT_EQ(status, -1);
    FreePath(sub);
    CloseDir(listing);
    FreePath(folder);
}
#endif

TEST_F(KitTest, ListingNamesAndOrder)
{
    for (const char* name : {"b.fm", "a.txt", "C.FM", "_x", "Report.Fm"})
        WriteFile(scratch_ / name, "x");
    fs::create_directory(scratch_ / "sub");
    WriteFile(scratch_ / "sub" / "inner.fm", "x");

    const std::string folder = KitName(scratch_);
    std::vector<std::string> expected;
    // Byte order: capitals before '_' before small letters.
    for (const char* name : {"C.FM", "Report.Fm", "_x", "a.txt", "b.fm", "sub"})
        expected.push_back(folder + "\\" + name);
    std::vector<std::string> names = ListNames(folder);
#ifdef _WIN32
    std::sort(names.begin(), names.end()); // the system's order
#endif
    EXPECT_EQ(names, expected);

    // A folder name that ends in a backslash gets no second one.
    const std::vector<std::string> again = ListNames(folder + "\\" + "sub\\");
    EXPECT_EQ(again, std::vector<std::string>{folder + "\\sub\\inner.fm"});

    fs::create_directory(scratch_ / "empty");
    EXPECT_TRUE(ListNames(folder + "\\empty").empty());
}

#ifndef _WIN32
// The names of a listing keep their bytes past the first 8 in chunks; the first chunk (1,024
// bytes) grows by doubling: names whose bytes fill it exactly fit, one byte more makes it grow.
// Nothing is ever written past a chunk's end (the sanitizer build sees each allocation).
TEST_F(KitTest, ListingNamePoolAtItsEnd)
{
    const struct Case {
        const char* label;
        int names;
        size_t length;
        uint32_t chunkSize; // of the first name chunk when all are listed
    } cases[] = {
        {"32 names of 40 bytes: the first chunk exactly", 32, 40, 1024},
        {"41 names of 33 bytes: one byte past it", 41, 33, 2048},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        const fs::path folder = scratch_ / std::to_string(tc.length);
        fs::create_directory(folder);
        std::vector<std::string> want;
        for (int i = 0; i < tc.names; i++) {
            std::string name = std::to_string(1000 + i);
            name = std::string(tc.length - name.size(), 'n') + name;
            WriteFile(folder / name, "x");
            want.push_back(name);
        }
        FilePath* path = PathFromName(KitName(folder).c_str(), nullptr, 0);
        int32_t status = 0;
        DirHandle* listing = OpenDir(path, &status);
        ASSERT_NE(listing, nullptr);
        EXPECT_EQ(listing->nameChunkCount, 1u);
        EXPECT_EQ(listing->nameUsed, static_cast<uint32_t>(tc.names * (tc.length - 8)));
        EXPECT_EQ(listing->nameChunkSize, tc.chunkSize);
        std::vector<std::string> names;
        while (FilePath* entry = NextEntry(listing, &status)) {
            names.push_back(NameOf(entry).substr(KitName(folder).size() + 1));
            FreePath(entry);
        }
        EXPECT_EQ(names, want);
        CloseDir(listing);
        FreePath(path);
    }
}

#endif

// A listing larger than a chunk of entries and of names: what was added stays where it is
// as the listing grows (no chunk is moved once full), a name's bytes are never split across
// two chunks, and the sort and NextEntry see one sequence. Names of every length from 1 to
// the longest that the folder's paths can hold, in a scrambled order.
TEST_F(KitTest, ListingInChunks)
{
    FilePath* folder = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
    int32_t status = 0;
    DirHandle* listing = OpenDir(folder, &status);
    ASSERT_NE(listing, nullptr);
    const size_t longest = kMaxPathName - KitName(scratch_).size() - 1;
    const uint32_t count = 2 * kEntriesPerChunk + 100;
    std::vector<std::string> want;
    const ListedEntry* firstChunk = nullptr;
    uint32_t firstNameChunks = 0;
    const char* firstNames = nullptr;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t serial = (i * 7919u) % count; // every number once, out of order
        std::string name = std::to_string(serial);
        name += std::string((serial * 37u) % longest, static_cast<char>('a' + serial % 26));
        name.resize(std::min(name.size(), longest));
        ASSERT_TRUE(ListingAdd(listing, name.data(), name.size(), kEntryFile, kLinkNo));
        want.push_back(name);
        if (i + 1 == kEntriesPerChunk) {
            firstChunk = listing->entryChunks[0];
            firstNameChunks = listing->nameChunkCount;
            firstNames = listing->nameChunks[0];
        }
    }
    EXPECT_EQ(listing->entryChunkCount, 3u);
    EXPECT_EQ(listing->entryChunks[0], firstChunk);
    ASSERT_GT(firstNameChunks, 1u);
    EXPECT_EQ(listing->nameChunks[0], firstNames);
    EXPECT_GT(listing->nameChunkCount, firstNameChunks);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(SortedNames(listing, &status), want);
    EXPECT_EQ(status, 0);
    CloseDir(listing);
    FreePath(folder);
}

// A name goes into a listing and out again in pieces that depend on its length (its first 8
// bytes as one number, the rest in words that overlap): names of every length up to 40, no
// byte equal to its neighbours, come back whole, as do names that differ from them only in
// their last byte.
TEST_F(KitTest, ListingNamesOfEveryLength)
{
    FilePath* folder = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
    int32_t status = 0;
    DirHandle* listing = OpenDir(folder, &status);
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> want;
    for (size_t length = 1; length <= 40; length++) {
        std::string name(length, ' ');
        for (size_t i = 0; i < length; i++)
            name[i] = static_cast<char>('a' + (i * 7 + length) % 26);
        std::string twin = name;
        twin.back() = '~';
        for (const std::string& added : {name, twin}) {
            ASSERT_TRUE(ListingAdd(listing, added.data(), added.size(), kEntryFile, kLinkNo));
            want.push_back(added);
        }
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(SortedNames(listing, &status), want);
    EXPECT_EQ(status, 0);
    CloseDir(listing);
    FreePath(folder);
}

// The sort of a large listing by the bytes of the names' heads, then by their whole names:
// groups of names that share their first 8 bytes and more (the order decided past the
// heads, in groups larger and smaller than the sort's smallest), names that share a long
// start and differ in one byte, names of 1 to 7 bytes, bytes above 0x7F in every place, and
// names listed twice, once reachable and once with '?' for a backslash (the reachable one
// first), all added in a scrambled order.
TEST_F(KitTest, ListingSortOfNamesThatShareTheirStarts)
{
    FilePath* folder = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
    int32_t status = 0;
    DirHandle* listing = OpenDir(folder, &status);
    ASSERT_NE(listing, nullptr);
    struct Named {
        std::string name;
        bool unreachable;
    };
    std::vector<Named> want;
    for (uint32_t i = 0; i < 3000; i++) {
        const std::string number = std::to_string(i);
        want.push_back({"sharedhead" + number, false}); // one group
        want.push_back({"abcdefgh" + std::string(i % 40, '\xe9') + number, false});
        want.push_back({std::string(1 + i % 7, static_cast<char>('a' + i % 26)), false});
        want.push_back({std::string(1, static_cast<char>(0x80 + i % 128)) + number, false});
        want.push_back({"xy" + std::string(i % 9, 'z') + "\x01" + number, false});
    }
    for (uint32_t i = 0; i < 70; i++) // twins: more than the sort's smallest group
        want.push_back({"twin.of.a.name" + std::to_string(i % 35), i >= 35});
    std::vector<size_t> order(want.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = (i * 7919u) % order.size(); // every one once, out of order
    std::set<std::pair<std::string, bool>> added;
    for (size_t i : order) {
        if (!added.insert({want[i].name, want[i].unreachable}).second)
            continue; // the short names repeat: each added once
        ASSERT_TRUE(ListingAdd(listing, want[i].name.data(), want[i].name.size(), kEntryFile,
                               kLinkNo, want[i].unreachable));
    }
    ListingSort(listing);
    std::vector<std::pair<std::string, bool>> expected(added.begin(), added.end());
    std::vector<std::pair<std::string, bool>> seen;
    while (FilePath* entry = NextEntry(listing, &status)) {
        seen.push_back({NameOf(entry).substr(KitName(scratch_).size() + 1), entry->unreachable});
        FreePath(entry);
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, expected);
    CloseDir(listing);
    FreePath(folder);
}

// Large listings of several shapes come out in byte order: their entries are moved to the
// buckets of the first byte in which the names' heads differ (there may be none), across
// chunks, and each bucket is then sorted in copies or, when larger than those, in place.
// Each shape is added in a scrambled order; with the allocations of the sort failing in
// turn, the order is the same (the sort then works in place).
TEST_F(KitTest, ListingSortOfLargeListingsOfEveryShape)
{
    struct Shape {
        const char* what;
        uint32_t count;
        std::function<std::string(uint32_t)> name;
        bool failInTurn;      // the sort's allocations failing in turn, too
        bool inOrder = false; // added as numbered, not scrambled
    };
    constexpr uint32_t chunk = kEntriesPerChunk;
    uint32_t seed = 1;
    auto random = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    const std::vector<Shape> shapes = {
        {"every first byte, buckets of every size", 5 * chunk + 77,
         [](uint32_t i) {
             unsigned char first = static_cast<unsigned char>(1 + (i * i) % 255);
             if (first == '\\')
                 first = 'x';
             return std::string(1, static_cast<char>(first)) + std::to_string(i);
         },
         true},
        {"the first 4 bytes shared", 3 * chunk + 5,
         [](uint32_t i) { return "file" + std::to_string(i); }, false},
        {"the whole heads shared", 2 * chunk + 3,
         [](uint32_t i) { return "abcdefgh" + std::to_string(i); }, false},
        {"a bucket larger than the copies", static_cast<uint32_t>(kListingSortedInCopy) + 2 * chunk,
         [](uint32_t i) { return (i % 17 == 0 ? "b" : "a") + std::to_string(i); }, false},
        {"short random names", 4 * chunk,
         [&random](uint32_t i) {
             std::string name;
             for (uint32_t n = 3 + random(10); n > 0; n--)
                 name += "abcdefghijklmnopqrstuvwxyz_ "[random(28)];
             return name + std::to_string(i) + ".fm";
         },
         true},
        // Buckets b, c and d start one entry before a chunk's end, and two entries of each
        // come first: each takes two new chunks before a chunk has been read.
        {"buckets that start at a chunk's end, filled first", 12 * chunk - 1,
         [](uint32_t i) {
             if (i < 6)
                 return std::string(1, static_cast<char>('b' + i / 2)) + std::to_string(i);
             if (i - 6 < 3 * chunk - 1)
                 return "a" + std::to_string(i);
             const uint32_t later = i - 6 - (3 * chunk - 1);
             return std::string(1, static_cast<char>('b' + later / (3 * chunk - 2))) +
                    std::to_string(i);
         },
         false, true},
    };
    FilePath* folder = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
    for (const Shape& shape : shapes) {
        std::vector<std::string> want;
        for (uint32_t i = 0; i < shape.count; i++)
            want.push_back(shape.name(shape.inOrder ? i : (i * 7919u) % shape.count));
        std::vector<std::string> sorted = want;
        std::sort(sorted.begin(), sorted.end());
        // Sorts the shape with its nth allocation failing (0: none); whether one failed.
        auto sortFailing = [&](int32_t failing) {
            int32_t status = 0;
            DirHandle* listing = OpenDir(folder, &status);
            EXPECT_NE(listing, nullptr);
            if (listing == nullptr)
                return false;
            for (const std::string& name : want)
                EXPECT_TRUE(ListingAdd(listing, name.data(), name.size(), kEntryFile, kLinkNo));
            const int32_t fired = KitLiveCounters().faultsFired;
            KitFailNth(kKitFaultAlloc, failing);
            ListingSort(listing);
            KitFailNth(kKitFaultAlloc, 0);
            const bool failed = KitLiveCounters().faultsFired != fired;
            std::vector<std::string> names;
            while (FilePath* entry = NextEntry(listing, &status)) {
                names.push_back(NameOf(entry).substr(KitName(scratch_).size() + 1));
                FreePath(entry);
            }
            EXPECT_EQ(names, sorted) << shape.what << ", " << failing;
            EXPECT_EQ(status, 0);
            CloseDir(listing);
            return failed;
        };
        EXPECT_FALSE(sortFailing(0));
        if (!shape.failInTurn)
            continue;
        // The first allocations (the tables, the first chunks), then the last one that the
        // sort makes (the copies), found by halving.
        ASSERT_TRUE(sortFailing(1) && sortFailing(2) && sortFailing(3)) << shape.what;
        int32_t fails = 3;
        int32_t passes = 1 << 12;
        while (passes - fails > 1) {
            const int32_t middle = (fails + passes) / 2;
            (sortFailing(middle) ? fails : passes) = middle;
        }
        EXPECT_GT(fails, 3) << shape.what;
    }
    FreePath(folder);
}

#ifndef _WIN32
// Off Windows a listing is sorted by byte, bytes taken as unsigned: names that share their
// first 8 bytes, names that are the start of others, and bytes above 0x7F.
TEST_F(KitTest, ListingSortsByByte)
{
    const std::vector<std::string> names = {
        "abcdefgh",     "abcdefghi",  "abcdefg", "abcdefgha",     "abcdefgh\xe9",
        "abcdefghZ",    "\xe9t\xe9",  "z",       "abcdefgg~",     "a",
        "abcdefgh\x01", "abcdefghij", "b",       "abcdefghi\xe9", "A"};
    for (const std::string& name : names)
        WriteFile(scratch_ / name, "x");
    std::vector<std::string> expected;
    for (const std::string& name : names)
        expected.push_back(KitName(scratch_) + "\\" + name);
    std::sort(expected.begin(), expected.end()); // char_traits<char> compares as unsigned
    EXPECT_EQ(ListNames(KitName(scratch_)), expected);
}

// A name's length is taken from the system's record around it: names of every length from
// 1 (whose record's last word also holds the record's header) to the longest a name may
// have, in a folder large enough to take several reads into the same buffer, so that the
// bytes after most names' ends are left over from other, longer names.
TEST_F(KitTest, ListingNamesOfEveryLengthFromTheSystem)
{
    std::vector<std::string> expected;
    for (size_t i = 0; i < 3000; i++) {
        const size_t length = 1 + (i * 37) % 255;
        std::string name = std::to_string(i) + "_";
        name.resize(std::max(length, name.size()), static_cast<char>('a' + i % 26));
        if (length < name.size())
            name = std::string(length, static_cast<char>('A' + i % 26));
        if (std::find(expected.begin(), expected.end(), KitName(scratch_) + "\\" + name) !=
            expected.end())
            continue; // the short names repeat
        WriteFile(scratch_ / name, "");
        expected.push_back(KitName(scratch_) + "\\" + name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListNames(KitName(scratch_)), expected);
}
#endif

TEST_F(KitTest, ListingKeepsEntryTypes)
{
    fs::create_directory(scratch_ / "dir.fm");
    WriteFile(scratch_ / "file.fm", "x");
    FilePath* folder = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
    int32_t status = 0;
    DirHandle* listing = OpenDir(folder, &status);
    ASSERT_NE(listing, nullptr);
    FilePath* dir = NextEntry(listing, &status);
    FilePath* file = NextEntry(listing, &status);
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(file, nullptr);
    if (NameOf(dir).find("dir.fm") == std::string::npos)
        std::swap(dir, file);
    // Gone from the disk, yet still known: the types came from the listing.
    fs::remove_all(scratch_ / "dir.fm");
    fs::remove(scratch_ / "file.fm");
    EXPECT_NE(IsDirectory(dir), 0);
    EXPECT_EQ(IsRegularFile(dir), 0);
    EXPECT_NE(IsRegularFile(file), 0);
    EXPECT_EQ(IsDirectory(file), 0);
    // A path made from the same name asks the system, which knows it is gone.
    FilePath* fresh = PathFromName(NameOf(dir).c_str(), nullptr, 0);
    EXPECT_EQ(IsDirectory(fresh), 0);
    FreePath(fresh);
    FreePath(dir);
    FreePath(file);
    EXPECT_EQ(NextEntry(listing, &status), nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(NextEntry(listing, &status), nullptr); // stays at the end
    CloseDir(listing);
    FreePath(folder);
}

// Entry paths share one block per listing while each is released before the next; one
// that is still held when the next comes, or when its listing closes, stays whole.
TEST_F(KitTest, EntriesOutliveTheNextEntryAndTheirListing)
{
    for (const char* name : {"a-long-name.fm", "b", "c-longer-than-the-rest.txt", "d.fm"})
        WriteFile(scratch_ / name, "x");
    fs::create_directory(scratch_ / "e");
    FilePath* folder = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
    int32_t status = 0;
    DirHandle* listing = OpenDir(folder, &status);
    ASSERT_NE(listing, nullptr);
    FilePath* entries[5] = {};
    std::string names[5];
    auto next = [&](int i) {
        entries[i] = NextEntry(listing, &status);
        ASSERT_NE(entries[i], nullptr);
        names[i] = NameOf(entries[i]);
    };
    next(0);
    next(1); // 0 is held
    FreePath(entries[0]);
    next(2); // 1 is held
    FreePath(entries[1]);
    next(3); // 2 is held
    next(4);
    EXPECT_EQ(NextEntry(listing, &status), nullptr);
    CloseDir(listing); // 2, 3 and 4 are held
    for (int i = 2; i < 5; i++) {
        EXPECT_EQ(NameOf(entries[i]), names[i]);
        EXPECT_EQ(IsDirectory(entries[i]) != 0, names[i].ends_with("\\e")) << names[i];
        FreePath(entries[i]);
    }
    std::vector<std::string> all(std::begin(names), std::end(names));
#ifdef _WIN32
    std::sort(all.begin(), all.end()); // the system's order
#endif
    const std::string prefix = KitName(scratch_) + "\\";
    EXPECT_EQ(all, (std::vector<std::string>{prefix + "a-long-name.fm", prefix + "b",
                                             prefix + "c-longer-than-the-rest.txt", prefix + "d.fm",
                                             prefix + "e"}));
    FreePath(folder);
}

// Names are lent from a fixed set of buffers while one is free and allocated beyond it;
// either way each is its own string until FreeMemory, in any order.
TEST_F(KitTest, ManyNamesHeldAtOnce)
{
    std::vector<FilePath*> paths;
    std::vector<char*> names;
    for (int i = 0; i < 70; i++) {
        const std::string name = "C:\\folder\\" + std::string(static_cast<size_t>(i), 'x') + ".fm";
        paths.push_back(PathFromName(name.c_str(), nullptr, 0));
        names.push_back(NameFromPath(paths.back(), 0));
        ASSERT_NE(names.back(), nullptr);
    }
    for (size_t i = 0; i < names.size(); i += 2) // every second one back first
        FreeMemory(names[i]);
    for (size_t i = 0; i < names.size(); i += 2)
        names[i] = NameFromPath(paths[i], 0);
    for (size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(std::string(names[i]), "C:\\folder\\" + std::string(i, 'x') + ".fm");
        FreeMemory(names[i]);
        FreePath(paths[i]);
    }
    FilePath* path = PathFromName("a.fm", nullptr, 0);
    KitFailNth(kKitFaultAlloc, 1);
    EXPECT_EQ(NameFromPath(path, 0), nullptr);
    EXPECT_EQ(NameOf(path), "a.fm");
    FreePath(path);
}

#if TORVANE_ASAN
// Under AddressSanitizer a lent name is guarded as an allocation of its size would be: past
// its NUL, and once it is back.
TEST(KitDeathTest, LentNamesAreGuardedLikeAllocations)
{
    FilePath* path = PathFromName("C:\\a.fm", nullptr, 0);
    ASSERT_NE(path, nullptr);
    char* name = NameFromPath(path, 0);
    ASSERT_NE(name, nullptr);
    volatile char* bytes = name;
    EXPECT_EQ(bytes[7], '\0');
    EXPECT_DEATH(bytes[8] = 'x', "use-after-poison");
    FreeMemory(name);
    EXPECT_DEATH((void)bytes[0], "use-after-poison");
    FreePath(path);
}
#endif

TEST_F(KitTest, ListingFailures)
{
    WriteFile(scratch_ / "file.fm", "x");
    for (const std::string& name : {KitName(scratch_ / "missing"), KitName(scratch_ / "file.fm")}) {
        SCOPED_TRACE(name);
        FilePath* path = PathFromName(name.c_str(), nullptr, 0);
        int32_t status = 0;
        EXPECT_EQ(OpenDir(path, &status), nullptr);
        EXPECT_EQ(status, -1);
        FreePath(path);
    }
    int32_t status = 0;
    EXPECT_EQ(OpenDir(nullptr, &status), nullptr);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(NextEntry(nullptr, &status), nullptr);
    CloseDir(nullptr);
}

#ifndef _WIN32
TEST_F(KitTest, ListingLinksAreAskedFor)
{
    fs::create_directory(scratch_ / "target");
    fs::create_directory_symlink(scratch_ / "target", scratch_ / "link");
    fs::create_symlink(scratch_ / "nowhere", scratch_ / "broken");
    FilePath* folder = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
    int32_t status = 0;
    DirHandle* listing = OpenDir(folder, &status);
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> directories, links;
    while (FilePath* entry = NextEntry(listing, &status)) {
        if (IsDirectory(entry))
            directories.push_back(NameOf(entry));
        if (IsLink(entry))
            links.push_back(NameOf(entry));
        EXPECT_EQ(IsRegularFile(entry), 0);
        FreePath(entry);
    }
    CloseDir(listing);
    FreePath(folder);
    const std::string base = KitName(scratch_);
    EXPECT_EQ(directories, (std::vector<std::string>{base + "\\link", base + "\\target"}));
    EXPECT_EQ(links, (std::vector<std::string>{base + "\\broken", base + "\\link"}));
}

// A backslash is found in a listed name wherever it is: in a name shorter than a word, in a
// name's first word, in a word in its middle and in its last word, which overlaps the one
// before it. Every name of 1 to 30 bytes with one backslash, at each place in turn.
TEST_F(KitTest, ListingFindsABackslashAnywhereInAName)
{
    FilePath* folder = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
    int32_t status = 0;
    DirHandle* listing = OpenDir(folder, &status);
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> want;
    for (size_t length = 1; length <= 30; length++) {
        for (size_t at = 0; at < length; at++) {
            std::string name(length, static_cast<char>('a' + length % 26));
            name[at] = '\\';
            ASSERT_TRUE(ListingAdd(listing, name.data(), name.size(), kEntryFile, kLinkNo));
            name[at] = '?';
            want.push_back(name);
        }
    }
    std::sort(want.begin(), want.end());
    ListingSort(listing);
    std::vector<std::string> seen;
    while (FilePath* entry = NextEntry(listing, &status)) {
        seen.push_back(NameOf(entry).substr(KitName(scratch_).size() + 1));
        EXPECT_EQ(IsReachable(entry), 0) << seen.back();
        FreePath(entry);
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, want);
    CloseDir(listing);
    FreePath(folder);
}

TEST_F(KitTest, ListingOfUnnameableEntries)
{
    // A backslash inside a file name would read as a separator: the entry is listed with '?'
    // for it, unreachable, and nothing is asked of the system by that name, where a file of
    // the name with '?' is.
    WriteFile(scratch_ / "a\\b.fm", "x");
    fs::create_directories(scratch_ / "a\\b");
    WriteFile(scratch_ / "a?b.fm", "another file");
    // Nested folders bring the entries near the limit: one name fits exactly, one does not.
    fs::path deep = scratch_;
    while (KitName(deep).size() < kMaxPathName - 200)
        deep /= std::string(150, 'd');
    fs::create_directories(deep);
    const size_t room = kMaxPathName - KitName(deep).size() - 1;
    WriteFile(deep / std::string(room, 'f'), "x");
    WriteFile(deep / std::string(room + 1, 'g'), "x");

    {
        FilePath* folder = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
        DirHandle* listing = OpenDir(folder, nullptr);
        ASSERT_NE(listing, nullptr);
        std::vector<std::string> names, unreachable;
        while (FilePath* entry = NextEntry(listing, nullptr)) {
            names.push_back(NameOf(entry));
            if (IsReachable(entry) == 0) {
                unreachable.push_back(NameOf(entry));
                EXPECT_EQ(ExamineOwnEntry(entry), kKitEntryOther);
                EXPECT_EQ(OpenChannel(entry, "r"), nullptr);
            }
            FreePath(entry);
        }
        CloseDir(listing);
        FreePath(folder);
        const std::string base = KitName(scratch_);
        EXPECT_EQ(names.size(), 4u); // a?b.fm twice, a?b and the first deep folder
        EXPECT_EQ(unreachable, (std::vector<std::string>{base + "\\a?b", base + "\\a?b.fm"}));
    }
    const std::vector<std::string> names = ListNames(KitName(deep));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], KitName(deep / std::string(room, 'f')));
    EXPECT_EQ(names[0].size(), kMaxPathName);
}
#endif

// ---- channels ---------------------------------------------------------------------------

TEST_F(KitTest, TempChannelLifecycle)
{
    TempFolderOverride temp(scratch_);
    Channel* log = MakeTempChannel(1024);
    ASSERT_NE(log, nullptr);
    std::vector<fs::path> files(fs::directory_iterator(scratch_), {});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("FMT", 0), 0u) << files[0];

    // Written as formatted, counted while pending, read back whole.
    EXPECT_EQ(PrintToChannel(log, "Counting documents...\n"), 0);
    EXPECT_EQ(PrintToChannel(log, "%d documents found\r\n", 3), 0);
    const std::string expected = "Counting documents...\n3 documents found\r\n";
    const int32_t length = ChannelPosition(log);
    EXPECT_EQ(length, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(SeekChannel(log, 0, 0), 0);
    std::string text(static_cast<size_t>(length), '\0');
    EXPECT_EQ(ReadChannel(text.data(), length, 1, log), 1);
    EXPECT_EQ(text, expected);

    CloseTempChannel(log);
    EXPECT_TRUE(fs::is_empty(scratch_)) << "the temporary file was not deleted";
    CloseTempChannel(nullptr);
}

#ifdef _WIN32
// A temporary folder whose name the ANSI code page lacks is used as it is: the 8-bit calls
// would make the log in the folder of a near name (Maori for Māori in code page 1252), or
// fail where there is none (a Cyrillic name in 1252).
TEST_F(KitTest, TempChannelInAFolderTheCodePageLacks)
{
    const fs::path nearFolder = scratch_ / L"users" / L"Maori" / L"Temp";
    fs::create_directories(nearFolder);
    const struct {
        const char* label;
        const wchar_t* user;
    } cases[] = {
        {"a near name exists", L"M\u0101ori"},
        {"no near name", L"\u0414\u043c\u0438\u0442\u0440\u0438\u0439"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.label);
        const fs::path folder = scratch_ / L"users" / tc.user / L"Temp";
        fs::create_directories(folder);
        TempFolderOverride temp(folder);
        Channel* log = MakeTempChannel(1024);
        ASSERT_NE(log, nullptr);
        const std::vector<fs::path> files(fs::directory_iterator(folder), {});
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].filename().wstring().rfind(L"FMT", 0), 0u);
        EXPECT_TRUE(fs::is_empty(nearFolder)) << "the log was made in the near name's folder";
        EXPECT_EQ(PrintToChannel(log, "Counting documents...\n"), 0);
        EXPECT_EQ(SeekChannel(log, 0, 2), 0);
        EXPECT_EQ(fs::file_size(files[0]), 22u);
        CloseTempChannel(log);
        EXPECT_TRUE(fs::is_empty(folder)) << "the temporary file was not deleted";
    }
}
#endif

TEST_F(KitTest, TempChannelWithoutTempFolder)
{
    TempFolderOverride temp(scratch_ / "missing");
    EXPECT_EQ(MakeTempChannel(1024), nullptr);
}

TEST_F(KitTest, FileChannels)
{
    const fs::path file = scratch_ / "saved.txt";
    WriteFile(file, "old contents that must go");
    FilePath* path = PathFromName(KitName(file).c_str(), nullptr, 0);
    Channel* out = OpenChannel(path, "w");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ChannelPosition(out), 0);
    EXPECT_EQ(PrintToChannel(out, "line %s\n", "one"), 0);
    EXPECT_EQ(CloseChannel(out), 0);
    EXPECT_EQ(ReadFile(file), "line one\n"); // emptied, no line-end conversion

    Channel* in = OpenChannel(path, "r");
    ASSERT_NE(in, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(ReadChannel(buffer, 4, 3, in), 2); // 9 bytes: two whole items of 4
    EXPECT_EQ(PrintToChannel(in, "x"), -1);      // not open for writing
    EXPECT_EQ(CloseChannel(in), -1);             // and closing says so
    FreePath(path);

    FilePath* folder = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
    EXPECT_EQ(OpenChannel(folder, "w"), nullptr);
    EXPECT_EQ(OpenChannel(folder, "r"), nullptr);
    FreePath(folder);
    FilePath* missing = PathFromName(KitName(scratch_ / "no" / "x.txt").c_str(), nullptr, 0);
    EXPECT_EQ(OpenChannel(missing, "w"), nullptr);
    EXPECT_EQ(OpenChannel(missing, "a"), nullptr); // only "w" and "r" are known
    FreePath(missing);
    EXPECT_EQ(OpenChannel(nullptr, "w"), nullptr);
    EXPECT_EQ(CloseChannel(nullptr), -1);
    EXPECT_EQ(PrintToChannel(nullptr, "x"), -1);
}

TEST_F(KitTest, SeekReadAndWriteMix)
{
    TempFolderOverride temp(scratch_);
    Channel* channel = MakeTempChannel(1024);
    ASSERT_NE(channel, nullptr);
    PrintToChannel(channel, "abcdef");
    struct Case {
        int32_t position;
        int32_t whence;
        int32_t result;
        int32_t after;
    };
    const Case cases[] = {
        {2, 0, 0, 2}, {1, 1, 0, 3}, {-1, 2, 0, 5}, {0, 2, 0, 6}, {-1, 0, -1, 6}, {0, 3, -1, 6},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.position << "," << tc.whence);
        EXPECT_EQ(SeekChannel(channel, tc.position, tc.whence), tc.result);
        EXPECT_EQ(ChannelPosition(channel), tc.after);
    }
    // Reading, then writing, then reading again with no seek between them.
    SeekChannel(channel, 0, 0);
    char c = 0;
    EXPECT_EQ(ReadChannel(&c, 1, 1, channel), 1);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(PrintToChannel(channel, "X"), 0);
    EXPECT_EQ(ReadChannel(&c, 1, 1, channel), 1);
    EXPECT_EQ(c, 'c');
    SeekChannel(channel, 0, 0);
    char all[7] = {};
    EXPECT_EQ(ReadChannel(all, 1, 6, channel), 6);
    EXPECT_STREQ(all, "aXcdef");
    EXPECT_EQ(ReadChannel(all, 1, 1, channel), 0); // at the end
    EXPECT_EQ(ReadChannel(all, -1, 1, channel), 0);
    EXPECT_EQ(SeekChannel(nullptr, 0, 0), -1);
    EXPECT_EQ(ChannelPosition(nullptr), -1);
    CloseTempChannel(channel);
}

TEST_F(KitTest, CopyChannel)
{
    TempFolderOverride temp(scratch_ / "log");
    fs::create_directory(scratch_ / "log");
    Channel* log = MakeTempChannel(1024);
    ASSERT_NE(log, nullptr);
    std::string big;
    for (int i = 0; i < 5000; i++)
        big += "line " + std::to_string(i) + "\n"; // more than one copy block
    PrintToChannel(log, "%s", big.c_str());

    const fs::path file = scratch_ / "copy.txt";
    FilePath* path = PathFromName(KitName(file).c_str(), nullptr, 0);
    // From the source's position (the end, after writing): nothing.
    Channel* out = OpenChannel(path, "w");
    EXPECT_EQ(CopyChannel(log, out), 0);
    EXPECT_EQ(CloseChannel(out), 0);
    EXPECT_EQ(ReadFile(file), "");
    // From a position in the middle, to the end.
    SeekChannel(log, 5, 0);
    out = OpenChannel(path, "w");
    EXPECT_EQ(CopyChannel(log, out), 0);
    EXPECT_EQ(CloseChannel(out), 0);
    EXPECT_EQ(ReadFile(file), big.substr(5));

    // A destination that cannot be written.
    Channel* readOnly = OpenChannel(path, "r");
    SeekChannel(log, 0, 0);
    EXPECT_EQ(CopyChannel(log, readOnly), 1);
    CloseChannel(readOnly);
    EXPECT_EQ(CopyChannel(log, log), 1);
    EXPECT_EQ(CopyChannel(nullptr, log), 1);
    EXPECT_EQ(CopyChannel(log, nullptr), 1);
    FreePath(path);
    CloseTempChannel(log);
}

// A write that fails, as on a full disk, is remembered by the channel; the bytes written
// after it still arrive, and a copy or a close onto a failing file reports it.
TEST_F(KitTest, FailedWritesAreRemembered)
{
    TempFolderOverride temp(scratch_);
    Channel* log = MakeTempChannel(1024);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(PrintToChannel(log, "first\n"), 0);
    EXPECT_EQ(ChannelFailed(log), 0);
    KitFailNth(kKitFaultWrite, 1);
    EXPECT_EQ(PrintToChannel(log, "lost\n"), -1);
    EXPECT_EQ(PrintToChannel(log, "last\n"), 0);
    EXPECT_NE(ChannelFailed(log), 0);
    EXPECT_EQ(SeekChannel(log, 0, 0), 0);
    char text[32] = {};
    EXPECT_EQ(ReadChannel(text, 11, 1, log), 1);
    EXPECT_STREQ(text, "first\nlast\n");
    EXPECT_NE(ChannelFailed(log), 0) << "reading does not clear it";

    FilePath* path = PathFromName(KitName(scratch_ / "saved.txt").c_str(), nullptr, 0);
    Channel* out = OpenChannel(path, "w");
    ASSERT_NE(out, nullptr);
    SeekChannel(log, 0, 0);
    KitFailNth(kKitFaultWrite, 1);
    EXPECT_EQ(CopyChannel(log, out), 1);
    EXPECT_NE(ChannelFailed(out), 0);
    EXPECT_EQ(CloseChannel(out), -1);
    FreePath(path);
    CloseTempChannel(log);
    EXPECT_NE(ChannelFailed(nullptr), 0);
}

// A flush that fails, as on a full disk, loses the pending bytes; wherever the kit writes
// them (before a read, at a seek, at the end of a copy) the channel remembers it, and a close
// that fails is reported. Each fault is seen to fire.
TEST_F(KitTest, FailedFlushesAndClosesAreRemembered)
{
    TempFolderOverride temp(scratch_);
    auto fired = [] { return KitLiveCounters().faultsFired; };
    char text[32] = {};

    // Before a read: the switch from writing writes the pending bytes first.
    Channel* log = MakeTempChannel(1024);
    ASSERT_NE(log, nullptr);
    PrintToChannel(log, "kept\n");
    EXPECT_EQ(SeekChannel(log, 0, 2), 0);
    PrintToChannel(log, "lost\n");
    int32_t before = fired();
    KitFailNth(kKitFaultFlush, 1);
    EXPECT_EQ(ReadChannel(text, 1, 1, log), 0);
    EXPECT_EQ(fired(), before + 1);
    EXPECT_NE(ChannelFailed(log), 0);
    EXPECT_EQ(SeekChannel(log, 0, 2), 0);
    EXPECT_EQ(ChannelPosition(log), 5) << "only what reached the file";
    CloseTempChannel(log);

    // At a seek: the position can still be set, to the end of what the file holds.
    log = MakeTempChannel(1024);
    ASSERT_NE(log, nullptr);
    PrintToChannel(log, "lost\n");
    before = fired();
    KitFailNth(kKitFaultFlush, 1);
    EXPECT_EQ(SeekChannel(log, 0, 2), 0);
    EXPECT_EQ(fired(), before + 1);
    EXPECT_EQ(ChannelPosition(log), 0);
    EXPECT_NE(ChannelFailed(log), 0);

    // At the end of a copy, and a close after a good copy.
    PrintToChannel(log, "copied\n");
    FilePath* path = PathFromName(KitName(scratch_ / "saved.txt").c_str(), nullptr, 0);
    for (KitFaultKind kind : {kKitFaultFlush, kKitFaultClose}) {
        SCOPED_TRACE(kind == kKitFaultFlush ? "flush" : "close");
        EXPECT_EQ(SeekChannel(log, 0, 0), 0);
        Channel* out = OpenChannel(path, "w");
        ASSERT_NE(out, nullptr);
        before = fired();
        KitFailNth(kind, 1);
        EXPECT_EQ(CopyChannel(log, out), kind == kKitFaultFlush ? 1 : 0);
        EXPECT_EQ(ChannelFailed(out), kind == kKitFaultFlush ? 1 : 0);
        EXPECT_EQ(CloseChannel(out), -1);
        EXPECT_EQ(fired(), before + 1);
        EXPECT_EQ(ReadFile(scratch_ / "saved.txt"), kind == kKitFaultFlush ? "" : "copied\n");
    }
    FreePath(path);
    CloseTempChannel(log);
}

#ifndef _WIN32
// A real failed write: a file size limit makes the system refuse the bytes past it, as a
// full disk does. The bytes pending in the stream are lost when they cannot be written; the
// channel says so, and the position can still be set to read back what the file holds.
TEST_F(KitTest, WritesPastTheSystemsLimitAreRemembered)
{
    TempFolderOverride temp(scratch_);
    Channel* log = MakeTempChannel(1024);
    ASSERT_NE(log, nullptr);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limit = saved;
    limit.rlim_cur = 4096;
    void (*savedSignal)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string line(99, 'x');
    for (int i = 0; i < 100; i++)
        PrintToChannel(log, "%s\n", line.c_str());
    const int32_t seek = SeekChannel(log, 0, 2);
    const int32_t size = ChannelPosition(log);
    const int32_t failed = ChannelFailed(log);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedSignal);
    EXPECT_EQ(seek, 0);
    EXPECT_EQ(size, 4096);
    EXPECT_NE(failed, 0);
    EXPECT_EQ(SeekChannel(log, 0, 0), 0);
    std::string text(4096, '\0');
    EXPECT_EQ(ReadChannel(text.data(), 4096, 1, log), 1);
    EXPECT_EQ(text.substr(0, 100), line + "\n");
    CloseTempChannel(log);
}

// Opening a channel never blocks, and only a regular file, or a link to one, is opened.
TEST_F(KitTest, ChannelsOpenOnlyRegularFiles)
{
    ASSERT_EQ(mkfifo((scratch_ / "pipe").c_str(), 0600), 0);
    WriteFile(scratch_ / "target.txt", "old");
    fs::create_symlink(scratch_ / "target.txt", scratch_ / "link.txt");
    for (const std::string& name : {KitName(scratch_ / "pipe"), std::string("\\dev\\null")}) {
        SCOPED_TRACE(name);
        FilePath* path = PathFromName(name.c_str(), nullptr, 0);
        EXPECT_EQ(OpenChannel(path, "w"), nullptr);
        EXPECT_EQ(OpenChannel(path, "r"), nullptr);
        FreePath(path);
    }
    EXPECT_TRUE(fs::is_fifo(scratch_ / "pipe"));
    FilePath* link = PathFromName(KitName(scratch_ / "link.txt").c_str(), nullptr, 0);
    Channel* out = OpenChannel(link, "w");
    ASSERT_NE(out, nullptr);
    PrintToChannel(out, "new\n");
    EXPECT_EQ(CloseChannel(out), 0);
    FreePath(link);
    EXPECT_EQ(ReadFile(scratch_ / "target.txt"), "new\n");
}
#endif

// ---- counters and faults ----------------------------------------------------------------

// Each fault kind: the nth operation of the kind fails, the ones before and after do not.
TEST_F(KitTest, FaultsFireOnTheNthCall)
{
    TempFolderOverride temp(scratch_ / "temp");
    fs::create_directory(scratch_ / "temp");
    for (int i = 0; i < 6; i++)
        WriteFile(scratch_ / std::to_string(i), "x");
    const std::string folderName = KitName(scratch_);
    FilePath* folder = PathFromName(folderName.c_str(), nullptr, 0);
    FilePath* file = PathFromName(KitName(scratch_ / "out.txt").c_str(), nullptr, 0);
    DirHandle* listing = nullptr;

    struct Case {
        const char* name;
        KitFaultKind kind;
        std::function<bool()> operation; // true when it succeeded; releases what it got
    };
    const Case cases[] = {
        {"AllocString", kKitFaultAlloc,
         [] {
             char* s = AllocString(3);
             FreeMemory(s);
             return s != nullptr;
         }},
        {"CopyOfString", kKitFaultAlloc,
         [] {
             char* s = CopyOfString("x");
             FreeMemory(s);
             return s != nullptr;
         }},
        {"PathFromName", kKitFaultPath,
         [&] {
             FilePath* p = PathFromName(folderName.c_str(), nullptr, 0);
             FreePath(p);
             return p != nullptr;
         }},
        {"NameFromPath", kKitFaultPath,
         [&] {
             char* s = NameFromPath(folder, 0);
             FreeMemory(s);
             return s != nullptr;
         }},
        {"NextEntry", kKitFaultPath,
         [&] {
             int32_t status = 5;
             FilePath* p = NextEntry(listing, &status);
             const bool ok = p != nullptr && status == 0;
             EXPECT_TRUE(ok || (p == nullptr && status == -1));
             FreePath(p);
             return ok;
         }},
        {"OpenDir", kKitFaultListing,
         [&] {
             int32_t status = 5;
             DirHandle* d = OpenDir(folder, &status);
             EXPECT_EQ(status, d != nullptr ? 0 : -1);
             CloseDir(d);
             return d != nullptr;
         }},
        {"MakeTempChannel", kKitFaultChannel,
         [] {
             Channel* c = MakeTempChannel(1024);
             CloseTempChannel(c);
             return c != nullptr;
         }},
        {"OpenChannel", kKitFaultChannel,
         [&] {
             Channel* c = OpenChannel(file, "w");
             CloseChannel(c);
             return c != nullptr;
         }},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        int32_t status = 0;
        listing = OpenDir(folder, &status);
        ASSERT_NE(listing, nullptr);
        KitFailNth(tc.kind, 3);
        std::vector<bool> results;
        for (int call = 1; call <= 5; call++)
            results.push_back(tc.operation());
        EXPECT_EQ(results, (std::vector<bool>{true, true, false, true, true}));
        KitFailNth(tc.kind, 2);
        KitFailNth(tc.kind, 0); // disarmed
        EXPECT_TRUE(tc.operation());
        CloseDir(listing);
    }
    FreePath(file);
    FreePath(folder);
    EXPECT_TRUE(fs::is_empty(scratch_ / "temp"));
}

TEST_F(KitTest, NextEntryFaultLosesNoEntry)
{
    WriteFile(scratch_ / "a.fm", "x");
    WriteFile(scratch_ / "b.fm", "x");
    FilePath* folder = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
    int32_t status = 0;
    DirHandle* listing = OpenDir(folder, &status);
    ASSERT_NE(listing, nullptr);
    KitFailNth(kKitFaultPath, 1);
    EXPECT_EQ(NextEntry(listing, &status), nullptr);
    EXPECT_EQ(status, -1);
    std::vector<std::string> names;
    while (FilePath* entry = NextEntry(listing, &status)) {
        names.push_back(NameOf(entry));
        FreePath(entry);
    }
    EXPECT_EQ(names.size(), 2u);
    CloseDir(listing);
    FreePath(folder);
}

// Every allocation of the kit's larger operations in turn: each failure gives a clean
// null, leaks nothing and leaves no file behind.
TEST_F(KitTest, AllocationFailuresAreClean)
{
    TempFolderOverride temp(scratch_ / "temp");
    fs::create_directory(scratch_ / "temp");
    for (int i = 0; i < 100; i++)
        WriteFile(scratch_ / ("file-" + std::to_string(i) + ".fm"), "x");
    FilePath* folder = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
    const KitCounters start = KitLiveCounters();
    int failures = 0;
    for (int n = 1;; n++) {
        SCOPED_TRACE(n);
        KitFailNth(kKitFaultAlloc, n);
        int32_t status = 0;
        DirHandle* listing = OpenDir(folder, &status);
        if (listing == nullptr) {
            EXPECT_EQ(status, -1);
            EXPECT_TRUE(TvKitSameLiveObjects(KitLiveCounters(), start));
            failures++;
            continue;
        }
        CloseDir(listing);
        break;
    }
    EXPECT_GE(failures, 3); // the handle with the folder's copy, the entries, the names
    for (int n = 1;; n++) {
        SCOPED_TRACE(n);
        KitFailNth(kKitFaultAlloc, n);
        Channel* channel = MakeTempChannel(1024);
        if (channel == nullptr) {
            EXPECT_TRUE(fs::is_empty(scratch_ / "temp"));
            EXPECT_TRUE(TvKitSameLiveObjects(KitLiveCounters(), start));
            continue;
        }
        CloseTempChannel(channel);
        break;
    }
    KitFailNth(kKitFaultAlloc, 0);
    FreePath(folder);
}

TEST_F(KitTest, CountersFollowLiveObjects)
{
    TempFolderOverride temp(scratch_);
    WriteFile(scratch_ / "a.fm", "x");
    FilePath* folder = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
    char* name = NameFromPath(folder, 0);
    int32_t status = 0;
    DirHandle* listing = OpenDir(folder, &status);
    FilePath* entry = NextEntry(listing, &status);
    Channel* channel = MakeTempChannel(1024);
    const KitCounters live = KitLiveCounters();
    EXPECT_EQ(live.strings, before_.strings + 1);
    EXPECT_EQ(live.paths, before_.paths + 2); // the folder and the entry, not the listing's copy
    EXPECT_EQ(live.listings, before_.listings + 1);
    EXPECT_EQ(live.channels, before_.channels + 1);
    // What the leak checks report and compare: every live counter, a tally never.
    ASSERT_EQ(TvKitLiveObjects(before_), "");
    const std::string report = TvKitLiveObjects(live);
    EXPECT_TRUE(report.starts_with("strings 1, paths 2, listings 1, channels 1, ")) << report;
    EXPECT_EQ(report.find("faults"), std::string::npos) << report;
    EXPECT_FALSE(TvKitSameLiveObjects(live, before_));
    KitCounters tallied = before_;
    tallied.faultsFired++;
    EXPECT_TRUE(TvKitSameLiveObjects(tallied, before_));
    EXPECT_EQ(TvKitLiveObjects(tallied), "");
    CloseTempChannel(channel);
    FreePath(entry);
    CloseDir(listing);
    FreeMemory(name);
    FreePath(folder);
    // TearDown checks that all went back.
}

#ifdef _WIN32
// ---- Windows names ------------------------------------------------------------------------

// Runs in the ANSI code page that the locale of the run sets: 1252, or 932 where the
// registration names it in TORVANE_EXPECT_ACP (so that a missing locale fails, not passes).
TEST_F(KitTest, ScansStepByCharactersOfTheAnsiCodePage)
{
    const UINT acp = GetACP();
    if (const char* expected = std::getenv("TORVANE_EXPECT_ACP")) {
        ASSERT_EQ(std::to_string(acp), expected);
    }
    if (acp != 1252 && acp != 932)
        GTEST_SKIP() << "no expectations for code page " << acp;
    const bool dbcs = acp == 932;
    constexpr long kNone = -1;
    const struct Case {
        const char* label;
        const char* text;
        int byte;
        long at1252, at932; // the index FindLastChar gives, or kNone
    } cases[] = {
        {"a\\表: the second byte of 表 is 0x5C", "a\\\x95\x5c", '\\', 3, 1},
        {"ソフト", "\x83\x5c\x83\x74\x83\x67", '\\', 1, kNone},
        {"ア: its second byte is an A", "\x83\x41", 'A', 1, kNone},
        {"a lead byte at the end is a character of its own", "a\x83", 0x83, 1, 1},
        {"a backslash after ソ", "\x83\x5c\\x", '\\', 2, 2},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        const char* found = FindLastChar(tc.text, tc.byte);
        const long at = dbcs ? tc.at932 : tc.at1252;
        EXPECT_EQ(found, at == kNone ? nullptr : tc.text + at);
    }

    char path[] = "C:\\w\\\x83\x5c";
    ReplaceChar(path, '\\', '/');
    EXPECT_STREQ(path, dbcs ? "C:/w/\x83\x5c" : "C:/w/\x83/");
    ReplaceChar(path, '/', '\\');
    EXPECT_STREQ(path, dbcs ? "C:\\w\\\x83\x5c" : "C:\\w\\\x83\\");
}

// Entries whose names reach another entry or none: no exact ANSI form, or a final dot or space.
TEST_F(KitTest, EntriesThatNoNameReaches)
{
    const std::wstring folder = scratch_.wstring();
    WriteFile(scratch_ / "Maori.fm", "x");
    ASSERT_TRUE(CloseHandle(CreateFileW((folder + L"\\M\u0101ori.fm").c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_NEW, 0, nullptr)));
    // The \\?\ form keeps a final dot or space, which Win32 names drop.
    for (const wchar_t* name : {L"dir.", L"sp "})
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder + L"\\" + name).c_str(), nullptr));

    FilePath* folderPath = PathFromName(KitName(scratch_).c_str(), nullptr, 0);
    EXPECT_NE(IsReachable(folderPath), 0);
    int32_t status = -1;
    DirHandle* listing = OpenDir(folderPath, &status);
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> reached, unreached;
    for (FilePath* entry = NextEntry(listing, &status); entry != nullptr;
         entry = NextEntry(listing, &status)) {
        const std::string name = NameOf(entry).substr(KitName(scratch_).size() + 1);
        if (IsReachable(entry) != 0) {
            reached.push_back(name);
        } else {
            SCOPED_TRACE(name);
            unreached.push_back(name);
            // The listing's type still answers; nothing is asked of the system by that name.
            EXPECT_EQ(IsDirectory(entry) != 0, name != "M?ori.fm");
            EXPECT_EQ(IsLink(entry), 0);
            EXPECT_EQ(FinalPathName(entry), nullptr);
            EXPECT_EQ(ExamineOwnEntry(entry), kKitEntryOther);
            EXPECT_EQ(OpenChannel(entry, "r"), nullptr);
            int32_t dirStatus = 0;
            EXPECT_EQ(OpenDir(entry, &dirStatus), nullptr);
            EXPECT_EQ(dirStatus, -1);
        }
        FreePath(entry);
    }
    CloseDir(listing);
    FreePath(folderPath);
    // Only the \\?\ form reaches these folders again to remove them.
    for (const wchar_t* name : {L"dir.", L"sp "})
        EXPECT_TRUE(RemoveDirectoryW((L"\\\\?\\" + folder + L"\\" + name).c_str()));
    std::sort(unreached.begin(), unreached.end());
    EXPECT_EQ(reached, std::vector<std::string>{"Maori.fm"});
    EXPECT_EQ(unreached, (std::vector<std::string>{"M?ori.fm", "dir.", "sp "}));
}

// A free MIF name is told from a dangling link by making a file of that name only where the
// system hides dangling links (Wine, where these tests run); elsewhere examining writes nothing.
TEST_F(KitTest, ExaminingAFreeNameWritesOnlyWhereDanglingLinksHide)
{
    const std::string folder = KitName(scratch_);
    HANDLE dir = CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(dir, INVALID_HANDLE_VALUE);
    const struct Case {
        const char* label;
        int32_t probe;
        bool writes;
    } cases[] = {
        {"a system that lists dangling links", 0, false},
        {"a system that hides them", 1, true},
        {"this one, told at the first use", -1, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        const FILETIME old = {0x10000000, 0x01c00000}; // long ago
        ASSERT_TRUE(SetFileTime(dir, nullptr, nullptr, &old));
        gKitProbeFreeNames = tc.probe;
        FilePath* path = PathFromName((folder + "\\free.mif").c_str(), nullptr, 0);
        EXPECT_EQ(ExamineOwnEntry(path), kKitEntryAbsent);
        FreePath(path);
        FILETIME now = {};
        ASSERT_TRUE(GetFileTime(dir, nullptr, nullptr, &now));
        EXPECT_EQ(CompareFileTime(&old, &now) != 0, tc.writes) << "the folder's write time";
        EXPECT_FALSE(fs::exists(scratch_ / "free.mif"));
    }
    gKitProbeFreeNames = -1;
    CloseHandle(dir);
}
#endif

} // namespace
