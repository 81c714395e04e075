// Command-line options read against a table of rows, so that each program's options are data
// and the two programs share the rows and the messages of the options they both take.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tavrix {

struct OptionRow {
    enum class Takes : uint8_t { Nothing, Value, ValueIfAny };
    std::string_view name;  // "--demo-state"
    Takes takes = Takes::Nothing;
    bool prefix = false;  // matches every argument that starts with the name
    // Takes the option with its value ("" when it has none); an empty result when the value
    // is good, otherwise the message saying what is wrong with it.
    std::function<std::string(std::string_view value)> apply;
};

struct OptionOutcome {
    enum class Kind : uint8_t { Run, Help, Error };
    Kind kind = Kind::Run;
    std::string message;  // Error: what is wrong, without the program's name
    int stoppedAt = 0;    // the argument `argument` stopped at; argc when none did
};

// A row that sets `to` when the option is given; one that stores its value in `to`.
OptionRow FlagOption(std::string_view name, bool& to);
OptionRow TextOption(std::string_view name, std::string& to);

// Reads argv[1..] in order: "--help" and "-h" ask for help, the rows take their options (the
// first row that matches; "--name=value" gives a row that takes a value its value in one
// argument), and the first error ends the reading. Arguments that are not options ("--" and
// something) go to `argument`, which returns false to stop there; after "--" every argument
// goes to it, options or not. A program without it takes none, and an argument that no row
// takes is an unknown option.
OptionOutcome ParseOptions(int argc, const char* const* argv, std::span<const OptionRow> rows,
                           const std::function<bool(std::string_view)>& argument = {});

// Says what the outcome asks for: help puts the usage on `out`; an error puts "<program>:
// <message>" and the usage on `err`. The exit status to end with (0 help, 2 error), or -1
// to go on.
int ReportOptions(const OptionOutcome& outcome, const char* program, const char* usage, std::FILE* out = stdout,
                  std::FILE* err = stderr);

}  // namespace tavrix
