// Starting through the shell of the desktop: the request goes to the desktop's Explorer, which
// starts the program itself, with its own rights and environment, not with the test's.
#include <gtest/gtest.h>

#include <windows.h>

#include "support/probelog.h"
#include "support/wintest.h"
#include "win/desktopshell.h"

using namespace wintest;

namespace {

TEST(DesktopShell, ExplorerOfTheDesktopStartsWhatItIsGiven) {
    // A copy of the probe in a folder of its own: started by Explorer, it does not see this
    // process's VELM_PROBE_LOG and writes its record beside itself.
    TempDir dir("desktopshell");
    const std::string probe = dir / "probe.exe";
    ASSERT_TRUE(CopyFileTo(ProbeExe(), probe));
    ProbeLog ownLog;
    ASSERT_TRUE(OpenThroughDesktopShell(probe));

    std::vector<ProbeRecord> records;
    ASSERT_TRUE(WaitUntil(
        [&] {
            records = ProbeRecordsIn(dir / "probe.log");
            if (records.empty())
                records = ownLog.Records();
            return !records.empty();
        },
        15000))
        << "the probe did not start";
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Exe, probe);
    // Explorer started it, not this process.
    EXPECT_STRCASEEQ(records[0].ParentExe.c_str(), "explorer.exe");
    EXPECT_NE(records[0].Pid, GetCurrentProcessId());
}

TEST(DesktopShell, FileThatIsNotThereIsNotTaken) {
    TempDir dir("desktopshell");
    // Wine's Explorer answers that it could not: Velmora then shows the address instead.
    EXPECT_FALSE(OpenThroughDesktopShell(dir / "missing.exe"));
}

}  // namespace
