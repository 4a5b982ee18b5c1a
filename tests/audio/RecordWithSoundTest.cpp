/*
 * Checks end to end that `ostrel record --sound` stores the captured audio as a Music member
 * beside the screen data and the settings. A private sound server plays a 440 Hz tone and a
 * virtual 320×240 screen stands in for the display. The program records two seconds at five frames
 * a second into a scratch folder. A Python one-liner then opens the archive and prints a one-line
 * summary, which the test compares whole.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/PrivateSoundServer.h"
#include "support/CommandOutput.h"
#include "support/OstrelProcess.h"
#include "support/ScratchFolder.h"
#include "support/XvfbServer.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Members of the archive, then the Music member's RIFF tag, format, frame
// count, whether its data is whole frames and whether it carries sound.
std::string describeSound(const fs::path& archive) {
  // Member names without the ZIP UTF-8 flag come back from Python's zipfile decoded as cp437, so
  // they are re-encoded to get the raw bytes and decoded as GBK. At 8000 Hz two seconds is 16000
  // frames, and the accepted 14400 to 17600 is 10% either side of it. The samples are unpacked as
  // 16-bit little-endian. "Loud" means some sample's magnitude is above 3000.
  const std::string command =
      "/usr/bin/python3 -c \"import sys, zipfile, wave, io, struct\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "names = [i.filename.encode('cp437').decode('gbk') for i in z.infolist()]\n"
      "music = z.read('Music')\n"
      "w = wave.open(io.BytesIO(music))\n"
      "n = w.getnframes()\n"
      "data = w.readframes(n)\n"
      "samples = struct.unpack('<%dh' % (len(data) // 2), data)\n"
      "loud = max(abs(s) for s in samples) > 3000\n"
      "print(','.join(names), music[:4].decode(), w.getnchannels(), w.getframerate(), 8 * w.getsampwidth(),\n"
      "      'about-2s' if 14400 <= n <= 17600 else n, len(data) % w.getsampwidth() == 0, loud)\n\" '" +
      archive.string() + "'";
  return testing::commandOutput(command);
}

TEST(RecordWithSound, TwoSecondsWithSoundCarryAMusicMember) {
  testing::PrivateSoundServer sound;
  ASSERT_TRUE(sound.ok()) << sound.error();
  // The tone must already be playing, or the Music member would hold only silence and the last
  // field would print False.
  ASSERT_TRUE(sound.playTone(440));
  test::XvfbServer screen({320, 240});
  ASSERT_TRUE(screen.running()) << screen.error();

  testing::ScratchFolder folder;
  ASSERT_EQ(testing::runOstrel(screen.display(), folder / "cache",
                               {"record", "--sound", "--out", (folder / "clip.ORec").string(), "--seconds",
                                "2", "--fps", "5"}),
            0);
  EXPECT_EQ(describeSound(folder / "clip.ORec"),
            "录制文件Temp,Config,Music RIFF 1 8000 16 about-2s True True\n");
}

}  // namespace
}  // namespace ostrel
