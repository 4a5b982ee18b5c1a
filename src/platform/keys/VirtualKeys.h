#pragma once

#include <cstdint>
#include <string>

namespace ostrel::platform {

// Hotkeys are kept as the interchange format's virtual-key numbers (65 for A,
// 120 for F9); X servers and Wayland keyboards speak keysyms. 0 means no such key on the other side.
uint32_t VirtualKeyToKeysym(int32_t virtualKey);
// Letters in either case give the same number; Shift, Ctrl and Alt give 16, 17, 18.
int32_t KeysymToVirtualKey(uint32_t keysym);

// The keysym's name ("a", "F9", "KP_0", "Print"), for the keys the numbers
// cover; empty for any other.
std::string KeysymName(uint32_t keysym);
// A key with modifiers (Alt 1, Ctrl 2, Shift 4) in the notation desktops
// take proposed shortcuts in: "CTRL+ALT+F9". Empty for a key without a name.
std::string ShortcutTrigger(int32_t modifiers, int32_t virtualKey);

}  // namespace ostrel::platform
