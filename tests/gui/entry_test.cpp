// The program's entry: which mode a command line picks, and only one copy at a time.
#include <gtest/gtest.h>

#include "support/wintest.h"

using namespace wintest;

namespace {

// Interactive mode shows the main window; it is closed again before the test ends.
void ExpectInteractive(const VelmCopy& App, const std::string& Args) {
    Process p = App.Start(Args);
    ASSERT_TRUE(p.Valid());
    HWND main = WaitForTopWindow(p.Id(), "TFMain");
    EXPECT_NE(main, nullptr) << "args: " << Args;
    EXPECT_TRUE(TopWindows(p.Id(), "TFStartup").empty()) << "args: " << Args;
    if (main)
        PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(p.Wait(10000)) << "args: " << Args;
    EXPECT_EQ(p.ExitCode(), 0u) << "args: " << Args;
    p.Kill();
}

// Startup mode runs the (here empty) command list and ends by itself, never opening the main window.
void ExpectStartup(const VelmCopy& App, const std::string& Args) {
    Process p = App.Start(Args);
    ASSERT_TRUE(p.Valid());
    bool sawMain = false;
    bool ended = WaitUntil([&] {
        sawMain = sawMain || !TopWindows(p.Id(), "TFMain").empty();
        return p.Wait(0);
    });
    EXPECT_TRUE(ended) << "args: " << Args;
    EXPECT_FALSE(sawMain) << "args: " << Args;
    EXPECT_EQ(p.ExitCode(), 0u) << "args: " << Args;
    p.Kill();
}

}  // namespace

TEST(Entry, NoArgumentOrAnythingButExactSlashSOpensTheMainWindow) {
    VelmCopy app;
    for (const char* args : {"", "/s", "-S", "S", "/S1", "/SS", "\"/S \"", "x /S"})
        ExpectInteractive(app, args);
}

TEST(Entry, SlashSPicksStartupModeAlsoQuotedAndWithMoreArguments) {
    VelmCopy app;
    for (const char* args : {"/S", "\"/S\"", "/S more args", "/S /X"})
        ExpectStartup(app, args);
}

TEST(Entry, SecondCopyIsRefusedAndANewCopyStartsAfterTheFirstEnds) {
    VelmCopy app;
    Process first = app.Start();
    ASSERT_TRUE(first.Valid());
    HWND main = WaitForTopWindow(first.Id(), "TFMain");
    ASSERT_NE(main, nullptr);

    for (const char* args : {"", "/S"}) {
        Process second = app.Start(args);
        ASSERT_TRUE(second.Valid());
        MessageBoxInfo box;
        ASSERT_TRUE(WaitForMessageBox(second.Id(), box)) << "args: " << args;
        EXPECT_EQ(box.Text, "Velmora is already running");
        EXPECT_EQ(box.Buttons, std::vector<std::string>{"OK"});
        EXPECT_FALSE(box.HasErrorIcon || box.HasInfoIcon || box.HasQuestionIcon);
        EXPECT_TRUE(TopWindows(second.Id(), "TFMain").empty());
        EXPECT_TRUE(TopWindows(second.Id(), "TFStartup").empty());
        PressButton(box.Wnd, "OK");
        EXPECT_TRUE(second.Wait(10000));
        EXPECT_EQ(second.ExitCode(), 0u);
        second.Kill();
    }

    // The first copy was not disturbed.
    EXPECT_TRUE(IsWindow(main));
    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(first.Wait(10000));

    ExpectInteractive(app, "");
}
