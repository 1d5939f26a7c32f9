// What the process may do without asking, read from Windows as it is, and the test hook that lets
// the tests take the path of a non-elevated administrator under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "support/permissions.h"
#include "support/probelog.h"
#include "support/scopedenv.h"
#include "support/wintest.h"
#include "win/processrights.h"

using namespace wintest;

namespace {

TEST(ProcessRights, TokenAsWindowsReportsItAndAsTheTestHookShowsIt) {
    {
        bool hooked = false;
        ScopedEnv::Get(kElevationTestHook, hooked);
        ASSERT_FALSE(hooked);
        // Wine gives every process an elevated administrator's token.
        EXPECT_EQ(ProcessElevationType(), TElevationType::Full);
    }
    TempDir dir("hook");
    ScopedEnv hook(kElevationTestHook, "decline:" + (dir / "runas.txt"));
    EXPECT_EQ(ProcessElevationType(), TElevationType::Limited);
}

TEST(ProcessRights, ElevatedAsWindowsReportsItAndNeverUnderTheTestHook) {
    {
        bool hooked = false;
        ScopedEnv::Get(kElevationTestHook, hooked);
        ASSERT_FALSE(hooked);
        // Wine's token is an elevated administrator's.
        EXPECT_TRUE(ProcessIsElevated());
    }
    TempDir dir("hook");
    ScopedEnv hook(kElevationTestHook, "decline:" + (dir / "runas.txt"));
    EXPECT_FALSE(ProcessIsElevated());
}

TEST(ProcessRights, FolderIsWritableOnlyWhereItsAccessListLetsThisProcessAddFiles) {
    TempDir dir("writable");
    EXPECT_TRUE(CanWriteFolder(dir.Path()));
    const std::string sub = dir / "locked";
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_TRUE(CanWriteFolder(sub));
    ASSERT_TRUE(DenyWriteToAll(sub));
    EXPECT_FALSE(CanWriteFolder(sub));
    EXPECT_FALSE(CanWriteFolder(dir / "missing"));
    // Under Wine the process may write the machine's Run key, as an elevated one may on Windows.
    EXPECT_TRUE(CanWriteMachineRunKey());
}

TEST(ProcessRights, TestHookRecordsTheRequestAndAnswersAsTheUserWould) {
    TempDir dir("runas");
    const std::string record = dir / "runas.txt";
    {
        ScopedEnv hook(kElevationTestHook, "decline:" + record);
        TElevatedLaunch launch = RunElevated(VelmExe(), "/x \"a b\"", nullptr);
        EXPECT_EQ(launch.Result, TElevatedLaunch::Declined);
        EXPECT_EQ(launch.Error, static_cast<DWORD>(ERROR_CANCELLED));
        EXPECT_EQ(FileText(record), "runas|" + VelmExe() + "|/x \"a b\"\r\n");
        // The variable stays: the process still sees itself as it did.
        EXPECT_EQ(ProcessElevationType(), TElevationType::Limited);
    }
    ASSERT_TRUE(DeleteFileA(record.c_str()));
    {
        // The answers are taken in turn, the last one again once they run out.
        ProbeLog log;
        ScopedEnv hook(kElevationTestHook, "decline,accept:" + record);
        EXPECT_EQ(RunElevated(ToolExe("probe"), "-one", nullptr).Result, TElevatedLaunch::Declined);
        EXPECT_EQ(RunElevated(ToolExe("probe"), "-two", nullptr).Result, TElevatedLaunch::Started);
        ASSERT_TRUE(log.WaitForRecords(1));
        EXPECT_EQ(log.Records().front().Arg1, "-two");
        EXPECT_EQ(FileText(record), "runas|" + ToolExe("probe") + "|-one\r\nrunas|" + ToolExe("probe") + "|-two\r\n");
    }
    ASSERT_TRUE(DeleteFileA(record.c_str()));
    {
        // Accepted: the program starts, as the elevated copy would, without the variable.
        ProbeLog log;
        ScopedEnv hook(kElevationTestHook, "accept:" + record);
        TElevatedLaunch launch = RunElevated(ToolExe("probe"), "-elevated", nullptr);
        EXPECT_EQ(launch.Result, TElevatedLaunch::Started);
        ASSERT_TRUE(log.WaitForRecords(1));
        EXPECT_EQ(log.Records().front().Arg1, "-elevated");
        EXPECT_EQ(FileText(record), "runas|" + ToolExe("probe") + "|-elevated\r\n");
        bool stillSet = true;
        ScopedEnv::Get(kElevationTestHook, stillSet);
        EXPECT_FALSE(stillSet);
    }
}

}  // namespace
