/*
 * Turns the gateway file's register bindings into rows of text and prints them as an aligned table
 * or as CSV. Both printers take their rows from rowsOf, so order and content agree between the two
 * forms. The table needs two passes, one to find the widest cell of each column and one to print,
 * while CSV goes out row by row.
 */
#include "gateway/RegisterTable.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "gateway/DigitValue.h"
#include "hostkit/TrendFormat.h"

namespace korvanegw {

namespace {

using Row = std::vector<std::string>;

// The cells built in rowsOf follow this order and count: a column added here needs its cell there,
// as widths are indexed by position.
const Row HEADER = {"address", "document", "register", "type", "words", "word order", "scale", "offset",
                    "unit",    "access",   "variable", "description"};

std::vector<Row> rowsOf(const GatewayFile& file) {
    std::vector<const RegisterBinding*> sorted;
    for (const RegisterBinding& binding : file.modbus.registers) {
        sorted.push_back(&binding);
    }
    // Pointers are sorted, so the bindings keep their order in the file; they stay valid only
    // while it lives. Equal addresses keep the file's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const RegisterBinding* a, const RegisterBinding* b) {
        return std::make_pair(a->table, a->address) < std::make_pair(b->table, b->address);
    });
    std::vector<Row> rows;
    for (const RegisterBinding* b : sorted) {
        // Holding address 0 becomes 400001, input address 9 becomes 300010.
        const unsigned first = (b->table == RegisterTable::HOLDING ? 400001u : 300001u) + b->address;
        rows.push_back({std::to_string(b->address), std::to_string(first), tableName(b->table), typeName(b->type),
                        std::to_string(wordsOf(b->type)), wordsOf(b->type) > 1 ? orderName(b->order) : "-",
                        formatNumber(b->scale), formatNumber(b->offset), b->unit,
                        b->command >= 0 ? "read-write" : "read", b->variable, b->description});
    }
    return rows;
}

// Display width in characters, not bytes: units such as "°C" are UTF-8.
std::size_t widthOf(const std::string& text) {
    std::size_t width = 0;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a character and add nothing: "°C" is three bytes,
        // width 2.
        width += (c & 0xc0) != 0x80 ? 1 : 0;
    }
    return width;
}

} // namespace

void printRegisterTable(const GatewayFile& file, std::ostream& out) {
    if (!file.modbus.enabled) {
        out << file.fileName << " serves no Modbus registers (no modbus.server section)\n";
        return;
    }
    out << "Modbus TCP server " << file.modbus.listen << ":" << file.modbus.port << ", unit "
        << file.modbus.unitId << ". address: 0-based, as on the wire; document: 1-based with the table's "
        << "prefix (400001 holding, 300001 input).\n\n";
    std::vector<Row> rows = rowsOf(file);
    std::vector<std::size_t> widths;
    for (const std::string& cell : HEADER) {
        widths.push_back(widthOf(cell));
    }
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], widthOf(row[i]));
        }
    }
    auto line = [&](const Row& row) {
        std::string text;
        for (std::size_t i = 0; i < row.size(); ++i) {
            text += row[i];
            if (i + 1 < row.size()) {
                // Two spaces part the columns: "read" under a widest cell "read-write" gets 10 - 4
                // + 2 = 8.
                text += std::string(widths[i] - widthOf(row[i]) + 2, ' ');
            }
        }
        // An empty last cell would leave the padding before it at the line's end, so that is cut.
        out << text.substr(0, text.find_last_not_of(' ') + 1) << "\n";
    };
    line(HEADER);
    for (const Row& row : rows) {
        line(row);
    }
}

void printRegisterCsv(const GatewayFile& file, std::ostream& out) {
    auto line = [&](const Row& row) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            out << (i > 0 ? "," : "") << korvanekit::csvCell(row[i]);
        }
        out << "\n";
    };
    line(HEADER);
    for (const Row& row : rowsOf(file)) {
        line(row);
    }
}

} // namespace korvanegw
