// The texts of the columns of "Registry Items" and "Start Menu Items" (Name, Command, Location,
// Publisher, Status), of the Publisher column of "Managed Items", and why Velmora leaves an entry
// of a key it only reads alone.
#pragma once

#include <cstdint>
#include <string>

#include "core/commands.h"
#include "core/scannedentries.h"

// What a background look at an entry's program found: nothing yet, the program, no file there,
// or a drive that is not there now (a removable or network drive).
enum class TProgramState : uint8_t { Unknown, Found, NotFound, DriveNotAvailable };

// How an entry's program is signed.
enum class TSignatureState : uint8_t {
    NotSigned,
    Trusted,     // a valid signature that chains to a root this Windows trusts
    NotTrusted,  // valid, but its root is not trusted (a self-signed program looks like this)
    NotValid,    // the file was changed after signing, or the certificate is not good for it
};

// Where a Run value is: "HKCU Run", "HKLM Run", "HKLM Run (32-bit)", "HKCU RunOnce",
// "HKLM RunOnceEx", "HKLM Policies Run", ...
std::string RegItemLocation(const TRegStartItem& Item);
// Where a Startup file is, by its folder's index on a Windows of family OsKind: "Startup (user)",
// "Startup (all users)", or "Startup (Windows folder)".
std::string StartMenuItemLocation(const TStartMenuItem& Item, uint8_t OsKind);

// The Status column: what Velmora knows about the entry, the marks of the scan and what the look
// at its program found, each as a sentence, joined by "; "; empty when there is nothing to say.
// BackAs is the managed command the entry came back as (null: none).
std::string EntryStatus(uint32_t Marks, const TCommand* BackAs, TProgramState Program);

// The Publisher column: the company named in the program's version information, plain only when
// its signer is trusted and otherwise marked "(not verified)" (anyone can write that text), then
// how it is signed: "signed by <subject>", "signed, not trusted", "not signed" or "signature not
// valid". Both are UTF-8.
std::string PublisherText(const std::string& Company, TSignatureState Signature, const std::string& Subject);

// Why Manage and Remove entry leave a value of a key Velmora only reads alone; empty for the Run
// keys.
std::string ReadOnlyReason(const TRegStartItem& Item);
