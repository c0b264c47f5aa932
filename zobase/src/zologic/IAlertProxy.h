#ifndef ZOBASE_ZOLOGIC_IALERT_PROXY_H
#define ZOBASE_ZOLOGIC_IALERT_PROXY_H

namespace zobase {

// A host's handle on one configured alert.
class IAlertProxy {
public:
    virtual ~IAlertProxy() {}
    virtual void schedule() = 0;
    virtual void cancel() = 0;
};

} // namespace zobase

#endif
