// The Run values a list took over, kept beside its command file by the command store: on disk
// before a value leaves the registry, read back by the next start, carried by Open and Save As,
// in step when a command is folded, edited or deleted, and never trusted when damaged.
#include "win/runvaluesfile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/fileio.h"
#include "core/stringutils.h"
#include "core/takenrunvalues.h"
#include "support/commandfiles.h"
#include "support/entriesfixture.h"
#include "win/commandstore.h"
#include "win/entryscans.h"
#include "win/handles.h"
#include "win/takeover.h"

using namespace wintest;

namespace {

// Unquoted, with spaces, naming no file: the guess cuts it at the first space.
const char kNoSuchApp[] = "C:\\Program Files\\VelmT NoSuch App\\app.exe /bg";

struct Notice {
    std::string Text;
    bool Error;
};

class RunValuesFileTest : public StartupEntriesTest {
protected:
    // A new store of the folder, as the next start of Velmora makes it.
    TCommandStore& Reopen() {
        store_ = std::make_unique<TCommandStore>(App.Path());
        store_->Notify = [this](const std::string& Text, bool Error) { notices_.push_back({Text, Error}); };
        store_->Open();
        return *store_;
    }
    TCommandStore& Store() { return store_ ? *store_ : Reopen(); }

    // Puts the value under HKEY_CURRENT_USER and manages it through the store's list.
    void Manage(const std::string& Name, const std::string& Data, DWORD Type = REG_SZ) {
        PutRunValue(HKEY_CURRENT_USER, Name, Data, Type);
        LoadRegList(RegList, Registry);
        TRegStartItem* item = ItemOf(RegList, Name, HKCU_ROOT);
        ASSERT_NE(item, nullptr) << Name;
        ManageRegItems(Store().List(), RegList, Registry, {item});
        ASSERT_FALSE(RunValue(Name)) << Name;
    }
    void Unmanage(const std::string& Caption) {
        TCommandList& list = Store().List();
        std::vector<TCommand*> selected;
        for (TCommand* c : list)
            if (c->Caption == Caption)
                selected.push_back(c);
        ASSERT_EQ(selected.size(), 1u) << Caption;
        UnmanageCommands(list, RegList, StartMenuList, Registry, Places, selected);
    }
    bool RunValue(const std::string& Name, std::string* Data = nullptr, DWORD* Type = nullptr) {
        std::string d;
        const bool found = ReadRunValue(HKEY_CURRENT_USER, Name, d, Type);
        if (Data)
            *Data = d;
        return found;
    }
    // The entries in the file beside a command file; none when there is no file.
    static std::vector<TTakenRunValue> Kept(const std::string& CommandFilePath) {
        const TRunValuesRead read = ReadRunValuesBeside(CommandFilePath);
        EXPECT_FALSE(read.Damaged) << CommandFilePath;
        return read.Values;
    }
    static TTakenRunValue Entry(const std::string& Caption, const std::string& Data, uint32_t Type = REG_SZ) {
        return {HKCU_ROOT, Caption, {Type, Data}};
    }
    std::string ListFile() { return Store().ListPath(); }

    TRegList RegList;
    TStartMenuList StartMenuList;
    std::vector<Notice> notices_;

private:
    std::unique_ptr<TCommandStore> store_;
};

TEST_F(RunValuesFileTest, TheValueIsBesideTheListBeforeItLeavesTheRegistryAndComesBackExactly) {
    TCommandList& list = Store().List();
    // Inside the list's own save: by the time the command file holds the command, the file beside
    // it holds the value as it is, and the value is still in the registry.
    int saves = 0;
    const auto save = list.Persist;
    list.Persist = [&](TCommandList& L) {
        save(L);
        ++saves;
        EXPECT_TRUE(RunValue("VelmT Kept"));
        EXPECT_EQ(ReadCommandFile(ListFile()).size(), 1u);
        EXPECT_EQ(Kept(ListFile()), std::vector<TTakenRunValue>{Entry("VelmT Kept", kNoSuchApp)});
    };
    ASSERT_NO_FATAL_FAILURE(Manage("VelmT Kept", kNoSuchApp));
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(ReadCommandFile(ListFile()).size(), 1u);
    EXPECT_EQ(ReadCommandFile(ListFile())[0].FileName, "C:\\Program") << "the command file is as it was";
    EXPECT_EQ(FileText(Store().RunValuesPath()),
              "Velmora Run values as taken 1\r\nCount=1\r\nOrigin=2147483649\r\nCaption=VelmT Kept\r\nType=1\r\n"
              "Data=" +
                  std::string(kNoSuchApp) + "\r\n");

    // The next start reads it, and Unmanage writes the value back as it was; the file goes with
    // the last entry.
    Reopen();
    ASSERT_NO_FATAL_FAILURE(Unmanage("VelmT Kept"));
    std::string data;
    DWORD type = 0;
    ASSERT_TRUE(RunValue("VelmT Kept", &data, &type));
    EXPECT_EQ(data, kNoSuchApp);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_TRUE(ReadCommandFile(ListFile()).empty());
    EXPECT_FALSE(FileExists(Store().RunValuesPath()));
    EXPECT_TRUE(notices_.empty());
}

TEST_F(RunValuesFileTest, AComebackAnEditAndADeleteKeepTheFileInStep) {
    ASSERT_NO_FATAL_FAILURE(Manage("VelmT Back", "C:\\VelmT\\v1.exe  -one"));
    ASSERT_NO_FATAL_FAILURE(Manage("VelmT Other", "\"C:\\VelmT\\other.exe\"", REG_EXPAND_SZ));

    // The program puts its value back with new data: managed again, its command and its entry take
    // the new data, and the old entry goes.
    ASSERT_NO_FATAL_FAILURE(Manage("VelmT Back", "C:\\VelmT\\v2.exe -two "));
    ASSERT_EQ(Store().List().Count(), 2);
    EXPECT_EQ(Kept(ListFile()),
              (std::vector<TTakenRunValue>{Entry("VelmT Back", "C:\\VelmT\\v2.exe -two "),
                                           Entry("VelmT Other", "\"C:\\VelmT\\other.exe\"", REG_EXPAND_SZ)}));

    // A new caption names the value the command now writes: the entry follows it.
    TCommand* other = Store().List().GoTo(2);
    other->Caption = "VelmT Renamed";
    Track(HKEY_CURRENT_USER, "VelmT Renamed");
    Store().Save();
    EXPECT_EQ(Kept(ListFile())[1], Entry("VelmT Renamed", "\"C:\\VelmT\\other.exe\"", REG_EXPAND_SZ));

    // A deleted command's entry goes with it.
    Store().List().GoTo(1);
    Store().List().DeleteCurrent();
    Store().Save();
    EXPECT_EQ(Kept(ListFile()),
              std::vector<TTakenRunValue>{Entry("VelmT Renamed", "\"C:\\VelmT\\other.exe\"", REG_EXPAND_SZ)});

    // An edited program goes back as the plain join; its entry stays while the command does.
    other->Params = "-edited";
    Store().Save();
    Reopen();
    EXPECT_EQ(Kept(ListFile()),
              std::vector<TTakenRunValue>{Entry("VelmT Renamed", "\"C:\\VelmT\\other.exe\"", REG_EXPAND_SZ)});
    ASSERT_NO_FATAL_FAILURE(Unmanage("VelmT Renamed"));
    std::string data;
    DWORD type = 0;
    ASSERT_TRUE(RunValue("VelmT Renamed", &data, &type));
    EXPECT_EQ(data, "C:\\VelmT\\other.exe -edited");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
}

TEST_F(RunValuesFileTest, OpenAndSaveAsCarryTheValuesWithTheList) {
    ASSERT_NO_FATAL_FAILURE(Manage("VelmT Carried", kNoSuchApp, REG_EXPAND_SZ));
    const std::vector<TTakenRunValue> carried = {Entry("VelmT Carried", kNoSuchApp, REG_EXPAND_SZ)};

    // Save As onto another list elsewhere: that list is kept beside it with its own values, and the
    // saved list gets ours.
    TempDir elsewhere("velmcarry");
    const std::string theirs = elsewhere / "office.dat";
    WriteCommandFile(theirs, {{ckInternal, 0, "", "", 100, "Theirs", 1}});
    const std::vector<TTakenRunValue> theirValues = {Entry("VelmT Theirs", "theirs.exe")};
    WriteRunValuesBeside(theirs, theirValues);
    Store().SaveAs(theirs);
    EXPECT_EQ(Kept(theirs), carried);
    EXPECT_EQ(Kept(elsewhere / "office (backup).dat"), theirValues);
    EXPECT_EQ(Kept(App / "office.dat"), carried) << "the list in Velmora's folder under its new name";

    // Open of a list from elsewhere brings its values; the list it replaces in the folder is kept
    // with its own.
    TCommandList other;
    FillCommand(*other.NewCommand(ckProgram), {ckProgram, HKCU_ROOT, "C:\\VelmT\\o.exe", "-o", 32, "VelmT Opened", 1});
    other.SaveToFile(elsewhere / "other.dat");
    WriteRunValuesBeside(elsewhere / "other.dat", {Entry("VelmT Opened", "\"C:\\VelmT\\o.exe\" -o")});
    WriteCommandFile(App / "other.dat", {{ckInternal, 0, "", "", 200, "Older", 1}});
    WriteRunValuesBeside(App / "other.dat", {Entry("VelmT Older", "older.exe")});
    Track(HKEY_CURRENT_USER, "VelmT Opened");
    Store().OpenFile(elsewhere / "other.dat");
    EXPECT_EQ(Kept(App / "other.dat"), std::vector<TTakenRunValue>{Entry("VelmT Opened", "\"C:\\VelmT\\o.exe\" -o")});
    EXPECT_EQ(Kept(App / "other (backup).dat"), std::vector<TTakenRunValue>{Entry("VelmT Older", "older.exe")});
    ASSERT_NO_FATAL_FAILURE(Unmanage("VelmT Opened"));
    std::string data;
    ASSERT_TRUE(RunValue("VelmT Opened", &data));
    EXPECT_EQ(data, "\"C:\\VelmT\\o.exe\" -o");

    // And the list saved away earlier still gives its value back exactly.
    Store().OpenFile(App / "office.dat");
    ASSERT_NO_FATAL_FAILURE(Unmanage("VelmT Carried"));
    DWORD type = 0;
    ASSERT_TRUE(RunValue("VelmT Carried", &data, &type));
    EXPECT_EQ(data, kNoSuchApp);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
}

TEST_F(RunValuesFileTest, ADamagedFileIsToldAndItsCommandsGoBackByThePlainJoin) {
    ASSERT_NO_FATAL_FAILURE(Manage("VelmT Damaged", "\"C:\\VelmT\\damaged.exe\" -d"));
    const std::string path = Store().RunValuesPath();
    std::string text = FileText(path);
    // One byte of the data changed into something Velmora never writes.
    text[text.size() - 4] = '\x01';
    ASSERT_TRUE(WriteFileBytes(path, text));

    notices_.clear();
    Reopen();
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_FALSE(notices_[0].Error);
    EXPECT_NE(notices_[0].Text.find(Quoted(path)), std::string::npos) << notices_[0].Text;
    EXPECT_FALSE(Store().ReadOnly());
    ASSERT_NO_FATAL_FAILURE(Unmanage("VelmT Damaged"));
    std::string data;
    ASSERT_TRUE(RunValue("VelmT Damaged", &data));
    EXPECT_EQ(data, "C:\\VelmT\\damaged.exe -d") << "what the command starts, joined plainly";
    EXPECT_FALSE(FileExists(path)) << "replaced at the next save";
}

TEST_F(RunValuesFileTest, AFileThatCannotBeReadKeepsTheListOffAndNothingIsWritten) {
    ASSERT_NO_FATAL_FAILURE(Manage("VelmT Locked", kNoSuchApp));
    const std::string path = Store().RunValuesPath();
    const std::string before = FileText(path), list = FileText(ListFile());
    {
        UniqueFileHandle lock(
            CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock);
        notices_.clear();
        Reopen();
    }
    EXPECT_TRUE(Store().ReadOnly());
    EXPECT_TRUE(Store().KeptOff());
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_TRUE(notices_[0].Error);
    EXPECT_NE(notices_[0].Text.find(Quoted(path)), std::string::npos) << notices_[0].Text;
    EXPECT_THROW(Store().Save(), ECommandListReadOnly);
    EXPECT_EQ(FileText(path), before);
    EXPECT_EQ(FileText(ListFile()), list);
}

// The keeper's order: a list whose save is cut short finds on disk every entry it needs, and the
// entries of commands that left go only once the list without them is saved.
TEST_F(RunValuesFileTest, ASaveCutShortLeavesAnEntryForEveryCommandOnDisk) {
    const std::string file = App / "list.dat";
    const TTakenRunValue a = Entry("A", "a.exe"), b = Entry("B", "b.exe -b");
    TCommandList list;
    auto add = [&](const TTakenRunValue& V) {
        TCommand* c = list.NewCommand(ckProgram);
        c->Origin = V.Origin;
        c->Caption = V.Caption;
        SplitCommandLine(V.Value.Data, c->FileName, c->Params, nullptr);
        c->Taken = V.Value;
    };
    add(a);
    TRunValuesKeeper keeper;
    keeper.Save(list, file, [&] { list.SaveToFile(file); });
    EXPECT_EQ(Kept(file), std::vector<TTakenRunValue>{a});

    struct EKilled : std::runtime_error {
        EKilled() : std::runtime_error("killed") {}
    };
    // A new command: its entry is there before the list is written.
    add(b);
    EXPECT_THROW(keeper.Save(list, file, [] { throw EKilled(); }), EKilled);
    EXPECT_EQ(Kept(file), (std::vector<TTakenRunValue>{a, b}));
    EXPECT_EQ(ReadCommandFile(file).size(), 1u);
    keeper.Save(list, file, [&] { list.SaveToFile(file); });
    EXPECT_EQ(Kept(file), (std::vector<TTakenRunValue>{a, b}));

    // A command leaves: its entry stays until the list without it is saved.
    list.GoTo(1);
    list.DeleteCurrent();
    EXPECT_THROW(keeper.Save(list, file, [] { throw EKilled(); }), EKilled);
    EXPECT_EQ(Kept(file), (std::vector<TTakenRunValue>{a, b}));
    keeper.Save(list, file, [&] { list.SaveToFile(file); });
    EXPECT_EQ(Kept(file), std::vector<TTakenRunValue>{b});

    // A new keeper (the next start) learns what is on disk first.
    TRunValuesKeeper next;
    list.GoTo(1);
    list.DeleteCurrent();
    next.Save(list, file, [&] { list.SaveToFile(file); });
    EXPECT_FALSE(FileExists(TakenRunValuesPathOf(file)));
}

}  // namespace
