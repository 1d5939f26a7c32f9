// The publisher and signature of a program under Wine: a program the test signs with a root of its
// own is "signed, not trusted" until the prefix's user root store holds that root, then "signed by"
// its signer; an unsigned one "not signed", a changed signed one "signature not valid".
#include "win/publisher.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>

#include "core/fileio.h"
#include "support/signedprogram.h"
#include "support/wintest.h"

using namespace wintest;

namespace {

std::wstring Wide(const std::string& Path) {
    return std::wstring(Path.begin(), Path.end());
}

// Wine's WinVerifyTrust (8) answers success for a program whose root it does not trust; the
// signer's chain says so, and Velmora reads it there.
TEST(Publisher, ASignedTestProgramWithAnUntrustedRootIsSignedNotTrusted) {
    const std::string dir = SignedProgramFolder();
    ASSERT_FALSE(dir.empty()) << "osslsigncode and openssl made no signed program";
    const std::string probe = WinPath(std::string(VELM_BIN_DIR) + "/tools/probe.exe");
    const TSignature unsigned_ = SignatureOf(Wide(probe));
    const TSignature untrusted = SignatureOf(Wide(dir + "signed.exe"));
    std::printf("unsigned %d, signed with an untrusted root %d\n", static_cast<int>(unsigned_.State),
                static_cast<int>(untrusted.State));
    EXPECT_EQ(unsigned_.State, TSignatureState::NotSigned);
    EXPECT_EQ(untrusted.State, TSignatureState::NotTrusted);
    EXPECT_EQ(PublisherOf(Wide(dir + "signed.exe")), L"signed, not trusted");
    EXPECT_EQ(PublisherOf(Wide(probe)), L"not signed");

    // A byte of the program changed after signing.
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(dir + "signed.exe", bytes));
    bytes[0x200] = static_cast<char>(bytes[0x200] ^ 0x55);
    ASSERT_TRUE(WriteFileBytes(dir + "changed.exe", bytes));
    EXPECT_EQ(SignatureOf(Wide(dir + "changed.exe")).State, TSignatureState::NotValid);
}

// In a process of its own (each test is one): the chain engine reads the roots at its first use.
TEST(Publisher, ASignedTestProgramIsSignedByItsSignerOnceItsRootIsTrusted) {
    const std::string dir = SignedProgramFolder();
    ASSERT_FALSE(dir.empty()) << "osslsigncode and openssl made no signed program";
    // The root in the user's root store of the prefix.
    std::string root;
    ASSERT_TRUE(ReadFileBytes(dir + "root.der", root));
    // The store is closed at once: Wine writes its changes only when its last reference goes.
    auto openRoots = [] {
        return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    };
    HCERTSTORE store = openRoots();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(root.data()),
                                                 static_cast<DWORD>(root.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                 nullptr));
    CertCloseStore(store, 0);
    const TSignature trusted = SignatureOf(Wide(dir + "signed.exe"));
    std::printf("Wine's WinVerifyTrust: signed with a trusted root %d, signer \"%ls\"\n",
                static_cast<int>(trusted.State), trusted.Subject.c_str());
    // Taken out again before anything is checked.
    if (PCCERT_CONTEXT mine = CertCreateCertificateContext(
            X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(root.data()), static_cast<DWORD>(root.size()))) {
        store = openRoots();
        if (PCCERT_CONTEXT found =
                CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, mine, nullptr))
            CertDeleteCertificateFromStore(found);
        CertCloseStore(store, 0);
        CertFreeCertificateContext(mine);
    }
    EXPECT_EQ(trusted.State, TSignatureState::Trusted);
    EXPECT_EQ(trusted.Subject, L"Velmora Test Signer");
}

}  // namespace
