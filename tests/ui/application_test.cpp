// The application-level error box: an error that escapes a handler is shown and the window lives on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "support/wintest.h"
#include "ui/window.h"

using namespace wintest;

namespace {

class ThrowingWindow : public BaseWindow<ThrowingWindow> {
public:
    bool Create() { return CreateWindowOf("VelmTestThrowing", "thrower", WS_OVERLAPPED, 0, 0, 0, 100, 100); }
    int handled = 0;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_APP) {
            ++handled;
            if (wParam)
                throw std::runtime_error("Failed to set data for 'x'");
            return 42;
        }
        return Default(msg, wParam, lParam);
    }
};

}  // namespace

TEST(Application, ErrorEscapingAHandlerIsShownInTheErrorBoxAndTheProgramGoesOn) {
    Application::SetTitle("Windows Velmora");
    ThrowingWindow w;
    ASSERT_TRUE(w.Create());

    // The box is modal on this thread: look at it and answer it from another one.
    MessageBoxInfo box;
    bool found = false;
    std::thread closer([&] {
        found = WaitForMessageBox(GetCurrentProcessId(), box, 10000);
        if (found)
            PressButton(box.Wnd, "OK");
    });
    LRESULT r = SendMessageA(w.Window(), WM_APP, 1, 0);
    closer.join();

    ASSERT_TRUE(found);
    EXPECT_EQ(box.Caption, "Windows Velmora");
    EXPECT_EQ(box.Text, "Failed to set data for 'x'");
    EXPECT_TRUE(box.HasErrorIcon);
    EXPECT_EQ(box.Buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(r, 0);

    // The handler was abandoned, the window was not: the next message is handled as usual.
    EXPECT_EQ(SendMessageA(w.Window(), WM_APP, 0, 0), 42);
    EXPECT_EQ(w.handled, 2);
}
