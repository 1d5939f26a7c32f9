// Commands and the command file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/priority.h"
#include "core/fileio.h"

namespace fs = std::filesystem;

namespace {

std::string U32(uint32_t V) {
    std::string S(4, '\0');
    for (int I = 0; I < 4; ++I)
        S[I] = static_cast<char>((V >> (8 * I)) & 0xFF);
    return S;
}

std::string Record(uint8_t Kind,
                   uint32_t Origin,
                   const std::string& FileName,
                   const std::string& Params,
                   int32_t Value,
                   const std::string& Caption,
                   uint8_t Enabled) {
    std::string S(1, static_cast<char>(Kind));
    S += U32(Origin);
    S += FileName + '\0' + Params + '\0';
    S += U32(static_cast<uint32_t>(Value));
    S += Caption + '\0';
    S += static_cast<char>(Enabled);
    return S;
}

const std::string End(1, '\x03');

std::string ReadBytes(const std::string& Path) {
    std::ifstream F(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& Path, const std::string& Bytes) {
    std::ofstream F(Path, std::ios::binary | std::ios::trunc);
    F.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// Four records of every shape the file holds: a Startup file, a program from HKEY_CURRENT_USER
// with bytes above 127 and an Enabled byte of 2, a kind no version knows, and a Delay.
const std::string Records[] = {
    Record(ckStartMenu, 1, "Setup.lnk", "", 32, "Setup", 1),
    Record(ckProgram, HKCU_ROOT, "C:\\Program Files\\T\xE9l\xE9\\t.exe", "/min \"x\"", 16384, "T\xE9l\xE9", 2),
    Record(7, 0xDEADBEEF, "odd", "kind", -1, "Seven", 0),
    Record(ckInternal, 0, "", "", 5000, "Delay", 1),
};

std::string AllRecords() {
    std::string S;
    for (const std::string& R : Records)
        S += R;
    return S;
}

class CommandFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device Rd;
        std::string Name = std::string("velm-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                           "-" + std::to_string(Rd()) + "-" +
                           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        Dir = fs::temp_directory_path() / Name;
        fs::create_directories(Dir);
    }
    void TearDown() override {
        std::error_code Ignored;
        fs::remove_all(Dir, Ignored);
    }
    std::string PathOf(const std::string& Name) const { return (Dir / Name).string(); }

    // A list holding two commands, to see that failed loads leave it alone.
    static void FillTwo(TCommandList& L) {
        L.NewCommand(ckProgram)->FileName = "a.exe";
        L.NewCommand(ckInternal)->Value = 100;
    }

    fs::path Dir;
};

TEST_F(CommandFile, DelayExampleBytes) {
    const std::string Bytes(
        "\x02\x00\x00\x00\x00\x00\x00\x88\x13\x00\x00"
        "Delay\x00\x01\x03",
        19);
    WriteBytes(PathOf("delay.dat"), Bytes);
    TCommandList L;
    L.LoadFromFile(PathOf("delay.dat"));
    ASSERT_EQ(L.Count(), 1);
    TCommand* C = L.First();
    EXPECT_EQ(C->Kind, ckInternal);
    EXPECT_EQ(C->Origin, 0u);
    EXPECT_EQ(C->FileName, "");
    EXPECT_EQ(C->Params, "");
    EXPECT_EQ(C->Value, 5000);
    EXPECT_EQ(C->Caption, "Delay");
    EXPECT_EQ(C->Enabled, 1);
    EXPECT_EQ(L.ListFileName, "delay.dat");

    L.SaveToFile(PathOf("again.dat"));
    EXPECT_EQ(ReadBytes(PathOf("again.dat")), Bytes);
    EXPECT_EQ(L.ListFileName, "again.dat");

    TCommandList Made;
    TCommand* D = Made.NewCommand(ckInternal);
    D->Value = 5000;
    D->Enabled = 1;
    EXPECT_EQ(Made.SaveToBytes(), Bytes);
}

// "Wait until ready" is a record like a Delay's with internal code 1: a Velmora that knows only
// code 0 reads it, keeps it and writes it back byte for byte (and its run does nothing for it).
TEST(Commands, WaitUntilReadyIsAnInternalCommandOfItsOwnCode) {
    const std::string Bytes(
        "\x02\x01\x00\x00\x00\x00\x00\x10\x27\x00\x00"
        "Wait until ready\x00\x01\x03",
        30);
    TCommandList Made;
    TCommand* W = Made.NewCommand(ckInternal);
    W->Origin = kWaitUntilReadyCommand;
    W->Value = 10000;
    W->Caption = kInternalCommandNames[kWaitUntilReadyCommand];
    W->Enabled = 1;
    EXPECT_EQ(Made.SaveToBytes(), Bytes);

    TCommandList L;
    L.LoadFromBytes(Bytes);
    ASSERT_EQ(L.Count(), 1);
    EXPECT_EQ(L.First()->Kind, ckInternal);
    EXPECT_EQ(L.First()->Origin, 1u);
    EXPECT_EQ(L.First()->Value, 10000);
    EXPECT_EQ(L.SaveToBytes(), Bytes);
}

TEST_F(CommandFile, EmptyListIsTheEndByteAlone) {
    TCommandList Empty;
    Empty.SaveToFile(PathOf("empty.dat"));
    EXPECT_EQ(ReadBytes(PathOf("empty.dat")), End);

    TCommandList L;
    FillTwo(L);
    L.LoadFromFile(PathOf("empty.dat"));
    EXPECT_EQ(L.Count(), 0);

    FillTwo(L);
    WriteBytes(PathOf("zero.dat"), "");
    L.LoadFromFile(PathOf("zero.dat"));
    EXPECT_EQ(L.Count(), 0);
    EXPECT_EQ(L.ListFileName, "zero.dat");
}

TEST_F(CommandFile, LoadThenSaveGivesTheSameBytes) {
    const std::string Bytes = AllRecords() + End;
    WriteBytes(PathOf("comms.dat"), Bytes);
    TCommandList L;
    L.LoadFromFile(PathOf("comms.dat"));
    ASSERT_EQ(L.Count(), 4);
    EXPECT_EQ(L.CurrentIndex(), 4);  // the cursor rests on the last command read

    TCommand* Program = L.GoTo(2);
    EXPECT_EQ(Program->Origin, HKCU_ROOT);
    EXPECT_EQ(Program->FileName, "C:\\Program Files\\T\xE9l\xE9\\t.exe");
    EXPECT_EQ(Program->Params, "/min \"x\"");
    EXPECT_EQ(Program->Enabled, 2);
    TCommand* Seven = L.GoTo(3);
    EXPECT_EQ(Seven->Kind, 7);
    EXPECT_EQ(Seven->Origin, 0xDEADBEEFu);
    EXPECT_EQ(Seven->Value, -1);

    L.SaveToFile(PathOf("out.dat"));
    const std::string Saved = ReadBytes(PathOf("out.dat"));
    EXPECT_EQ(Saved, Bytes);
    EXPECT_EQ(L.CurrentIndex(), 4);
    // HKEY_CURRENT_USER as the origin of the second record.
    EXPECT_EQ(Saved.substr(Records[0].size() + 1, 4), std::string("\x01\x00\x00\x80", 4));

    // Whatever follows the end byte is not part of the list.
    WriteBytes(PathOf("tail.dat"), Records[0] + End + Records[1]);
    L.LoadFromFile(PathOf("tail.dat"));
    EXPECT_EQ(L.Count(), 1);
}

// The end of the file ends the list: complete records are kept, a record cut short is dropped.
TEST_F(CommandFile, CutAnywhereKeepsTheCompleteRecords) {
    const std::string Bytes = AllRecords();
    std::vector<size_t> Ends;
    size_t Offset = 0;
    for (const std::string& R : Records)
        Ends.push_back(Offset += R.size());
    for (size_t Cut = 0; Cut <= Bytes.size(); ++Cut) {
        int32_t Complete = 0;
        while (Complete < static_cast<int32_t>(Ends.size()) && Ends[Complete] <= Cut)
            ++Complete;
        WriteBytes(PathOf("cut.dat"), Bytes.substr(0, Cut));
        TCommandList L;
        FillTwo(L);
        L.LoadFromFile(PathOf("cut.dat"));
        ASSERT_EQ(L.Count(), Complete) << "cut at " << Cut;
        EXPECT_EQ(L.CurrentIndex(), Complete);
        if (Complete > 0) {
            EXPECT_EQ(L.SaveToBytes(), Bytes.substr(0, Ends[Complete - 1]) + End);
        }
    }
}

TEST_F(CommandFile, StringWithoutEndStopsTheList) {
    std::string Bytes = Records[0] + Records[1];
    Bytes += Record(ckProgram, HKLM_ROOT, "", "", 0, "", 0).substr(0, 5);
    Bytes += std::string(4 << 20, 'A');  // a file name that runs to the end of the file
    WriteBytes(PathOf("long.dat"), Bytes);
    TCommandList L;
    L.LoadFromFile(PathOf("long.dat"));
    EXPECT_EQ(L.Count(), 2);
    EXPECT_EQ(L.SaveToBytes(), Records[0] + Records[1] + End);
}

TEST_F(CommandFile, GarbageLoadsAndSavesConsistently) {
    std::mt19937 Rng(42);
    for (int Round = 0; Round < 20; ++Round) {
        std::string Bytes(1 + Rng() % 4000, '\0');
        for (char& B : Bytes)
            B = static_cast<char>(Rng() % 8 == 0 ? 0 : Rng() & 0xFF);
        TCommandList L;
        L.LoadFromBytes(Bytes);
        std::string Saved = L.SaveToBytes();
        TCommandList Again;
        Again.LoadFromBytes(Saved);
        EXPECT_EQ(Again.Count(), L.Count());
        EXPECT_EQ(Again.SaveToBytes(), Saved);
    }
}

// A prepared list from elsewhere is taken only when the whole file reads as a command list; the
// end byte alone is an empty list and is taken.
TEST(Commands, ACommandListIsTakenOnlyWhole) {
    const std::string Good = Records[0] + Records[1] + Records[3] + End;
    const std::string Program = "MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff\x00\x00" + std::string(48, '\0');
    std::mt19937 Rng(7);
    std::string Random(3000, '\0');
    for (char& B : Random)
        B = static_cast<char>(Rng() & 0xFF);
    Random[0] = '\xC4';  // so that the first byte is no kind at all
    struct Case {
        const char* What;
        std::string Data;
        const char* Fault;  // a part of the reason; empty: taken
    } Cases[] = {
        {"a good list", Good, ""},
        {"the end byte alone", End, ""},
        {"Wait until ready, an internal command of its own code", Record(ckInternal, 1, "", "", 30000, "Wait", 1) + End,
         ""},
        {"an empty file", "", "it is empty"},
        {"a record cut short", Records[0] + Records[1].substr(0, 9), "it ends inside command 2"},
        {"a record without its Enabled byte", Records[0].substr(0, Records[0].size() - 1), "it ends inside command 1"},
        {"no end byte", Records[0] + Records[3], "it ends after command 2 without the byte that ends a command list"},
        {"a kind no command has", Records[0] + Records[2] + End, "command 2 (at byte 27) is of kind 7"},
        {"the end byte's kind with more after it", Good + Records[0], "goes on for 27 bytes after the end"},
        {"one byte after the end", Good + End, "goes on for 1 byte after the end"},
        {"a program's file", Program, "command 1 (at byte 0) is of kind 77"},
        {"random bytes", Random, "command 1 (at byte 0) is of kind 196"},
    };
    for (const Case& C : Cases) {
        const std::string Fault = CommandListFault(C.Data);
        if (*C.Fault == '\0') {
            EXPECT_EQ(Fault, "") << C.What;
            // What is taken is exactly the list it reads as.
            TCommandList L;
            L.LoadFromBytes(C.Data);
            EXPECT_EQ(L.SaveToBytes(), C.Data) << C.What;
        } else {
            EXPECT_NE(Fault.find(C.Fault), std::string::npos) << C.What << ": " << Fault;
        }
    }
}

// A file is read in pieces; a field or a record split between pieces must read as if whole.
TEST(Commands, PiecesReadLikeTheWhole) {
    std::mt19937 Rng(7);
    std::vector<std::string> Inputs = {AllRecords() + End, AllRecords(), AllRecords().substr(0, 37), ""};
    for (int Round = 0; Round < 10; ++Round) {
        std::string Bytes(1 + Rng() % 600, '\0');
        for (char& B : Bytes)
            B = static_cast<char>(Rng() % 6 == 0 ? 0 : Rng() & 0xFF);
        Inputs.push_back(Bytes);
    }
    for (const std::string& Bytes : Inputs) {
        TCommandList Whole;
        Whole.LoadFromBytes(Bytes);
        for (size_t Piece : {1, 2, 3, 5, 4096}) {
            size_t At = 0;
            TCommandList L;
            L.LoadFromSource(
                [&](char* Buffer, size_t Size) {
                    size_t N = std::min(Size, Bytes.size() - At);
                    std::copy_n(Bytes.data() + At, N, Buffer);
                    At += N;
                    return N;
                },
                Piece);
            EXPECT_EQ(L.Count(), Whole.Count()) << "pieces of " << Piece;
            EXPECT_EQ(L.CurrentIndex(), Whole.Count());
            EXPECT_EQ(L.SaveToBytes(), Whole.SaveToBytes()) << "pieces of " << Piece;
        }
    }
}

// The commands take the list's place only when the reading is done: a read that fails part-way
// leaves the list as it was, and a load reports one change.
TEST(Commands, FailedReadKeepsTheList) {
    int Changes = 0;
    TCommandList L;
    L.NewCommand(ckProgram)->FileName = "a.exe";
    L.NewCommand(ckInternal)->Value = 100;
    L.OnChange = [&](TLinkList*) { ++Changes; };
    const std::string Bytes = AllRecords() + End;
    size_t At = 0;
    auto FailHalfWay = [&](char* Buffer, size_t Size) -> size_t {
        if (At > Bytes.size() / 2)
            throw EFileError("Cannot read file");
        size_t N = std::min<size_t>(Size, 8);
        std::copy_n(Bytes.data() + At, N, Buffer);
        At += N;
        return N;
    };
    EXPECT_THROW(L.LoadFromSource(FailHalfWay, 8), EFileError);
    EXPECT_EQ(Changes, 0);
    ASSERT_EQ(L.Count(), 2);
    EXPECT_EQ(L.GoTo(1)->FileName, "a.exe");
    Changes = 0;

    L.LoadFromBytes(Bytes);
    EXPECT_EQ(L.Count(), 4);
    EXPECT_EQ(L.CurrentIndex(), 4);
    EXPECT_EQ(Changes, 1);
}

TEST_F(CommandFile, MissingFileKeepsTheCommands) {
    TCommandList L;
    FillTwo(L);
    L.LoadFromFile(PathOf("nothere.dat"));
    EXPECT_EQ(L.Count(), 2);
    EXPECT_EQ(L.ListFileName, "nothere.dat");

    // A folder of that name is no command file either.
    fs::create_directory(Dir / "folder.dat");
    L.LoadFromFile(PathOf("folder.dat"));
    EXPECT_EQ(L.Count(), 2);
    EXPECT_EQ(L.ListFileName, "folder.dat");
}

// Tests run as root here, so no permission keeps a file of ours from being opened; a kernel
// file that even root may only write serves instead where there is one.
TEST_F(CommandFile, UnreadableFileKeepsTheCommands) {
    const std::string Locked = "/proc/sys/vm/drop_caches";
    std::error_code Ec;
    if (!fs::is_regular_file(Locked, Ec) || std::ifstream(Locked, std::ios::binary).is_open())
        GTEST_SKIP() << "no file here that exists but cannot be opened";
    TCommandList L;
    FillTwo(L);
    EXPECT_THROW(L.LoadFromFile(Locked), EFileError);
    EXPECT_EQ(L.Count(), 2);
    EXPECT_EQ(L.First()->FileName, "a.exe");
    EXPECT_EQ(L.ListFileName, "drop_caches");
}

TEST_F(CommandFile, SaveReplacesTheFile) {
    WriteBytes(PathOf("comms.dat"), AllRecords() + End);
    TCommandList L;
    L.NewCommand(ckInternal)->Value = 1;
    L.NewCommand(ckInternal)->Value = 2;
    L.GoTo(1);
    L.SaveToFile(PathOf("comms.dat"));
    EXPECT_EQ(ReadBytes(PathOf("comms.dat")), L.SaveToBytes());
    EXPECT_EQ(L.CurrentIndex(), 2);
    TCommandList Back;
    Back.LoadFromFile(PathOf("comms.dat"));
    EXPECT_EQ(Back.Count(), 2);
    EXPECT_EQ(Back.Last()->Value, 2);
}

TEST_F(CommandFile, FailedSaveKeepsTheOldFile) {
    TCommandList L;
    FillTwo(L);
    EXPECT_THROW(L.SaveToFile(PathOf("no folder/comms.dat")), EFileError);
    EXPECT_EQ(L.ListFileName, "comms.dat");
    EXPECT_FALSE(fs::exists(Dir / "no folder"));

    // The new bytes go to the target's name plus .tmp first; a folder in that place stops the
    // save before the old file is touched.
    const std::string Old = Records[3] + End;
    WriteBytes(PathOf("keep.dat"), Old);
    fs::create_directory(Dir / "keep.dat.tmp");
    EXPECT_THROW(L.SaveToFile(PathOf("keep.dat")), EFileError);
    EXPECT_EQ(ReadBytes(PathOf("keep.dat")), Old);
    EXPECT_EQ(L.ListFileName, "keep.dat");
}

// A full disk part-way through: the temporary file leads to /dev/full, where every write fails.
TEST_F(CommandFile, FullDiskKeepsTheOldFile) {
    std::error_code Ec;
    fs::create_symlink("/dev/full", Dir / "keep.dat.tmp", Ec);
    if (Ec || !fs::exists("/dev/full", Ec))
        GTEST_SKIP() << "no link to /dev/full here";
    const std::string Old = Records[3] + End;
    WriteBytes(PathOf("keep.dat"), Old);
    TCommandList L;
    for (int I = 0; I < 5000; ++I)
        L.NewCommand(ckProgram)->FileName = "C:\\Program Files\\Tool\\tool" + std::to_string(I) + ".exe";
    EXPECT_THROW(L.SaveToFile(PathOf("keep.dat")), EFileError);
    EXPECT_EQ(ReadBytes(PathOf("keep.dat")), Old);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Dir / "keep.dat.tmp")));
}

// A string with a 0 byte inside would split its record in two and shift every field after it.
TEST(Commands, EmbeddedZeroDoesNotBreakTheFile) {
    TCommandList L;
    TCommand* C = L.NewCommand(ckProgram);
    C->FileName = std::string("C:\\a.exe\0junk", 13);
    C->Value = 32;
    L.NewCommand(ckInternal)->Value = 700;
    TCommandList Back;
    Back.LoadFromBytes(L.SaveToBytes());
    ASSERT_EQ(Back.Count(), 2);
    EXPECT_EQ(Back.First()->FileName, "C:\\a.exe");
    EXPECT_EQ(Back.First()->Value, 32);
    EXPECT_EQ(Back.Last()->Value, 700);
}

TEST(Commands, NewCommandDefaults) {
    struct Case {
        uint8_t Kind;
        uint32_t Origin;
        const char* Caption;
    } Cases[] = {
        {ckStartMenu, 0, ""},
        {ckProgram, HKLM_ROOT, "New command"},
        {ckInternal, 0, "Delay"},
        {9, 0, ""},
    };
    TCommandList L;
    L.NewCommand(ckInternal);
    for (const Case& C : Cases) {
        TCommand* N = L.NewCommand(C.Kind);
        EXPECT_EQ(N->Kind, C.Kind);
        EXPECT_EQ(N->Origin, C.Origin);
        EXPECT_EQ(N->Caption, C.Caption);
        EXPECT_EQ(N->FileName, "");
        EXPECT_EQ(N->Params, "");
        EXPECT_EQ(N->Value, 0);
        EXPECT_EQ(N->Enabled, 0);
        EXPECT_EQ(L.Current(), N);
        EXPECT_EQ(L.CurrentIndex(), L.Count());
    }
    // Cancelling the edit of a new command takes it out again.
    L.DeleteCurrent();
    EXPECT_EQ(L.Count(), 4);
    EXPECT_EQ(L.Last()->Caption, "Delay");
}

TEST(Commands, ExtractFileName) {
    struct Case {
        const char* Path;
        const char* Name;
    } Cases[] = {
        {"C:\\Program Files\\Velmora\\comms.dat", "comms.dat"},
        {"C:comms.dat", "comms.dat"},
        {"comms.dat", "comms.dat"},
        {"C:/lists/work.dat", "work.dat"},
        {"\\\\server\\share\\x.dat", "x.dat"},
        {"C:\\lists\\", ""},
        {"", ""},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ExtractFileName(C.Path), C.Name) << C.Path;
}

}  // namespace
