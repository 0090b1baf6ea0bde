/*
 * Writes each output under a temporary name and renames it when finished, so a partial result
 * never appears under its final name. The order is Prepare_Output_Folder, Open_Output,
 * Write_Output, Finish_Output, Commit_Output, and Keep_Outputs once the whole run has succeeded.
 * Until that last call, an exit handler deletes uncommitted files and empty folders made here. The
 * lists it works from are shared and guarded by one mutex.
 */
#include "annotate/OutputFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex Cleanup_Lock;
std::vector<std::string> Temporary_Files;
std::vector<std::string> Created_Folders;  // parents first
bool Cleanup_Registered = false;

void Remove_Leftovers()
{
  std::lock_guard<std::mutex> hold(Cleanup_Lock);
  for (const std::string& f : Temporary_Files) unlink(f.c_str());
  Temporary_Files.clear();
  // Children go before parents: a, a/b are removed as a/b, a. A folder holding a committed file
  // stays, since rmdir refuses it.
  for (auto it = Created_Folders.rbegin(); it != Created_Folders.rend(); ++it) rmdir(it->c_str());  // only when empty
  Created_Folders.clear();
}

// The caller must hold Cleanup_Lock, which protects the flag and keeps the handler from being
// registered twice.
void Register_Cleanup()
{
  if (!Cleanup_Registered) {
    atexit(Remove_Leftovers);
    Cleanup_Registered = true;
  }
}

}  // namespace

bool Prepare_Output_Folder(const std::string& dir, std::string& error)
{
  std::lock_guard<std::mutex> hold(Cleanup_Lock);
  Register_Cleanup();
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      error = "output folder " + dir + " is not a folder";
      return false;
    }
  } else {
    // Like mkdir -p: every missing folder on the way.
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
      // For "out/run" the prefixes are "out" and "out/run"; at npos substr yields the whole path.
      // Starting the search at 1 passes over the slash of an absolute path.
      const std::string part = dir.substr(0, slash);
      if (!part.empty() && stat(part.c_str(), &st) != 0) {
        if (mkdir(part.c_str(), 0777) != 0) {
          error = "cannot create output folder " + dir + ": " + strerror(errno);
          return false;
        }
        Created_Folders.push_back(part);
      }
      if (slash == std::string::npos) break;
    }
  }
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    error = "cannot write to output folder " + dir + ": " + strerror(errno);
    return false;
  }
  return true;
}

bool Open_Output(const std::string& dir, const std::string& name, Output_File& out, std::string& error)
{
  out.Final = dir + "/" + name;
  // The temporary file shares the folder of the final one, so the rename stays within one file
  // system.
  out.Temp = dir + "/." + name + ".XXXXXX";
  int fd = mkstemp(&out.Temp[0]);
  if (fd < 0) {
    error = "cannot write " + out.Final + ": " + strerror(errno);
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(Cleanup_Lock);
    Register_Cleanup();
    Temporary_Files.push_back(out.Temp);
  }
  // The mask can only be read by setting it, so it is put back at once and remembered. mkstemp
  // creates files private to the owner; with a mask of 022 the fchmod below gives 0644.
  static const mode_t Mask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
  }();
  fchmod(fd, 0666 & ~Mask);
  out.Stream = fdopen(fd, "w");
  if (!out.Stream) {
    close(fd);
    error = "cannot write " + out.Final + ": " + strerror(errno);
    return false;
  }
  return true;
}

// True means only that the stream took the text; buffered data can still fail to reach the disk,
// which Finish_Output reports.
bool Write_Output(Output_File& out, const std::string& text)
{
  return fwrite(text.data(), 1, text.size(), out.Stream) == text.size();
}

bool Finish_Output(Output_File& out, std::string& error)
{
  bool ok = fflush(out.Stream) == 0 && !ferror(out.Stream);
  // Saved because fclose, which must run even after a failed flush, can change errno.
  int saved = errno;
  if (fclose(out.Stream) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  out.Stream = nullptr;
  if (!ok) {
    error = "cannot write " + out.Final + ": " + strerror(saved);
    return false;
  }
  return true;
}

// Replaces any existing file of the final name. If the rename fails, the temporary file stays
// listed and is removed at exit.
bool Commit_Output(Output_File& out, std::string& error)
{
  if (rename(out.Temp.c_str(), out.Final.c_str()) != 0) {
    error = "cannot write " + out.Final + ": " + strerror(errno);
    return false;
  }
  std::lock_guard<std::mutex> hold(Cleanup_Lock);
  for (auto it = Temporary_Files.begin(); it != Temporary_Files.end(); ++it)
    if (*it == out.Temp) {
      Temporary_Files.erase(it);
      break;
    }
  return true;
}

void Keep_Outputs()
{
  std::lock_guard<std::mutex> hold(Cleanup_Lock);
  Temporary_Files.clear();
  Created_Folders.clear();
}
