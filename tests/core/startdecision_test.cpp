#include "core/startdecision.h"

#include <gtest/gtest.h>

namespace {

TEST(Elevation, StartDecisionFromTokenAndWhatCanBeWritten) {
    using E = TElevationType;
    using A = TStartAction;
    struct Case {
        E elevation;
        bool folder;
        bool runKey;
        A action;
    };
    const Case cases[] = {
        // Installed in Program Files, started from the Start menu by an administrator.
        {E::Limited, false, false, A::RelaunchElevated},
        {E::Limited, true, false, A::RelaunchElevated},
        {E::Limited, false, true, A::RelaunchElevated},
        // A copy in the user's own folder on a machine where the Run key can be written.
        {E::Limited, true, true, A::Open},
        {E::Default, true, true, A::Open},
        {E::Full, true, true, A::Open},
        // Elevated already: a prompt would give nothing more.
        {E::Full, false, true, A::ReadOnly},
        {E::Full, true, false, A::ReadOnly},
        {E::Full, false, false, A::ReadOnly},
        // A standard user, or UAC off: no filtered token to trade in.
        {E::Default, false, false, A::ReadOnly},
        {E::Default, true, false, A::ReadOnly},
        {E::Default, false, true, A::ReadOnly},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecideStart({c.elevation, c.folder, c.runKey}), c.action)
            << "elevation " << static_cast<int>(c.elevation) << " folder " << c.folder << " run key " << c.runKey;
    }
}

// A window started with another account's rights over the shoulder says whose own entries it
// shows; the same account, or a desktop whose user is not known (no shell), says nothing.
TEST(Elevation, AWindowOfAnotherAccountThanTheDesktopsSaysSo) {
    const std::string bob = "S-1-5-21-1-2-3-1001", admin = "S-1-5-21-1-2-3-500";
    EXPECT_EQ(OtherAccountNotice(bob, "bob", admin, "admin"),
              "This window runs as admin, not as bob, the user at this desktop: the entries it shows as its own are "
              "admin's.");
    struct Case {
        const char* what;
        std::string desktop, own;
    };
    const Case silent[] = {
        {"the same account", bob, bob},
        {"the same SID in other case", "s-1-5-21-1-2-3-1001", bob},
        {"no shell at the desktop", "", admin},
        {"the window's account not known", bob, ""},
    };
    for (const Case& c : silent)
        EXPECT_EQ(OtherAccountNotice(c.desktop, "bob", c.own, "admin"), "") << c.what;
}

}  // namespace
