#ifndef BENCH_MAPPER_RIG_H
#define BENCH_MAPPER_RIG_H

#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "reference-host/Manager.h"
#include "tests/support/MapperModeTable.h"
#include "zobase/src/zologic/IControlLogic.h"
#include "zobase/src/zologic/LogicConfig.h"

namespace bench {

// The benchmarked modes: the allocation tests' table.
typedef testsupport::MapperModeCase MapperMode;
inline const MapperMode* const MODES = testsupport::MAPPER_MODES;
constexpr int MODE_COUNT = testsupport::MAPPER_MODE_COUNT;

// Host variable names of one instance: "<instance>.<key>".
std::string hostName(int instance, const std::string& key);

// The mapper's settings and inputs for a mode, as (declaration key, value).
std::vector<std::pair<std::string, int>> modeValues(const MapperMode& mode);

// A configuration of `instances` mappers, each with `partners` extra
// variables: even ones imported from a host variable, odd ones exported to one.
zobase::zologic::LogicConfig makeMapperConfig(int instances, int partners);

// The reference host with every variable of the configuration registered and
// the partner sources and targets in place, plus the logics built through the
// plug-in's factory.
class MapperRig {
public:
    MapperRig(int instances, int partners);

    typedef std::vector<boost::shared_ptr<zobase::zologic::IControlLogic>> Logics;

    // The logics through the plug-in's own getLogicFactory; `through` defaults to the host.
    Logics build(zobase::IZoManager* through = nullptr);
    void create(zobase::IZoManager* through = nullptr) { logics = build(through); }
    void destroy() { Logics().swap(logics); }
    void apply(const MapperMode& mode);
    void cycleAll();

    refhost::Manager manager;
    zobase::zologic::LogicConfig config;
    Logics logics;

private:
    int instanceCount;
};

} // namespace bench

#endif
