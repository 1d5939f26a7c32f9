/*
 * Builds the column texts of the entry lists: a registry item's location from its root, key and
 * 32-bit view; a Startup file's location from its folder index; the status as sentences joined by
 * "; "; the publisher from the company and the signature state; and why RunOnce, RunOnceEx and
 * policy values are only shown.
 */
#include "core/entrycolumns.h"

#include "core/windowsplaces.h"

std::string RegItemLocation(const TRegStartItem& Item) {
    // A root that RunPlaceOf does not recognise falls back to a default-built TRunPlace.
    const TRunPlace place = RunPlaceOf(Item.Root).value_or(TRunPlace{});
    std::string text = place.Root == HKCU_ROOT ? "HKCU" : place.Root == HKLM_ROOT ? "HKLM" : "Registry";
    switch (Item.Key) {
        case rkRunOnce: text += " RunOnce"; break;
        case rkRunOnceEx: text += " RunOnceEx"; break;
        case rkPolicyRun: text += " Policies Run"; break;
        // Every other key, plain Run included, reads " Run".
        default: text += " Run"; break;
    }
    if (place.Wow32)
        text += " (32-bit)";
    return text;
}

std::string StartMenuItemLocation(const TStartMenuItem& Item, uint8_t OsKind) {
    // A negative Folder never reaches ApprovedFolderRootOf, whose index is unsigned; it reads
    // plain "Startup".
    if (Item.Folder < 0)
        return "Startup";
    switch (ApprovedFolderRootOf(OsKind, static_cast<size_t>(Item.Folder))) {
        case HKCU_ROOT: return "Startup (user)";
        case HKLM_ROOT: return "Startup (all users)";
        default: return "Startup (Windows folder)";
    }
}

std::string EntryStatus(uint32_t Marks, const TCommand* BackAs, TProgramState Program) {
    std::string status;
    auto add = [&status](const std::string& Sentence) {
        if (!status.empty())
            status += "; ";
        status += Sentence;
    };
    // Example: NotFound with emDisabledInWindows set gives "File not found; Disabled in Windows".
    if (Program == TProgramState::NotFound)
        add("File not found");
    else if (Program == TProgramState::DriveNotAvailable)
        add("Drive not available");
    if (Marks & emDisabledInWindows)
        add("Disabled in Windows");
    if (BackAs)
        add("Back in Windows: managed as " + BackAs->Caption);
    if (Marks & emNotAnsi)
        add("Cannot be managed (characters outside the ANSI code page)");
    return status;
}

std::string PublisherText(const std::string& Company, TSignatureState Signature, const std::string& Subject) {
    std::string signature;
    switch (Signature) {
        case TSignatureState::Trusted: signature = "signed by " + Subject; break;
        case TSignatureState::NotTrusted: signature = "signed, not trusted"; break;
        case TSignatureState::NotValid: signature = "signature not valid"; break;
        default: signature = "not signed"; break;
    }
    if (Company.empty())
        return signature;
    // Example: company "X" with NotTrusted gives "X (not verified); signed, not trusted".
    return Company + (Signature == TSignatureState::Trusted ? "" : " (not verified)") + "; " + signature;
}

std::string ReadOnlyReason(const TRegStartItem& Item) {
    switch (Item.Key) {
        case rkRunOnce:
        case rkRunOnceEx:
            return "Windows runs a RunOnce value once, at the next logon, and deletes it; Velmora only shows it";
        case rkPolicyRun:
            return "it is set by the administrator's policy, which would write it again; Velmora only shows it";
        default: return std::string();
    }
}
