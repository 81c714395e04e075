// The default profile blobs of the installation folder, made from the emulated devices.
// Their factory state fills the payloads, so that the defaults and the emulator agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrix {

struct DefaultBlob {
    std::string fileName;  // as the profile set table names it
    uint8_t kindCode;
    std::vector<uint8_t> payload;  // the set's payload size
};

// Every default blob the profile sets name, in table order (the keyboard's RGB and
// single-colour variants both).
std::vector<DefaultBlob> MakeDefaultBlobs();

// Writes them into folder (created if missing), each atomically. False, with the file that
// failed in *error when given, when one cannot be written.
bool WriteDefaultBlobs(const std::string& folder, std::string* error = nullptr);

}  // namespace tavrix
