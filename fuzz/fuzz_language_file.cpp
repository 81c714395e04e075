// libFuzzer target: the language file parser on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "ui/qt/skin_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::map<std::string, std::string> texts;
    tavrix::ui::qt::SkinProblem problem;
    const bool whole = tavrix::ui::qt::ParseLanguageTexts(text, "lan_en.xml", texts, problem);
    // A damaged file says where; no key is empty.
    if (!whole && (problem.message.isEmpty() || problem.file != "lan_en.xml")) std::abort();
    for (const auto& [key, value] : texts)
        if (key.empty()) std::abort();
    return 0;
}
