#include "driver/load_file.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <iostream>

namespace ruvak {

namespace {

bool SameHostName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace

bool ReadLoadFile(const std::string& path, std::vector<LoadEntry>& entries) {
  std::ifstream in(path);
  if (!in) return false;
  entries.clear();
  LoadEntry entry;
  while (in >> entry.host) {
    if (entry.host.size() > kMaxHostName) break;
    if (!(in >> entry.count)) break;
    entries.push_back(entry);
  }
  return true;
}

int StartFromLoad(const std::vector<LoadEntry>& entries,
                  const std::function<StartResult(const LoadEntry&)>& start, std::ostream& out,
                  std::ostream& err) {
  int started = 0;
  int requested = 0;
  bool erred = false;
  for (const LoadEntry& entry : entries) {
    if (entry.count == 0) continue;
    out << "# Starting " << entry.count << " processes in " << entry.host << std::flush;
    if (entry.count > 0) requested += entry.count;
    StartResult result;
    if (requested > kMaxSlaves) {
      result.error = "\n\tMore than " + std::to_string(kMaxSlaves) + " processes requested";
    } else {
      result = start(entry);
    }
    if (result.started == 0) {
      err << result.error << std::flush;
      erred = erred || !result.error.empty();
      out << " --> ERROR";
    }
    out << "\n";
    started += result.started;
  }
  // Each error text starts its own line and ends none, so that several read as a list; one
  // line end after the last keeps the next message (an error naming no worker, say) from
  // being glued to it.
  if (erred) err << "\n" << std::flush;
  out << "# Total slaves started : " << started << "\n" << std::flush;
  return started;
}

bool IsThisMachine(const std::string& host) {
  if (SameHostName(host, "localhost") || host == "127.0.0.1") return true;
  const std::string name = HostName();
  return !name.empty() && SameHostName(host, name);
}

}  // namespace ruvak
