/*
 * Writes and reads the logon record: a header line, then one tab-separated "run" line per logon
 * followed by one "cmd" line per command, each ending in CR LF. Text fields pass through a
 * backslash escape so that tabs and line breaks cannot split them, and numbers are read as plain
 * digits only. Reading accepts both header versions, skips lines it cannot use and keeps the rest.
 * AddLogonRun and ReplaceLogonRun cap the list of runs, and the *Text functions turn a run and its
 * cost figures into the lines shown on screen.
 */
#include "core/timeline.h"

#include "core/logonimpact.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// Version 1 had no list, origin, program or figures; it is still read.
constexpr std::string_view kHeader = "Velmora logon record 2";
// Version 1 run lines yield no measuring state, and its command lines stop after the detail field.
constexpr std::string_view kHeaderV1 = "Velmora logon record 1";
// The fields of a command line of version 1, "cmd" included; version 2 adds kCostFields more.
constexpr size_t kCommandFieldsV1 = 8;
// Worked: the eight fields of version 1, plus list, origin and program, make 11; the five cost
// fields CostFields writes bring this to 16, the last at index 15.
constexpr size_t kCommandFields = 16;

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

// A value missing from the table is written as "nothing", which reads back as NoAction.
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

struct TImpactName {
    TImpact Impact;
    const char* Word;  // in the record
    const char* Text;  // on screen
};

// NotMeasured has the empty word, so an empty or unknown impact field reads back as NotMeasured.
constexpr std::array<TImpactName, 4> kImpactNames = {{
    {TImpact::NotMeasured, "", "Not measured"},
    {TImpact::Low, "low", "Low"},
    {TImpact::Medium, "medium", "Medium"},
    {TImpact::High, "high", "High"},
}};

const TImpactName& ImpactName(TImpact Impact) {
    for (const TImpactName& n : kImpactNames)
        if (n.Impact == Impact)
            return n;
    return kImpactNames[0];
}

TImpact ImpactOfWord(std::string_view Word) {
    for (const TImpactName& n : kImpactNames)
        if (Word == n.Word)
            return n.Impact;
    return TImpact::NotMeasured;
}

struct TMeasuringName {
    TMeasuring Measuring;
    const char* Word;
};

// None has the empty word: a run written while not measuring has an empty field there, and that
// field reads back as None.
constexpr std::array<TMeasuringName, 4> kMeasuringNames = {{
    {TMeasuring::None, ""},
    {TMeasuring::Pending, "measuring"},
    {TMeasuring::Done, "done"},
    {TMeasuring::CutShort, "session-ended"},
}};

const char* MeasuringWord(TMeasuring Measuring) {
    for (const TMeasuringName& n : kMeasuringNames)
        if (n.Measuring == Measuring)
            return n.Word;
    return "";
}

TMeasuring MeasuringOf(std::string_view Word) {
    for (const TMeasuringName& n : kMeasuringNames)
        if (Word == n.Word)
            return n.Measuring;
    return TMeasuring::None;
}

// Figures the system gave no value for, and a program never ready within its minute.
constexpr std::string_view kUnknown = "?";
constexpr std::string_view kNever = "never";

// Only backslash, tab, CR and LF are escaped, so an escaped field holds no tab or line break; a
// tab, for example, becomes a backslash followed by t.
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
        // A backslash before any other byte yields that byte, and a backslash at the very end is
        // kept as it is.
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
        // Every line gives at least one field: "a\t\tb" gives "a", "" and "b", and a trailing tab
        // adds an empty last field.
        fields.push_back(Line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// Digits only, within the type's range.
template <class T>
bool ReadNumber(std::string_view Text, T& Value) {
    // Twenty digits are the most a 64-bit unsigned value needs, so longer text is refused before
    // parsing.
    if (Text.empty() || Text.size() > 20)
        return false;
    auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    // The whole text must be digits: "12x" fails on its end, and a leading sign is refused even
    // where from_chars would accept a minus.
    return error == std::errc() && end == Text.data() + Text.size() && Text.front() != '-' && Text.front() != '+';
}

// cpu-ms, read-bytes, write-bytes, ready-ms and impact: all empty for a row not measured.
std::string CostFields(const TProgramCost& Cost) {
    // Four tabs make five empty fields, which CostOf reads back as a row not measured because its
    // processor time is empty.
    if (!Cost.Measured)
        return "\t\t\t\t";
    std::string out = std::to_string(Cost.CpuMs) + "\t";
    // Unknown disk figures write "?" in both fields; ReadNumber refuses it, so they read back as
    // unknown, with both byte counts at zero.
    if (Cost.DiskKnown)
        out += std::to_string(Cost.ReadBytes) + "\t" + std::to_string(Cost.WriteBytes) + "\t";
    else
        out += std::string(kUnknown) + "\t" + std::string(kUnknown) + "\t";
    switch (Cost.Ready) {
        case TReadiness::Ready: out += std::to_string(Cost.ReadyMs); break;
        case TReadiness::NotReady: out += kNever; break;
        case TReadiness::Unknown: out += kUnknown; break;
    }
    return out + "\t" + ImpactName(Cost.Impact).Word;
}

// The five fields CostFields wrote, from F[0] on. An empty processor time is a row not measured;
// a field that reads as nothing known counts as unknown.
TProgramCost CostOf(const std::string_view* F) {
    TProgramCost cost;
    // Any unreadable processor time, not only an empty one, gives a default TProgramCost and
    // ignores the other four fields.
    if (!ReadNumber(F[0], cost.CpuMs))
        return TProgramCost();
    cost.Measured = true;
    cost.DiskKnown = ReadNumber(F[1], cost.ReadBytes) && ReadNumber(F[2], cost.WriteBytes);
    if (!cost.DiskKnown)
        cost.ReadBytes = cost.WriteBytes = 0;
    // "never" reads as NotReady; any other unreadable text, "?" included, reads as Unknown, and
    // both keep ReadyMs at zero.
    if (ReadNumber(F[3], cost.ReadyMs))
        cost.Ready = TReadiness::Ready;
    else
        cost.Ready = F[3] == kNever ? TReadiness::NotReady : TReadiness::Unknown;
    if (cost.Ready != TReadiness::Ready)
        cost.ReadyMs = 0;
    cost.Impact = ImpactOfWord(F[4]);
    return cost;
}

}  // namespace

std::string FormatLogonRecord(const std::vector<TLogonRun>& Runs) {
    std::string out(kHeader);
    out += "\r\n";
    for (const TLogonRun& run : Runs) {
        const bool measuring = run.Measuring != TMeasuring::None;
        // Run line: began, total ms, note, measuring word, and the measured ms only while
        // measuring, otherwise an empty field.
        out += "run\t" + std::to_string(run.Began) + "\t" + std::to_string(run.TotalMs) + "\t" + Escaped(run.Note) +
               "\t" + MeasuringWord(run.Measuring) + "\t" + (measuring ? std::to_string(run.MeasuredMs) : "") + "\r\n";
        for (const TTimelineEntry& c : run.Commands) {
            // The fields follow kCommandFields: kind, start, end, outcome, process, caption,
            // detail, list, origin, program, then the five cost fields.
            out += "cmd\t" + std::to_string(c.Kind) + "\t" + std::to_string(c.StartMs) + "\t" +
                   std::to_string(c.EndMs) + "\t" + OutcomeName(c.Outcome) + "\t" + std::to_string(c.ProcessId) + "\t" +
                   Escaped(c.Caption) + "\t" + Escaped(c.Detail) + "\t" + Escaped(c.List) + "\t" +
                   std::to_string(c.Origin) + "\t" + Escaped(c.Program) + "\t" + CostFields(c.Cost) + "\r\n";
        }
    }
    return out;
}

std::vector<TLogonRun> ParseLogonRecord(std::string_view Text) {
    std::vector<TLogonRun> runs;
    bool first = true;
    bool version1 = false;
    while (!Text.empty()) {
        size_t eol = Text.find('\n');
        std::string_view line = Text.substr(0, eol);
        // Lines end at LF and a CR before it is dropped, so a record with bare LF endings reads
        // the same way.
        Text = eol == std::string_view::npos ? std::string_view() : Text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            version1 = line == kHeaderV1;
            // A first line that is neither header gives no runs at all.
            if (line != kHeader && !version1)
                return runs;
            first = false;
            continue;
        }
        std::vector<std::string_view> f = Fields(line);
        // Fields returns at least one entry even for an empty line, so f[0] always exists; lines
        // of any other kind are skipped.
        if (f[0] == "run" && f.size() >= 3) {
            TLogonRun run;
            // A run whose start or total is not plain digits is dropped, and the cmd lines after
            // it then join the previous run, if there is one.
            if (ReadNumber(f[1], run.Began) && ReadNumber(f[2], run.TotalMs)) {
                if (f.size() >= 4)
                    run.Note = Unescaped(f[3]);
                if (!version1 && f.size() >= 6) {
                    run.Measuring = MeasuringOf(f[4]);
                    // An unreadable measured time keeps the run's measuring state and sets the
                    // time to zero.
                    if (run.Measuring != TMeasuring::None && !ReadNumber(f[5], run.MeasuredMs))
                        run.MeasuredMs = 0;
                }
                runs.push_back(std::move(run));
            }
        } else if (f[0] == "cmd" && f.size() >= (version1 ? kCommandFieldsV1 : kCommandFields) && !runs.empty()) {
            // A command line is taken only after a run and only with as many fields as its version
            // writes; any other command line is skipped.
            TTimelineEntry c;
            unsigned kind = 0;
            // Kind is read into a wider type and must fit a byte, so 256 drops the line instead of
            // wrapping to 0.
            if (ReadNumber(f[1], kind) && kind <= 0xFF && ReadNumber(f[2], c.StartMs) && ReadNumber(f[3], c.EndMs) &&
                ReadNumber(f[5], c.ProcessId)) {
                c.Kind = static_cast<uint8_t>(kind);
                c.Outcome = OutcomeOf(f[4]);
                c.Caption = Unescaped(f[6]);
                c.Detail = Unescaped(f[7]);
                if (!version1) {
                    c.List = Unescaped(f[8]);
                    // An unreadable origin becomes 0, and the line is still kept.
                    if (!ReadNumber(f[9], c.Origin))
                        c.Origin = 0;
                    c.Program = Unescaped(f[10]);
                    // Passes fields 11 to 15; the field count checked for version 2 ensures all
                    // five are present.
                    c.Cost = CostOf(&f[11]);
                }
                runs.back().Commands.push_back(std::move(c));
            }
        }
    }
    return runs;
}

void AddLogonRun(std::vector<TLogonRun>& Runs, TLogonRun Run, size_t Keep) {
    // Worked: with Keep 3 and four runs after the push, the oldest run is erased; Keep 0 erases
    // every run, the new one included.
    Runs.push_back(std::move(Run));
    if (Runs.size() > Keep)
        Runs.erase(Runs.begin(), Runs.end() - static_cast<std::ptrdiff_t>(Keep));
}

void ReplaceLogonRun(std::vector<TLogonRun>& Runs, TLogonRun Run, size_t Keep) {
    for (TLogonRun& run : Runs) {
        // Runs are matched by their start time alone; the first match is overwritten, so the count
        // stays the same.
        if (run.Began == Run.Began) {
            run = std::move(Run);
            return;
        }
    }
    // A run not yet in the list is appended under the same cap.
    AddLogonRun(Runs, std::move(Run), Keep);
}

bool HasCostColumns(const TLogonRun& Run, const TTimelineEntry& Entry) {
    // Kinds 0 and 1: a file of a Startup folder and a program; the run measures no other.
    return Run.Measuring != TMeasuring::None && Entry.Kind <= 1;
}

std::string CpuText(const TProgramCost& Cost) {
    return Cost.Measured ? std::to_string(Cost.CpuMs) + " ms" : std::string();
}

std::string DiskText(const TProgramCost& Cost) {
    if (!Cost.Measured)
        return std::string();
    if (!Cost.DiskKnown)
        return "unknown";
    // In tenths of a megabyte (of 1,048,576 bytes), below one in kilobytes.
    const uint64_t bytes = Cost.ReadBytes + Cost.WriteBytes;
    if (bytes < 1024 * 1024)
        return std::to_string((bytes + 512) / 1024) + " KB";
    // Worked: 1,572,864 bytes give (15,728,640 + 524,288) / 1,048,576 = 15 tenths, shown as "1.5
    // MB"; the added half unit rounds to the nearest tenth.
    const uint64_t tenths = (bytes * 10 + 512 * 1024) / (1024 * 1024);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

std::string ReadyText(const TProgramCost& Cost) {
    if (!Cost.Measured)
        return std::string();
    switch (Cost.Ready) {
        case TReadiness::Ready: return std::to_string(Cost.ReadyMs) + " ms";
        case TReadiness::NotReady: return "not within 60 s";
        case TReadiness::Unknown: break;
    }
    return "unknown";
}

std::string ImpactText(TImpact Impact) {
    return ImpactName(Impact).Text;
}

std::string OutcomeText(const TTimelineEntry& Entry) {
    // An end before the start counts as 0 ms instead of wrapping the unsigned difference.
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
    // Only entries of the user's own list get the suffix; every other list shows the caption
    // alone.
    return Entry.List == kUserList ? Entry.Caption + " (your own)" : Entry.Caption;
}

std::string LogonRunText(const TLogonRun& Run, const std::string& BeganText) {
    std::string out = "Logon of " + BeganText + ": " + std::to_string(Run.Commands.size()) + " commands in " +
                      std::to_string(Run.TotalMs) + " ms\r\n";
    if (!Run.Note.empty())
        out += Run.Note + "\r\n";
    // What the chart shows of the run, as its view says it.
    if (Run.Measuring == TMeasuring::Pending) {
        out += "The programs were still being measured\r\n";
    } else if (Run.Measuring != TMeasuring::None) {
        // Uses only AtLeast and Ms from LogonSettled; AtLeast puts "at least" before the time.
        const TLogonSettled settled = LogonSettled(Run);
        out += "The last program was ready after " + std::string(settled.AtLeast ? "at least " : "") +
               std::to_string(settled.Ms) + " ms" +
               (Run.Measuring == TMeasuring::CutShort ? " (the session ended before the last measurement)" : "") +
               "\r\n";
    }
    size_t n = 0;
    for (const TTimelineEntry& c : Run.Commands) {
        out += std::to_string(++n) + ". " + CaptionWithList(c) + ": " + std::to_string(c.StartMs) + " - " +
               std::to_string(c.EndMs) + " ms, " + OutcomeText(c);
        // Only rows that carry cost columns get figures: a measured row lists all four, and a row
        // not measured lists only its impact.
        if (HasCostColumns(Run, c)) {
            if (c.Cost.Measured)
                out += "; processor " + CpuText(c.Cost) + ", disk " + DiskText(c.Cost) + ", ready after " +
                       ReadyText(c.Cost) + ", impact " + ImpactText(c.Cost.Impact);
            else
                out += "; impact " + ImpactText(TImpact::NotMeasured);
        }
        out += "\r\n";
    }
    return out;
}
