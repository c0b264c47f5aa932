// makeVariableInfo from arbitrary texts and flags.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "zobase/src/Exception.h"
#include "zobase/src/LexicalCastHelpers.h"
#include "zobase/src/Type.h"
#include "zobase/src/VariableInfo.h"

using namespace zobase;

namespace {

// The array holds nine names; takeTypeName picks with % 9, so adding or dropping a name means
// changing that number too.
const char* const TYPE_NAMES[] = {"T_INT",          "T_UINT",   "T_UINTHEX", "T_LONGLONG", "T_ULONGLONG",
                                  "T_ULONGLONGHEX", "T_STRING", "T_ALERT",   "T_UNKNOWN"};

// Mostly a valid type name (with surroundings), sometimes raw text.
std::string takeTypeName(korvanefuzz::FuzzInput& in) {
    // One byte decides everything: below 0xC0 it picks a listed name, and bit 0x40 wraps that name
    // in spaces and extra text. Selector 0x41 is 65, and 65 % 9 is 2, so it gives T_UINTHEX with
    // surroundings.
    const std::uint8_t selector = in.byte();
    if (selector < 0xC0) {
        std::string name = TYPE_NAMES[selector % 9];
        if (selector & 0x40) {
            name = " " + name + " " + in.text(8);
        }
        return name;
    }
    return in.text(24);
}

// The flag is read before any text, so an absent value and a present but empty one remain separate
// cases.
OptionalStringValue takeOptionalText(korvanefuzz::FuzzInput& in) {
    if (in.flag()) {
        return OptionalStringValue();
    }
    return OptionalStringValue(in.text(48));
}

// What the description's stored value must be: the text converted for the type.
bool sameAsConverted(Type type, const OptionalStringValue& text, const OptionalVariantValue& stored) {
    // An absent text must leave the field absent; a default made up in its place fails here.
    if (!text) {
        return !stored;
    }
    return stored && *stored == getVariantFromString(type, text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvanefuzz::FuzzInput in(data, size);
    const std::string typeName = takeTypeName(in);
    // One byte carries five access flags, and bit 32 chooses how infoFlags is read. A value of 40
    // is 32 + 8: just externalWritable is set and infoFlags takes a full 32-bit integer.
    const std::uint8_t access = in.byte();
    const bool readable = access & 1, writable = access & 2;
    const bool externalReadable = access & 4, externalWritable = access & 8;
    const bool extraFlag = access & 16;
    // The narrow form gives 0 to 7, so combinations of the three lowest flags turn up often; the
    // wide form also reaches bits without a meaning.
    const VariableInfoFlags infoFlags =
        (access & 32) ? in.integer<std::uint32_t>() : static_cast<VariableInfoFlags>(in.byte() % 8);
    const OptionalStringValue defaultText = takeOptionalText(in);
    const OptionalStringValue maxText = takeOptionalText(in);
    const OptionalStringValue minText = takeOptionalText(in);
    const std::string name = in.text(32);
    // Takes whatever input is left, so it has to be read after every other field.
    const std::string extraText = in.rest();

    try {
        const VariableInfo info =
            makeVariableInfo(name, typeName, readable, writable, externalReadable, externalWritable,
                             defaultText, maxText, minText, extraText, extraFlag, infoFlags);
        // The raw text is parsed again, surroundings included, and must give the type that
        // makeVariableInfo stored.
        const Type type = getTypeFromString(typeName);
        FUZZ_CHECK(info.type == type, typeName);
        FUZZ_CHECK(info.name == name && info.extraText == extraText && info.extraFlag == extraFlag &&
                       info.infoFlags == infoFlags,
                   "a carried field changed");
        FUZZ_CHECK(info.readable == readable && info.writable == writable &&
                       info.externalReadable == externalReadable && info.externalWritable == externalWritable,
                   "an access flag changed");
        if (type == T_UNKNOWN) {
            // Without a known type there is nothing to convert a text to, so success is allowed
            // only when all three values are absent.
            FUZZ_CHECK(!defaultText && !maxText && !minText, "a T_UNKNOWN value was accepted");
            FUZZ_CHECK(!info.defaultValue && !info.minValue && !info.maxValue, typeName);
        } else {
            // Default, maximum and minimum arrive in that order and are stored by meaning.
            FUZZ_CHECK(sameAsConverted(type, defaultText, info.defaultValue), "default");
            FUZZ_CHECK(sameAsConverted(type, maxText, info.maxValue), "maximum");
            FUZZ_CHECK(sameAsConverted(type, minText, info.minValue), "minimum");
            // Either flag is enough to demand a variable that is written but not read from
            // outside. Other access combinations must have been refused with an exception before
            // this point.
            if (infoFlags & (VIF_PARAMETER | VIF_PARAMETER_ALT)) {
                FUZZ_CHECK(!externalReadable && externalWritable,
                           "a parameter variable broke its access rule");
            }
        }
    } catch (const ArgumentException& error) {
        // The exceptions caught here are the accepted refusals, and each still has to pass
        // checkLocated. Any other exception leaves the function and ends the run as a failure.
        korvanefuzz::checkLocated(error);
    } catch (const BadTypeException& error) {
        korvanefuzz::checkLocated(error);
    } catch (const TypeNotFoundException& error) {
        korvanefuzz::checkLocated(error);
    } catch (const ValueLexicalCastException& error) {
        korvanefuzz::checkLocated(error);
    } catch (const TypeMarshallingException& error) {
        korvanefuzz::checkLocated(error);
    }
    return 0;
}
