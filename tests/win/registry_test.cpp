// The registry object against the prefix's real registry, in a key of the test's own, and the
// Run keys.
#include "win/registry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/wintest.h"

using namespace wintest;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Path = "Software\\VelmoraTest\\" + std::to_string(GetCurrentProcessId());
        HKEY Key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
        Own.Attach(Key);
    }
    void TearDown() override {
        Own.Close();
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\VelmoraTest");
    }

    void Put(const std::string& Name, DWORD Type, const std::string& Bytes) {
        ASSERT_EQ(RegSetValueExA(Own.Get(), Name.c_str(), 0, Type, reinterpret_cast<const BYTE*>(Bytes.data()),
                                 static_cast<DWORD>(Bytes.size())),
                  ERROR_SUCCESS);
    }

    std::string Path;
    UniqueKey Own;
};

// A value as the registry object reads it as text; "(not text)" when it is none.
std::string TextOf(TRegistry& R, const std::string& Name) {
    std::string Data;
    return R.TryReadString(Name, Data) ? Data : "(not text)";
}

// The open key's text values as the wide enumeration hands them over, in the ANSI code page.
std::map<std::string, std::string> WideTextValues(TRegistry& R) {
    std::map<std::string, std::string> Values;
    R.ForEachStringValueW([&](std::wstring_view Name, std::wstring_view Data) {
        auto Narrow = [](std::wstring_view W) {
            std::string A(W.size() * 2 + 1, '\0');
            A.resize(static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, W.data(), static_cast<int>(W.size()), A.data(),
                                                             static_cast<int>(A.size()), nullptr, nullptr)));
            return A;
        };
        Values[Narrow(Name)] = Narrow(Data);
    });
    return Values;
}

// The names of the open key's values.
std::vector<std::string> NamesOf(TRegistry& R) {
    std::vector<std::string> Names;
    for (const auto& [Name, Data] : R.GetRawValues())
        Names.push_back(Name);
    return Names;
}

TEST_F(RegistryTest, RootAndTheOneOpenKey) {
    TRegistry R;
    EXPECT_EQ(R.RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(R.CurrentKey(), nullptr);

    ASSERT_TRUE(R.OpenKey("\\" + Path, false));
    HKEY First = R.CurrentKey();
    ASSERT_NE(First, nullptr);

    // A failed open leaves the open key as it was, and usable.
    EXPECT_FALSE(R.OpenKey("\\Software\\VelmoraTest\\no such key", false));
    EXPECT_EQ(R.CurrentKey(), First);
    R.WriteString("still", "open");

    // Without a leading backslash the path is below the open key; with the create option a
    // missing key is made.
    ASSERT_TRUE(R.OpenKey("Sub", true));
    EXPECT_NE(R.CurrentKey(), nullptr);
    R.WriteString("deep", "x");
    HKEY Check = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (Path + "\\Sub").c_str(), 0, KEY_READ, &Check), ERROR_SUCCESS);
    RegCloseKey(Check);

    // The same root changes nothing; another root closes the key.
    R.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_NE(R.CurrentKey(), nullptr);
    R.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(R.RootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(R.CurrentKey(), nullptr);

    // No key open: a write fails with the value's name in the text.
    try {
        R.WriteString("Velmora (Do not mange!)", "x");
        FAIL() << "no error";
    } catch (const ERegistryException& E) {
        EXPECT_STREQ(E.what(), "Failed to set data for 'Velmora (Do not mange!)'");
    }
}

TEST_F(RegistryTest, ReadingValuesAsText) {
    Put("plain", REG_SZ, std::string("C:\\a.exe -x\0", 12));
    Put("unterminated", REG_SZ, "no zero at the end");
    Put("inner zero", REG_SZ, std::string("before\0after\0", 13));
    Put("expand", REG_EXPAND_SZ, std::string("%ProgramFiles%\\x.exe\0", 21));
    Put("empty binary", REG_BINARY, "");
    Put("empty dword", REG_DWORD, "");
    Put("dword", REG_DWORD, std::string("\x01\0\0\0", 4));
    Put("multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    std::string Long(5000, 'L');
    Put("long", REG_SZ, Long + '\0');
    Put("", REG_SZ, std::string("default\0", 8));

    TRegistry R;
    ASSERT_TRUE(R.OpenKey("\\" + Path, false));
    EXPECT_EQ(TextOf(R, "plain"), "C:\\a.exe -x");
    EXPECT_EQ(TextOf(R, "unterminated"), "no zero at the end");
    EXPECT_EQ(TextOf(R, "inner zero"), "before");
    EXPECT_EQ(TextOf(R, "expand"), "%ProgramFiles%\\x.exe");
    EXPECT_EQ(TextOf(R, "empty binary"), "");
    EXPECT_EQ(TextOf(R, "empty dword"), "");
    EXPECT_EQ(TextOf(R, "missing"), "");
    EXPECT_EQ(TextOf(R, "long"), Long);
    EXPECT_EQ(TextOf(R, ""), "default");
    for (const char* Name : {"dword", "multi"}) {
        std::string Data = "old";
        DWORD Type = 0;
        EXPECT_FALSE(R.TryReadString(Name, Data, &Type));
        EXPECT_EQ(Data, "");
        EXPECT_NE(Type, static_cast<DWORD>(REG_SZ));
    }
    DWORD Type = 0;
    std::string Data;
    EXPECT_TRUE(R.TryReadString("expand", Data, &Type));
    EXPECT_EQ(Type, static_cast<DWORD>(REG_EXPAND_SZ));

    // The enumerations read the same: every value as text where TryReadString reads one, and
    // every value's stored bytes.
    using TValues = std::map<std::string, std::string>;
    auto AsMap = [](const std::vector<std::pair<std::string, std::string>>& Values) {
        return TValues(Values.begin(), Values.end());
    };
    EXPECT_EQ(WideTextValues(R), (TValues{{"plain", "C:\\a.exe -x"},
                                          {"unterminated", "no zero at the end"},
                                          {"inner zero", "before"},
                                          {"expand", "%ProgramFiles%\\x.exe"},
                                          {"empty binary", ""},
                                          {"empty dword", ""},
                                          {"long", Long},
                                          {"", "default"}}));
    TValues Raw = AsMap(R.GetRawValues());
    // The ANSI call may hand a text stored without its zero back with one.
    EXPECT_EQ(Raw["unterminated"].substr(0, 18), "no zero at the end");
    Raw.erase("unterminated");
    EXPECT_EQ(Raw, (TValues{{"plain", std::string("C:\\a.exe -x\0", 12)},
                            {"inner zero", std::string("before\0after\0", 13)},
                            {"expand", std::string("%ProgramFiles%\\x.exe\0", 21)},
                            {"empty binary", ""},
                            {"empty dword", ""},
                            {"dword", std::string("\x01\0\0\0", 4)},
                            {"multi", std::string("a\0b\0\0", 5)},
                            {"long", Long + '\0'},
                            {"", std::string("default\0", 8)}}));
    R.CloseKey();
    EXPECT_TRUE(WideTextValues(R).empty());
    EXPECT_TRUE(R.GetRawValues().empty());
}

TEST_F(RegistryTest, WriteEnumerateDelete) {
    TRegistry R;
    ASSERT_TRUE(R.OpenKey("\\" + Path, false));
    R.WriteString("sz", "\"C:\\x.exe\" ");
    R.WriteExpandString("expand", "%windir%\\x.exe");
    auto Names = NamesOf(R);
    ASSERT_EQ(Names.size(), 2u);
    EXPECT_TRUE((Names[0] == "sz" && Names[1] == "expand") || (Names[0] == "expand" && Names[1] == "sz"));

    DWORD Type = 0, Size = 0;
    ASSERT_EQ(RegQueryValueExA(Own.Get(), "expand", nullptr, &Type, nullptr, &Size), ERROR_SUCCESS);
    EXPECT_EQ(Type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(TextOf(R, "sz"), "\"C:\\x.exe\" ");

    EXPECT_TRUE(R.ValueExists("sz"));
    EXPECT_TRUE(R.DeleteValue("sz"));
    EXPECT_FALSE(R.ValueExists("sz"));
    EXPECT_FALSE(R.DeleteValue("sz"));
    EXPECT_EQ(NamesOf(R), std::vector<std::string>{"expand"});

    R.CloseKey();
    EXPECT_TRUE(NamesOf(R).empty());
}

TEST(Registry, RootKeysFromStoredNumbers) {
    EXPECT_EQ(RootKeyOf(0x80000001u), HKEY_CURRENT_USER);
    EXPECT_EQ(RootKeyOf(0x80000002u), HKEY_LOCAL_MACHINE);
    for (uint32_t Stray : {0u, 1u, 5u, 0x7FFFFFFFu, 0x80000008u, 0xFFFFFFFFu})
        EXPECT_EQ(RootKeyOf(Stray), nullptr) << Stray;
}

TEST(Registry, RunKeyOfEachRootAndNoKeyLeftOpenWhenItCannotBeOpened) {
    TRegistry R;
    for (HKEY Root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        ASSERT_TRUE(OpenRunKey(R, Root));
        EXPECT_EQ(R.RootKey(), Root);
        R.WriteString("Velm OpenRunKey", "written");
        std::string Data;
        EXPECT_TRUE(ReadRunValue(Root, "Velm OpenRunKey", Data));
        EXPECT_EQ(Data, "written");
        DeleteRunValue(Root, "Velm OpenRunKey");
    }
    // A root that is no root key (a stray Origin): the HKEY_LOCAL_MACHINE key opened before is
    // closed, and a write fails instead of landing there.
    EXPECT_FALSE(OpenRunKey(R, RootKeyOf(5)));
    EXPECT_EQ(R.CurrentKey(), nullptr);
    EXPECT_THROW(R.WriteString("Velm Stray", "x"), ERegistryException);
    std::string Data;
    EXPECT_FALSE(ReadRunValue(HKEY_LOCAL_MACHINE, "Velm Stray", Data));
}

}  // namespace
