// The scripting commands of tavrixctl: profiles, macros, and the settings of a device.
#pragma once

#include <string>
#include <vector>

#include "cli/ctl_common.h"

namespace tavrix::ctl {

// Each takes the words after its command's name and returns the exit status.
int ProfileCommand(const std::vector<std::string>& args, const Options& options);
int MacroCommand(const std::vector<std::string>& args, const Options& options);
int GetCommand(const std::vector<std::string>& args, const Options& options);
int SetCommand(const std::vector<std::string>& args, const Options& options);

}  // namespace tavrix::ctl
