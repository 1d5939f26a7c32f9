/*
 * Checks how SplitFileVersion cuts a version string. '.' is the separator when the string holds a
 * dot, otherwise ','. The first piece is major and everything past the third separator is build.
 * With no separator, all four parts get the not-available text.
 */
#include "core/versionsplit.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionSplit, Table) {
    const std::string na = "<info not available>";
    struct Case {
        std::string Version, Major, Minor, Release, Build;
    };
    const Case cases[] = {
        {"1.2.3.4", "1", "2", "3", "4"},
        {"1.2.3", "1", "2", "", "3"},
        {"0.9", "0", "", "", "9"},
        {"1.2.3.4.5", "1", "2", "3", "4.5"},
        {"1, 0, 0, 1", "1", " 0", " 0", " 1"},
        {"1.0,2", "1", "", "", "0,2"},  // a dot anywhere makes the dot the separator
        {"1,2.3", "1,2", "", "", "3"},
        {"5", na, na, na, na},
        {"", na, na, na, na},
        {".", "", "", "", ""},
        {"1..2", "1", "", "", "2"},
        {"10.20.", "10", "20", "", ""},
    };
    for (const Case& c : cases) {
        // Each part starts as "x", so every case also proves the part is overwritten, including
        // when the result is empty.
        std::string major = "x", minor = "x", release = "x", build = "x";
        SplitFileVersion(c.Version, major, minor, release, build);
        EXPECT_EQ(major, c.Major) << c.Version;
        EXPECT_EQ(minor, c.Minor) << c.Version;
        EXPECT_EQ(release, c.Release) << c.Version;
        EXPECT_EQ(build, c.Build) << c.Version;
    }
}

}  // namespace
