/*
 * Maps registry roots and Startup folders to the places Velmora's start entries come from, finds
 * the command that manages a given Windows entry, and builds the text rows shown for entries.
 * Registry items match program commands by Origin and name, and Startup-folder items match
 * start-menu commands by folder index and file name, both without ASCII case. Rows carry marks for
 * the 32-bit view, for entries disabled in Windows, for names that cannot be managed and for the
 * command an entry is managed as.
 */
#include "core/startplaces.h"

#include "core/locations.h"
#include "core/stringutils.h"

namespace {

// Walks Commands from first to last and puts the cursor back where it was.
template <class Match>
TCommand* FindCommand(TCommandList& Commands, Match&& Matches) {
    // The cursor is put back only when it stood on a command (an index above 0); otherwise it
    // stays where the walk stopped.
    const int32_t Saved = Commands.CurrentIndex();
    TCommand* Found = nullptr;
    const int32_t N = Commands.Count();
    // Takes at most Count steps, First once and then Next, and stops at the first match, so among
    // duplicates the earliest one wins.
    for (int32_t I = 1; I <= N && !Found; ++I) {
        TCommand* C = I == 1 ? Commands.First() : Commands.Next();
        if (Matches(*C))
            Found = C;
    }
    if (Saved > 0)
        Commands.GoTo(Saved);
    return Found;
}

// Marks follow in a fixed order: a 32-bit entry that is disabled gives " (32-bit) [disabled in
// Windows]".
std::string MarksText(bool Wow32, uint32_t Marks, const TCommand* BackAs) {
    std::string S;
    if (Wow32)
        S += " (32-bit)";
    if (Marks & emDisabledInWindows)
        S += " [disabled in Windows]";
    if (Marks & emNotAnsi)
        S += " [cannot be managed]";
    if (BackAs)
        S += " [back in Windows: managed as " + BackAs->Caption + "]";
    return S;
}

// The marks are Velmora's own ASCII text.
std::u16string AsciiToUtf16(const std::string& Ascii) {
    return std::u16string(Ascii.begin(), Ascii.end());
}

}  // namespace

std::optional<TRunPlace> RunPlaceOf(uint32_t Origin) {
    // The machine's 32-bit view reports the machine's root with Wow32 set; any other root in the
    // range keeps its own value, with Wow32 false.
    if (Origin == HKLM32_ROOT)
        return TRunPlace{HKLM_ROOT, true};
    // HKEY_CLASSES_ROOT (0x80000000) up to HKEY_CURRENT_USER_LOCAL_SETTINGS (0x80000007).
    if (Origin >= 0x80000000u && Origin <= 0x80000007u)
        return TRunPlace{Origin, false};
    return std::nullopt;
}

uint32_t OriginOf(uint32_t Root, bool Wow32) {
    return Wow32 ? Root | kWow32Bit : Root;
}

const char* ApprovedRunKeyOf(uint32_t Origin) {
    switch (Origin) {
        case HKCU_ROOT:
        case HKLM_ROOT: return "Run";
        case HKLM32_ROOT: return "Run32";
        default: return nullptr;
    }
}

uint32_t ApprovedFolderRootOf(uint8_t Kind, size_t Folder) {
    // Families whose table starts with the all-users folder and then the user's own (the
    // Windows folder's Startup, third for the others, is not shown by Task Manager).
    switch (Kind) {
        case osWin95:
        case osWin98:
        case osWinMe: return 0;
        // Folder 0 is the machine's and 1 the user's; any other index gives 0, as does every
        // folder of the three older families.
        default: return Folder == 0 ? HKLM_ROOT : Folder == 1 ? HKCU_ROOT : 0;
    }
}

bool IsDisabledInWindows(std::string_view ApprovedData) {
    // Only the low bit of the first byte counts: data starting with byte 3 reads as disabled, data
    // starting with 2 as enabled, and empty data as enabled.
    return !ApprovedData.empty() && (static_cast<unsigned char>(ApprovedData[0]) & 1) != 0;
}

bool SameEntryName(const std::string& A, const std::string& B) {
    return SameTextAscii(A, B);
}

TCommand* ManagedCommandOf(TCommandList& Commands, const TRegStartItem& Item) {
    // Its ANSI name is only an approximation: no command can be the entry it names.
    if (Item.Marks & emNotAnsi)
        return nullptr;
    return FindCommand(Commands, [&](const TCommand& C) {
        return C.Kind == ckProgram && C.Origin == Item.Root && SameEntryName(C.Caption, Item.Name);
    });
}

TCommand* ManagedCommandOf(TCommandList& Commands, const TStartMenuItem& Item) {
    if (Item.Marks & emNotAnsi)
        return nullptr;
    return FindCommand(Commands, [&](const TCommand& C) {
        // A negative Folder is tested before the cast, so it matches no command instead of turning
        // into a huge Origin.
        return C.Kind == ckStartMenu && Item.Folder >= 0 && C.Origin == static_cast<uint32_t>(Item.Folder) &&
               SameEntryName(C.FileName, Item.Name);
    });
}

bool StartsSameProgram(const TCommand& Command,
                       const std::string& RunData,
                       void (*Split)(const std::string& Data, std::string& FileName, std::string& Params)) {
    std::string FileName, Params;
    Split(RunData, FileName, Params);
    // Only the file names are compared and the parameters are ignored; an empty file name matches
    // no command.
    return !FileName.empty() && SameEntryName(FileName, Command.FileName);
}

std::string RegItemRow(const TRegStartItem& Item, const TCommand* BackAs) {
    // A Root that is no Run place falls back to a default TRunPlace for its Wow32 flag.
    const bool Wow32 = RunPlaceOf(Item.Root).value_or(TRunPlace{}).Wow32;
    return Item.Name + MarksText(Wow32, Item.Marks, BackAs) + " (" + Item.Data + ")";
}

std::string StartMenuItemRow(const TStartMenuItem& Item, const TCommand* BackAs) {
    return Item.Name + MarksText(false, Item.Marks, BackAs);
}

std::u16string RegItemRowWide(const TRegStartItem& Item) {
    const bool Wow32 = RunPlaceOf(Item.Root).value_or(TRunPlace{}).Wow32;
    return Item.WideName + AsciiToUtf16(MarksText(Wow32, Item.Marks, nullptr)) + u" (" + Item.WideData + u")";
}

std::u16string StartMenuItemRowWide(const TStartMenuItem& Item) {
    return Item.WideName + AsciiToUtf16(MarksText(false, Item.Marks, nullptr));
}

std::string StartedByWindowsCaption(const std::string& Caption) {
    return Caption + ": not started, Windows starts it itself";
}
