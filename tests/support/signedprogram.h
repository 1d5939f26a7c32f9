// A program signed for the tests with a root certificate of their own (never shipped): made by
// tests/tools/sign-test-program (openssl and osslsigncode, which scripts/setup installs).
#pragma once

#include <string>

namespace wintest {

// Signs tools/probe.exe of the build as signed.exe in a folder of the build, with root.der (the
// root, for a test that trusts it) beside it; the folder as a Windows path ending in a backslash,
// or empty when no signed program could be made.
std::string SignedProgramFolder();

}  // namespace wintest
