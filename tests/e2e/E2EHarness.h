// Runs the built programs in a scratch directory and collects what they print.
#pragma once
#include <sstream>
#include <string>
#include <vector>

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

// The lines of a text, and the tab-separated fields of a line.
inline std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> Fields(const std::string& line)
{
  std::vector<std::string> f;
  std::istringstream in(line);
  for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
  return f;
}
