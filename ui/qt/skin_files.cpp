// Skin file parsing and problem reports.
#include "ui/qt/skin_files.h"

#include <QFile>
#include <QXmlStreamReader>
#include <cstdio>

namespace tavrix::ui::qt {
namespace {

// The largest layout of the skin is some tens of kilobytes; past this a file is not ours.
constexpr qint64 kMaxSkinFileBytes = 8 * 1024 * 1024;

SkinProblem At(const QXmlStreamReader& xml, const QString& file, const QString& message) {
    return SkinProblem{file, xml.lineNumber(), xml.columnNumber(), message};
}

}  // namespace

void ReportSkinProblem(const SkinProblem& problem) {
    QByteArray line = "tavrix: " + problem.file.toUtf8();
    if (problem.line > 0) {
        line += ", line " + QByteArray::number(problem.line);
        if (problem.column > 0) line += ", column " + QByteArray::number(problem.column);
    }
    line += ": " + problem.message.toUtf8() + "\n";
    // One write of the whole line, so that lines of other threads do not cut into it.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}

bool ReadSkinFile(const QString& path, QByteArray& text, SkinProblem& problem) {
    text.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = {path, 0, 0, "cannot be read: " + file.errorString()};
        return false;
    }
    if (file.size() > kMaxSkinFileBytes) {
        problem = {path, 0, 0, QStringLiteral("is too large for a skin file")};
        return false;
    }
    // Asks for one byte more than the limit, so a file that grew after the size check, or that
    // reported too small a size, still shows itself as too large.
    text = file.read(kMaxSkinFileBytes + 1);
    if (text.size() > kMaxSkinFileBytes) {
        text.clear();
        problem = {path, 0, 0, QStringLiteral("is too large for a skin file")};
        return false;
    }
    return true;
}

// The first match in document order wins, which matters when two attribute names differ only by
// case.
QString LayoutNode::Attribute(const char* name) const {
    for (const auto& [n, v] : attributes)
        if (n.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return v;
    return {};
}

// Builds the tree without recursion: a start element is added under the last entry of `open` and
// becomes the new last entry, an end element removes it. For <A><B/></A>, A becomes `root`, B goes
// into its children, and `open` holds two entries until B ends. Text between elements is ignored.
bool ParseLayout(const QByteArray& text, const QString& file, LayoutNode& root, SkinProblem& problem) {
    root = LayoutNode{};
    QXmlStreamReader xml(text);
    std::vector<LayoutNode*> open;  // the path from the root to the element being read
    bool haveRoot = false;
    // Takes the reader's present position, then drops the partial tree. The pointers in `open`
    // dangle after that, so a caller must return at once.
    const auto fail = [&](const QString& message) {
        problem = At(xml, file, message);
        root = LayoutNode{};
        return false;
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // With 64 elements already open, a further one inside them is refused; siblings do not
            // add to the depth.
            if (open.size() >= kMaxLayoutDepth)
                return fail(QStringLiteral("elements nested deeper than %1").arg(kMaxLayoutDepth));
            LayoutNode node;
            node.tag = xml.name().toString();
            node.line = xml.lineNumber();
            for (const auto& a : xml.attributes())
                node.attributes.emplace_back(a.name().toString(), a.value().toString());
            if (open.empty()) {
                // `open` is empty both before the first element and after the root has ended;
                // `haveRoot` tells the two apart.
                if (haveRoot) return fail("a second root element <" + node.tag + ">");
                root = std::move(node);
                haveRoot = true;
                open.push_back(&root);
            } else {
                // Only the open element's own list grows: the pointers on the path stay valid.
                open.back()->children.push_back(std::move(node));
                open.push_back(&open.back()->children.back());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (!open.empty()) open.pop_back();
        }
    }
    // An XML error also ends the loop above. It is tested before `haveRoot` so that damage ahead
    // of the first element is told in the reader's own words.
    if (xml.hasError()) return fail(xml.errorString());
    if (!haveRoot) return fail(QStringLiteral("no element in the file"));
    return true;
}

bool ReadLayoutFile(const QString& path, LayoutNode& root) {
    QByteArray text;
    SkinProblem problem;
    // Parsing runs only on text that was read, and whichever step fails fills `problem`. When
    // reading fails, `root` keeps what it held before.
    if (!ReadSkinFile(path, text, problem) || !ParseLayout(text, path, root, problem)) {
        ReportSkinProblem(problem);
        return false;
    }
    return true;
}

// Adds to `resources` without clearing it, so a later entry replaces an earlier one of the same
// name.
bool ParseResourceTable(const QByteArray& text, const QString& file, std::map<QString, QString>& resources,
                        SkinProblem& problem) {
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Resource")) {
            const auto a = xml.attributes();
            const QString name = a.value("name").toString();
            const QString fileName = a.value("file").toString();
            // "XML_MAIN" is stored as "xml_main", so lookups need the lower-case name. Entries
            // lacking either value are skipped.
            if (!name.isEmpty() && !fileName.isEmpty()) resources[name.toLower()] = fileName;
        }
    }
    if (!xml.hasError()) return true;
    problem = At(xml, file, xml.errorString());
    return false;
}

bool ParseLanguageTexts(const QByteArray& text, const QString& file, std::map<std::string, std::string>& texts,
                        SkinProblem& problem) {
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Text")) {
            const std::string key = xml.attributes().value("key").toString().toStdString();
            // Moves the reader on to the end tag, so the key has to be taken first. A child
            // element inside Text counts as an error.
            const QString value = xml.readElementText();
            // Leaves before storing, so that a text cut off by the damage does not enter the
            // table.
            if (xml.hasError()) break;
            // Keys keep their case, unlike resource names. An empty text is stored too, and the
            // last duplicate wins.
            if (!key.empty()) texts[key] = value.toStdString();
        }
    }
    if (!xml.hasError()) return true;
    problem = At(xml, file, xml.errorString());
    return false;
}

}  // namespace tavrix::ui::qt
