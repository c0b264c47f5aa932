#ifndef ZOBASE_VARIABLE_INFO_H
#define ZOBASE_VARIABLE_INFO_H

#include <string>

#include "zobase/src/Type.h"
#include "zobase/src/VariableFlags.h"
#include "zobase/src/Variant.h"

namespace zobase {

// Description of a variable; the constructor checks the optional values
// against the type and the parameter-variable access rules.
struct VariableInfo {
    // Note the argument order: minimum, maximum, default.
    VariableInfo(const std::string& name, Type type, bool readable, bool writable, bool externalReadable,
                 bool externalWritable, const OptionalVariantValue& minValue,
                 const OptionalVariantValue& maxValue, const OptionalVariantValue& defaultValue,
                 const std::string& extraText, bool extraFlag, VariableInfoFlags infoFlags);

    std::string name;
    Type type;
    bool readable;
    bool writable;
    bool externalReadable;
    bool externalWritable;
    OptionalVariantValue defaultValue;
    OptionalVariantValue minValue;
    OptionalVariantValue maxValue;
    std::string extraText;
    bool extraFlag;
    VariableInfoFlags infoFlags;
};

// Note the argument order of the texts: default, maximum, minimum. Hosts call it positionally.
VariableInfo makeVariableInfo(const std::string& name, const std::string& typeName, bool readable,
                              bool writable, bool externalReadable, bool externalWritable,
                              const OptionalStringValue& defaultText, const OptionalStringValue& maxText,
                              const OptionalStringValue& minText, const std::string& extraText,
                              bool extraFlag, VariableInfoFlags infoFlags);

} // namespace zobase

#endif
