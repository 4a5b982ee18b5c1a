/*
 * Checks readPlayArguments on word lists as a command line gives them. An empty returned string
 * means success, and the file, start time in milliseconds and speed are read back. Otherwise the
 * message must contain the expected words.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/PlayArguments.h"

namespace ostrel::cli {
namespace {

TEST(PlayArguments, ReadsTheFileTheStartTimeAndTheSpeed) {
  struct Case {
    std::vector<std::string> words;
    std::string problem;  // a word of it; empty when the words are fine
    std::optional<int64_t> at;
    double speed = 1;
  };
  const Case cases[] = {
      {{"play", "a.ORec"}, "", std::nullopt, 1},
      {{"play", "a.ORec", "--at", "1:30", "--speed", "2"}, "", 90'000, 2},
      {{"play", "--speed", "0.25", "--at", "75", "a.ORec"}, "", 75'000, 0.25},
      {{"play", "a.ORec", "--speed", "8"}, "", std::nullopt, 8},
      {{"play"}, "no recording file", std::nullopt, 1},
      {{"play", "a.ORec", "b.ORec"}, "unexpected argument 'b.ORec'", std::nullopt, 1},
      {{"play", "a.ORec", "--at"}, "unexpected argument '--at'", std::nullopt, 1},
      {{"play", "a.ORec", "--at", "soon"}, "--at wants a time", std::nullopt, 1},
      {{"play", "a.ORec", "--speed", "16"}, "--speed wants a factor from 0.25 to 8", std::nullopt, 1},
      {{"play", "a.ORec", "--speed", "fast"}, "--speed", std::nullopt, 1},
      {{"play", "a.ORec", "--speed", "nan"}, "--speed", std::nullopt, 1},
  };
  for (const Case& test : cases) {
    // The copy keeps the strings alive and writable while `args` holds pointers into them.
    std::vector<std::string> words = test.words;
    std::vector<char*> args;
    for (auto& word : words) args.push_back(word.data());
    PlayArguments play;
    const std::string problem = readPlayArguments(args, play);
    SCOPED_TRACE(problem);
    if (test.problem.empty()) {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(play.file, "a.ORec");
      EXPECT_EQ(play.atMilliseconds, test.at);
      EXPECT_EQ(play.speed, test.speed);
    } else {
      EXPECT_NE(problem.find(test.problem), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace ostrel::cli
