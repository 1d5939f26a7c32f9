// The journal of a step in flight: its file round-trips every byte a command can hold, anything
// else is refused, the saved list is asked whether it still holds the command, and the facts
// found after a crash decide how the step is settled.
#include "core/journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TJournal Sample() {
    TCommand C;
    C.Kind = ckProgram;
    C.Origin = HKCU_ROOT;
    C.FileName = "C:\\Program Files\\A\\a.exe";
    C.Params = "-min";
    C.Value = 32;
    C.Caption = "Updater";
    C.Enabled = 1;
    return JournalOf(TJournalStep::TakeOver, 3, 3, C);
}

const char kSampleText[] =
    "Velmora step in flight 1\r\nStep=take-over\r\nPosition=3\r\nCount=3\r\nKind=1\r\nOrigin=2147483649\r\n"
    "FileName=C:\\Program Files\\A\\a.exe\r\nParams=-min\r\nValue=32\r\nCaption=Updater\r\nEnabled=1\r\n";

TEST(Journal, IsWrittenAsPlainLinesAndReadBackWhole) {
    EXPECT_EQ(FormatJournal(Sample()), kSampleText);
    EXPECT_EQ(ParseJournal(kSampleText), Sample());

    struct Case {
        const char* what;
        TJournal journal;
    };
    std::vector<Case> cases;
    TJournal j = Sample();
    j.Step = TJournalStep::Restore;
    j.Caption = "line\r\nbreak=%41 %";
    j.Params = std::string("tab\there, zero\0byte", 20);
    j.FileName = "\xC4\xF6\xFF\x7F\x01";
    cases.push_back({"control characters, percent signs, high bytes, a zero byte", j});
    j = Sample();
    j.Kind = 255;
    j.Origin = 0xFFFFFFFFu;
    j.Value = -1;
    j.Enabled = 200;
    j.Position = 1;
    j.Count = 2147483647;
    j.FileName = j.Params = j.Caption = "";
    cases.push_back({"extreme numbers and empty strings", j});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = FormatJournal(c.journal);
        for (char ch : text)
            EXPECT_TRUE(ch == '\r' || ch == '\n' || (ch >= 0x20 && ch <= 0x7E)) << int(static_cast<unsigned char>(ch));
        EXPECT_EQ(ParseJournal(text), c.journal);
    }
}

TEST(Journal, RefusesEverythingItDidNotWrite) {
    const std::string good = kSampleText;
    auto replaced = [&](const std::string& From, const std::string& To) {
        std::string s = good;
        s.replace(s.find(From), From.size(), To);
        return s;
    };
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"cut before the last line break", good.substr(0, good.size() - 2)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"another header", replaced("flight 1", "flight 2")},
        {"bare line feeds", replaced("Params=-min\r\n", "Params=-min\n")},
        {"a key missing", replaced("Value=32\r\n", "")},
        {"keys swapped", replaced("Params=-min\r\nValue=32", "Value=32\r\nParams=-min")},
        {"a line more", good + "Extra=1\r\n"},
        {"an unknown step", replaced("take-over", "takeover")},
        {"a sign", replaced("Value=32", "Value=+32")},
        {"a leading zero", replaced("Count=3", "Count=03")},
        {"a blank", replaced("Kind=1", "Kind= 1")},
        {"a kind above a byte", replaced("Kind=1", "Kind=256")},
        {"an origin above 32 bits", replaced("Origin=2147483649", "Origin=4294967296")},
        {"position 0", replaced("Position=3", "Position=0")},
        {"position past the count", replaced("Position=3", "Position=4")},
        {"a count above the list's range", replaced("Count=3", "Count=2147483648")},
        {"a cut escape", replaced("Caption=Updater", "Caption=Up%4")},
        {"a lower-case escape", replaced("Caption=Updater", "Caption=Up%0a")},
        {"an escape of a plain letter", replaced("Caption=Updater", "Caption=Up%64ater")},
        {"a raw high byte", replaced("Caption=Updater", "Caption=Up\xE4")},
        {"a raw tab", replaced("Caption=Updater", "Caption=Up\tdater")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ParseJournal(c.text)) << c.what;
}

TEST(Journal, LivesBesideItsCommandFile) {
    EXPECT_EQ(JournalPathOf("C:\\Velmora\\comms.dat"), "C:\\Velmora\\comms.dat.journal");
}

// A list of Delay commands with the given captions, and a journal of the command at Position.
class JournalInList : public ::testing::Test {
protected:
    void Fill(const std::vector<std::string>& Captions) {
        list_.Clear(false);
        for (const std::string& caption : Captions) {
            TCommand* c = list_.NewCommand(ckInternal);
            c->Caption = caption;
        }
    }
    TJournal At(int32_t Position, int32_t Count, const std::string& Caption) {
        TCommand c;
        c.Kind = ckInternal;
        c.Caption = Caption;
        c.Value = list_.Count() > 0 ? list_.First()->Value : 0;
        return JournalOf(TJournalStep::Restore, Position, Count, c);
    }
    TCommandList list_;
};

TEST_F(JournalInList, HoldsTheCommandOnlyAtItsPlaceInAListOfItsLength) {
    struct Case {
        const char* what;
        std::vector<std::string> list;
        int32_t position, count;
        bool held;
    };
    const Case cases[] = {
        {"at its place", {"A", "B", "C"}, 2, 3, true},
        {"the last, after an append", {"A", "C", "B"}, 3, 3, true},
        {"the list is a command shorter: taken out", {"A", "C"}, 2, 3, false},
        {"the list is a command shorter: not yet appended", {"A", "B"}, 3, 3, false},
        {"an identical command took its place", {"A", "B", "B"}, 2, 3, true},
        {"after a delete, the twin moved up", {"A", "B"}, 2, 3, false},
        {"another command at its place", {"A", "X", "C"}, 2, 3, false},
        {"an empty list", {}, 1, 1, false},
    };
    for (const Case& c : cases) {
        Fill(c.list);
        EXPECT_EQ(JournalCommandInList(At(c.position, c.count, "B"), list_), c.held) << c.what;
    }
    // Every field counts.
    Fill({"A", "B"});
    TJournal j = At(2, 2, "B");
    ASSERT_TRUE(JournalCommandInList(j, list_));
    j.Enabled = 1;
    EXPECT_FALSE(JournalCommandInList(j, list_));
}

TEST(JournalOtherHolder, AnotherCommandOfTheSameFileHoldsTheStoredFile) {
    TCommandList list;
    auto add = [&](uint8_t kind, uint32_t origin, const std::string& name) {
        TCommand* c = list.NewCommand(kind);
        c->Origin = origin;
        c->FileName = name;
        c->Caption = name;
        c->Enabled = 1;
        c->Value = 32;
        return c;
    };
    add(ckStartMenu, 1, "Mail.lnk");
    TCommand* own = add(ckStartMenu, 1, "Notes.lnk");
    // The journal of the command at place 2 of the list as it now stands.
    auto journal = [&] { return JournalOf(TJournalStep::TakeOver, 2, list.Count(), *own); };
    EXPECT_FALSE(OtherCommandHoldsFile(journal(), list)) << "only the journal's own command";
    add(ckStartMenu, 0, "Notes.lnk");
    add(ckProgram, 1, "Notes.lnk");
    EXPECT_FALSE(OtherCommandHoldsFile(journal(), list)) << "another folder, another kind";
    add(ckStartMenu, 1, "Notes.lnk");
    EXPECT_TRUE(OtherCommandHoldsFile(journal(), list));
    // Not in the list (a list of another length): a command of that file is another's.
    list.GoTo(5);
    list.DeleteCurrent();
    EXPECT_FALSE(OtherCommandHoldsFile(journal(), list));
    EXPECT_TRUE(OtherCommandHoldsFile(JournalOf(TJournalStep::TakeOver, 2, list.Count() + 1, *own), list));
}

TEST(JournalSettle, EveryStepEndsWithTheEntryInExactlyOnePlace) {
    using A = TSettleAction;
    using W = TWindowsPlace;
    const auto T = TJournalStep::TakeOver, R = TJournalStep::Restore;
    struct Case {
        TJournalStep step;
        uint8_t kind;
        bool inList;
        W windows;
        bool stored;
        bool heldByOther;
        A action;
    };
    const Case cases[] = {
        // Run values.
        {T, ckProgram, false, W::Same, false, false, A::Nothing},           // killed before the save
        {T, ckProgram, true, W::Same, false, false, A::RemoveFromWindows},  // saved, value not yet deleted
        {T, ckProgram, true, W::Absent, false, false, A::Nothing},          // deleted, journal not yet gone
        {T, ckProgram, true, W::Different, false, false, A::DropCommand},   // the program wrote it again
        {T, ckProgram, false, W::Absent, false, false, A::Nothing},         // gone before it was taken
        {R, ckProgram, true, W::Absent, false, false, A::Nothing},          // not yet written back
        {R, ckProgram, true, W::Same, false, false, A::DropCommand},        // written back, still in the list
        {R, ckProgram, true, W::Different, false, false, A::Nothing},       // another value in the way
        {R, ckProgram, false, W::Same, false, false, A::Nothing},           // done
        // Startup files (Windows: the file in its Startup folder).
        {T, ckStartMenu, false, W::Same, false, false, A::Nothing},           // killed before the save
        {T, ckStartMenu, true, W::Same, false, false, A::RemoveFromWindows},  // saved, not yet moved
        {T, ckStartMenu, true, W::Absent, true, false, A::Nothing},           // moved
        {T, ckStartMenu, true, W::Same, true, false, A::DropCommand},         // a stored file in the way
        {T, ckStartMenu, true, W::Absent, false, false, A::DropCommand},      // the file is gone
        {T, ckStartMenu, false, W::Absent, true, false, A::PutBack},          // stored, no command holds it
        {T, ckStartMenu, false, W::Absent, true, true, A::Nothing},           // another command's stored file
        {R, ckStartMenu, true, W::Absent, true, false, A::Nothing},           // not yet moved back
        {R, ckStartMenu, true, W::Same, false, false, A::DropCommand},        // moved back, still in the list
        {R, ckStartMenu, true, W::Same, true, false, A::Nothing},             // a file in the way
        {R, ckStartMenu, true, W::Absent, false, false, A::Nothing},          // stored file missing: stays managed
        {R, ckStartMenu, false, W::Same, false, false, A::Nothing},           // done
        {R, ckStartMenu, false, W::Absent, true, false, A::PutBack},          // out of the list, file still stored
        // A Delay has no Windows side.
        {T, ckInternal, true, W::Absent, false, false, A::Nothing},
        {R, ckInternal, true, W::Same, true, false, A::Nothing},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        TSettleFacts facts;
        facts.Step = c.step;
        facts.Kind = c.kind;
        facts.InList = c.inList;
        facts.Windows = c.windows;
        facts.Stored = c.stored;
        facts.StoredHeldByOther = c.heldByOther;
        EXPECT_EQ(SettleAction(facts), c.action) << "case " << i;
    }
}

}  // namespace

namespace {

// A journal that names the owner of its step is version 2, the owner on a line of its own; one
// without is version 1, as Velmoras from before lists per user wrote it, and both are read.
TEST(Journal, NamesTheOwnerOfAUsersStepInVersion2AndStillReadsVersion1) {
    TJournal owned = Sample();
    owned.Owner = "S-1-5-21-1004336348-1177238915-682003330-1001";
    const std::string text = FormatJournal(owned);
    EXPECT_EQ(text.rfind("Velmora step in flight 2\r\n", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - owned.Owner.size() - 8), "Owner=" + owned.Owner + "\r\n");
    EXPECT_EQ(ParseJournal(text), owned);
    EXPECT_EQ(FormatJournal(Sample()), kSampleText) << "no owner: version 1, as before";
    EXPECT_EQ(ParseJournal(kSampleText)->Owner, "");

    const std::string version1Body =
        std::string(kSampleText).substr(std::string("Velmora step in flight 1\r\n").size());
    struct Case {
        const char* what;
        std::string text;
    };
    const Case refused[] = {
        {"version 2 without its owner", "Velmora step in flight 2\r\n" + version1Body},
        {"version 2 with an empty owner", "Velmora step in flight 2\r\n" + version1Body + "Owner=\r\n"},
        {"an owner that is no SID", "Velmora step in flight 2\r\n" + version1Body + "Owner=bob\r\n"},
        {"a SID cut at a dash", "Velmora step in flight 2\r\n" + version1Body + "Owner=S-1-5-\r\n"},
        {"version 1 with an owner", std::string(kSampleText) + "Owner=S-1-5-21-1\r\n"},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(ParseJournal(c.text)) << c.what;
}

TEST(Journal, OnlyTheOwnerMaySettleAUsersStep) {
    TJournal journal = Sample();
    EXPECT_TRUE(MaySettleAs(journal, "S-1-5-21-1-2-3-1001")) << "a machine's step: anybody";
    EXPECT_TRUE(MaySettleAs(journal, ""));
    journal.Owner = "S-1-5-21-1-2-3-1001";
    EXPECT_TRUE(MaySettleAs(journal, "S-1-5-21-1-2-3-1001"));
    EXPECT_TRUE(MaySettleAs(journal, "s-1-5-21-1-2-3-1001")) << "SIDs compare without case";
    EXPECT_FALSE(MaySettleAs(journal, "S-1-5-21-1-2-3-1002"));
    EXPECT_FALSE(MaySettleAs(journal, "S-1-5-21-1-2-3-100"));
    EXPECT_FALSE(MaySettleAs(journal, "")) << "nobody known is not the owner";
}

}  // namespace

// A command deleted with its entry kept, an entry removed from Windows' place and one put back are
// steps of the journal too; the two about an entry alone name no place in the list.
TEST(Journal, KeepingStepsRoundTripAndEntryStepsNameNoPlace) {
    struct Case {
        TJournalStep step;
        const char* name;
        int32_t position, count;
    };
    const Case cases[] = {
        {TJournalStep::Remove, "remove", 3, 3},
        {TJournalStep::RemoveEntry, "remove entry", 0, 0},
        {TJournalStep::PutBack, "put back", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJournal j = Sample();
        j.Step = c.step;
        j.Position = c.position;
        j.Count = c.count;
        const std::string text = FormatJournal(j);
        EXPECT_NE(text.find(std::string("\r\nStep=") + c.name + "\r\n"), std::string::npos) << text;
        EXPECT_EQ(ParseJournal(text), j);
        // The other kind of place is not one Velmora writes.
        j.Position = c.position ? 0 : 1;
        j.Count = c.count ? 0 : 1;
        EXPECT_FALSE(ParseJournal(FormatJournal(j)));
    }
    TCommandList list;
    TJournal entry = Sample();
    entry.Step = TJournalStep::RemoveEntry;
    entry.Position = entry.Count = 0;
    EXPECT_FALSE(JournalCommandInList(entry, list)) << "an entry step holds no command of the list";
}

// A step of the keeping on a user's entry names its owner as every other step does (version 2);
// one on the machine's entry, or one written before lists per user, is version 1 and still read.
TEST(Journal, KeepingStepsNameTheirOwnerInVersion2) {
    const std::string owner = "S-1-5-21-1004336348-1177238915-682003330-1001";
    struct Case {
        TJournalStep step;
        int32_t position, count;
    };
    const Case cases[] = {
        {TJournalStep::Remove, 2, 3},
        {TJournalStep::RemoveEntry, 0, 0},
        {TJournalStep::PutBack, 0, 0},
    };
    for (const Case& c : cases) {
        TJournal j = Sample();
        j.Step = c.step;
        j.Position = c.position;
        j.Count = c.count;
        const std::string version1 = FormatJournal(j);
        SCOPED_TRACE(version1);
        EXPECT_EQ(version1.rfind("Velmora step in flight 1\r\n", 0), 0u);
        EXPECT_EQ(version1.find("Owner="), std::string::npos);
        EXPECT_EQ(ParseJournal(version1), j);

        j.Owner = owner;
        const std::string version2 = FormatJournal(j);
        EXPECT_EQ(version2.rfind("Velmora step in flight 2\r\n", 0), 0u);
        EXPECT_EQ(version2.substr(version2.size() - owner.size() - 8), "Owner=" + owner + "\r\n");
        EXPECT_EQ(version2.substr(version2.find("\r\n")),
                  version1.substr(version1.find("\r\n")) + "Owner=" + owner + "\r\n")
            << "the owner's line is all that version 2 adds";
        const std::optional<TJournal> read = ParseJournal(version2);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, j);
        EXPECT_FALSE(MaySettleAs(*read, "S-1-5-21-1004336348-1177238915-682003330-1002"));
        EXPECT_TRUE(MaySettleAs(*read, owner));
    }
}
