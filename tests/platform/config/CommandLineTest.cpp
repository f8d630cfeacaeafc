/*
 * Checks how CommandLine::Parse divides an argument list into options and launch arguments, and
 * which options it refuses with a UsageError. The lists hold no program name; parsing starts at
 * the first element.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/config/CommandLine.h"

namespace platform::config {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CommandLineTest, OptionsComeFirstAndTheRestAreLaunchArguments) {
  // Options end at "open", so the second "--config" does not replace the file and "-v" is not
  // refused as unknown. Both ways of giving a value, as the next argument and after "=", are
  // covered.
  const auto line = CommandLine::Parse(
      {"--config", "/etc/k.toml", "--bundle-dir=/opt/b", "open", "--config", "x", "-v"});
  EXPECT_EQ(line.configFile, "/etc/k.toml");
  EXPECT_EQ(line.bundleDir, "/opt/b");
  EXPECT_FALSE(line.help);
  EXPECT_THAT(line.launchArguments, ElementsAre("open", "--config", "x", "-v"));
  EXPECT_EQ(line.LaunchArguments(), "open --config x -v");
}

TEST(CommandLineTest, LaunchArgumentsAreJoinedBySingleSpaces) {
  EXPECT_EQ(CommandLine::Parse({}).LaunchArguments(), "");
  EXPECT_EQ(CommandLine::Parse({"a"}).LaunchArguments(), "a");
  // The empty argument keeps its place between two separators, hence the two spaces before "c".
  EXPECT_EQ(CommandLine::Parse({"a b", "", "c"}).LaunchArguments(), "a b  c");
  // "--" ends the options; "-" alone is an argument.
  EXPECT_EQ(CommandLine::Parse({"--", "--help"}).LaunchArguments(), "--help");
  EXPECT_EQ(CommandLine::Parse({"-", "x"}).LaunchArguments(), "- x");
}

TEST(CommandLineTest, HelpAndLastValueOfARepeatedOption) {
  const auto line = CommandLine::Parse({"-h", "--config=a", "--config", "b"});
  EXPECT_TRUE(line.help);
  EXPECT_EQ(line.configFile, "b");
  EXPECT_THAT(line.launchArguments, IsEmpty());
  EXPECT_TRUE(CommandLine::Parse({"--help"}).help);
}

TEST(CommandLineTest, BadOptionsAreUsageErrors) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--verbose"}, "unknown option --verbose"},
      {{"-x", "a"}, "unknown option -x"},
      {{"--configs=a"}, "unknown option --configs=a"},
      {{"--config"}, "option --config needs a value"},
      {{"--config="}, "option --config needs a value"},
      {{"--bundle-dir"}, "option --bundle-dir needs a value"},
  };
  // The "--configs=a" case shows that an option name has to match whole, not just by its
  // beginning. An empty value after "=" counts as a missing one.
  for (const auto& [arguments, message] : cases) {
    try {
      CommandLine::Parse(arguments);
      ADD_FAILURE() << message;
    } catch (const UsageError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

}  // namespace
}  // namespace platform::config
