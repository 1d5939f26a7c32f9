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

}  // namespace
