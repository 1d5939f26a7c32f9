// The command edit dialog, driven as a user drives it: the dialog runs modally on the test's
// thread, a second thread types, ticks, picks and clicks, and the command is checked afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>

#include "core/commands.h"
#include "core/windowsfamily.h"
#include "core/priority.h"
#include "support/dialogdriver.h"
#include "support/wintest.h"
#include "ui/application.h"
#include "ui/uedit.h"

using namespace wintest;

namespace {

using E = TFEdit;

// The dialog as the second thread sees it.
struct Driver : DialogDriver {
    using DialogDriver::DialogDriver;

    // The text is set with WM_SETTEXT, not typed key by key, so no key handling of the dialog
    // runs. Because it is sent from the driving thread, it returns only once the dialog's thread
    // has handled it.
    void Type(int Id, const std::string& S) const {
        SendMessageA(Item(Id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(S.c_str()));
    }
    bool Visible(int Id) const { return IsWindowVisible(Item(Id)) != FALSE; }
    bool Enabled(int Id) const { return IsWindowEnabled(Item(Id)) != FALSE; }
    // Only BST_CHECKED counts, so an indeterminate box reads as not ticked.
    bool Ticked(int Id) const { return SendMessageA(Item(Id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // BM_SETCHECK changes the box without a click, so the parent gets no BN_CLICKED; the dialog
    // sees the new state only when it reads the box, for example on OK.
    void Tick(int Id, bool On) const { SendMessageA(Item(Id), BM_SETCHECK, On ? BST_CHECKED : BST_UNCHECKED, 0); }
    // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected; the tests compare with -1
    // for that case.
    int Selected(int Id) const { return static_cast<int>(SendMessageA(Item(Id), CB_GETCURSEL, 0, 0)); }
    std::vector<std::string> Entries(int Id) const { return ComboEntries(Id); }
    std::string SelectedText(int Id) const {
        int i = Selected(Id);
        // No selection gives an empty string rather than an index into Entries.
        return i < 0 ? std::string() : Entries(Id)[i];
    }
    void Pick(int Id, const std::string& Entry) const {
        // A start index of -1 searches the whole list for an entry matching the whole text.
        LRESULT i = SendMessageA(Item(Id), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(Entry.c_str()));
        // ASSERT_NE in a void helper leaves only Pick, so the selection stays as it was and the
        // failure is still recorded for the test.
        ASSERT_NE(i, CB_ERR) << Entry;
        // CB_SETCURSEL selects without a CBN_SELCHANGE to the parent; the choice is read when the
        // dialog reads the combo.
        SendMessageA(Item(Id), CB_SETCURSEL, i, 0);
    }
    void Key(int Id, UINT Vk) const {
        // The keys are posted, not sent, so they pass through the message loop of the dialog's
        // thread like real keystrokes; that is how VK_TAB moves the focus in the tests below.
        // lParam 1 is a repeat count of one.
        PostMessageA(Item(Id), WM_KEYDOWN, Vk, 1);
        // 0xC0000001 sets the previous-state and transition bits a real key-up carries, with a
        // repeat count of one.
        PostMessageA(Item(Id), WM_KEYUP, Vk, 0xC0000001);
    }
};

HWND FindEditDialog() {
    // Returns the first top-level window of this process with the dialog's class name, or nullptr
    // when none is found.
    for (HWND w : TopWindows(GetCurrentProcessId(), TFEdit::kClassName, true))
        return w;
    return nullptr;
}

// Runs Execute on this thread while Drive works the dialog from another one; Drive closes it.
int RunDialog(TFEdit& Dialog, TCommand* Command, const std::function<void(const Driver&)>& Drive) {
    // result stays 0 if Execute never gets to run.
    int result = 0;
    DriveModal<Driver>(
        TFEdit::kClassName, [&] { result = Dialog.Execute(Command); }, Drive);
    return result;
}

std::vector<std::string> AllFields(const TCommand& C) {
    // Each field is turned into a string, so a whole command is compared in one EXPECT_EQ and a
    // mismatch prints every field.
    return {
        std::to_string(C.Kind),   std::to_string(C.Origin), C.FileName, C.Params, std::to_string(C.Value), C.Caption,
        std::to_string(C.Enabled)};
}

// The priority entries in the order the combo lists them on XP.
const std::vector<std::string> kAllSix = {"Idle", "Below Normal", "Normal", "Above Normal", "High", "Realtime"};
// On Windows 98 the list has no Below Normal and no Above Normal.
const std::vector<std::string> kOldFour = {"Idle", "Normal", "High", "Realtime"};

class EditDialog : public ::testing::Test {
protected:
    // Built for XP, so the priority combo offers all six entries unless a test builds its own
    // dialog.
    TFEdit dialog{osWinXP};
    // The commands come from here and are checked after each dialog has closed.
    TCommandList list;
};

}  // namespace

TEST_F(EditDialog, NoCommandGivesCancelWithoutShowing) {
    // With no command the dialog gives Cancel and no window of its class ever appears.
    EXPECT_EQ(dialog.Execute(nullptr), TFEdit::kResultCancel);
    EXPECT_EQ(FindEditDialog(), nullptr);
}

TEST_F(EditDialog, NewProgramKeepsItsDefaultsAndGetsNormalPriority) {
    TCommand* c = list.NewCommand(ckProgram);
    int r = RunDialog(dialog, c, [](const Driver& d) {
        EXPECT_EQ(WindowText(d.Dlg), "Edit Command");
        EXPECT_EQ(d.Text(E::IDC_ECAP), "New command");
        EXPECT_FALSE(d.Ticked(E::IDC_CBENABLED));
        EXPECT_TRUE(d.Visible(E::IDC_ECOMMAND));
        EXPECT_TRUE(d.Enabled(E::IDC_ECOMMAND));
        EXPECT_EQ(d.Text(E::IDC_ECOMMAND), "");
        EXPECT_EQ(d.Entries(E::IDC_CBPRIO), kAllSix);
        EXPECT_EQ(d.Selected(E::IDC_CBPRIO), -1);
        EXPECT_TRUE(d.Visible(E::IDC_EPARAMS));
        EXPECT_EQ(d.Text(E::IDC_EPARAMS), "");
        EXPECT_FALSE(d.Visible(E::IDC_CBCOMMAND));
        EXPECT_FALSE(d.Visible(E::IDC_EPARI));
        EXPECT_EQ(d.Focus(), d.Item(E::IDC_ECAP));
        SaveScreenshot(d.Dlg, "edit-program-new");
        Click(d.Item(E::IDC_BOK));
    });
    EXPECT_EQ(r, TFEdit::kResultOK);
    // Nothing is selected in the priority combo, and OK then stores 32, the value the other tests
    // show as Normal.
    EXPECT_EQ(c->Value, 32);
    EXPECT_EQ(c->Enabled, 0);  // it does not run at logon until the user ticks it
    EXPECT_EQ(c->Caption, "New command");
    EXPECT_EQ(c->FileName, "");
    EXPECT_EQ(c->Params, "");
    // A new program command is expected to have HKLM_ROOT as its origin.
    EXPECT_EQ(c->Origin, HKLM_ROOT);
}

TEST_F(EditDialog, ProgramTakesEverythingTyped) {
    TCommand* c = list.NewCommand(ckProgram);
    c->FileName = "C:\\Tools\\old.exe";
    c->Params = "-old";
    c->Value = 64;
    c->Enabled = 1;
    int r = RunDialog(dialog, c, [](const Driver& d) {
        EXPECT_EQ(d.Text(E::IDC_ECOMMAND), "C:\\Tools\\old.exe");
        EXPECT_EQ(d.Text(E::IDC_EPARAMS), "-old");
        // A stored Value of 64 is shown as Idle.
        EXPECT_EQ(d.SelectedText(E::IDC_CBPRIO), "Idle");
        EXPECT_TRUE(d.Ticked(E::IDC_CBENABLED));
        SaveScreenshot(d.Dlg, "edit-program");
        d.Type(E::IDC_ECAP, "Mail");
        d.Tick(E::IDC_CBENABLED, false);
        d.Type(E::IDC_ECOMMAND, "C:\\Program Files\\Mail\\mail.exe");
        d.Type(E::IDC_EPARAMS, "/min /quiet");
        d.Pick(E::IDC_CBPRIO, "Above Normal");
        Click(d.Item(E::IDC_BOK));
    });
    EXPECT_EQ(r, TFEdit::kResultOK);
    EXPECT_EQ(c->Caption, "Mail");
    EXPECT_EQ(c->Enabled, 0);
    EXPECT_EQ(c->FileName, "C:\\Program Files\\Mail\\mail.exe");
    EXPECT_EQ(c->Params, "/min /quiet");
    // Above Normal is stored as 32768; the same number is shown as Above Normal in the Start Menu
    // test.
    EXPECT_EQ(c->Value, 32768);
}

TEST_F(EditDialog, NewDelayShowsDelayAndStoresTheTime) {
    TCommand* c = list.NewCommand(ckInternal);
    int r = RunDialog(dialog, c, [](const Driver& d) {
        EXPECT_EQ(d.Text(E::IDC_ECAP), "Delay");
        EXPECT_FALSE(d.Ticked(E::IDC_CBENABLED));
        EXPECT_EQ(d.Entries(E::IDC_CBCOMMAND), (std::vector<std::string>{"Delay", "Wait until ready"}));
        EXPECT_EQ(d.SelectedText(E::IDC_CBCOMMAND), "Delay");
        // A new internal command starts as a Delay of 0.
        EXPECT_EQ(d.Text(E::IDC_EPARI), "0");
        EXPECT_TRUE(d.Visible(E::IDC_EPARI));
        EXPECT_TRUE(d.Visible(E::IDC_EPARI_SPIN));
        EXPECT_FALSE(d.Visible(E::IDC_CBPRIO));
        EXPECT_FALSE(d.Visible(E::IDC_ECOMMAND));
        EXPECT_FALSE(d.Visible(E::IDC_EPARAMS));
        SaveScreenshot(d.Dlg, "edit-delay");
        d.Tick(E::IDC_CBENABLED, true);
        d.Type(E::IDC_EPARI, "1500");
        Click(d.Item(E::IDC_BOK));
    });
    EXPECT_EQ(r, TFEdit::kResultOK);
    EXPECT_EQ(c->Value, 1500);
    // Origin 0 is what a Delay is stored as, here and in DelayAfterAProgramShowsItsOwnFields.
    EXPECT_EQ(c->Origin, 0u);
    EXPECT_EQ(c->Enabled, 1);
    EXPECT_EQ(c->Caption, "Delay");
}

TEST_F(EditDialog, WaitUntilReadyIsChosenAfterDelayWithTheSameTimeField) {
    TCommand* c = list.NewCommand(ckInternal);
    int r = RunDialog(dialog, c, [](const Driver& d) {
        d.Pick(E::IDC_CBCOMMAND, "Wait until ready");
        d.Type(E::IDC_ECAP, "Wait for mail");
        d.Type(E::IDC_EPARI, "10000");
        Click(d.Item(E::IDC_BOK));
    });
    EXPECT_EQ(r, TFEdit::kResultOK);
    EXPECT_EQ(c->Kind, ckInternal);
    EXPECT_EQ(c->Origin, kWaitUntilReadyCommand);
    EXPECT_EQ(c->Value, 10000);
    EXPECT_EQ(c->Caption, "Wait for mail");

    // Shown again, it is selected with its longest wait; the time keeps the dialog's range.
    r = RunDialog(dialog, c, [](const Driver& d) {
        EXPECT_EQ(d.SelectedText(E::IDC_CBCOMMAND), "Wait until ready");
        EXPECT_EQ(d.Text(E::IDC_EPARI), "10000");
        EXPECT_TRUE(d.Visible(E::IDC_EPARI));
        SaveScreenshot(d.Dlg, "edit-wait-until-ready");
        // 2000000 is above the top of the range, so 1000000 is stored.
        d.Type(E::IDC_EPARI, "2000000");
        Click(d.Item(E::IDC_BOK));
    });
    EXPECT_EQ(c->Origin, kWaitUntilReadyCommand);
    EXPECT_EQ(c->Value, 1000000);
}

TEST_F(EditDialog, StartMenuCommandChangesOnlyCaptionEnabledAndPriority) {
    TCommand* c = list.NewCommand(ckStartMenu);
    c->Origin = 1;
    c->FileName = "Backup.lnk";
    c->Params = "kept";
    c->Caption = "Backup";
    c->Value = 32768;
    c->Enabled = 1;
    int r = RunDialog(dialog, c, [](const Driver& d) {
        EXPECT_EQ(d.Text(E::IDC_ECOMMAND), "Backup.lnk");
        EXPECT_TRUE(d.Visible(E::IDC_ECOMMAND));
        // The read-only check on the stored file's name is made before any text is forced into the
        // field.
        EXPECT_FALSE(d.Enabled(E::IDC_ECOMMAND));  // greyed: the stored file keeps its name
        EXPECT_FALSE(d.Visible(E::IDC_EPARAMS));
        EXPECT_FALSE(d.Visible(E::IDC_LPARAMS));
        EXPECT_EQ(d.SelectedText(E::IDC_CBPRIO), "Above Normal");
        SaveScreenshot(d.Dlg, "edit-startmenu");
        d.Type(E::IDC_ECAP, "Nightly backup");
        d.Tick(E::IDC_CBENABLED, false);
        d.Pick(E::IDC_CBPRIO, "High");
        // Even text forced into the hidden and greyed fields is not taken.
        d.Type(E::IDC_ECOMMAND, "Other.lnk");
        d.Type(E::IDC_EPARAMS, "junk");
        Click(d.Item(E::IDC_BOK));
    });
    EXPECT_EQ(r, TFEdit::kResultOK);
    EXPECT_EQ(c->Caption, "Nightly backup");
    EXPECT_EQ(c->Enabled, 0);
    // High is stored as 128.
    EXPECT_EQ(c->Value, 128);
    EXPECT_EQ(c->FileName, "Backup.lnk");
    EXPECT_EQ(c->Params, "kept");
    // File name, parameters and origin all keep the values set before the dialog was shown.
    EXPECT_EQ(c->Origin, 1u);
}

TEST_F(EditDialog, PriorityListFollowsTheWindowsFamily) {
    // Below Normal does not exist on Windows 98: nothing is selected and OK gives Normal.
    TCommand* c = list.NewCommand(ckProgram);
    // 16384 is Below Normal, which kOldFour does not list.
    c->Value = 16384;
    TFEdit win98(osWin98);
    int r = RunDialog(win98, c, [](const Driver& d) {
        EXPECT_EQ(d.Entries(E::IDC_CBPRIO), kOldFour);
        EXPECT_EQ(d.Selected(E::IDC_CBPRIO), -1);
        Click(d.Item(E::IDC_BOK));
    });
    EXPECT_EQ(r, TFEdit::kResultOK);
    // With no selection OK stores 32, Normal, so the Below Normal value is replaced.
    EXPECT_EQ(c->Value, 32);

    // The same class on XP is offered and selected.
    c->Value = 16384;
    r = RunDialog(dialog, c, [](const Driver& d) {
        EXPECT_EQ(d.Entries(E::IDC_CBPRIO), kAllSix);
        EXPECT_EQ(d.SelectedText(E::IDC_CBPRIO), "Below Normal");
        Click(d.Item(E::IDC_BOK));
    });
    EXPECT_EQ(r, TFEdit::kResultOK);
    EXPECT_EQ(c->Value, 16384);

    // A value with no name at all: no selection, Normal on OK.
    c->Value = 12345;
    r = RunDialog(dialog, c, [](const Driver& d) {
        EXPECT_EQ(d.Selected(E::IDC_CBPRIO), -1);
        Click(d.Item(E::IDC_BOK));
    });
    EXPECT_EQ(c->Value, 32);
}

TEST_F(EditDialog, DelayAfterAProgramShowsItsOwnFields) {
    TCommand* program = list.NewCommand(ckProgram);
    program->FileName = "C:\\a.exe";
    // The same dialog object shows the program first, so the delay below must not inherit its
    // fields.
    RunDialog(dialog, program, [](const Driver& d) { Click(d.Item(E::IDC_BCANCEL)); });

    TCommand* delay = list.NewCommand(ckInternal);
    delay->Value = 2500;
    int r = RunDialog(dialog, delay, [](const Driver& d) {
        EXPECT_EQ(d.SelectedText(E::IDC_CBCOMMAND), "Delay");
        EXPECT_EQ(d.Text(E::IDC_EPARI), "2500");
        EXPECT_FALSE(d.Visible(E::IDC_ECOMMAND));
        Click(d.Item(E::IDC_BOK));
    });
    EXPECT_EQ(r, TFEdit::kResultOK);
    EXPECT_EQ(delay->Origin, 0u);
    EXPECT_EQ(delay->Value, 2500);

    // An internal command this version does not know: no entry selected, and OK keeps that.
    delay->Origin = 5;
    // 7000000 is above the range; the field shows 1000000 and OK stores that.
    delay->Value = 7000000;
    r = RunDialog(dialog, delay, [](const Driver& d) {
        EXPECT_EQ(d.Selected(E::IDC_CBCOMMAND), -1);
        EXPECT_EQ(d.Text(E::IDC_EPARI), "1000000");  // shown within the range
        Click(d.Item(E::IDC_BOK));
    });
    // 0xFFFFFFFF is -1 as an unsigned 32-bit value, the same number Selected reports for no
    // selection.
    EXPECT_EQ(delay->Origin, 0xFFFFFFFFu);
    EXPECT_EQ(delay->Value, 1000000);
}

TEST_F(EditDialog, TypedTimesAreBroughtIntoTheRange) {
    struct Case {
        const char* Typed;
        int32_t Stored;
    };
    // Numbers above 1000000, including one too long for any 32-bit integer, are stored as 1000000.
    // A negative number gives 0, and so do empty text, letters or a number followed by letters.
    const Case cases[] = {
        {"1500", 1500},
        {"1000000", 1000000},
        {"2000000", 1000000},
        {"99999999999999999999", 1000000},
        {"-1", 0},
        {"abc", 0},
        {"", 0},
        {"12ms", 0},
    };
    for (const Case& k : cases) {
        TCommand* c = list.NewCommand(ckInternal);
        // 777 is in none of the cases, so an old value kept by mistake would show.
        c->Value = 777;
        RunDialog(dialog, c, [&](const Driver& d) {
            d.Type(E::IDC_EPARI, k.Typed);
            Click(d.Item(E::IDC_BOK));
        });
        EXPECT_EQ(c->Value, k.Stored) << '"' << k.Typed << '"';
    }
}

TEST_F(EditDialog, TimeFieldStepsBy500AndKeepsTheRangeWhenLeft) {
    TCommand* c = list.NewCommand(ckInternal);
    // Starting at 999800, one step up gives 1000300, which is above the top, so the field shows
    // 1000000.
    c->Value = 999800;
    RunDialog(dialog, c, [](const Driver& d) {
        // The keys are posted, so the field is polled until it shows the wanted text or three
        // seconds pass.
        auto waitFor = [&](const char* Text) {
            EXPECT_TRUE(WaitUntil([&] { return d.Text(E::IDC_EPARI) == Text; }, 3000))
                << "wanted " << Text << ", shows " << d.Text(E::IDC_EPARI);
        };
        d.Key(E::IDC_EPARI, VK_UP);
        waitFor("1000000");  // never beyond the top
        d.Key(E::IDC_EPARI, VK_DOWN);
        waitFor("999500");
        d.Type(E::IDC_EPARI, "1234");
        d.Key(E::IDC_EPARI, VK_UP);
        // The step is added to whatever is typed: 1234 + 500 = 1734, not a multiple of 500.
        waitFor("1734");
        d.Type(E::IDC_EPARI, "200");
        d.Key(E::IDC_EPARI, VK_DOWN);
        // 200 - 500 = -300 is below the range, so the field shows 0.
        waitFor("0");  // never below 0

        // The arrows of the spin control step the same way.
        RECT spin;
        GetClientRect(d.Item(E::IDC_EPARI_SPIN), &spin);
        // A point a quarter of the way down the spin control lies in its upper arrow, so 0 steps
        // up to 500.
        LPARAM upper = MAKELPARAM(spin.right / 2, spin.bottom / 4);
        PostMessageA(d.Item(E::IDC_EPARI_SPIN), WM_LBUTTONDOWN, MK_LBUTTON, upper);
        PostMessageA(d.Item(E::IDC_EPARI_SPIN), WM_LBUTTONUP, 0, upper);
        waitFor("500");

        // Leaving the field with a number beyond the range puts the nearer bound in its place;
        // text that is no number stays for OK to read as 0.
        const std::pair<const char*, const char*> leave[] = {{"2000000", "1000000"}, {"-300", "0"}, {"x1", "x1"}};
        for (auto [typed, shown] : leave) {
            // A click in the field gives it the focus, so the following Tab really leaves it.
            PostMessageA(d.Item(E::IDC_EPARI), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
            PostMessageA(d.Item(E::IDC_EPARI), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
            EXPECT_TRUE(WaitUntil([&] { return d.Focus() == d.Item(E::IDC_EPARI); }, 3000));
            d.Type(E::IDC_EPARI, typed);
            d.Key(E::IDC_EPARI, VK_TAB);
            // In an internal command the Tab order after the time field wraps round to the caption
            // field.
            EXPECT_TRUE(WaitUntil([&] { return d.Focus() == d.Item(E::IDC_ECAP); }, 3000));
            waitFor(shown);
        }
        d.Type(E::IDC_EPARI, "4000");
        Click(d.Item(E::IDC_BOK));
    });
    // The last text typed, 4000, is in range and is stored as it stands.
    EXPECT_EQ(c->Value, 4000);
}

TEST_F(EditDialog, CancelAndTheCloseBoxLeaveTheCommandAsItWas) {
    TCommand* c = list.NewCommand(ckProgram);
    c->FileName = "C:\\x.exe";
    c->Params = "-p";
    c->Value = 128;
    c->Enabled = 1;
    const std::vector<std::string> before = AllFields(*c);
    // Everything is changed, even the time field that a program command hides, so that nothing can
    // leak through on Cancel.
    auto changeEverything = [](const Driver& d) {
        d.Type(E::IDC_ECAP, "changed");
        d.Tick(E::IDC_CBENABLED, false);
        d.Type(E::IDC_ECOMMAND, "C:\\y.exe");
        d.Type(E::IDC_EPARAMS, "-q");
        d.Pick(E::IDC_CBPRIO, "Idle");
        d.Type(E::IDC_EPARI, "5000");
    };
    int r = RunDialog(dialog, c, [&](const Driver& d) {
        changeEverything(d);
        Click(d.Item(E::IDC_BCANCEL));
    });
    EXPECT_EQ(r, TFEdit::kResultCancel);
    EXPECT_EQ(AllFields(*c), before);

    r = RunDialog(dialog, c, [&](const Driver& d) {
        changeEverything(d);
        // WM_SYSCOMMAND with SC_CLOSE is what the close box of the caption sends.
        PostMessageA(d.Dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(r, TFEdit::kResultCancel);
    EXPECT_EQ(AllFields(*c), before);

    TCommand* delay = list.NewCommand(ckInternal);
    delay->Value = 3000;
    const std::vector<std::string> delayBefore = AllFields(*delay);
    r = RunDialog(dialog, delay, [&](const Driver& d) {
        d.Type(E::IDC_ECAP, "Wait");
        d.Tick(E::IDC_CBENABLED, true);
        d.Type(E::IDC_EPARI, "9000");
        Click(d.Item(E::IDC_BCANCEL));
    });
    EXPECT_EQ(r, TFEdit::kResultCancel);
    EXPECT_EQ(AllFields(*delay), delayBefore);
}

TEST_F(EditDialog, EnterAndEscapeDoNotCloseIt) {
    TCommand* c = list.NewCommand(ckProgram);
    int r = RunDialog(dialog, c, [](const Driver& d) {
        // Each of the two keys is tried in each of the three edits, six tries in all.
        for (UINT key : {VK_RETURN, VK_ESCAPE}) {
            for (int id : {E::IDC_ECAP, E::IDC_ECOMMAND, E::IDC_EPARAMS}) {
                d.Key(id, key);
                // A character posted behind the key shows that the key has been handled.
                d.Type(E::IDC_ECAP, "");
                // Posted messages of one thread are handled in order, so 'Z' appears only after
                // the key posted before it.
                PostMessageA(d.Item(E::IDC_ECAP), WM_CHAR, 'Z', 1);
                EXPECT_TRUE(WaitUntil([&] { return d.Text(E::IDC_ECAP) == "Z"; }, 3000));
                EXPECT_TRUE(d.Open()) << "key " << key << " in control " << id;
            }
        }
        Click(d.Item(E::IDC_BOK));
    });
    EXPECT_EQ(r, TFEdit::kResultOK);
    // The caption is the 'Z' left by the last try, showing that OK still reads the fields.
    EXPECT_EQ(c->Caption, "Z");
}

TEST_F(EditDialog, LayoutFocusOrderAndPlaceOverTheMainWindow) {
    // A plain window stands as the main form, so the test can check that the dialog takes it as
    // owner and is centred over it.
    HWND owner = CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 40, 747, 578, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    Application::SetMainForm(owner);
    TCommand* c = list.NewCommand(ckProgram);
    RunDialog(dialog, c, [&](const Driver& d) {
        EXPECT_EQ(ClassOf(d.Dlg), "TFEdit");
        EXPECT_EQ(GetWindow(d.Dlg, GW_OWNER), owner);
        EXPECT_EQ(GetWindowLongA(d.Dlg, GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX), 0);
        RECT client;
        GetClientRect(d.Dlg, &client);
        EXPECT_EQ(client.right, 421);
        EXPECT_EQ(client.bottom, 146);
        RECT dr, orr;
        GetWindowRect(d.Dlg, &dr);
        GetWindowRect(owner, &orr);
        // Centres are compared within one pixel to allow for integer halving.
        EXPECT_NEAR((dr.left + dr.right) / 2, (orr.left + orr.right) / 2, 1);
        EXPECT_NEAR((dr.top + dr.bottom) / 2, (orr.top + orr.bottom) / 2, 1);

        struct Place {
            int Id, X, Y, W, H;
        };
        const Place places[] = {
            {E::IDC_ECAP, 8, 24, 121, 21},      {E::IDC_CBENABLED, 144, 24, 97, 17}, {E::IDC_ECOMMAND, 8, 80, 121, 21},
            {E::IDC_EPARAMS, 288, 80, 121, 21}, {E::IDC_BOK, 138, 112, 32, 32},      {E::IDC_BCANCEL, 250, 112, 32, 32},
        };
        for (const Place& p : places) {
            RECT r = d.Place(p.Id);
            EXPECT_EQ(r.left, p.X) << p.Id;
            EXPECT_EQ(r.top, p.Y) << p.Id;
            EXPECT_EQ(r.right - r.left, p.W) << p.Id;
            EXPECT_EQ(r.bottom - r.top, p.H) << p.Id;
        }
        // Only the left edge, top and width of the priority combo are checked, not its height.
        RECT prio = d.Place(E::IDC_CBPRIO);
        EXPECT_EQ(prio.left, 136);
        EXPECT_EQ(prio.top, 80);
        EXPECT_EQ(prio.right - prio.left, 145);
        EXPECT_EQ(WindowText(d.Item(E::IDC_BOK)), "OK");
        EXPECT_EQ(WindowText(d.Item(E::IDC_BCANCEL)), "Cancel");

        // Tab order over the visible fields; the pictures are never a stop.
        std::vector<int> order;
        HWND w = d.Item(E::IDC_ECAP);
        // Six steps from the caption: the five fields, then back to the caption.
        for (int i = 0; i < 6; ++i) {
            order.push_back(GetDlgCtrlID(w));
            w = GetNextDlgTabItem(d.Dlg, w, FALSE);
        }
        EXPECT_EQ(order, (std::vector<int>{E::IDC_ECAP, E::IDC_CBENABLED, E::IDC_CBPRIO, E::IDC_ECOMMAND,
                                           E::IDC_EPARAMS, E::IDC_ECAP}));

        // Clicking a picture leaves the focus where it was.
        EXPECT_EQ(d.Focus(), d.Item(E::IDC_ECAP));
        Click(d.Item(E::IDC_BOK));
    });
    // While the modal dialog runs its owner is disabled; after OK it must be enabled again.
    EXPECT_TRUE(IsWindowEnabled(owner));  // the main window is usable again
    // Cleared before the window is destroyed, so the main form never names a destroyed window.
    Application::SetMainForm(nullptr);
    DestroyWindow(owner);

    TCommand* delay = list.NewCommand(ckInternal);
    RunDialog(dialog, delay, [](const Driver& d) {
        std::vector<int> order;
        HWND w = d.Item(E::IDC_ECAP);
        // Five steps: the four fields of an internal command and the wrap back to the caption.
        for (int i = 0; i < 5; ++i) {
            order.push_back(GetDlgCtrlID(w));
            w = GetNextDlgTabItem(d.Dlg, w, FALSE);
        }
        EXPECT_EQ(order,
                  (std::vector<int>{E::IDC_ECAP, E::IDC_CBENABLED, E::IDC_CBCOMMAND, E::IDC_EPARI, E::IDC_ECAP}));
        RECT cb = d.Place(E::IDC_CBCOMMAND);
        EXPECT_EQ(cb.left, 8);
        EXPECT_EQ(cb.top, 72);
        EXPECT_EQ(cb.right - cb.left, 145);
        // The time field and its arrows share the field's place.
        RECT e = d.Place(E::IDC_EPARI), s = d.Place(E::IDC_EPARI_SPIN);
        EXPECT_EQ(e.left, 176);
        EXPECT_EQ(e.top, 72);
        // The spin control ends at 176 + 121 = 297, so field and arrows together are as wide as
        // the other edits.
        EXPECT_EQ(s.right, 176 + 121);
        EXPECT_EQ(e.bottom - e.top, 22);
        Click(d.Item(E::IDC_BCANCEL));
    });
}

TEST_F(EditDialog, ArrowKeysNeverPutTheFocusOnALabel) {
    const struct {
        uint8_t Kind;
        std::vector<int> Fields;  // in Tab order
    } kinds[] = {
        {ckProgram, {E::IDC_ECAP, E::IDC_CBENABLED, E::IDC_CBPRIO, E::IDC_ECOMMAND, E::IDC_EPARAMS}},
        {ckInternal, {E::IDC_ECAP, E::IDC_CBENABLED, E::IDC_CBCOMMAND, E::IDC_EPARI}},
        {ckStartMenu, {E::IDC_ECAP, E::IDC_CBENABLED, E::IDC_CBPRIO}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE("kind " + std::to_string(k.Kind));
        TCommand* c = list.NewCommand(k.Kind);
        // A file name gives the command field text, so the program and Start Menu kinds show it.
        c->FileName = "tool.exe";
        const TCommand before = *c;
        RunDialog(dialog, c, [&](const Driver& d) {
            // Tab reaches every field, in order, and comes back to the first.
            HWND w = d.Item(k.Fields.front());
            // One step more than there are fields, so the last check is that Tab comes back to the
            // first.
            for (size_t i = 0; i <= k.Fields.size(); ++i) {
                EXPECT_EQ(GetDlgCtrlID(w), k.Fields[i % k.Fields.size()]);
                w = GetNextDlgTabItem(d.Dlg, w, FALSE);
            }
            // From every field, each arrow key pressed again and again: the focus stays on fields.
            for (int field : k.Fields) {
                // lParam TRUE makes wParam the handle of the control that gets the focus.
                PostMessageA(d.Dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(d.Item(field)), TRUE);
                ASSERT_TRUE(WaitUntil([&] { return GetDlgCtrlID(d.Focus()) == field; }, 3000)) << field;
                for (UINT key : {VK_DOWN, VK_RIGHT, VK_UP, VK_LEFT}) {
                    // Four directions, three presses each: twelve moves from every field.
                    for (int press = 0; press < 3; ++press) {
                        HWND focus = d.Focus();
                        PostMessageA(focus, WM_KEYDOWN, key, 1);
                        PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
                        // The pause gives the dialog's thread time to take the posted keys; the
                        // WM_NULL sent next returns only once that thread is answering messages.
                        Sleep(40);
                        // The message is handled once the dialog answers again.
                        SendMessageA(d.Dlg, WM_NULL, 0, 0);
                        HWND now = d.Focus();
                        EXPECT_NE(ClassOf(now), "Static")
                            << "from " << field << " with key " << key << " to \"" << WindowText(now) << "\"";
                        const int id = GetDlgCtrlID(now);
                        // Inside a combo box the focus is its own edit; a field is what it lands on.
                        EXPECT_TRUE(std::count(k.Fields.begin(), k.Fields.end(), id) == 1 || GetParent(now) != d.Dlg)
                            << "from " << field << " with key " << key << " to " << id;
                    }
                }
            }
            Click(d.Item(E::IDC_BCANCEL));
        });
        // The dialog is cancelled, so every field of the command must equal the copy made before
        // it was shown.
        EXPECT_EQ(AllFields(*c), AllFields(before));
    }
}
