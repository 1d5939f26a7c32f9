// Velmora's own Run value, which makes Windows start the logon run.
#include "win/selfregistration.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/scannedentries.h"
#include "support/wintest.h"
#include "win/executable.h"
#include "win/registry.h"

using namespace wintest;

namespace {

TEST(SelfRegistration, WritesTheQuotedPathAndOverwritesAStaleOne) {
    OwnValueGuard guard;
    ASSERT_TRUE(WriteRunValue(HKEY_LOCAL_MACHINE, kOwnValueName, "\"C:\\Old Place\\Velm.exe\" /S"));
    TRegistry Registry;
    SelfRegister(Registry);

    std::string Data;
    DWORD Type = 0;
    ASSERT_TRUE(ReadRunValue(HKEY_LOCAL_MACHINE, kOwnValueName, Data, &Type));
    EXPECT_EQ(Data, "\"" + ExecutablePath() + "\" /S");
    EXPECT_EQ(Type, static_cast<DWORD>(REG_SZ));
    EXPECT_NE(ExecutablePath().find("win_tests.exe"), std::string::npos) << ExecutablePath();
    // The Run key of HKEY_LOCAL_MACHINE stays open in the registry object.
    EXPECT_EQ(Registry.RootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(Registry.ValueExists(kOwnValueName));

    // A second start writes it again, here with the same path.
    SelfRegister(Registry);
    ASSERT_TRUE(ReadRunValue(HKEY_LOCAL_MACHINE, kOwnValueName, Data));
    EXPECT_EQ(Data, "\"" + ExecutablePath() + "\" /S");
}

}  // namespace
