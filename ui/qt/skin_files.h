// The skin's files as data: layouts, the resource table and the language files, parsed with
// QtCore alone, and their problems reported on standard error with the file and the line.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavrix::ui::qt {

// What is wrong with a skin file: line 0 when the whole file is at fault (missing, unreadable).
struct SkinProblem {
    QString file;
    qint64 line = 0;
    qint64 column = 0;
    QString message;
};

// "tavrix: FILE, line L, column C: MESSAGE" on standard error, whatever the log setting: a
// damaged skin is for the user or the packager to mend and must not pass unnoticed.
void ReportSkinProblem(const SkinProblem& problem);

// Reads a skin file whole. False with the problem when it is missing, unreadable or larger
// than any skin file could be.
bool ReadSkinFile(const QString& path, QByteArray& text, SkinProblem& problem);

// One element of a layout, with the line it starts on.
struct LayoutNode {
    QString tag;
    std::vector<std::pair<QString, QString>> attributes;
    std::vector<LayoutNode> children;
    qint64 line = 0;
    // The value of an attribute, its name matched without regard to case; empty when absent.
    QString Attribute(const char* name) const;
};

// Elements nested deeper than this make a layout damaged (the window is built recursively).
constexpr size_t kMaxLayoutDepth = 64;

// Parses a layout. False, with the problem's line and column, when the text is not
// well-formed XML, has no root element or nests too deep; `root` is then empty. `file` only
// names the file in the problem.
bool ParseLayout(const QByteArray& text, const QString& file, LayoutNode& root, SkinProblem& problem);
// Reads and parses a layout file, reporting a problem itself.
bool ReadLayoutFile(const QString& path, LayoutNode& root);

// The resource table (res.xml): <Resource name= file=> entries, lower-case name to file. A
// damaged table keeps the entries before the damage and gives false with the problem.
bool ParseResourceTable(const QByteArray& text, const QString& file, std::map<QString, QString>& resources,
                        SkinProblem& problem);

// A language file: <Text key=>text</Text> entries. A damaged file keeps the texts before the
// damage and gives false with the problem.
bool ParseLanguageTexts(const QByteArray& text, const QString& file, std::map<std::string, std::string>& texts,
                        SkinProblem& problem);

}  // namespace tavrix::ui::qt
