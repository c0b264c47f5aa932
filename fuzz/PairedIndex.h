#ifndef KORVANE_FUZZ_PAIRED_INDEX_H
#define KORVANE_FUZZ_PAIRED_INDEX_H

#include "zobase/src/Type.h"

namespace korvanefuzz {

// The Variant alternative each type is paired with, written out apart from the
// library so that a target can hold the library's values against it.
inline int pairedIndex(zobase::Type type) {
    switch (type) {
    case zobase::T_INT:
        return 0;
    case zobase::T_UINT:
    case zobase::T_UINTHEX:
        return 1;
    case zobase::T_LONGLONG:
        return 2;
    case zobase::T_ULONGLONG:
    case zobase::T_ULONGLONGHEX:
        return 3;
    case zobase::T_STRING:
        return 4;
    default:
        return 5;
    }
}

} // namespace korvanefuzz

#endif
