// Version information read back from real files: Velm.exe as built, a text file, and copies of
// Velm.exe whose version resource was replaced with one made here.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/versionsplit.h"
#include "support/wintest.h"
#include "version.h"
#include "win/ceversioninfo.h"

using namespace wintest;

namespace {

std::vector<std::string> AllFourteen(const TCEVersionInfo& v) {
    return {v.CompanyName,     v.FileDescription,  v.FileVersion, v.Internalname,   v.LegalCopyright,
            v.LegalTradeMarks, v.OriginalFilename, v.ProductName, v.ProductVersion, v.Comments,
            v.MajorVersion,    v.MinorVersion,     v.Release,     v.Build};
}

// A node of a version resource as Windows lays it out: length, value length, type, UTF-16 key,
// then the value and the children, each on a 4-byte boundary.
std::string Node(const std::string& Key,
                 const std::string& Value,
                 WORD ValueLength,
                 WORD Type,
                 const std::vector<std::string>& Children = {}) {
    auto pad = [](std::string& s) {
        while (s.size() % 4)
            s.push_back('\0');
    };
    std::string s(6, '\0');
    for (char c : Key) {
        s.push_back(c);
        s.push_back('\0');
    }
    s.append(2, '\0');
    pad(s);
    s += Value;
    for (const std::string& child : Children) {
        pad(s);
        s += child;
    }
    WORD length = static_cast<WORD>(s.size());
    memcpy(&s[0], &length, 2);
    memcpy(&s[2], &ValueLength, 2);
    memcpy(&s[4], &Type, 2);
    return s;
}

std::string TextNode(const std::string& Name, const std::string& Text) {
    std::string value;
    for (char c : Text) {
        value.push_back(c);
        value.push_back('\0');
    }
    value.append(2, '\0');
    return Node(Name, value, static_cast<WORD>(Text.size() + 1), 1);
}

struct VersionResource {
    std::string TableKey = "040904e4";
    std::vector<std::pair<std::string, std::string>> Strings;
    bool WithTranslation = true;
    WORD Language = 0x0409, CodePage = 0x04e4;
};

std::string Build(const VersionResource& r) {
    VS_FIXEDFILEINFO fixed = {};
    fixed.dwSignature = 0xFEEF04BD;
    fixed.dwStrucVersion = 0x00010000;
    // Numbers that differ from every string: the strings are what counts.
    fixed.dwFileVersionMS = fixed.dwProductVersionMS = MAKELONG(2, 1);
    fixed.dwFileVersionLS = fixed.dwProductVersionLS = MAKELONG(4, 3);
    fixed.dwFileOS = VOS__WINDOWS32;
    fixed.dwFileType = VFT_APP;
    std::vector<std::string> strings;
    for (const auto& [name, text] : r.Strings)
        strings.push_back(TextNode(name, text));
    std::vector<std::string> children = {Node("StringFileInfo", "", 0, 1, {Node(r.TableKey, "", 0, 1, strings)})};
    if (r.WithTranslation) {
        std::string pair(4, '\0');
        memcpy(&pair[0], &r.Language, 2);
        memcpy(&pair[2], &r.CodePage, 2);
        children.push_back(Node("VarFileInfo", "", 0, 1, {Node("Translation", pair, 4, 0)}));
    }
    return Node("VS_VERSION_INFO", std::string(reinterpret_cast<const char*>(&fixed), sizeof fixed), sizeof fixed, 0,
                children);
}

BOOL CALLBACK FirstLanguage(HMODULE, LPCSTR, LPCSTR, WORD Language, LONG_PTR Param) {
    *reinterpret_cast<WORD*>(Param) = Language;
    return FALSE;
}

// A copy of Velm.exe in Dir with its version resource replaced by R.
std::string ExeWithVersion(const TempDir& Dir, const std::string& Name, const VersionResource& R) {
    std::string path = Dir / Name;
    EXPECT_TRUE(CopyFileTo(VelmExe(), path));
    WORD language = 0;
    HMODULE m = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(m, nullptr);
    EnumResourceLanguagesA(m, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1), FirstLanguage,
                           reinterpret_cast<LONG_PTR>(&language));
    FreeLibrary(m);
    std::string data = Build(R);
    HANDLE h = BeginUpdateResourceA(path.c_str(), FALSE);
    EXPECT_NE(h, nullptr);
    EXPECT_TRUE(UpdateResourceA(h, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1), language, data.data(),
                                static_cast<DWORD>(data.size())));
    EXPECT_TRUE(EndUpdateResourceA(h, FALSE));
    return path;
}

}  // namespace

TEST(CEVersionInfo, VelmExeCarriesTheBuildsVersion) {
    TCEVersionInfo v(VelmExe());
    EXPECT_EQ(v.ProductVersion, VELM_VERSION_STRING);
    EXPECT_EQ(v.FileVersion, VELM_FILEVERSION_STRING);
    EXPECT_EQ(v.ProductName, "Velmora");
    EXPECT_EQ(v.OriginalFilename, "Velm.exe");
    EXPECT_EQ(v.Internalname, "Velm");
    EXPECT_EQ(v.CompanyName, VELM_COMPANY);
    EXPECT_EQ(v.FileDescription, VELM_DESCRIPTION);
    EXPECT_EQ(v.LegalCopyright, VELM_COPYRIGHT);
    EXPECT_EQ(v.Comments, VELM_COMMENTS);
    EXPECT_EQ(v.LegalTradeMarks, "");  // not in the resource: empty, not "not available"
    EXPECT_EQ(v.MajorVersion, std::to_string(VELM_VERSION_MAJOR));
    EXPECT_EQ(v.MinorVersion, std::to_string(VELM_VERSION_MINOR));
    EXPECT_EQ(v.Release, std::to_string(VELM_VERSION_PATCH));
    EXPECT_EQ(v.Build, "0");

    // The string table is US English, Western code page, as the translation table says.
    DWORD handle = 0;
    std::vector<char> data(GetFileVersionInfoSizeA(VelmExe().c_str(), &handle));
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(GetFileVersionInfoA(VelmExe().c_str(), 0, static_cast<DWORD>(data.size()), data.data()));
    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(
        VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04E4);
}

TEST(CEVersionInfo, FilesWithoutVersionInformation) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "readme.txt", "just text\r\n"));
    const std::vector<std::string> none(14, kInfoNotAvailable);
    EXPECT_EQ(AllFourteen(TCEVersionInfo(dir / "readme.txt")), none);
    EXPECT_EQ(AllFourteen(TCEVersionInfo(dir / "missing.exe")), none);

    // A version resource without a translation table counts as none.
    VersionResource r;
    r.Strings = {{"ProductVersion", "3.0"}, {"FileVersion", "3.0.0.1"}};
    r.WithTranslation = false;
    std::string exe = ExeWithVersion(dir, "notrans.exe", r);
    DWORD handle = 0;
    ASSERT_GT(GetFileVersionInfoSizeA(exe.c_str(), &handle), 0u);  // it does have version information
    EXPECT_EQ(AllFourteen(TCEVersionInfo(exe)), none);
}

TEST(CEVersionInfo, StringsComeFromTheTableTheTranslationNames) {
    TempDir dir;
    VersionResource r;
    // German, Unicode; the table's key in capitals still matches the lower-case lookup.
    r.Language = 0x0407;
    r.CodePage = 0x04b0;
    r.TableKey = "040704B0";
    r.Strings = {{"FileVersion", "0.9"},
                 {"ProductVersion", "7.7 beta"},
                 {"ProductName", "Probe"},
                 {"Comments", "made by the test"}};
    TCEVersionInfo v(ExeWithVersion(dir, "german.exe", r));
    EXPECT_EQ(v.ProductVersion, "7.7 beta");  // the string, not the fixed numbers 1.2.3.4
    EXPECT_EQ(v.ProductName, "Probe");
    EXPECT_EQ(v.Comments, "made by the test");
    EXPECT_EQ(v.FileVersion, "0.9");
    EXPECT_EQ(v.MajorVersion, "0");
    EXPECT_EQ(v.MinorVersion, "");
    EXPECT_EQ(v.Release, "");
    EXPECT_EQ(v.Build, "9");
    for (const std::string* missing : {&v.CompanyName, &v.FileDescription, &v.Internalname, &v.LegalCopyright,
                                       &v.LegalTradeMarks, &v.OriginalFilename})
        EXPECT_EQ(*missing, "");

    // The object is reused: a second file replaces everything the first one gave.
    ASSERT_TRUE(WriteFileBytes(dir / "plain.txt", "x"));
    v.GetInfo(dir / "plain.txt");
    EXPECT_EQ(AllFourteen(v), std::vector<std::string>(14, kInfoNotAvailable));
}

TEST(CEVersionInfo, NewObjectDescribesTheRunningExecutable) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    TCEVersionInfo own;
    EXPECT_EQ(AllFourteen(own), AllFourteen(TCEVersionInfo(path)));
    // The test program carries Velm.exe's resources, so this is real information.
    EXPECT_EQ(own.ProductName, "Velmora");
}
