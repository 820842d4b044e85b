/*
 * Builds a table, paragraph or heading as a string that the caller joins to its page. The look's
 * two vectors are matched to rows and columns by index, and either may be shorter than the table.
 */
#include "tools/korva-host/commands/report/html_table.h"

#include <sstream>

#include "tools/korva-host/commands/report/html_text.h"

namespace korvahost {

std::string htmlTable(const std::string& id, const Row& headers, const std::vector<Row>& rows,
                      const TableLook& look)
{
    std::ostringstream html;
    html << "<table id=\"" << id << "\">\n<thead><tr>";
    for (const std::string& header : headers) html << "<th>" << htmlText(header) << "</th>";
    html << "</tr></thead>\n<tbody>\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        html << "<tr";
        // A row past the end of rowClasses is written without a class, as one with nullptr is, so
        // the default look suits a table of any size.
        if (r < look.rowClasses.size() && look.rowClasses[r] != nullptr) {
            html << " class=\"" << look.rowClasses[r] << "\"";
        }
        html << ">";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // Columns past the end of numberColumns count as text.
            const bool number = c < look.numberColumns.size() && look.numberColumns[c];
            html << (number ? "<td class=\"number\">" : "<td>") << htmlText(rows[r][c]) << "</td>";
        }
        html << "</tr>\n";
    }
    html << "</tbody>\n</table>\n";
    return html.str();
}

std::string htmlParagraph(const std::string& text, const std::string& cssClass)
{
    return "<p" + (cssClass.empty() ? "" : " class=\"" + cssClass + "\"") + ">" + htmlText(text) +
           "</p>\n";
}

std::string htmlHeading(const char* level, const std::string& id, const std::string& text)
{
    return std::string("<") + level + " id=\"" + id + "\">" + htmlText(text) + "</" + level + ">\n";
}

}  // namespace korvahost
