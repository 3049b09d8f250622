#include "tools/find/reports.h"

#include <algorithm>

namespace nFind {

namespace {

// The rows in columns, one line each (columnLines).
void printColumns(const std::vector<std::vector<std::string>>& rows, std::ostream& out)
{
    for (const std::string& line : columnLines(rows)) {
        out << line << '\n';
    }
}

}  // namespace

std::vector<std::string> columnLines(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::string> lines;
    if (rows.empty()) {
        return lines;
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t column = 0; column < row.size() && column < widths.size(); ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    auto printRow = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t column = 0; column < row.size() && column < widths.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size()) {
                line += std::string(widths[column] - row[column].size() + 2, ' ');
            }
        }
        lines.push_back(line);
    };
    printRow(rows.front());
    std::vector<std::string> rule;
    for (std::size_t column = 0; column < widths.size(); ++column) {
        // The last column's rule is as long as its heading, not its widest cell.
        rule.emplace_back(column + 1 < widths.size() ? widths[column] : rows.front()[column].size(), '-');
    }
    printRow(rule);
    for (std::size_t row = 1; row < rows.size(); ++row) {
        printRow(rows[row]);
    }
    return lines;
}

void printTable(const std::vector<nHost::sFoundDevice>& devices, std::ostream& out)
{
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"Index", "Model", "Manufacturer", "Serial number", "Part number"});
    for (const nHost::sFoundDevice& device : devices) {
        rows.push_back(
            {std::to_string(device.index), device.model, device.manufacturer, device.serialNumber, device.partNumber});
    }
    printColumns(rows, out);
    out << devices.size() << (devices.size() == 1 ? " device" : " devices") << " found\n";
}

nlohmann::ordered_json listingJson(const std::vector<nHost::sFoundDevice>& devices)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const nHost::sFoundDevice& device : devices) {
        list.push_back({{"index", device.index},
                        {"model", device.model},
                        {"manufacturer", device.manufacturer},
                        {"serialNumber", device.serialNumber},
                        {"partNumber", device.partNumber}});
    }
    return {{"count", devices.size()}, {"devices", list}};
}

void printJsonDocument(const nlohmann::ordered_json& document, std::ostream& out)
{
    // The default error handler throws on invalid UTF-8; replace lets the output finish.
    out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

void printJson(const std::vector<nHost::sFoundDevice>& devices, std::ostream& out)
{
    printJsonDocument(listingJson(devices), out);
}

}  // namespace nFind
