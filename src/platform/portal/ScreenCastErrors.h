#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/portal/ScreenCastPortal.h"
#include "platform/portal/SdBusPointers.h"

// What the user is told when the portal conversation fails: in English, and
// each says what to do about it. The desktop program words its own by kind.
namespace ostrel::platform::portal {

ScreenCastError noSessionBusError(const std::string& reason);
// An error reply to `step` (a method of the portal).
ScreenCastError callError(const BusError& error, const char* step);
// A portal that is there but has no screen cast interface.
ScreenCastError noScreenCastError();
ScreenCastError callTimeoutError(const char* step, std::chrono::milliseconds bound);
// `dialog`: the answer waited for was a person's.
ScreenCastError responseTimeoutError(const char* step, std::chrono::milliseconds bound, bool dialog);
// A Response with a code other than 0 (1: the user cancelled).
ScreenCastError responseError(uint32_t code, const char* step);
ScreenCastError interruptedError();
// The bus connection broke, or an answer could not be read.
ScreenCastError brokenError(const char* step, const BusError& error);
// An answer that lacks what it must carry.
ScreenCastError incompleteAnswerError(const char* step, const char* missing);
ScreenCastError noScreenChosenError();
ScreenCastError noPipeWireError(const BusError& error);

}  // namespace ostrel::platform::portal
