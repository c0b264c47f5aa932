#ifndef KORVANE_GATEWAY_REGISTER_TABLE_H
#define KORVANE_GATEWAY_REGISTER_TABLE_H

#include <ostream>

#include "gateway/GatewayFile.h"

namespace korvanegw {

// The server's register map as the document an integrator loads into a
// management system: one row per binding in address order, holding before
// input. Addresses are given both ways: 0-based as on the wire, and 1-based
// with the table's prefix (40001, 30001) as documents write them.
void printRegisterTable(const GatewayFile& file, std::ostream& out);
// The same rows as CSV (cells quoted where they must be), with a header row.
void printRegisterCsv(const GatewayFile& file, std::ostream& out);

} // namespace korvanegw

#endif
