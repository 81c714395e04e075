// Request and reply lines of the single-instance socket: escaping, splitting and limits.
#include "platform/owner_request.h"

namespace tavrix {
namespace {

// Turns a request or a reply into one text line and back: a leading word, then tab-separated
// fields in which '%' and the control bytes are written as %XX. Escaping removes tabs and newlines
// from the contents, so the parsers split the raw line at tabs first and unescape each field
// afterwards; the reverse order would let data pass for separators. Both parsers clear the output,
// check the leading word, then the length, the field count and the fields, and fill the output
// only once everything has passed.
constexpr char kHex[] = "0123456789ABCDEF";

// Appends to out without clearing it, so the encoders build a line in place. '%' is escaped too,
// since otherwise a literal "%41" would come back as "A". A tab becomes %09; bytes from 0x80 up
// pass unchanged.
void Escape(std::string_view field, std::string& out) {
    for (const char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Unescape(std::string_view field, std::string& out) {
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;  // the encoder escapes every one
        if (c != '%') {
            out += c;
            continue;
        }
        // Both digits must lie inside the field: "%4" has size 2, so at i = 0 the test 2 >= 2
        // refuses it, while "%41" has size 3 and goes on.
        if (i + 2 >= field.size()) return false;
        const int high = HexDigit(field[i + 1]), low = HexDigit(field[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// Splits at tabs into at most limit fields; false when there are more.
bool Split(std::string_view line, size_t limit, std::vector<std::string_view>& fields) {
    fields.clear();
    size_t start = 0;
    for (;;) {
        // Tested before each push, so the vector never grows past limit however many tabs the line
        // holds.
        if (fields.size() == limit) return false;
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return true;
        start = tab + 1;
    }
}

}  // namespace

std::string EncodeRequest(const OwnerRequest& request) {
    std::string line = "run\t";
    Escape(request.folder, line);
    for (const std::string& arg : request.args) {
        line += '\t';
        Escape(arg, line);
    }
    line += '\n';
    return line;
}

int ParseRequestLine(std::string_view line, OwnerRequest& out) {
    out = OwnerRequest();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view word = line.substr(0, line.find('\t'));
    if (word != "run") return kRequestUnknown;
    if (line.size() + 1 > kMaxRequestLine) return kRequestMalformed;
    std::vector<std::string_view> fields;
    // "run", the folder, then the arguments.
    if (!Split(line, kMaxRequestArgs + 2, fields) || fields.size() < 2) return kRequestMalformed;
    OwnerRequest request;
    // A NUL can arrive as %00, so it is looked for after unescaping.
    if (!Unescape(fields[1], request.folder) || request.folder.empty() || request.folder.front() != '/' ||
        request.folder.find('\0') != std::string::npos)
        return kRequestMalformed;
    for (size_t i = 2; i < fields.size(); ++i) {
        std::string arg;
        if (!Unescape(fields[i], arg) || arg.find('\0') != std::string::npos) return kRequestMalformed;
        request.args.push_back(std::move(arg));
    }
    out = std::move(request);
    return kRequestOk;
}

std::string EncodeReply(const OwnerReply& reply) {
    // The mask keeps the low eight bits: 256 goes out as 0 and -1 as 255, so the number fits the
    // range ParseReplyLine accepts.
    std::string line = "reply\t" + std::to_string(reply.status & 0xFF) + "\t";
    Escape(reply.out, line);
    line += '\t';
    Escape(reply.err, line);
    line += '\n';
    return line;
}

int ParseReplyLine(std::string_view line, OwnerReply& out) {
    out = OwnerReply();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, line.find('\t')) != "reply") return kRequestUnknown;
    if (line.size() + 1 > kMaxReplyLine) return kRequestMalformed;
    std::vector<std::string_view> fields;
    if (!Split(line, 4, fields) || fields.size() != 4) return kRequestMalformed;
    const std::string_view status = fields[1];
    // At most three digits keep value at 999 or less, so the sum below cannot overflow.
    if (status.empty() || status.size() > 3) return kRequestMalformed;
    int value = 0;
    for (const char c : status) {
        if (c < '0' || c > '9') return kRequestMalformed;
        value = value * 10 + (c - '0');
    }
    if (value > 255) return kRequestMalformed;
    OwnerReply reply;
    reply.status = value;
    if (!Unescape(fields[2], reply.out) || !Unescape(fields[3], reply.err)) return kRequestMalformed;
    out = std::move(reply);
    return kRequestOk;
}

}  // namespace tavrix
