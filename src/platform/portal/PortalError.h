#pragma once

#include <string>

namespace ostrel::platform::portal {

// Why a conversation with the desktop portal came to nothing; each kind asks
// the user for something else.
enum class PortalFailure {
  None,
  PortalMissing,  // no portal, or one without the interface: install one
  Cancelled,      // the user said no in the desktop's dialog
  Refused,        // the portal or its backend ended the request with an error
  TimedOut,       // no answer within the bound
  Interrupted,    // the caller asked to stop while we waited
};

struct PortalError {
  PortalFailure kind = PortalFailure::None;
  std::string message;  // English, says what to do
};

// The portal interface a conversation is about, for the words of its errors.
enum class PortalFeature { ScreenCast, GlobalShortcuts };

}  // namespace ostrel::platform::portal
