/*
 * Matches scanned startup entries against the managed command list and builds the text rows of the
 * entry lists. Both ManagedCommandOf overloads search with FindCommand for a command of the same
 * kind, origin and entry name. The row builders append the marks that MarksText makes. The wide
 * variants convert those marks to UTF-16 and join them to the entry's true name.
 */
#include "core/managedentries.h"

#include "core/windowsplaces.h"

namespace {

template <class Match>
TCommand* FindCommand(const TCommandList& Commands, Match&& Matches) {
    // This is a linear search from the list's first item. The first match wins, so a duplicate
    // further on is never returned.
    for (TCommand* command : Commands)
        if (Matches(*command))
            return command;
    return nullptr;
}

// Marks come in a fixed order: 32-bit view, disabled, unmanageable, then the back-as note. An
// entry with no marks and no BackAs yields an empty string.
std::string MarksText(bool Wow32, uint32_t Marks, const TCommand* BackAs) {
    std::string s;
    if (Wow32)
        s += " (32-bit)";
    if (Marks & emDisabledInWindows)
        s += " [disabled in Windows]";
    if (Marks & emNotAnsi)
        s += " [cannot be managed]";
    if (BackAs)
        s += " [back in Windows: managed as " + BackAs->Caption + "]";
    return s;
}

// The marks are Velmora's own ASCII text.
std::u16string AsciiToUtf16(const std::string& Ascii) {
    // Each byte is widened to one code unit, which is correct only for ASCII. The wide builders
    // pass no BackAs, so only the literal mark texts arrive here.
    return std::u16string(Ascii.begin(), Ascii.end());
}

}  // namespace

TCommand* ManagedCommandOf(TCommandList& Commands, const TRegStartItem& Item) {
    // Its ANSI name is only an approximation: no command can be the entry it names. No command
    // is a value of a key Velmora only reads.
    if ((Item.Marks & emNotAnsi) || Item.Key != rkRun)
        return nullptr;
    return FindCommand(Commands, [&](const TCommand& C) {
        return C.Kind == ckProgram && C.Origin == Item.Root && SameEntryName(C.Caption, Item.Name);
    });
}

TCommand* ManagedCommandOf(TCommandList& Commands, const TStartMenuItem& Item) {
    if (Item.Marks & emNotAnsi)
        return nullptr;
    return FindCommand(Commands, [&](const TCommand& C) {
        // A negative Folder never matches, which also keeps the cast to unsigned from producing a
        // large origin that could match.
        return C.Kind == ckStartMenu && Item.Folder >= 0 && C.Origin == static_cast<uint32_t>(Item.Folder) &&
               SameEntryName(C.FileName, Item.Name);
    });
}

bool StartsSameProgram(const TCommand& Command,
                       const std::string& RunData,
                       void (*Split)(const std::string& Data, std::string& FileName, std::string& Params)) {
    std::string fileName, params;
    // Only the program part counts. An empty file name from Split never matches, even a command
    // whose FileName is empty.
    Split(RunData, fileName, params);
    return !fileName.empty() && SameEntryName(fileName, Command.FileName);
}

std::string RegItemRow(const TRegStartItem& Item, const TCommand* BackAs) {
    // A root with no known run place falls back to a default TRunPlace, whose Wow32 then decides
    // the 32-bit mark.
    const bool wow32 = RunPlaceOf(Item.Root).value_or(TRunPlace{}).Wow32;
    return Item.Name + MarksText(wow32, Item.Marks, BackAs) + " (" + Item.Data + ")";
}

std::string StartMenuItemRow(const TStartMenuItem& Item, const TCommand* BackAs) {
    return Item.Name + MarksText(false, Item.Marks, BackAs);
}

std::u16string RegItemRowWide(const TRegStartItem& Item) {
    const bool wow32 = RunPlaceOf(Item.Root).value_or(TRunPlace{}).Wow32;
    return Item.WideName + AsciiToUtf16(MarksText(wow32, Item.Marks, nullptr)) + u" (" + Item.WideData + u")";
}

std::u16string StartMenuItemRowWide(const TStartMenuItem& Item) {
    return Item.WideName + AsciiToUtf16(MarksText(false, Item.Marks, nullptr));
}
