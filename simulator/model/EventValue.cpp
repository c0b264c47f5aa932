/*
 * Converts between a full Variant and the compact form by visiting whichever alternative is held,
 * keeping the integer type both ways.
 */
#include "simulator/model/EventValue.h"

namespace korvanesim {

namespace {

struct Narrowed : boost::static_visitor<void> {
    // Takes the integer alternatives; for a text or an alert the non-template overloads win.
    template <typename Integer> void operator()(Integer value) const { *held = value; }
    void operator()(const std::string& text) const { *held = std::make_shared<const zobase::Variant>(text); }
    void operator()(const zobase::types::Alert& alert) const {
        *held = std::make_shared<const zobase::Variant>(alert);
    }
    // A pointer, so the const call operators can still write to the EventValue under construction.
    boost::variant<int, unsigned int, long long, unsigned long long, std::shared_ptr<const zobase::Variant>>*
        held;
};

struct Widened : boost::static_visitor<zobase::Variant> {
    template <typename Integer> zobase::Variant operator()(Integer value) const { return value; }
    zobase::Variant operator()(const std::shared_ptr<const zobase::Variant>& other) const { return *other; }
};

} // namespace

EventValue::EventValue(const zobase::Variant& value) {
    Narrowed narrowed;
    narrowed.held = &held;
    boost::apply_visitor(narrowed, value);
}

// A default-constructed EventValue holds its first alternative and yields int 0.
zobase::Variant EventValue::get() const { return boost::apply_visitor(Widened(), held); }

} // namespace korvanesim
