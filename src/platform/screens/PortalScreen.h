#pragma once

#include <memory>
#include <string>

#include "platform/ScreenSource.h"
#include "platform/screens/ScreenSourceFactory.h"

namespace ostrel::platform {

// The desktop as a Wayland session shares it: the desktop portal's screen
// cast (the share dialog the first time, the kept permission afterwards) read
// through PipeWire. nullptr, with a reason the user can act on in `error`,
// when there is no portal, the user declines, or PipeWire gives no pictures;
// `failure` says which.
std::unique_ptr<ScreenSource> openPortalScreen(const ScreenOpening& opening, std::string* error,
                                               ScreenFailure* failure);

}  // namespace ostrel::platform
