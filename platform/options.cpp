// The table-driven option reader.
#include "platform/options.h"

namespace tavrix {
namespace {

bool Matches(const OptionRow& row, std::string_view a) {
    return row.prefix ? a.substr(0, row.name.size()) == row.name : a == row.name;
}

OptionOutcome Failed(std::string message) { return {OptionOutcome::Kind::Error, std::move(message), 0}; }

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
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--" && argument) {
            // Everything after it is an argument, whatever it looks like.
            for (int k = i + 1; k < argc; ++k)
                if (!argument(argv[k])) return {OptionOutcome::Kind::Run, {}, k};
            return {OptionOutcome::Kind::Run, {}, argc};
        }
        if (a == "--help" || a == "-h") return {OptionOutcome::Kind::Help, {}, i};
        const OptionRow* row = nullptr;
        for (const OptionRow& r : rows)
            if (Matches(r, a)) {
                row = &r;
                break;
            }
        // "--name=value": the row of that name with the value given in the same argument.
        if (const size_t equals = a.find('='); !row && a.substr(0, 2) == "--" && equals != std::string_view::npos) {
            const std::string_view name = a.substr(0, equals);
            for (const OptionRow& r : rows)
                if (!r.prefix && r.name == name) {
                    row = &r;
                    break;
                }
            if (row) {
                if (row->takes == OptionRow::Takes::Nothing) return Failed(std::string(name) + " takes no value");
                if (std::string problem = row->apply ? row->apply(a.substr(equals + 1)) : std::string();
                    !problem.empty())
                    return Failed(std::move(problem));
                continue;
            }
        }
        if (!row) {
            const bool option = a.size() > 2 && a.substr(0, 2) == "--";
            if (!argument || option) return Failed("unknown option '" + std::string(a) + "'");
            if (!argument(a)) return {OptionOutcome::Kind::Run, {}, i};
            continue;
        }
        std::string_view value;
        if (row->takes != OptionRow::Takes::Nothing) {
            if (i + 1 < argc)
                value = argv[++i];
            else if (row->takes == OptionRow::Takes::Value)
                return Failed(std::string(a) + " needs a value");
        }
        if (std::string problem = row->apply ? row->apply(value) : std::string(); !problem.empty())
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
