/*
 * Translates between the interchange format's virtual-key numbers and X keysyms in both
 * directions, names keysyms and builds desktop shortcut strings. Digits, letters, F1 to F24 and
 * keypad digits are mapped arithmetically as contiguous runs. Every other key is found by a linear
 * search of kSingleKeys. ShortcutTrigger chains VirtualKeyToKeysym and KeysymName, so a key gets a
 * trigger only when both steps know it.
 */
#include "platform/keys/VirtualKeys.h"

#include <array>
#include <string>

namespace ostrel::platform {

namespace {

// One row of the lookup table. Several rows may share a virtual key (both Shifts are 0x10, Return
// and KP_Enter are 0x0d), and the first matching row wins in each direction.
struct KeyPair {
  int32_t virtualKey;
  uint32_t keysym;
  const char* name;  // the keysym's name
};

// Keys outside the letter, digit, function-key and keypad-digit runs.
constexpr std::array<KeyPair, 49> kSingleKeys{{
    {0x08, 0xff08, "BackSpace"},   {0x09, 0xff09, "Tab"},          {0x0d, 0xff0d, "Return"},
    {0x10, 0xffe1, "Shift_L"},     {0x10, 0xffe2, "Shift_R"},      {0x11, 0xffe3, "Control_L"},
    {0x11, 0xffe4, "Control_R"},   {0x12, 0xffe9, "Alt_L"},        {0x12, 0xffea, "Alt_R"},
    {0x12, 0xffe7, "Meta_L"},      {0x12, 0xffe8, "Meta_R"},       {0x13, 0xff13, "Pause"},
    {0x14, 0xffe5, "Caps_Lock"},   {0x1b, 0xff1b, "Escape"},       {0x20, 0x0020, "space"},
    {0x21, 0xff55, "Prior"},       {0x22, 0xff56, "Next"},         {0x23, 0xff57, "End"},
    {0x24, 0xff50, "Home"},        {0x25, 0xff51, "Left"},         {0x26, 0xff52, "Up"},
    {0x27, 0xff53, "Right"},       {0x28, 0xff54, "Down"},         {0x2c, 0xff61, "Print"},
    {0x2d, 0xff63, "Insert"},      {0x2e, 0xffff, "Delete"},       {0x5b, 0xffeb, "Super_L"},
    {0x5c, 0xffec, "Super_R"},     {0x5d, 0xff67, "Menu"},         {0x6a, 0xffaa, "KP_Multiply"},
    {0x6b, 0xffab, "KP_Add"},      {0x6c, 0xffac, "KP_Separator"}, {0x6d, 0xffad, "KP_Subtract"},
    {0x6e, 0xffae, "KP_Decimal"},  {0x6f, 0xffaf, "KP_Divide"},    {0x90, 0xff7f, "Num_Lock"},
    {0x91, 0xff14, "Scroll_Lock"}, {0xba, 0x003b, "semicolon"},    {0xbb, 0x003d, "equal"},
    {0xbc, 0x002c, "comma"},       {0xbd, 0x002d, "minus"},        {0xbe, 0x002e, "period"},
    {0xbf, 0x002f, "slash"},       {0xc0, 0x0060, "grave"},        {0xdb, 0x005b, "bracketleft"},
    {0xdc, 0x005c, "backslash"},   {0xdd, 0x005d, "bracketright"}, {0xde, 0x0027, "apostrophe"},
    {0x0d, 0xff8d, "KP_Enter"},
}};

// Bases of the arithmetic runs: the 24 F-key virtual keys map to consecutive keysyms from
// kKeysymF1, and the ten numpad virtual keys map to consecutive keysyms from kKeysymKeypad0.
constexpr int32_t kVirtualF1 = 0x70;
constexpr int32_t kVirtualF24 = 0x87;
constexpr uint32_t kKeysymF1 = 0xffbe;
constexpr int32_t kVirtualNumpad0 = 0x60;
constexpr uint32_t kKeysymKeypad0 = 0xffb0;

}  // namespace

// The runs are tried before the table. For example, F9 is 0x78, 0x78 - 0x70 = 8, so the result is
// 0xffbe + 8 = 0xffc6.
uint32_t VirtualKeyToKeysym(int32_t vk) {
  // Digits carry the same number in both schemes.
  if (vk >= '0' && vk <= '9') return static_cast<uint32_t>(vk);
  // The keyboard map lists the unshifted (lower-case) letter first.
  if (vk >= 'A' && vk <= 'Z') return static_cast<uint32_t>(vk - 'A' + 'a');
  if (vk >= kVirtualF1 && vk <= kVirtualF24) return kKeysymF1 + static_cast<uint32_t>(vk - kVirtualF1);
  if (vk >= kVirtualNumpad0 && vk <= kVirtualNumpad0 + 9)
    return kKeysymKeypad0 + static_cast<uint32_t>(vk - kVirtualNumpad0);
  // Where a virtual key has two rows, the earlier row wins, so 0x10 gives Shift_L and 0x0d gives
  // Return, never KP_Enter.
  for (const KeyPair& pair : kSingleKeys)
    if (pair.virtualKey == vk) return pair.keysym;
  // 0 is the agreed 'no such key' answer.
  return 0;
}

// Only lower-case letters are named here, matching what VirtualKeyToKeysym produces. An upper-case
// keysym finds no table row and yields an empty name.
std::string KeysymName(uint32_t keysym) {
  if ((keysym >= '0' && keysym <= '9') || (keysym >= 'a' && keysym <= 'z'))
    return std::string(1, char(keysym));
  // Example: 0xffc6 - 0xffbe + 1 = 9, giving "F9".
  if (keysym >= kKeysymF1 && keysym < kKeysymF1 + 24) return "F" + std::to_string(keysym - kKeysymF1 + 1);
  if (keysym >= kKeysymKeypad0 && keysym <= kKeysymKeypad0 + 9)
    return "KP_" + std::to_string(keysym - kKeysymKeypad0);
  for (const KeyPair& pair : kSingleKeys)
    if (pair.keysym == keysym) return pair.name;
  return {};
}

// The prefixes always come out in the order CTRL, ALT, SHIFT, whatever the bit order, and other
// bits are ignored. For example, modifiers 3 with F9 (0x78) gives "CTRL+ALT+F9".
std::string ShortcutTrigger(int32_t modifiers, int32_t virtualKey) {
  const std::string key = KeysymName(VirtualKeyToKeysym(virtualKey));
  // An unknown key yields no trigger at all, not a string made only of modifiers.
  if (key.empty()) return {};
  std::string trigger;
  if (modifiers & 2) trigger += "CTRL+";
  if (modifiers & 1) trigger += "ALT+";
  if (modifiers & 4) trigger += "SHIFT+";
  return trigger + key;
}

// Both letter cases fold to the upper-case virtual key ('a', 0x61, gives 0x41). The two runs
// reverse the arithmetic of VirtualKeyToKeysym.
int32_t KeysymToVirtualKey(uint32_t keysym) {
  if (keysym >= '0' && keysym <= '9') return static_cast<int32_t>(keysym);
  if (keysym >= 'A' && keysym <= 'Z') return static_cast<int32_t>(keysym);
  if (keysym >= 'a' && keysym <= 'z') return static_cast<int32_t>(keysym - 'a' + 'A');
  if (keysym >= kKeysymF1 && keysym < kKeysymF1 + 24)
    return kVirtualF1 + static_cast<int32_t>(keysym - kKeysymF1);
  if (keysym >= kKeysymKeypad0 && keysym <= kKeysymKeypad0 + 9)
    return kVirtualNumpad0 + static_cast<int32_t>(keysym - kKeysymKeypad0);
  // Searched by keysym, so Shift_L and Shift_R both give 0x10, and KP_Enter gives 0x0d just as
  // Return does.
  for (const KeyPair& pair : kSingleKeys)
    if (pair.keysym == keysym) return pair.virtualKey;
  return 0;
}

}  // namespace ostrel::platform
