#ifndef ZOBASE_ZOLOGIC_IALERT_PROXY_H
#define ZOBASE_ZOLOGIC_IALERT_PROXY_H

namespace zobase {

// A host's handle on one configured alert, handed out by
// IZoManager::getAlertProxy. The host owns it and keeps it valid for the life
// of the logic that asked for it; the library only calls schedule and cancel
// and never deletes it. What scheduling and cancelling mean is the host's; an
// exception from either passes unchanged to the logic that called.
class IAlertProxy {
public:
    virtual ~IAlertProxy() {}
    virtual void schedule() = 0;
    virtual void cancel() = 0;
};

} // namespace zobase

#endif
