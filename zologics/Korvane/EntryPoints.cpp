/*
 * Connects korvane::Logic to the generic factory, which calls createKorvaneLogic once for each
 * configured instance.
 */
#include "zologics/Korvane/EntryPoints.h"

#include <boost/make_shared.hpp>

#include "zobase/src/zologic/LogicFactory.h"
#include "zologics/Korvane/Logic.h"

namespace {

// Reported to the host only; the factory compares configurations with Logic::VERSION instead.
const int ZOBASE_MAJOR = 1;
const int ZOBASE_MINOR = 0;
const int ZOBASE_PATCH = 0;

// Header before manager on the factory's side, manager before header on the logic's.
boost::shared_ptr<zobase::zologic::IControlLogic> createKorvaneLogic(
    const zobase::zologic::LogicConfig::ConfigSection& section,
    const zobase::zologic::LogicConfig::InstanceDefinition& instance,
    const zobase::zologic::LogicConfig::HeaderInfo& header, zobase::IZoManager& manager) {
    return boost::make_shared<korvane::Logic>(section, instance, manager, header);
}

} // namespace

extern "C" {

void getZobaseVersion(int& major, int& minor, int& patch) {
    major = ZOBASE_MAJOR;
    minor = ZOBASE_MINOR;
    patch = ZOBASE_PATCH;
}

boost::shared_ptr<zobase::zologic::ILogicFactory> getLogicFactory() {
    // Every call makes a new factory. requiresQualifier keeps its default of false, so a
    // configuration with a qualifier, even an empty one, is not supported.
    return boost::make_shared<zobase::zologic::LogicFactory>(
        korvane::Logic::TYPE, korvane::Logic::VERSION, zobase::zologic::LogicCreator(&createKorvaneLogic));
}

} // extern "C"
