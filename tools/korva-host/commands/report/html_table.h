#pragma once
// The page's tables and paragraphs: every cell and paragraph is plain text, written through
// htmlText(); only the ids and class names, this program's own, are written as they are.

#include <string>
#include <vector>

namespace korvahost {

using Row = std::vector<std::string>;

struct TableLook {
    std::vector<const char*> rowClasses;  // one per row, or none (nullptr: no class)
    std::vector<bool> numberColumns;      // right-aligned, in tabular figures
};

std::string htmlTable(const std::string& id, const Row& headers, const std::vector<Row>& rows,
                      const TableLook& look = {});

// cssClass: class names of this program's own, or none.
std::string htmlParagraph(const std::string& text, const std::string& cssClass = "");

// A heading of a device's section: <h3 id="ID">TEXT</h3>.
std::string htmlHeading(const char* level, const std::string& id, const std::string& text);

}  // namespace korvahost
