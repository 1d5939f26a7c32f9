#include "core/journal.h"

#include <array>
#include <cstdint>
#include <utility>

#include "core/lineescape.h"

namespace {

constexpr std::string_view kHeader = "Velmora step in flight 1";
// Version 2 adds the owner's line; everything before it is as in version 1.
constexpr std::string_view kOwnedHeader = "Velmora step in flight 2";
constexpr std::string_view kEol = "\r\n";

// The keys in the order they are written; the parser wants every one, once, in this order.
enum : size_t {
    kStep,
    kPosition,
    kCount,
    kKind,
    kOrigin,
    kFileName,
    kParams,
    kValue,
    kCaption,
    kEnabled,
    kOwner,
    kKeys,
    kKeysOfVersion1 = kOwner
};
constexpr std::array<std::string_view, kKeys> kKeyNames = {
    "Step", "Position", "Count", "Kind", "Origin", "FileName", "Params", "Value", "Caption", "Enabled", "Owner"};

// Value is a signed field of the command file; it is written as its unsigned 32-bit pattern.
uint32_t Bits(int32_t V) {
    return static_cast<uint32_t>(V);
}

bool SameCommand(const TJournal& J, const TCommand& C) {
    return C.Kind == J.Kind && C.Origin == J.Origin && C.FileName == J.FileName && C.Params == J.Params &&
           C.Value == J.Value && C.Caption == J.Caption && C.Enabled == J.Enabled;
}

constexpr std::array<std::pair<TJournalStep, std::string_view>, 5> kStepNames = {{
    {TJournalStep::TakeOver, "take-over"},
    {TJournalStep::Restore, "restore"},
    {TJournalStep::Remove, "remove"},
    {TJournalStep::RemoveEntry, "remove entry"},
    {TJournalStep::PutBack, "put back"},
}};

std::string StepName(TJournalStep Step) {
    for (const auto& [step, name] : kStepNames)
        if (step == Step)
            return std::string(name);
    return std::string();
}

}  // namespace

TJournal JournalOf(TJournalStep Step, int32_t Position, int32_t Count, const TCommand& Command) {
    TJournal j;
    j.Step = Step;
    j.Position = Position;
    j.Count = Count;
    j.Kind = Command.Kind;
    j.Origin = Command.Origin;
    j.FileName = Command.FileName;
    j.Params = Command.Params;
    j.Value = Command.Value;
    j.Caption = Command.Caption;
    j.Enabled = Command.Enabled;
    return j;
}

std::string FormatJournal(const TJournal& J) {
    const bool owned = !J.Owner.empty();
    const std::array<std::string, kKeys> values = {
        StepName(J.Step),          std::to_string(J.Position), std::to_string(J.Count),  std::to_string(J.Kind),
        std::to_string(J.Origin),  PercentEscaped(J.FileName), PercentEscaped(J.Params), std::to_string(Bits(J.Value)),
        PercentEscaped(J.Caption), std::to_string(J.Enabled),  PercentEscaped(J.Owner),
    };
    std::string out(owned ? kOwnedHeader : kHeader);
    out += kEol;
    for (size_t k = 0, n = owned ? kKeys : kKeysOfVersion1; k < n; ++k)
        AppendKeyLine(out, kKeyNames[k], values[k]);
    return out;
}

std::optional<TJournal> ParseJournal(std::string_view Text) {
    TKeyLines lines(Text);
    const std::optional<std::string_view> header = lines.Line();
    if (!header || (*header != kHeader && *header != kOwnedHeader))
        return std::nullopt;
    const bool owned = *header == kOwnedHeader;
    std::array<std::string_view, kKeys> raw;
    for (size_t k = 0, n = owned ? kKeys : kKeysOfVersion1; k < n; ++k) {
        const std::optional<std::string_view> value = lines.Value(kKeyNames[k]);
        if (!value)
            return std::nullopt;
        raw[k] = *value;
    }
    if (!lines.Rest().empty())
        return std::nullopt;

    TJournal j;
    bool knownStep = false;
    for (const auto& [step, name] : kStepNames)
        if (raw[kStep] == name) {
            j.Step = step;
            knownStep = true;
        }
    if (!knownStep)
        return std::nullopt;
    const auto position = PlainNumber(raw[kPosition], INT32_MAX), count = PlainNumber(raw[kCount], INT32_MAX),
               kind = PlainNumber(raw[kKind], 255), origin = PlainNumber(raw[kOrigin], UINT32_MAX),
               value = PlainNumber(raw[kValue], UINT32_MAX), enabled = PlainNumber(raw[kEnabled], 255);
    auto fileName = PercentUnescaped(raw[kFileName]), params = PercentUnescaped(raw[kParams]),
         caption = PercentUnescaped(raw[kCaption]);
    if (!position || !count || !kind || !origin || !value || !enabled || !fileName || !params || !caption)
        return std::nullopt;
    // A command at a place inside the list, or no place for a step about an entry alone:
    // anything else was not written by Velmora.
    if (IsEntryStep(j.Step) ? *position != 0 || *count != 0 : *position < 1 || *position > *count)
        return std::nullopt;
    j.Position = static_cast<int32_t>(*position);
    j.Count = static_cast<int32_t>(*count);
    j.Kind = static_cast<uint8_t>(*kind);
    j.Origin = *origin;
    j.FileName = std::move(*fileName);
    j.Params = std::move(*params);
    j.Value = static_cast<int32_t>(*value);
    j.Caption = std::move(*caption);
    j.Enabled = static_cast<uint8_t>(*enabled);
    // Version 2 names an owner, and a SID is all an owner can be; version 1 has none.
    if (owned) {
        if (!LooksLikeSid(raw[kOwner]))
            return std::nullopt;
        j.Owner = std::string(raw[kOwner]);
    }
    return j;
}

bool LooksLikeSid(std::string_view Text) {
    if (Text.size() < 5 || Text.substr(0, 4) != "S-1-")
        return false;
    bool digitBefore = false;
    for (char c : Text.substr(4)) {
        if (c >= '0' && c <= '9') {
            digitBefore = true;
        } else if (c == '-' && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

bool MaySettleAs(const TJournal& Journal, const std::string& UserSid) {
    if (Journal.Owner.empty())
        return true;
    if (Journal.Owner.size() != UserSid.size())
        return false;
    for (size_t i = 0; i < UserSid.size(); ++i) {
        const auto upper = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; };
        if (upper(Journal.Owner[i]) != upper(UserSid[i]))
            return false;
    }
    return true;
}

std::string JournalPathOf(const std::string& CommandFilePath) {
    return CommandFilePath + ".journal";
}

bool JournalCommandInList(const TJournal& Journal, TCommandList& List) {
    if (IsEntryStep(Journal.Step) || List.Count() != Journal.Count || Journal.Position < 1 ||
        Journal.Position > List.Count())
        return false;
    return SameCommand(Journal, *List.GoTo(Journal.Position));
}

bool OtherCommandHoldsFile(const TJournal& Journal, TCommandList& List) {
    const int32_t own = JournalCommandInList(Journal, List) ? Journal.Position : 0;
    int32_t p = 0;
    for (const TCommand* c : List) {
        ++p;
        if (p != own && c->Kind == ckStartMenu && c->Origin == Journal.Origin && c->FileName == Journal.FileName)
            return true;
    }
    return false;
}

TSettleAction SettleAction(const TSettleFacts& F) {
    using A = TSettleAction;
    const bool takeOver = F.Step == TJournalStep::TakeOver;
    if (F.Kind == ckProgram) {
        if (!F.InList)
            return A::Nothing;  // not yet in the list (take-over) or already out of it (restore)
        switch (F.Windows) {
            // Take-over: the value is still there; finish. Restore: it is back; the command goes.
            case TWindowsPlace::Same: return takeOver ? A::RemoveFromWindows : A::DropCommand;
            // The program wrote its value again: that value is the entry, a take-over stops; a
            // restore leaves it alone and keeps the command, as it would have uninterrupted.
            case TWindowsPlace::Different: return takeOver ? A::DropCommand : A::Nothing;
            // Take-over done; restore not begun.
            case TWindowsPlace::Absent: return A::Nothing;
        }
        return A::Nothing;
    }
    if (F.Kind != ckStartMenu)
        return A::Nothing;
    const bool inStartup = F.Windows != TWindowsPlace::Absent;
    if (!F.InList)
        // A stored file no command holds can only be the journal's: it goes back.
        return !inStartup && F.Stored && !F.StoredHeldByOther ? A::PutBack : A::Nothing;
    if (takeOver) {
        if (inStartup)
            // Not moved yet; with a stored file of that name in the way it never would be.
            return F.Stored ? A::DropCommand : A::RemoveFromWindows;
        // Moved (stored), or the file is gone from both: a command without a file is no entry.
        return F.Stored ? A::Nothing : A::DropCommand;
    }
    // Restore: back in the Startup folder and out of storage means done; otherwise it stays
    // managed, as an uninterrupted restore that failed would have left it.
    return inStartup && !F.Stored ? A::DropCommand : A::Nothing;
}
