// The table-driven option reader, over getopt_long for the long options.
#include "platform/options.h"

#include <getopt.h>

#include <mutex>
#include <string>
#include <vector>

namespace tavrix {
namespace {

bool Matches(const OptionRow& row, std::string_view a) {
    return row.prefix ? a.substr(0, row.name.size()) == row.name : a == row.name;
}

OptionOutcome Failed(std::string message) { return {OptionOutcome::Kind::Error, std::move(message), 0}; }

// getopt_long's code of row r is kFirstRowCode + r: above every character it returns.
constexpr int kFirstRowCode = 1000;

}  // namespace

OptionRow FlagOption(std::string_view name, bool& to) {
    return {name, OptionRow::Takes::Nothing, false, [&to](std::string_view) {
                to = true;
                return std::string();
            }};
}

OptionRow TextOption(std::string_view name, std::string& to) {
    return {name, OptionRow::Takes::Value, false, [&to](std::string_view value) {
                to = value;
                return std::string();
            }};
}

OptionOutcome ParseOptions(int argc, const char* const* argv, std::span<const OptionRow> rows,
                           const std::function<bool(std::string_view)>& argument) {
    // getopt_long reads the "--name" and "--name=value" options of the rows; the rest is read
    // here before it sees them: "--" and what follows, "-h", single-dash words and rows (Qt's
    // own options among them), and the rows that match by prefix or take a value only if one
    // is there. getopt keeps its state in globals, so one reading runs at a time.
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::vector<std::string> names;  // each long option's name without its dashes
    std::vector<option> longs;
    names.reserve(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const OptionRow& row = rows[r];
        if (row.prefix || row.takes == OptionRow::Takes::ValueIfAny || row.name.substr(0, 2) != "--") continue;
        names.emplace_back(row.name.substr(2));
        longs.push_back({nullptr, row.takes == OptionRow::Takes::Value ? required_argument : no_argument, nullptr,
                         kFirstRowCode + static_cast<int>(r)});
    }
    for (size_t i = 0; i < longs.size(); ++i) longs[i].name = names[i].c_str();
    longs.push_back({"help", no_argument, nullptr, 'h'});
    longs.push_back({nullptr, 0, nullptr, 0});

    auto* args = const_cast<char* const*>(argv);  // "-" keeps the order: getopt permutes nothing
    opterr = 0;
    int next = 1;
    while (next < argc) {
        const std::string_view a = argv[next];
        if (a == "--" && argument) {
            // Everything after it is an argument, whatever it looks like.
            for (int k = next + 1; k < argc; ++k)
                if (!argument(argv[k])) return {OptionOutcome::Kind::Run, {}, k};
            return {OptionOutcome::Kind::Run, {}, argc};
        }
        if (a == "-h") return {OptionOutcome::Kind::Help, {}, next};
        const OptionRow* manual = nullptr;
        for (const OptionRow& r : rows)
            if ((r.prefix || r.takes == OptionRow::Takes::ValueIfAny || r.name.substr(0, 2) != "--") && Matches(r, a)) {
                manual = &r;
                break;
            }
        const bool longOption = a.size() > 2 && a.substr(0, 2) == "--";
        if (manual || !longOption) {
            const int at = next++;
            if (!manual) {
                if (!argument || a == "--") return Failed("unknown option '" + std::string(a) + "'");
                if (!argument(a)) return {OptionOutcome::Kind::Run, {}, at};
                continue;
            }
            std::string_view value;
            if (manual->takes != OptionRow::Takes::Nothing) {
                if (next < argc)
                    value = argv[next++];
                else if (manual->takes == OptionRow::Takes::Value)
                    return Failed(std::string(a) + " needs a value");
            }
            if (std::string problem = manual->apply ? manual->apply(value) : std::string(); !problem.empty())
                return Failed(std::move(problem));
            continue;
        }
        // One long option through getopt_long, which also takes "--name=value" and the value
        // in the next argument; a name it takes for an abbreviation of a longer one is not one.
        optind = next;
        int index = -1;
        const int code = getopt_long(argc, args, "-:", longs.data(), &index);
        next = optind;
        const std::string_view given = a.substr(0, a.find('='));
        if (code == ':') return Failed(std::string(a) + " needs a value");
        if (code == '?' || index < 0 || given != std::string("--") + longs[static_cast<size_t>(index)].name) {
            // "--flag=value" for a row that takes none.
            for (const OptionRow& r : rows)
                if (!r.prefix && r.name == given && given.size() < a.size() && r.takes == OptionRow::Takes::Nothing)
                    return Failed(std::string(given) + " takes no value");
            return Failed("unknown option '" + std::string(a) + "'");
        }
        if (code == 'h') return {OptionOutcome::Kind::Help, {}, next - 1};
        const OptionRow& row = rows[static_cast<size_t>(code - kFirstRowCode)];
        const std::string_view value = row.takes == OptionRow::Takes::Value && optarg ? optarg : "";
        if (std::string problem = row.apply ? row.apply(value) : std::string(); !problem.empty())
            return Failed(std::move(problem));
    }
    return {OptionOutcome::Kind::Run, {}, argc};
}

int ReportOptions(const OptionOutcome& outcome, const char* program, const char* usage, std::FILE* out,
                  std::FILE* err) {
    switch (outcome.kind) {
    case OptionOutcome::Kind::Run: return -1;
    case OptionOutcome::Kind::Help: std::fputs(usage, out); return 0;
    case OptionOutcome::Kind::Error: break;
    }
    std::fprintf(err, "%s: %s\n%s", program, outcome.message.c_str(), usage);
    return 2;
}

}  // namespace tavrix
