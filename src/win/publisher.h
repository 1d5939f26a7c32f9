// Who made a program, as far as Windows can vouch for it: the company its version information
// names, and whether the file is signed by a certificate that chains to a root this Windows
// trusts. Nothing here goes to the network: revocation is not checked and no certificate is
// fetched, so a look never waits for a server. Paths are read with the W calls.
#pragma once

#include <string>

#include "core/entrycolumns.h"

struct TSignature {
    TSignatureState State = TSignatureState::NotSigned;
    std::wstring Subject;  // the signer's name, for a trusted signature
};

// The file's own (embedded) signature, and when it has none, the catalogues of Windows, where
// most of Windows' own programs are signed (their SHA-256 hash, or SHA-1 where Windows has no
// CryptCATAdminAcquireContext2).
TSignature SignatureOf(const std::wstring& Path);

// The Publisher column's text for a program: its company and how it is signed.
std::wstring PublisherOf(const std::wstring& Path);

// UTF-8 and back, for the core's texts.
std::string ToUtf8(const std::wstring& Text);
std::wstring FromUtf8(const std::string& Text);
