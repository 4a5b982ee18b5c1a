/*
 * Holds the usage texts of each command and of the whole program as string views over literals,
 * and picks one by command name. commandUsage scans a small name-to-text table and falls back to
 * the program text. CommandLine prints these texts for --help and for "COMMAND --help". "play" has
 * a text here although CommandLine's handler table has no entry for it. The version comes from
 * OSTREL_VERSION as the build defines it.
 */
#include "cli/CommandUsage.h"

#include <array>
#include <utility>

#ifndef OSTREL_VERSION
// A build that defines no OSTREL_VERSION reports "unknown" from programVersion.
#define OSTREL_VERSION "unknown"
#endif

namespace ostrel::cli {

namespace {

// Each text views a string literal, so the data() pointer that callers hand to fputs and
// fprintf("%s") ends in a NUL. Any new text must stay a literal for that to hold.
constexpr std::string_view kRecord =
    "usage: ostrel record [--out FILE.ORec [--replace]] [--seconds S] [--fps 1..25]\n"
    "                     [--kind jpeg|png|bmp] [--layered] [--cache DIR] [--screen x11|portal]\n"
    "                     [--overlay-x X --overlay-y Y --overlay-text TEXT]\n"
    "  Records the screen until Ctrl+C or SIGTERM (or for S seconds) and packs it into\n"
    "  FILE.ORec; without --out, into the next free 录像N.ORec in the current folder.\n"
    "  The screen is the desktop portal's in a Wayland session, else the X11 display\n"
    "  $DISPLAY; --screen (or OSTREL_SCREEN) chooses.\n"
    "  An existing FILE.ORec is recorded over only with --replace.\n"
    "  SIGUSR1 pauses and resumes.\n";
constexpr std::string_view kRecover =
    "usage: ostrel recover [--cache DIR]... [--out DIR] [--list | --discard]\n"
    "  Saves the recordings a crash left unfinished (or lists, or deletes them).\n";
constexpr std::string_view kInfo =
    "usage: ostrel info FILE.ORec [--json]\n"
    "  Describes a recording: members, frames, regions, duration.\n";
constexpr std::string_view kExport =
    "usage: ostrel export FILE.ORec [--size WxH] (--frame N | --at T | --all) --out PATH\n"
    "  Writes the picture after frame N, the picture on screen at time T (seconds or\n"
    "  [h:]mm:ss), or every frame, as PNG; the last frame when none is named.\n"
    "       ostrel export FILE.ORec --out CLIP.(mp4|mkv|webm|gif|webp) [--replace] [--size WxH]\n"
    "                     [--from T] [--to T] [--crf N] [--cfr] [--fps N] [--no-overlay]\n"
    "  Writes the recording as a video (H.264, VP9) or animation (GIF, WebP); T in seconds\n"
    "  or [h:]mm:ss; --fps for GIF and WebP (default 10); --cfr a constant frame rate.\n"
    "  An existing CLIP is written over only with --replace.\n";
constexpr std::string_view kPlay =
    "usage: ostrel play FILE.ORec [--at T] [--speed X]\n"
    "  Plays a recording in the player window, from time T (seconds or [h:]mm:ss)\n"
    "  at X times its speed (0.25 to 8).\n";
constexpr std::string_view kProgram =
    "usage: ostrel                 start the desktop application\n"
    "       ostrel record [--out FILE.ORec] [--seconds S] [--fps 1..25] [--kind jpeg|png|bmp]\n"
    "                     [--layered] [--overlay-x X --overlay-y Y --overlay-text TEXT] [--cache DIR]\n"
    "                     [--screen x11|portal]\n"
    "                              record the screen (Wayland through the desktop portal, or\n"
    "                              X11) until Ctrl+C (or for S seconds)\n"
    "                              (SIGINT/SIGTERM stop, SIGUSR1 pauses and resumes)\n"
    "       ostrel recover [--cache DIR]... [--out DIR] [--list | --discard]\n"
    "                              save the recordings a crash left unfinished (or list,\n"
    "                              or delete them)\n"
    "       ostrel info FILE.ORec [--json]\n"
    "                              describe a recording: members, frames, regions, duration\n"
    "       ostrel export FILE.ORec [--size WxH] (--frame N | --at T | --all) --out PATH\n"
    "                              write the picture after frame N, at time T (or every\n"
    "                              frame) as PNG\n"
    "       ostrel export FILE.ORec --out CLIP.mp4|.mkv|.webm|.gif|.webp [--replace] [--size WxH]\n"
    "                     [--from T] [--to T] [--crf N] [--cfr] [--fps N] [--no-overlay]\n"
    "                              write the recording as a video or animation\n"
    "       ostrel play FILE.ORec [--at T] [--speed X]\n"
    "                              play a recording in the player window, from time T\n"
    "                              (seconds or [h:]mm:ss) at X times its speed\n"
    "       ostrel COMMAND --help  show the usage of one command\n"
    "       ostrel --version       show the version\n";

// The array's size is fixed at 5. An extra entry without raising it fails to compile, while
// raising it without an entry leaves a pair with empty views that an empty name would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCommands = {{
    {"record", kRecord},
    {"recover", kRecover},
    {"info", kInfo},
    {"export", kExport},
    {"play", kPlay},
}};

}  // namespace

// Exact, case-sensitive match against the table. "Record", "" or "help" finds no entry and gets
// kProgram.
std::string_view commandUsage(std::string_view command) {
  for (const auto& [name, usage] : kCommands) {
    if (name == command) return usage;
  }
  return kProgram;
}

// The macro expands to a string literal, so the returned view never dangles.
std::string_view programVersion() { return OSTREL_VERSION; }

}  // namespace ostrel::cli
