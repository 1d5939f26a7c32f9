#include "core/linkways.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkWays, ElevatedVelmoraNeverOpensALinkItself) {
    using W = TLinkWay;
    // Not elevated: Velmora's rights are the user's, the shell opens the link as always.
    EXPECT_EQ(LinkWays(false), std::vector<W>{W::Shell});
    // Elevated: the desktop's shell opens it with the user's rights; when it cannot, the address
    // is shown to copy. Never Velmora's own shell call, whatever failed before.
    EXPECT_EQ(LinkWays(true), (std::vector<W>{W::DesktopShell, W::ShowAddress}));
}

}  // namespace
