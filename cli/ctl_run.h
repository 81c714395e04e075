// One tavrixctl command line, read and carried out: by the tool itself, or by the running
// window for a tool that handed its command line over.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/ctl_common.h"

namespace tavrix::ctl {

struct CtlLine {
    Options options;
    bool version = false;
    bool verbose = false;
    bool preview = false;           // args are preview's words
    std::vector<std::string> args;  // the command and its words
    std::string folder;             // the folder relative file names start from; empty: this process's
};

// Reads the words after the program's name. -1 when there is a command to run; otherwise the
// exit status, the help or the complaint printed.
int ReadCtlLine(const std::vector<std::string>& words, CtlLine& line);

// True when the command works on a device, a profile or a macro: what a running window
// carries out itself, so that it and the tool never talk to one device at once.
bool CommandForWindow(const CtlLine& line);

// Carries out what ReadCtlLine read; window null: as the tool alone. The exit status.
int RunCtlLine(const CtlLine& line, const WindowSide* window);

}  // namespace tavrix::ctl
