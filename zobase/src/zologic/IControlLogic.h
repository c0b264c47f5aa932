#ifndef ZOBASE_ZOLOGIC_ICONTROL_LOGIC_H
#define ZOBASE_ZOLOGIC_ICONTROL_LOGIC_H

namespace zobase {
namespace zologic {

// What the host drives: one callLogic per cycle of its own timing. A cycle
// reads the time from CLOCK_MONOTONIC, not from the host; a host that moves
// the time a logic sees sets that clock before the call (IZoManager).
class IControlLogic {
public:
    virtual ~IControlLogic() {}
    virtual void callLogic() = 0;
};

} // namespace zologic
} // namespace zobase

#endif
