// The list operations of tavrixctl profile: new, rename, copy and delete.
#pragma once

#include <string>
#include <vector>

#include "cli/ctl_common.h"

namespace tavrix::ctl {

// True for the words ProfileEditCommand takes: new, rename, copy, delete.
bool IsProfileEdit(const std::string& word);
// args: the words after "profile", the operation first. Returns the exit status.
int ProfileEditCommand(const std::vector<std::string>& args, const Options& options);
// The English text the window shows for a message key of the profile operations; null for
// a key it has none for.
const char* ProfileMessageText(const char* key);

}  // namespace tavrix::ctl
