// The compiled half of the Python module `ruvak`: the library's run, check and one-ion
// calls, with the library's errors turned into the module's exceptions. Like the program's
// entry, it takes the table folders from TABLES3DDIR and EDTDIR and hands them to the calls. The
// Python half (ruvak/__init__.py) prepares the input and the working directory and reads the
// results.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>

#include "core/data_files.h"
#include "core/error.h"
#include "core/log.h"
#include "driver/library_run.h"
#include "driver/options.h"
#include "driver/progress.h"
#include "driver/run_modes.h"

namespace py = pybind11;

namespace ruvak {
namespace {

// Ctrl-C during a run asks it to stop after the ion being collected, as an interrupt asks
// the program; the run then reports and returns what it has.
extern "C" void StopOnInterrupt(int) {
  StopRequested = 1;
}

// Discards what it is given: the program's standard output (banner, per-ion lines, reports)
// has no reader in an interpreter; its results come back as values.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// For the length of a call: standard output discarded, SIGINT stops the run, the
// progress listener set; all restored when it ends, also by an error.
class RunScope {
 public:
  explicit RunScope(py::object progress) : progress_(std::move(progress)) {
    StopRequested = 0;
    std::cout.flush();
    saved_ = std::cout.rdbuf(&null_);
    RedirectLog(&quiet_, nullptr);
    previous_ = std::signal(SIGINT, StopOnInterrupt);
    if (!progress_.is_none()) {
      SetProgressListener([this](int simulation, int simulations, uint32_t done, uint32_t total) {
        progress_(simulation, simulations, done, total);
      });
    }
  }
  ~RunScope() {
    SetProgressListener(nullptr);
    std::signal(SIGINT, previous_);
    RedirectLog(nullptr, nullptr);
    std::cout.rdbuf(saved_);
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  py::object progress_;
  NullBuffer null_;
  std::ostream quiet_{&null_};
  std::streambuf* saved_ = nullptr;
  void (*previous_)(int) = nullptr;
};

py::dict Run(const std::string& inputFile, const std::string& workerProgram, py::object progress) {
  int status = 0;
  bool interrupted = false;
  {
    RunScope scope(progress);
    status = RunAsLibrary({inputFile, workerProgram, TableFoldersFromEnvironment()});
    interrupted = StopRequested != 0;
    StopRequested = 0;
  }
  py::dict result;
  result["status"] = status;
  result["interrupted"] = interrupted;
  return result;
}

py::list Check(const std::string& inputFile) {
  py::list records;
  for (const InputFinding& finding : CheckInputFile(inputFile, TableFoldersFromEnvironment())) {
    records.append(py::make_tuple(finding.line, finding.keyword,
                                  py::bytes(finding.text).attr("decode")("latin-1")));
  }
  return records;
}

py::array_t<double> Positions(const FollowedPath& path) {
  const py::ssize_t n = static_cast<py::ssize_t>(path.steps.size()) + 1;
  py::array_t<double> positions({n, py::ssize_t{3}});
  auto out = positions.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < n; ++i) {
    const Vector& r = i + 1 < n ? path.steps[static_cast<size_t>(i)].position : path.finalPosition;
    out(i, 0) = r.x;
    out(i, 1) = r.y;
    out(i, 2) = r.z;
  }
  return positions;
}

py::dict Follow(const std::string& inputFile, py::object seeds) {
  const bool seeded = !seeds.is_none();
  const auto pair = seeded ? seeds.cast<std::pair<int, int>>() : std::pair<int, int>{0, 0};
  FollowedPath path;
  {
    RunScope scope{py::none()};
    path = FollowOneIon(inputFile, TableFoldersFromEnvironment(), seeded, pair.first, pair.second);
  }
  py::array_t<double> energies(static_cast<py::ssize_t>(path.steps.size()) + 1);
  py::array_t<int> partners(static_cast<py::ssize_t>(path.steps.size()));
  auto e = energies.mutable_unchecked<1>();
  auto k = partners.mutable_unchecked<1>();
  for (size_t i = 0; i < path.steps.size(); ++i) {
    e(static_cast<py::ssize_t>(i)) = path.steps[i].energy;
    k(static_cast<py::ssize_t>(i)) = path.steps[i].partners;
  }
  e(static_cast<py::ssize_t>(path.steps.size())) = path.finalEnergy;
  py::dict result;
  result["positions"] = Positions(path);
  result["energies"] = energies;
  result["partners"] = partners;
  result["status"] = path.statusName;
  result["status_code"] = path.status;
  return result;
}

}  // namespace
}  // namespace ruvak

PYBIND11_MODULE(_ruvak, module) {
  module.doc() = "RUVAK ion-implantation Monte Carlo: the compiled library calls";
  // The exceptions are the package's (ruvak/_errors.py): Error(message, status) and
  // InputError(message, status, keyword, line).
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const ruvak::InputError& e) {
      const py::object type = py::module_::import("ruvak._errors").attr("InputError");
      const py::object value =
          type(py::bytes(e.Text()).attr("decode")("latin-1"), e.Status(), e.Keyword(), e.Line());
      PyErr_SetObject(type.ptr(), value.ptr());
    } catch (const ruvak::Error& e) {
      const py::object type = py::module_::import("ruvak._errors").attr("Error");
      const py::object value = type(py::bytes(e.Text()).attr("decode")("latin-1"), e.Status());
      PyErr_SetObject(type.ptr(), value.ptr());
    }
  });
  module.def("set_program", &ruvak::SetProgramDirectory, py::arg("directory"),
             "The directory of the ruvak program whose data (radial densities) the runs use");
  module.def("run", &ruvak::Run, py::arg("input_file"), py::arg("worker_program"),
             py::arg("progress") = py::none());
  module.def("check", &ruvak::Check, py::arg("input_file"));
  module.def("follow_ion", &ruvak::Follow, py::arg("input_file"), py::arg("seeds") = py::none());
}
