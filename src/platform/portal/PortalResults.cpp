#include "platform/portal/PortalResults.h"

#include <cstring>
#include <string_view>

namespace ostrel::platform::portal {

namespace {

// The signature inside the variant at the read position; empty when the
// next item is no variant.
std::string_view variantContents(sd_bus_message* message) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(message, &type, &contents) <= 0 || type != 'v' || !contents) return {};
  return contents;
}

// Reads a variant holding a string or an object path; skips any other.
bool readTextVariant(sd_bus_message* message, std::string& out) {
  const std::string_view contents = variantContents(message);
  if (contents != "s" && contents != "o") return sd_bus_message_skip(message, "v") >= 0;
  const char* text = nullptr;
  if (sd_bus_message_read(message, "v", contents.data(), &text) < 0) return false;
  out = text ? text : "";
  return true;
}

// Reads a variant holding `(ii)`; skips any other and leaves the pair alone.
bool readIntPair(sd_bus_message* message, int& first, int& second) {
  if (variantContents(message) != "(ii)") return sd_bus_message_skip(message, "v") >= 0;
  int32_t a = 0;
  int32_t b = 0;
  if (sd_bus_message_read(message, "v", "(ii)", &a, &b) < 0) return false;
  first = a;
  second = b;
  return true;
}

// Loops over the entries of an `a{sv}` at the read position, calling
// `onEntry(key)` with the read position on the entry's variant; onEntry
// reads or skips that variant.
template <typename OnEntry>
bool forEachEntry(sd_bus_message* message, OnEntry onEntry) {
  if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0) return false;
  for (;;) {
    const int entered = sd_bus_message_enter_container(message, 'e', "sv");
    if (entered < 0) return false;
    if (entered == 0) break;
    const char* key = nullptr;
    if (sd_bus_message_read_basic(message, 's', &key) < 0 || !onEntry(std::string_view(key ? key : "")))
      return false;
    if (sd_bus_message_exit_container(message) < 0) return false;
  }
  return sd_bus_message_exit_container(message) >= 0;
}

bool readStream(sd_bus_message* message, PortalStream& stream) {
  uint32_t node = 0;
  if (sd_bus_message_read_basic(message, 'u', &node) < 0) return false;
  stream.nodeId = node;
  const bool read = forEachEntry(message, [&](std::string_view key) {
    if (key == "position") return readIntPair(message, stream.x, stream.y);
    if (key == "size") return readIntPair(message, stream.width, stream.height);
    return sd_bus_message_skip(message, "v") >= 0;
  });
  // A size that cannot be one counts as no size: the stream's own format tells.
  if (stream.width <= 0 || stream.height <= 0) stream.width = stream.height = 0;
  return read;
}

// Reads a variant holding an array of structs with `contents` (such as
// "ua{sv}"), one struct at a time with `readItem`; skips a variant of any
// other type.
template <typename Item, typename ReadItem>
bool readStructs(sd_bus_message* message, std::string_view contents, std::vector<Item>& items,
                 ReadItem readItem) {
  const std::string array = "(" + std::string(contents) + ")";
  const std::string variant = "a" + array;
  if (variantContents(message) != variant) return sd_bus_message_skip(message, "v") >= 0;
  if (sd_bus_message_enter_container(message, 'v', variant.c_str()) <= 0 ||
      sd_bus_message_enter_container(message, 'a', array.c_str()) <= 0)
    return false;
  const std::string structContents(contents);
  for (;;) {
    const int entered = sd_bus_message_enter_container(message, 'r', structContents.c_str());
    if (entered < 0) return false;
    if (entered == 0) break;
    Item item;
    if (!readItem(message, item) || sd_bus_message_exit_container(message) < 0) return false;
    items.push_back(std::move(item));
  }
  return sd_bus_message_exit_container(message) >= 0 && sd_bus_message_exit_container(message) >= 0;
}

// One `(sa{sv})` of the shortcuts a BindShortcuts Response lists.
bool readShortcut(sd_bus_message* message, BoundShortcut& shortcut) {
  const char* id = nullptr;
  if (sd_bus_message_read_basic(message, 's', &id) < 0) return false;
  shortcut.id = id ? id : "";
  return forEachEntry(message, [&](std::string_view key) {
    if (key == "trigger_description") return readTextVariant(message, shortcut.triggerDescription);
    return sd_bus_message_skip(message, "v") >= 0;
  });
}

bool readUnsigned(sd_bus_message* message, uint32_t& value) {
  if (variantContents(message) != "u") return sd_bus_message_skip(message, "v") >= 0;
  return sd_bus_message_read(message, "v", "u", &value) >= 0;
}

}  // namespace

bool readPortalResults(sd_bus_message* message, PortalResults& results) {
  if (sd_bus_message_read_basic(message, 'u', &results.code) < 0) return false;
  return forEachEntry(message, [&](std::string_view key) {
    if (key == "session_handle") return readTextVariant(message, results.sessionHandle);
    if (key == "restore_token") return readTextVariant(message, results.restoreToken);
    if (key == "streams") return readStructs(message, "ua{sv}", results.streams, readStream);
    if (key == "shortcuts") return readStructs(message, "sa{sv}", results.shortcuts.emplace(), readShortcut);
    return sd_bus_message_skip(message, "v") >= 0;
  });
}

bool readScreenCastProperties(sd_bus_message* message, uint32_t& version, uint32_t& cursorModes) {
  return forEachEntry(message, [&](std::string_view key) {
    if (key == "version") return readUnsigned(message, version);
    if (key == "AvailableCursorModes") return readUnsigned(message, cursorModes);
    return sd_bus_message_skip(message, "v") >= 0;
  });
}

}  // namespace ostrel::platform::portal
