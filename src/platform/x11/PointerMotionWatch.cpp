#include "platform/x11/PointerMotionWatch.h"

#include <xcb/xinput.h>

#include "platform/x11/XcbPointers.h"

namespace ostrel::platform {

bool PointerMotionWatch::start(xcb_connection_t* connection, xcb_window_t root) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
  if (extension == nullptr || !extension->present) return false;
  // Raw events reach a root window's selection whatever window has the
  // pointer and whatever grab is active from version 2.1 on.
  XcbReply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
  if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))
    return false;
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{};
  mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
  mask.head.mask_len = 1;
  // Not keys: typing would wake a sleeping recorder for every key, and a
  // window manager that warps the pointer on a key redraws something too.
  mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
  XcbReply<xcb_generic_error_t> error(
      xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, root, 1, &mask.head)));
  if (error) return false;
  listenTo(extension->major_opcode);
  return true;
}

bool PointerMotionWatch::take(const xcb_generic_event_t& event) {
  if (opcode_ == 0 || (event.response_type & 0x7fu) != XCB_GE_GENERIC) return false;
  const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
  if (generic.extension != opcode_) return false;
  activity_ = true;
  return true;
}

bool PointerMotionWatch::mustAsk(Clock::time_point now) const {
  return opcode_ == 0 || activity_ || !everAsked_ || now - lastAsked_ >= kLongestUnaskedTime ||
         now - lastMoved_ < kFollowAfterMove;
}

void PointerMotionWatch::asked(Clock::time_point now, bool moved) {
  activity_ = false;
  everAsked_ = true;
  lastAsked_ = now;
  if (moved) lastMoved_ = now;
}

}  // namespace ostrel::platform
