// The texts of the columns of "Registry Items" and "Start Menu Items" (Name, Command, Location,
// Publisher, Status), of the Publisher column of "Managed Items", and why Velmora leaves an entry
// of a key it only reads alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// What a RunOnceEx value runs, as a command line in which to find its program: "||command" runs
// the command; "dll|function|arguments" calls a function of the DLL, whose path comes back quoted;
// data without "|" is a command line as it stands.
template <class C>
std::basic_string<C> RunOnceExCommand(std::basic_string_view<C> Data) {
    const size_t bar = Data.find(C('|'));
    if (bar == std::basic_string_view<C>::npos)
        return std::basic_string<C>(Data);
    if (bar == 0 && Data.size() > 1 && Data[1] == C('|'))
        return std::basic_string<C>(Data.substr(2));
    std::basic_string_view<C> dll = Data.substr(0, bar);
    while (!dll.empty() && dll.front() == C(' '))
        dll.remove_prefix(1);
    while (!dll.empty() && dll.back() == C(' '))
        dll.remove_suffix(1);
    if (dll.size() >= 2 && dll.front() == C('"') && dll.back() == C('"'))
        dll = dll.substr(1, dll.size() - 2);
    if (dll.empty())
        return std::basic_string<C>();
    std::basic_string<C> quoted(1, C('"'));
    quoted.append(dll);
    quoted.push_back(C('"'));
    return quoted;
}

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
