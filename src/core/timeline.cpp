#include "core/timeline.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

constexpr std::string_view kHeader = "Velmora logon record 1";

struct TOutcomeName {
    TOutcome Outcome;
    const char* Name;
};

// The words the record stores; a record written by a newer Velmora may hold others, which read
// as NoAction.
constexpr std::array<TOutcomeName, 10> kOutcomeNames = {{
    {TOutcome::Started, "started"},
    {TOutcome::ShellStarted, "shell"},
    {TOutcome::NotFound, "not-found"},
    {TOutcome::Disabled, "disabled"},
    {TOutcome::Delayed, "delay"},
    {TOutcome::Ready, "ready"},
    {TOutcome::GaveUp, "gave-up"},
    {TOutcome::NothingToWait, "no-program"},
    {TOutcome::Skipped, "skipped"},
    {TOutcome::NoAction, "nothing"},
}};

const char* OutcomeName(TOutcome Outcome) {
    for (const TOutcomeName& n : kOutcomeNames)
        if (n.Outcome == Outcome)
            return n.Name;
    return "nothing";
}

TOutcome OutcomeOf(std::string_view Name) {
    for (const TOutcomeName& n : kOutcomeNames)
        if (Name == n.Name)
            return n.Outcome;
    return TOutcome::NoAction;
}

std::string Escaped(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Unescaped(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        char c = Text[i];
        if (c == '\\' && i + 1 < Text.size()) {
            switch (Text[++i]) {
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                case 'n': c = '\n'; break;
                default: c = Text[i];
            }
        }
        out += c;
    }
    return out;
}

std::vector<std::string_view> Fields(std::string_view Line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = Line.find('\t', start);
        fields.push_back(Line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// Digits only, within the type's range.
template <class T>
bool ReadNumber(std::string_view Text, T& Value) {
    if (Text.empty() || Text.size() > 20)
        return false;
    auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return error == std::errc() && end == Text.data() + Text.size() && Text.front() != '-' && Text.front() != '+';
}

}  // namespace

std::string FormatLogonRecord(const std::vector<TLogonRun>& Runs) {
    std::string out(kHeader);
    out += "\r\n";
    for (const TLogonRun& run : Runs) {
        out += "run\t" + std::to_string(run.Began) + "\t" + std::to_string(run.TotalMs) + "\t" + Escaped(run.Note) +
               "\r\n";
        for (const TTimelineEntry& c : run.Commands) {
            out += "cmd\t" + std::to_string(c.Kind) + "\t" + std::to_string(c.StartMs) + "\t" +
                   std::to_string(c.EndMs) + "\t" + OutcomeName(c.Outcome) + "\t" + std::to_string(c.ProcessId) + "\t" +
                   Escaped(c.Caption) + "\t" + Escaped(c.Detail) + (c.OwnList ? "\town" : "") + "\r\n";
        }
    }
    return out;
}

std::vector<TLogonRun> ParseLogonRecord(std::string_view Text) {
    std::vector<TLogonRun> runs;
    bool first = true;
    while (!Text.empty()) {
        size_t eol = Text.find('\n');
        std::string_view line = Text.substr(0, eol);
        Text = eol == std::string_view::npos ? std::string_view() : Text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            if (line != kHeader)
                return runs;
            first = false;
            continue;
        }
        std::vector<std::string_view> f = Fields(line);
        if (f[0] == "run" && f.size() >= 3) {
            TLogonRun run;
            if (ReadNumber(f[1], run.Began) && ReadNumber(f[2], run.TotalMs)) {
                if (f.size() >= 4)
                    run.Note = Unescaped(f[3]);
                runs.push_back(std::move(run));
            }
        } else if (f[0] == "cmd" && f.size() >= 8 && !runs.empty()) {
            TTimelineEntry c;
            unsigned kind = 0;
            if (ReadNumber(f[1], kind) && kind <= 0xFF && ReadNumber(f[2], c.StartMs) && ReadNumber(f[3], c.EndMs) &&
                ReadNumber(f[5], c.ProcessId)) {
                c.Kind = static_cast<uint8_t>(kind);
                c.Outcome = OutcomeOf(f[4]);
                c.Caption = Unescaped(f[6]);
                c.Detail = Unescaped(f[7]);
                c.OwnList = f.size() >= 9 && f[8] == "own";
                runs.back().Commands.push_back(std::move(c));
            }
        }
    }
    return runs;
}

void AddLogonRun(std::vector<TLogonRun>& Runs, TLogonRun Run, size_t Keep) {
    Runs.push_back(std::move(Run));
    if (Runs.size() > Keep)
        Runs.erase(Runs.begin(), Runs.end() - static_cast<std::ptrdiff_t>(Keep));
}

std::string OutcomeText(const TTimelineEntry& Entry) {
    const uint32_t took = Entry.EndMs >= Entry.StartMs ? Entry.EndMs - Entry.StartMs : 0;
    switch (Entry.Outcome) {
        case TOutcome::Started: return "started (process " + std::to_string(Entry.ProcessId) + ")";
        case TOutcome::ShellStarted: return "started by the shell";
        case TOutcome::NotFound: return "not found";
        case TOutcome::Disabled: return "disabled";
        case TOutcome::Delayed: return "waited " + std::to_string(took) + " ms";
        case TOutcome::Ready: return "ready after " + std::to_string(took) + " ms";
        case TOutcome::GaveUp: return "gave up after " + std::to_string(took) + " ms";
        case TOutcome::NothingToWait: return "no program to wait for";
        case TOutcome::Skipped: return Entry.Detail.empty() ? "skipped" : "skipped: " + Entry.Detail;
        case TOutcome::NoAction: break;
    }
    return "nothing to do";
}

std::string CaptionWithList(const TTimelineEntry& Entry) {
    return Entry.OwnList ? Entry.Caption + " (your own)" : Entry.Caption;
}

std::string LogonRunText(const TLogonRun& Run, const std::string& BeganText) {
    std::string out = "Logon of " + BeganText + ": " + std::to_string(Run.Commands.size()) + " commands in " +
                      std::to_string(Run.TotalMs) + " ms\r\n";
    if (!Run.Note.empty())
        out += Run.Note + "\r\n";
    size_t n = 0;
    for (const TTimelineEntry& c : Run.Commands) {
        out += std::to_string(++n) + ". " + CaptionWithList(c) + ": " + std::to_string(c.StartMs) + " - " +
               std::to_string(c.EndMs) + " ms, " + OutcomeText(c) + "\r\n";
    }
    return out;
}
