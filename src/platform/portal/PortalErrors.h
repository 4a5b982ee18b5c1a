#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/portal/PortalError.h"
#include "platform/portal/SdBusPointers.h"

// What the user is told when the portal conversation fails: in English, and
// each says what to do about it. The desktop program words its own by kind.
namespace ostrel::platform::portal {

PortalError noSessionBusError(const std::string& reason, PortalFeature feature);
// The portal has no such method or interface: an older or smaller portal.
bool isUnknownMethod(const BusError& error);
// An error reply to `step` (a method of the portal).
PortalError callError(const BusError& error, const char* step, PortalFeature feature);
// A portal that is there but does not offer `feature`.
PortalError missingFeatureError(PortalFeature feature);
PortalError callTimeoutError(const char* step, std::chrono::milliseconds bound);
// `dialog`: the answer waited for was a person's.
PortalError responseTimeoutError(const char* step, std::chrono::milliseconds bound, bool dialog,
                                 PortalFeature feature);
// A Response with a code other than 0 (1: the user cancelled).
PortalError responseError(uint32_t code, const char* step, PortalFeature feature);
PortalError interruptedError(PortalFeature feature);
// The bus connection broke, or an answer could not be read.
PortalError brokenError(const char* step, const BusError& error);
// An answer that lacks what it must carry.
PortalError incompleteAnswerError(const char* step, const char* missing);
PortalError noScreenChosenError();
PortalError noPipeWireError(const BusError& error);

}  // namespace ostrel::platform::portal
