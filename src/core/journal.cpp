#include "core/journal.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

namespace {

constexpr std::string_view kHeader = "Velmora step in flight 1";
constexpr std::string_view kEol = "\r\n";

// The keys in the order they are written; the parser wants every one, once, in this order.
enum : size_t { kStep, kPosition, kCount, kKind, kOrigin, kFileName, kParams, kValue, kCaption, kEnabled, kKeys };
constexpr std::array<std::string_view, kKeys> kKeyNames = {"Step",     "Position", "Count", "Kind",    "Origin",
                                                           "FileName", "Params",   "Value", "Caption", "Enabled"};

const char kHex[] = "0123456789ABCDEF";

// Control characters, "%" and bytes above 126 as %XX: a line holds exactly one value, and the
// file stays plain ASCII whatever the code page.
std::string Escaped(std::string_view S) {
    std::string Out;
    Out.reserve(S.size());
    for (char C : S) {
        const auto B = static_cast<unsigned char>(C);
        if (B < 0x20 || B > 0x7E || B == '%') {
            Out.push_back('%');
            Out.push_back(kHex[B >> 4]);
            Out.push_back(kHex[B & 15]);
        } else {
            Out.push_back(C);
        }
    }
    return Out;
}

int HexDigit(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

std::optional<std::string> Unescaped(std::string_view S) {
    std::string Out;
    Out.reserve(S.size());
    for (size_t I = 0; I < S.size(); ++I) {
        const auto B = static_cast<unsigned char>(S[I]);
        if (B < 0x20 || B > 0x7E)
            return std::nullopt;
        if (B != '%') {
            Out.push_back(S[I]);
            continue;
        }
        if (S.size() - I < 3)
            return std::nullopt;
        const int Hi = HexDigit(S[I + 1]), Lo = HexDigit(S[I + 2]);
        if (Hi < 0 || Lo < 0)
            return std::nullopt;
        const int Byte = Hi * 16 + Lo;
        // Only what Escaped writes: a byte it writes as itself is never escaped.
        if (Byte >= 0x20 && Byte <= 0x7E && Byte != '%')
            return std::nullopt;
        Out.push_back(static_cast<char>(Byte));
        I += 2;
    }
    return Out;
}

// A decimal number without sign, blanks or leading zeros that fits Max.
std::optional<uint32_t> Number(std::string_view S, uint32_t Max) {
    if (S.empty() || S.size() > 10 || (S.size() > 1 && S[0] == '0'))
        return std::nullopt;
    uint32_t V = 0;
    auto [End, Error] = std::from_chars(S.data(), S.data() + S.size(), V);
    if (Error != std::errc() || End != S.data() + S.size() || V > Max)
        return std::nullopt;
    return V;
}

// Value is a signed field of the command file; it is written as its unsigned 32-bit pattern.
uint32_t Bits(int32_t V) {
    return static_cast<uint32_t>(V);
}

bool SameCommand(const TJournal& J, const TCommand& C) {
    return C.Kind == J.Kind && C.Origin == J.Origin && C.FileName == J.FileName && C.Params == J.Params &&
           C.Value == J.Value && C.Caption == J.Caption && C.Enabled == J.Enabled;
}

}  // namespace

TJournal JournalOf(TJournalStep Step, int32_t Position, int32_t Count, const TCommand& Command) {
    TJournal J;
    J.Step = Step;
    J.Position = Position;
    J.Count = Count;
    J.Kind = Command.Kind;
    J.Origin = Command.Origin;
    J.FileName = Command.FileName;
    J.Params = Command.Params;
    J.Value = Command.Value;
    J.Caption = Command.Caption;
    J.Enabled = Command.Enabled;
    return J;
}

std::string FormatJournal(const TJournal& J) {
    const std::array<std::string, kKeys> Values = {
        J.Step == TJournalStep::TakeOver ? "take-over" : "restore",
        std::to_string(J.Position),
        std::to_string(J.Count),
        std::to_string(J.Kind),
        std::to_string(J.Origin),
        Escaped(J.FileName),
        Escaped(J.Params),
        std::to_string(Bits(J.Value)),
        Escaped(J.Caption),
        std::to_string(J.Enabled),
    };
    std::string Out(kHeader);
    Out += kEol;
    for (size_t K = 0; K < kKeys; ++K) {
        Out += kKeyNames[K];
        Out += '=';
        Out += Values[K];
        Out += kEol;
    }
    return Out;
}

std::optional<TJournal> ParseJournal(std::string_view Text) {
    // Splits off the next line; false when there is none ending in CR LF.
    auto NextLine = [&Text](std::string_view& Line) {
        const size_t End = Text.find(kEol);
        if (End == std::string_view::npos)
            return false;
        Line = Text.substr(0, End);
        Text.remove_prefix(End + kEol.size());
        return true;
    };
    std::string_view Line;
    if (!NextLine(Line) || Line != kHeader)
        return std::nullopt;
    std::array<std::string_view, kKeys> Raw;
    for (size_t K = 0; K < kKeys; ++K) {
        if (!NextLine(Line) || Line.size() <= kKeyNames[K].size() ||
            Line.substr(0, kKeyNames[K].size()) != kKeyNames[K] || Line[kKeyNames[K].size()] != '=')
            return std::nullopt;
        Raw[K] = Line.substr(kKeyNames[K].size() + 1);
    }
    if (!Text.empty())
        return std::nullopt;

    TJournal J;
    if (Raw[kStep] == "take-over")
        J.Step = TJournalStep::TakeOver;
    else if (Raw[kStep] == "restore")
        J.Step = TJournalStep::Restore;
    else
        return std::nullopt;
    const auto Position = Number(Raw[kPosition], INT32_MAX), Count = Number(Raw[kCount], INT32_MAX),
               Kind = Number(Raw[kKind], 255), Origin = Number(Raw[kOrigin], UINT32_MAX),
               Value = Number(Raw[kValue], UINT32_MAX), Enabled = Number(Raw[kEnabled], 255);
    auto FileName = Unescaped(Raw[kFileName]), Params = Unescaped(Raw[kParams]), Caption = Unescaped(Raw[kCaption]);
    if (!Position || !Count || !Kind || !Origin || !Value || !Enabled || !FileName || !Params || !Caption)
        return std::nullopt;
    // A command at a place inside the list: anything else was not written by Velmora.
    if (*Position < 1 || *Position > *Count)
        return std::nullopt;
    J.Position = static_cast<int32_t>(*Position);
    J.Count = static_cast<int32_t>(*Count);
    J.Kind = static_cast<uint8_t>(*Kind);
    J.Origin = *Origin;
    J.FileName = std::move(*FileName);
    J.Params = std::move(*Params);
    J.Value = static_cast<int32_t>(*Value);
    J.Caption = std::move(*Caption);
    J.Enabled = static_cast<uint8_t>(*Enabled);
    return J;
}

std::string JournalPathOf(const std::string& CommandFilePath) {
    return CommandFilePath + ".journal";
}

bool JournalCommandInList(const TJournal& Journal, TCommandList& List) {
    if (List.Count() != Journal.Count || Journal.Position < 1 || Journal.Position > List.Count())
        return false;
    return SameCommand(Journal, *List.GoTo(Journal.Position));
}

bool OtherCommandHoldsFile(const TJournal& Journal, TCommandList& List) {
    const int32_t Own = JournalCommandInList(Journal, List) ? Journal.Position : 0;
    for (int32_t P = 1, N = List.Count(); P <= N; ++P) {
        const TCommand* C = P == 1 ? List.First() : List.Next();
        if (P != Own && C->Kind == ckStartMenu && C->Origin == Journal.Origin && C->FileName == Journal.FileName)
            return true;
    }
    return false;
}

TSettleAction SettleAction(const TSettleFacts& F) {
    using A = TSettleAction;
    const bool TakeOver = F.Step == TJournalStep::TakeOver;
    if (F.Kind == ckProgram) {
        if (!F.InList)
            return A::Nothing;  // not yet in the list (take-over) or already out of it (restore)
        switch (F.Windows) {
            // Take-over: the value is still there; finish. Restore: it is back; the command goes.
            case TWindowsPlace::Same: return TakeOver ? A::RemoveFromWindows : A::DropCommand;
            // The program wrote its value again: that value is the entry, a take-over stops; a
            // restore leaves it alone and keeps the command, as it would have uninterrupted.
            case TWindowsPlace::Different: return TakeOver ? A::DropCommand : A::Nothing;
            // Take-over done; restore not begun.
            case TWindowsPlace::Absent: return A::Nothing;
        }
        return A::Nothing;
    }
    if (F.Kind != ckStartMenu)
        return A::Nothing;
    const bool InStartup = F.Windows != TWindowsPlace::Absent;
    if (!F.InList)
        // A stored file no command holds can only be the journal's: it goes back.
        return !InStartup && F.Stored && !F.StoredHeldByOther ? A::PutBack : A::Nothing;
    if (TakeOver) {
        if (InStartup)
            // Not moved yet; with a stored file of that name in the way it never would be.
            return F.Stored ? A::DropCommand : A::RemoveFromWindows;
        // Moved (stored), or the file is gone from both: a command without a file is no entry.
        return F.Stored ? A::Nothing : A::DropCommand;
    }
    // Restore: back in the Startup folder and out of storage means done; otherwise it stays
    // managed, as an uninterrupted restore that failed would have left it.
    return InStartup && !F.Stored ? A::DropCommand : A::Nothing;
}
