#pragma once

#include <systemd/sd-bus.h>

#include <memory>
#include <string>

namespace ostrel::platform::portal {

// sd-bus objects are reference counted; these hold one reference each.
struct BusUnref {
  // Flushing first lets a last Close reach the portal before the socket goes.
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct SlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;
// Dropping a slot removes its match or cancels its pending call.
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotUnref>;

// A D-Bus error name and message, copied out of sd-bus's own error struct.
struct BusError {
  std::string name;
  std::string message;
  bool empty() const { return name.empty(); }
  std::string text() const {
    if (message.empty() || name.empty()) return message.empty() ? name : message;
    return message + " (" + name + ")";
  }
};

}  // namespace ostrel::platform::portal
