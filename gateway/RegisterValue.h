#ifndef KORVANE_GATEWAY_REGISTER_VALUE_H
#define KORVANE_GATEWAY_REGISTER_VALUE_H

#include <array>
#include <cstdint>

#include "gateway/ModbusSettings.h"

namespace korvanegw {

using RegisterWords = std::array<std::uint16_t, 4>; // the first wordsOf(type) are used

// A number as a register value: integers rounded to the nearest, floats to
// the nearest float32. False (words untouched) when it does not fit the type.
bool encodeRegister(RegisterType type, WordOrder order, long double number, RegisterWords& words);
// The number the words hold.
long double decodeRegister(RegisterType type, WordOrder order, const RegisterWords& words);

} // namespace korvanegw

#endif
