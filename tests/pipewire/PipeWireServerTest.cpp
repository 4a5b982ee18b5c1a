/*
 * Checks that the test daemon runs in its own runtime folder open only to its owner, accepts a
 * client connection, and removes that folder once destroyed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/PipeWireServer.h"

namespace ostrel::test {
namespace {

TEST(PipeWireServerTest, RunsPrivatelyAndLeavesNothingBehind) {
  std::string folder;
  {
    PipeWireServer server;
    ASSERT_TRUE(server.running()) << server.error();
    folder = server.runtimeDir();
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    const int fd = server.connect();
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace ostrel::test
