#ifndef ZOBASE_ZOLOGIC_ICONTROL_LOGIC_H
#define ZOBASE_ZOLOGIC_ICONTROL_LOGIC_H

namespace zobase {
namespace zologic {

// What the host drives: one callLogic per cycle of its own timing.
class IControlLogic {
public:
    virtual ~IControlLogic() {}
    virtual void callLogic() = 0;
};

} // namespace zologic
} // namespace zobase

#endif
