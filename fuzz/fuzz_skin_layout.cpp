// libFuzzer target: the skin's layout parser and its resource table parser on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "ui/qt/skin_files.h"

namespace {

using tavrix::ui::qt::LayoutNode;

// The tree a successful parse gives stays within the nesting limit (the window builder
// recurses over it), and every element has a line.
void Check(const LayoutNode& root) {
    std::vector<std::pair<const LayoutNode*, size_t>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > tavrix::ui::qt::kMaxLayoutDepth || node->line < 1) std::abort();
        node->Attribute("name");
        for (const LayoutNode& child : node->children) pending.emplace_back(&child, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    LayoutNode root;
    tavrix::ui::qt::SkinProblem problem;
    if (tavrix::ui::qt::ParseLayout(text, "layout.xml", root, problem)) {
        Check(root);
    } else if (!root.tag.isEmpty() || !root.children.empty() || problem.message.isEmpty()) {
        std::abort();  // a refused layout leaves nothing behind and says why
    }
    std::map<QString, QString> resources;
    if (!tavrix::ui::qt::ParseResourceTable(text, "res.xml", resources, problem) && problem.message.isEmpty())
        std::abort();
    return 0;
}
