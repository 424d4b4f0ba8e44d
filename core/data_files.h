#pragma once
// The data that comes with the program (the radial densities N<Z>.den of the free atoms):
// looked for in the table directory first, then beside the program, as it sits in the
// build tree (<source>/build/ruvak with <source>/Tables/) or installed
// (<prefix>/bin/ruvak with <prefix>/share/ruvak/).

#include <string>
#include <vector>

namespace ruvak {

// Directory of the running executable, with a trailing '/'; empty when unknown. In a
// process that is not the program (a Python interpreter), the directory of the program
// whose data it uses, once set.
std::string ExecutableDirectory();
void SetProgramDirectory(const std::string& directory);

// The directories, each ending in '/', where data that comes with the program is looked for
// after `primary`: <exe>/../Tables/, <exe>/../share/ruvak/, <exe>/Tables/.
std::vector<std::string> DataDirectories(const std::string& primary);

// `primary` + `name` when that file exists, else the first existing file `name` in the
// program's data directories, else `primary` + `name` (so that a message names the place
// the user chose).
std::string FindDataFile(const std::string& primary, const std::string& name);

}  // namespace ruvak
