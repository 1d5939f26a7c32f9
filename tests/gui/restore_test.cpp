// Unmanage gives back what Manage took, byte for byte: Run values of every shape managed and
// unmanaged through the real window, across a restart, and compared as Windows stores them; an
// edited command goes back as the plain join; Open and Save As carry the values with the list.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/commands.h"
#include "core/takenrunvalues.h"
#include "support/commandfiles.h"
#include "support/mainwindow.h"
#include "support/wintest.h"
#include "ui/uedit.h"
#include "ui/umain.h"

using namespace wintest;

namespace {

// A Run value of HKEY_CURRENT_USER exactly as Windows keeps it: its type and the bytes of its data
// in UTF-16, terminating zero and all.
struct RawValue {
    bool Found = false;
    DWORD Type = REG_NONE;
    std::vector<BYTE> Bytes;
    bool operator==(const RawValue& o) const { return Found == o.Found && Type == o.Type && Bytes == o.Bytes; }
};

RawValue ReadRaw(const std::string& Name) {
    RawValue raw;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return raw;
    const std::wstring name(Name.begin(), Name.end());
    DWORD size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &raw.Type, nullptr, &size) == ERROR_SUCCESS) {
        raw.Bytes.resize(size);
        raw.Found = RegQueryValueExW(key, name.c_str(), nullptr, &raw.Type, raw.Bytes.data(), &size) == ERROR_SUCCESS;
        raw.Bytes.resize(size);
    }
    RegCloseKey(key);
    return raw;
}

// Data as the report shows it: in brackets, so that blanks at either end are seen; tabs as \t.
std::string Shown(const std::string& Data) {
    std::string out = "[";
    for (char c : Data)
        out += c == '\t' ? std::string("\\t") : std::string(1, c);
    return out + "]";
}

const char* TypeName(DWORD Type) {
    return Type == REG_EXPAND_SZ ? "REG_EXPAND_SZ" : Type == REG_SZ ? "REG_SZ" : "other";
}

class MainWindowRestore : public MainWindowTest {
protected:
    void PutTyped(const std::string& Name, const std::string& Data, DWORD Type) {
        TrackRunValue(Name);
        ASSERT_TRUE(WriteRunValue(HKEY_CURRENT_USER, Name, Data, Type)) << Name;
    }
    // Selects the rows of Names on "Registry Items" and manages them.
    void ManageRows(const std::vector<std::string>& Names) {
        ASSERT_NO_FATAL_FAILURE(ShowPage(1));
        std::vector<int> rows;
        for (const std::string& name : Names) {
            rows.push_back(RowOf(lbRegs, name));
            ASSERT_GE(rows.back(), 0) << name;
        }
        SelectRows(lbRegs, rows);
        ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
        for (const std::string& name : Names)
            ASSERT_FALSE(RunValue(name)) << name << " is managed";
    }
    void UnmanageAll() {
        std::vector<int> all;
        for (int i = 0, n = ListViewCount(lv); i < n; ++i)
            all.push_back(i);
        SelectCommands(all);
        ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BUNMAN));
        ASSERT_EQ(ListViewCount(lv), 0);
    }
    // The entries kept beside a command file; none when there is no file, nothing when it is damaged.
    static std::vector<TTakenRunValue> Kept(const std::string& CommandFilePath) {
        std::string text;
        if (!ReadFileBytes(TakenRunValuesPathOf(CommandFilePath), text))
            return {};
        const auto values = ParseTakenRunValues(text);
        EXPECT_TRUE(values.has_value()) << CommandFilePath;
        return values ? *values : std::vector<TTakenRunValue>{};
    }
};

}  // namespace

TEST_F(MainWindowRestore, EveryShapeOfRunValueComesBackByteForByte) {
    // A program whose unquoted path holds spaces and exists.
    const std::string installed = app.Dir() + "VelmR App";
    ASSERT_TRUE(CreateDirectoryA(installed.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(installed + "\\app run.exe", "MZ"));
    struct Shape {
        const char* what;
        std::string name, data;
        DWORD type;
    };
    const Shape shapes[] = {
        {"quoted path, quoted parameters", "!VelmR 01",
         "\"C:\\Program Files\\VelmR App\\app.exe\" -config \"C:\\My Files\\a.cfg\"", REG_SZ},
        {"quoted path without blanks", "!VelmR 02", "\"C:\\VelmTest\\plain.exe\" -x", REG_SZ},
        {"unquoted path with spaces that exists", "!VelmR 03", installed + "\\app run.exe -min", REG_SZ},
        {"unquoted path with spaces that does not", "!VelmR 04", "C:\\Program Files\\NoSuch App\\app.exe /bg", REG_SZ},
        {"rundll32", "!VelmR 05", "rundll32.exe a.dll,Entry x", REG_SZ},
        {"%ProgramFiles% as REG_EXPAND_SZ", "!VelmR 06", "%ProgramFiles%\\VelmR\\tool.exe -q", REG_EXPAND_SZ},
        {"REG_SZ holding %x%", "!VelmR 07", "C:\\VelmTest\\pct.exe --label %x%", REG_SZ},
        {"REG_EXPAND_SZ without a reference", "!VelmR 08", "C:\\VelmTest\\pct.exe 50% to 60%", REG_EXPAND_SZ},
        {"trailing blanks", "!VelmR 09", "C:\\VelmTest\\trail.exe -t   ", REG_SZ},
        {"no parameters", "!VelmR 10", "C:\\VelmTest\\noparams.exe", REG_SZ},
        {"no parameters, quoted", "!VelmR 11", "\"C:\\VelmTest\\noparams.exe\"", REG_SZ},
        {"tab after a quoted path", "!VelmR 12", "\"C:\\VelmTest\\tab.exe\"\t/x\t/y", REG_SZ},
        {"tab after an unquoted path", "!VelmR 13", "C:\\VelmTest\\tab.exe\t/x", REG_SZ},
        {"leading blanks", "!VelmR 14", "  C:\\VelmTest\\lead.exe -l", REG_SZ},
        {"two blanks after the program", "!VelmR 15", "C:\\VelmTest\\two.exe  -w", REG_SZ},
    };
    std::vector<std::string> names;
    std::vector<RawValue> before;
    for (const Shape& s : shapes) {
        ASSERT_NO_FATAL_FAILURE(PutTyped(s.name, s.data, s.type));
        names.push_back(s.name);
        before.push_back(ReadRaw(s.name));
        ASSERT_TRUE(before.back().Found) << s.name;
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ManageRows(names));
    ASSERT_EQ(ListViewCount(lv), static_cast<int>(std::size(shapes)));
    // What each command starts, as the list shows it.
    std::vector<std::string> programs = Column(2), params = Column(3);
    // Beside the list, each value as it was.
    std::vector<TTakenRunValue> kept;
    for (const Shape& s : shapes)
        kept.push_back({HKCU_ROOT, s.name, {s.type, s.data}});
    // The values are the user's own: they are kept beside the user's own list.
    EXPECT_EQ(Kept(OwnCommandFile()), kept);
    // Restored by the next start, from the files alone.
    ASSERT_NO_FATAL_FAILURE(Close());
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(UnmanageAll());

    std::printf("| shape | before (type, data) | program / parameters | restored before this change | after |\n");
    for (size_t i = 0; i < std::size(shapes); ++i) {
        const Shape& s = shapes[i];
        SCOPED_TRACE(s.what);
        const RawValue after = ReadRaw(s.name);
        EXPECT_TRUE(after == before[i]) << "type " << after.Type << ", " << after.Bytes.size() << " bytes";
        std::string data;
        DWORD type = 0;
        ASSERT_TRUE(ReadRunValue(HKEY_CURRENT_USER, s.name, data, &type));
        EXPECT_EQ(data, s.data);
        EXPECT_EQ(type, s.type);
        const int row = RowOf(lbRegs, s.name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(ListViewText(lbRegs, row, kCommand), s.data);
        // What Velmora wrote before it kept the values, for the record.
        const std::string old = QuotedCommandData(programs[i], params[i]);
        std::printf("| %s | %s %s | %s / %s | %s %s | %s %s |\n", s.what, TypeName(before[i].Type),
                    Shown(s.data).c_str(), Shown(programs[i]).c_str(), Shown(params[i]).c_str(),
                    TypeName(HasEnvReference(old) ? REG_EXPAND_SZ : REG_SZ), Shown(old).c_str(), TypeName(after.Type),
                    Shown(data).c_str());
    }
    EXPECT_TRUE(ReadCommandFile(OwnCommandFile()).empty());
    EXPECT_FALSE(Exists(TakenRunValuesPathOf(OwnCommandFile()))) << "goes with the last managed value";
    ASSERT_NO_FATAL_FAILURE(Close());
}

TEST_F(MainWindowRestore, AnEditedCommandGoesBackAsThePlainJoin) {
    struct Case {
        const char* what;
        std::string name, data;
        DWORD type;
        const char* newParams;  // typed into the edit dialog; nullptr: OK without a change
        std::string back;
        DWORD backType;
    };
    const Case cases[] = {
        {"parameters changed", "!VelmE 1", "\"C:\\VelmTest\\edit.exe\" -old", REG_SZ, "-new",
         "C:\\VelmTest\\edit.exe -new", REG_SZ},
        {"parameters cleared, a path with a blank", "!VelmE 2", "\"C:\\Program Files\\VelmE\\b.exe\" -x", REG_SZ, "",
         "\"C:\\Program Files\\VelmE\\b.exe\"", REG_SZ},
        {"OK without a change", "!VelmE 3", "C:\\VelmTest\\pct.exe  --label %x%", REG_SZ, nullptr,
         "C:\\VelmTest\\pct.exe  --label %x%", REG_SZ},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(PutTyped(c.name, c.data, c.type));
        names.push_back(c.name);
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ManageRows(names));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        SelectCommands({static_cast<int>(i)});
        Click(Control(TFMain::IDC_BEDIT));
        HWND dlg = WaitForEdit();
        ASSERT_NE(dlg, nullptr);
        if (cases[i].newParams) {
            DWORD_PTR result = 0;
            SendMessageTimeoutA(GetDlgItem(dlg, TFEdit::IDC_EPARAMS), WM_SETTEXT, 0,
                                reinterpret_cast<LPARAM>(cases[i].newParams), SMTO_NORMAL, 5000, &result);
        }
        ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BOK));
    }
    EXPECT_EQ(Column(3), (std::vector<std::string>{"-new", "", "--label %x%"}));
    ASSERT_NO_FATAL_FAILURE(UnmanageAll());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data;
        DWORD type = 0;
        ASSERT_TRUE(ReadRunValue(HKEY_CURRENT_USER, c.name, data, &type));
        EXPECT_EQ(data, c.back);
        EXPECT_EQ(type, c.backType);
    }
    ASSERT_NO_FATAL_FAILURE(Close());
}

TEST_F(MainWindowRestore, OpenAndSaveAsCarryTheValuesWithTheList) {
    // Open Commands and Save Commands As act on the list for everyone: a value of the machine's.
    const std::string carried = "\"C:\\VelmTest\\carried.exe\" /bg";
    machineValues.push_back("!VelmC Carried");
    ASSERT_TRUE(WriteRunValue(HKEY_LOCAL_MACHINE, "!VelmC Carried", carried, REG_EXPAND_SZ));
    TrackRunValue("!VelmC Opened");
    TempDir elsewhere("velmcarry");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ManageRows({"!VelmC Carried"}));

    // Saved as a list of its own elsewhere: the value goes beside it there, and beside the list
    // Velmora keeps in its folder under the new name.
    const std::vector<TTakenRunValue> carriedEntry = {{HKLM_ROOT, "!VelmC Carried", {REG_EXPAND_SZ, carried}}};
    ASSERT_NO_FATAL_FAILURE(SaveAsFromMenu(elsewhere / "carry.dat"));
    ASSERT_TRUE(WaitUntil([&] { return Exists(app.File("carry.dat")); }));
    EXPECT_EQ(Kept(elsewhere / "carry.dat"), carriedEntry);
    EXPECT_EQ(Kept(app.File("carry.dat")), carriedEntry);

    // Another list opened from elsewhere brings its own values.
    WriteCommandFile(elsewhere / "other.dat", {Prog("!VelmC Opened", "C:\\VelmTest\\opened.exe", "-o")});
    const std::string opened = "\"C:\\VelmTest\\opened.exe\" -o";
    ASSERT_TRUE(WriteFileBytes(TakenRunValuesPathOf(elsewhere / "other.dat"),
                               FormatTakenRunValues({{HKCU_ROOT, "!VelmC Opened", {REG_SZ, opened}}})));
    ASSERT_NO_FATAL_FAILURE(OpenFromMenu(elsewhere / "other.dat"));
    ASSERT_TRUE(WaitUntil([&] { return Column(1) == std::vector<std::string>{"!VelmC Opened"}; }));
    ASSERT_NO_FATAL_FAILURE(UnmanageAll());
    std::string data;
    DWORD type = 0;
    ASSERT_TRUE(ReadRunValue(HKEY_CURRENT_USER, "!VelmC Opened", data, &type));
    EXPECT_EQ(data, opened);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

    // And the list saved away gives its value back as it was taken.
    ASSERT_NO_FATAL_FAILURE(OpenFromMenu(elsewhere / "carry.dat"));
    ASSERT_TRUE(WaitUntil([&] { return Column(1) == std::vector<std::string>{"!VelmC Carried"}; }));
    ASSERT_NO_FATAL_FAILURE(UnmanageAll());
    ASSERT_TRUE(ReadRunValue(HKEY_LOCAL_MACHINE, "!VelmC Carried", data, &type));
    EXPECT_EQ(data, carried);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    ASSERT_NO_FATAL_FAILURE(Close());
}
