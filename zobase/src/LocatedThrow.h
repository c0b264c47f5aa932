#ifndef ZOBASE_LOCATED_THROW_H
#define ZOBASE_LOCATED_THROW_H

#include <string>

#include <boost/lexical_cast.hpp>

#include "zobase/src/Exception.h"

// Composes "[line]: file signature text"; a macro so that the three location
// pieces are those of the throw site.
#define ZOBASE_LOCATION_PREFIX()                                                              \
    (std::string("[") + boost::lexical_cast<std::string>(__LINE__) + "]: " + __FILE__ + " " + \
     __PRETTY_FUNCTION__ + " ")

#define ZOBASE_THROW(EXCEPTION, TEXT) throw EXCEPTION(ZOBASE_LOCATION_PREFIX() + (TEXT))

#endif
