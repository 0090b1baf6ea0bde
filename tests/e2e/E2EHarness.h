// Runs the built programs in a scratch directory and collects what they print.
#pragma once
#include <string>

struct RunResult {
  int status = -1;
  std::string out, err;
};

class Scratch {
 public:
  Scratch();
  ~Scratch();
  const std::string& Dir() const { return dir; }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  void Write(const std::string& name, const std::string& text) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

  // Runs "zelkan args" inside the scratch directory with ZELKAN_DIR set to the
  // bundled data directory (or to data_dir when given), standard input from input.
  RunResult Zelkan(const std::string& args, const std::string& input = "", const char* data_dir = DATA_DIR) const;
  RunResult Command(const std::string& command_line, const std::string& input = "") const;

 private:
  std::string dir;
};

std::string Fixture(const std::string& name);  // contents of a fixture file
std::string Fixture_Path(const std::string& name);
