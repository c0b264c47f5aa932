/*
 * Gives the framework's errors one base under std::runtime_error, so a handler can catch a single
 * kind, the whole family or any std::exception and read the message through what().
 */
#ifndef ZOBASE_EXCEPTION_H
#define ZOBASE_EXCEPTION_H

#include <stdexcept>
#include <string>

namespace zobase {

// Common root of every error the framework throws; never thrown itself.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    ~Exception() override {}
};

// The base is named from the global scope, so the macro also works inside nested namespaces such
// as zologic. It leaves out the closing semicolon, which the place of use must supply.
#define ZOBASE_DECLARE_EXCEPTION(NAME)                                              \
    class NAME : public ::zobase::Exception {                                       \
    public:                                                                         \
        explicit NAME(const std::string& message) : ::zobase::Exception(message) {} \
    }

// These types add no members; the type itself tells a handler what went wrong.
ZOBASE_DECLARE_EXCEPTION(LogicException);
ZOBASE_DECLARE_EXCEPTION(VariableNotFoundException);
ZOBASE_DECLARE_EXCEPTION(IsNotReadableException);
ZOBASE_DECLARE_EXCEPTION(BadVariableTypeException);
ZOBASE_DECLARE_EXCEPTION(ArgumentException);
ZOBASE_DECLARE_EXCEPTION(BadTypeException);
ZOBASE_DECLARE_EXCEPTION(TypeNotFoundException);
ZOBASE_DECLARE_EXCEPTION(ValueLexicalCastException);
ZOBASE_DECLARE_EXCEPTION(TypeNotSupportedException);
ZOBASE_DECLARE_EXCEPTION(TypeMarshallingException);
ZOBASE_DECLARE_EXCEPTION(UnknownSourceException);
ZOBASE_DECLARE_EXCEPTION(UnknownStateException);
ZOBASE_DECLARE_EXCEPTION(UnknownFlagException);

namespace zologic {
ZOBASE_DECLARE_EXCEPTION(AlertNotFoundException);
} // namespace zologic

} // namespace zobase

#endif
