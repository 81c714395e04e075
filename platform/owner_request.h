// The lines a command-line client and the running program exchange on the single-instance
// socket: a request is the client's argument vector and working folder, a reply its exit
// status, standard output and standard error. Both ends treat what they read as untrusted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

// A line holds at most this many bytes, its newline included; a longer one is refused.
constexpr size_t kMaxRequestLine = 64 * 1024;
constexpr size_t kMaxRequestArgs = 256;
constexpr size_t kMaxReplyLine = 4 * 1024 * 1024;

struct OwnerRequest {
    std::string folder;             // the client's working folder: absolute
    std::vector<std::string> args;  // the words after the program's name
};

struct OwnerReply {
    int status = 0;  // 0..255
    std::string out, err;
};

// The status of a reply that carried nothing out because the window cannot take commands
// now (starting, or closing): the client asks again, and acts alone once nobody runs.
constexpr int kReplyNotReady = 75;

// Results of the parsers.
constexpr int kRequestOk = 0;
constexpr int kRequestUnknown = 1;    // not a request this program knows ("raise" is not one)
constexpr int kRequestMalformed = 2;  // a known word with fields that do not parse, or too long

// "run\t" FOLDER ("\t" ARG)* "\n", each field with '%', tab, CR, LF and the other control
// bytes written as %XX. Fields may hold any other byte, NUL included once escaped.
std::string EncodeRequest(const OwnerRequest& request);
// One line without its newline (a CR before it is taken off by the caller or ignored here).
// kRequestOk with out filled; otherwise out is left empty.
int ParseRequestLine(std::string_view line, OwnerRequest& out);

// "reply\t" STATUS "\t" OUT "\t" ERR "\n", escaped as above.
std::string EncodeReply(const OwnerReply& reply);
int ParseReplyLine(std::string_view line, OwnerReply& out);

}  // namespace tavrix
