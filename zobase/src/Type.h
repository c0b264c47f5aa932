#ifndef ZOBASE_TYPE_H
#define ZOBASE_TYPE_H

#include <cstdint>
#include <iosfwd>
#include <string>

namespace zobase {

enum Type : std::int32_t {
    T_INT = 0,
    T_UINT = 1,
    T_UINTHEX = 2,
    T_LONGLONG = 3,
    T_ULONGLONG = 4,
    T_ULONGLONGHEX = 5,
    T_STRING = 6,
    T_ALERT = 7,
    T_UNKNOWN = 8
};

// The type named by the first word of text; ArgumentException for any other word.
Type getTypeFromString(const std::string& text);
// The name text of type; ArgumentException outside T_INT..T_UNKNOWN.
std::string getTypeAsString(Type type);

} // namespace zobase

std::ostream& operator<<(std::ostream& stream, zobase::Type value);
std::istream& operator>>(std::istream& stream, zobase::Type& value);

#endif
