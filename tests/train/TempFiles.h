// Scratch files of the training tests. CTest runs each case as a process of
// its own, side by side with others: a process keeps its files apart under
// one prefix and removes them (and the files the programs under test write
// next to them) when it ends.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline std::string Temp_Prefix()
{
  return "train-" + std::to_string(getpid()) + "-";
}

struct Temp_Cleanup {
  ~Temp_Cleanup()
  {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(::testing::TempDir(), ec))
      if (entry.path().filename().string().rfind(Temp_Prefix(), 0) == 0) std::filesystem::remove_all(entry.path(), ec);
  }
};

inline std::string Temp(const std::string& name)
{
  static Temp_Cleanup cleanup;
  return ::testing::TempDir() + Temp_Prefix() + name;
}
