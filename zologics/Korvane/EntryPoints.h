#ifndef KORVANE_ENTRY_POINTS_H
#define KORVANE_ENTRY_POINTS_H

#include <boost/shared_ptr.hpp>

#include "zobase/src/zologic/ILogicFactory.h"

// The two unmangled symbols a host looks up after dlopen.
extern "C" {
void getZobaseVersion(int& major, int& minor, int& patch);
boost::shared_ptr<zobase::zologic::ILogicFactory> getLogicFactory();
}

typedef void (*GetZobaseVersionFunction)(int&, int&, int&);
typedef boost::shared_ptr<zobase::zologic::ILogicFactory> (*GetLogicFactoryFunction)();

#endif
