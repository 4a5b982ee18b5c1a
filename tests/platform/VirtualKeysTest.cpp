/*
 * Checks that virtual key codes and keysyms map to each other, and what text `ShortcutTrigger`
 * builds from a modifier mask and a virtual key. Both tests are driven by tables, and each row is
 * traced by its key or trigger so that a failure names its case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/keys/VirtualKeys.h"

namespace ostrel::platform {
namespace {

TEST(VirtualKeys, MapToKeysymsAndBack) {
  struct Case {
    int32_t virtualKey;
    uint32_t keysym;
  };
  // Each row must map both ways, so no keysym here may belong to two virtual keys. Letters
  // round-trip through their lowercase keysym.
  for (const Case& c : std::vector<Case>{{65, 'a'},
                                         {90, 'z'},
                                         {48, '0'},
                                         {112, 0xffbe},
                                         {120, 0xffc6},
                                         {135, 0xffd5},
                                         {32, ' '},
                                         {13, 0xff0d},
                                         {96, 0xffb0},
                                         {46, 0xffff},
                                         {189, '-'}}) {
    SCOPED_TRACE(c.virtualKey);
    EXPECT_EQ(VirtualKeyToKeysym(c.virtualKey), c.keysym);
    EXPECT_EQ(KeysymToVirtualKey(c.keysym), c.virtualKey);
  }
  EXPECT_EQ(KeysymToVirtualKey('A'), 65);  // Shift+A reports the capital letter
  // The Shift, Control and Alt keysyms come back as virtual keys 16, 17 and 18. These three are
  // checked in one direction only.
  EXPECT_EQ(KeysymToVirtualKey(0xffe2), 16);
  EXPECT_EQ(KeysymToVirtualKey(0xffe3), 17);
  EXPECT_EQ(KeysymToVirtualKey(0xffe9), 18);
  // Zero, negative, unmapped and out-of-range codes all give keysym 0.
  for (int32_t unknown : {0, -5, 7, 256, 100000}) EXPECT_EQ(VirtualKeyToKeysym(unknown), 0u) << unknown;
  EXPECT_EQ(KeysymToVirtualKey(0x1008ff11), 0);  // a media key
}

// The keys the desktop is asked for, in the notation its portal takes.
TEST(VirtualKeys, NameTheShortcutTheDesktopIsAskedFor) {
  // These are bit flags combined with `|`. The expected triggers list them as CTRL, ALT, SHIFT in
  // that order, whichever bits are set.
  constexpr int32_t kAlt = 1, kCtrl = 2, kShift = 4;
  struct Case {
    int32_t modifiers;
    int32_t virtualKey;
    const char* trigger;
  };
  // Letters come out lowercase, as 82 gives r under SHIFT. A key with no name, such as 0 or 7,
  // gives an empty trigger even when a modifier is set.
  for (const Case& c : std::vector<Case>{{kCtrl | kAlt, 120, "CTRL+ALT+F9"},
                                         {kShift, 82, "SHIFT+r"},
                                         {kCtrl | kAlt | kShift, 48, "CTRL+ALT+SHIFT+0"},
                                         {0, 0x2c, "Print"},
                                         {kCtrl, 0x60, "CTRL+KP_0"},
                                         {kAlt, 0xbd, "ALT+minus"},
                                         {kCtrl, 0, ""},
                                         {kCtrl, 7, ""}}) {
    SCOPED_TRACE(c.trigger);
    EXPECT_EQ(ShortcutTrigger(c.modifiers, c.virtualKey), c.trigger);
  }
}

}  // namespace
}  // namespace ostrel::platform
