// A seeded mutation fuzzer for the input reader and the value checks. Each input is an
// example input with a few token-level mutations (numbers replaced by extreme values,
// keywords dropped, swapped or repeated, bytes inserted, the file cut short); it is read
// as the master reads it, in a child process, which must end with a status of the
// documented table: a crash, a sanitizer report or an unknown status is a finding. An input
// the check accepts (no finding, as --check) then goes through the master's set-up of the
// run and of each simulation, which must not refuse it: the check and the run agree. Every
// input that ever made it crash is kept in fuzz_cases/ and replayed first.
//
// RUVAK_FUZZ_SECONDS bounds the time (default 60), RUVAK_FUZZ_SEED picks the sequence
// (default 1), RUVAK_FUZZ_FOUND names a directory that receives new findings.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/input_check.h"
#include "config/settings.h"
#include "config/value_checks.h"
#include "simulation/parameters.h"
#include "simulation/setup.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

namespace fs = std::filesystem;
using testing::EndLikeTheProgram;
using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

// Statuses of the exit-status table as the shell sees them.
const std::set<int> kDocumentedStatuses = {
    0,   255, 300 % 256, 301 % 256, 302 % 256, 303 % 256, 145, 146,       147,       148,
    149, 150, 151,       244,       245,       246,       247, 600 % 256, 601 % 256, 602 % 256};

// Values that have broken readers and physics before: zeros, signs, the ends of the
// double and int ranges, non-numbers and malformed numbers.
const char* const kExtremes[] = {"0",
                                 "-0",
                                 "-1",
                                 "1",
                                 "1e308",
                                 "-1e308",
                                 "1e-308",
                                 "1e-9",
                                 "1e9",
                                 "nan",
                                 "inf",
                                 "-inf",
                                 "2147483648",
                                 "-2147483649",
                                 "0x10",
                                 "1e",
                                 ".",
                                 "+",
                                 "99999999999999999999999999",
                                 "400",
                                 "0.0",
                                 "On",
                                 "Off",
                                 "[",
                                 "]",
                                 "1e-320",
                                 "-1e-9"};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool LooksNumeric(const std::string& word) {
  return !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' ||
                           word[0] == '+' || word[0] == '.');
}

// One mutation of the word list (or, for byte-level ones, of the text it joins into).
std::string Mutate(const std::string& text, std::mt19937_64& random) {
  std::vector<std::string> words = Words(text);
  if (words.empty()) return text + " 0";
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  const size_t at = pick(words.size());
  switch (random() % 8) {
    case 0:
    case 1: {  // a number becomes an extreme value
      std::vector<size_t> numbers;
      for (size_t i = 0; i < words.size(); ++i)
        if (LooksNumeric(words[i])) numbers.push_back(i);
      const size_t where = numbers.empty() ? at : numbers[pick(numbers.size())];
      words[where] = kExtremes[pick(std::size(kExtremes))];
      break;
    }
    case 2:  // a word goes
      words.erase(words.begin() + static_cast<long>(at));
      break;
    case 3:  // a word is repeated elsewhere
      words.insert(words.begin() + static_cast<long>(pick(words.size() + 1)), words[at]);
      break;
    case 4:  // two words swap
      std::swap(words[at], words[pick(words.size())]);
      break;
    case 5: {  // the file is cut short
      return text.substr(0, pick(text.size() + 1));
    }
    case 6: {  // a byte is inserted
      std::string changed = text;
      const char bytes[] = {'\0', '[', ']', '\n', ' ', '-', 'e', '.', '\xff', '9'};
      changed.insert(pick(changed.size() + 1), 1, bytes[pick(sizeof bytes)]);
      return changed;
    }
    default:  // a character of a word changes
      words[at][pick(words[at].size())] = static_cast<char>('0' + pick(75));
      break;
  }
  std::string joined;
  for (const std::string& word : words) joined += word + (random() % 6 == 0 ? "\n" : " ");
  return joined;
}

struct Outcome {
  int status = 0;  // shell status, 128 + n after signal n
  std::string err;
  // The input check accepted the input (as --check does: no finding) and the master's
  // set-up before its first ion then ended the process.
  bool acceptedThenRefused = false;
};

// Reads inputs as the master does (reader, checks, output directory, echo), in a child
// process running in `directory`. An input error ends the child as it ends the program, so the
// child serves inputs until one ends it and is started again for the next: a fork per
// input would cost more than the reading under the sanitizers.
class ReadingChild {
 public:
  explicit ReadingChild(std::string directory) : directory_(std::move(directory)) {}
  ~ReadingChild() { Stop(); }

  Outcome Read(const std::string& input) {
    WriteWholeFile(directory_ + "/case.in", input);
    WriteWholeFile(directory_ + "/err", "");
    if (pid_ <= 0) Start();
    Outcome outcome;
    char done = 0;
    if (::write(command_, "r", 1) == 1 && ::read(result_, &done, 1) == 1) {
      // 'a': the check accepted it, and the set-up follows; 'k': done.
      if (done == 'a' && ::read(result_, &done, 1) != 1) {
        outcome.status = Reap();
        outcome.acceptedThenRefused = true;
      }
    } else {
      outcome.status = Reap();
    }
    outcome.err = ReadWholeFile(directory_ + "/err");
    return outcome;
  }

 private:
  void Start() {
    int command[2], result[2];
    if (::pipe(command) != 0 || ::pipe(result) != 0) std::abort();
    std::signal(SIGPIPE, SIG_IGN);
    std::cout.flush();
    std::cerr.flush();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(command[1]);
      ::close(result[0]);
      Serve(command[0], result[1]);
    }
    ::close(command[0]);
    ::close(result[1]);
    command_ = command[1];
    result_ = result[0];
  }

  [[noreturn]] void Serve(int command, int result) {
    if (::chdir(directory_.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    const int err = ::open("err", O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(null, 1);
    ::dup2(err, 2);
    char request = 0;
    while (::read(command, &request, 1) == 1) {
      auto p = std::make_unique<Parameters>();
      SetDefaults(*p);
      std::string program = "ruvak", file = "case.in";
      char* argv[] = {program.data(), file.data(), nullptr};
      EndLikeTheProgram([&] {
        ReadInput(*p, 2, argv);
        if (!CheckReadInput(*p).empty()) return;
        // What the check accepts, the master's set-up (everything before its first ion but
        // the tables) must take.
        if (::write(result, "a", 1) != 1) return;
        SetUpRun(*p, 2, argv, IonWork::kCollects);
        int k = 0;
        for (const Simulation& simulation : p->Simulations) SetUpSimulation(*p, simulation, k++);
      });
      std::cout.flush();
      if (::write(result, "k", 1) != 1) break;
    }
    ::_exit(0);
  }

  int Reap() {
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    ::close(command_);
    ::close(result_);
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }

  // The child ends when its command pipe closes.
  void Stop() {
    if (pid_ <= 0) return;
    ::close(command_);
    ::waitpid(pid_, nullptr, 0);
    ::close(result_);
    pid_ = -1;
  }

  std::string directory_;
  pid_t pid_ = -1;
  int command_ = -1;
  int result_ = -1;
};

bool IsFinding(const Outcome& outcome) {
  return outcome.acceptedThenRefused || kDocumentedStatuses.count(outcome.status) == 0 ||
         outcome.err.find("Sanitizer") != std::string::npos ||
         outcome.err.find("runtime error") != std::string::npos;
}

std::vector<std::string> Examples() {
  std::vector<std::string> texts;
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(testing::SourceDir() + "/examples"))
    if (entry.path().extension() == ".in") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) texts.push_back(ReadWholeFile(path.string()));
  return texts;
}

double EnvironmentNumber(const char* name, double fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atof(value) : fallback;
}

// Every input that made the reader or the checks crash ends with a documented status now.
TEST(InputFuzz, KeptFindingsEndWithADocumentedStatus) {
  TempDir dir;
  ReadingChild child(dir.path());
  int cases = 0;
  for (const auto& entry :
       fs::directory_iterator(testing::SourceDir() + "/tests/config/fuzz_cases")) {
    ++cases;
    const Outcome outcome = child.Read(ReadWholeFile(entry.path().string()));
    EXPECT_FALSE(IsFinding(outcome)) << entry.path() << " status " << outcome.status << "\n"
                                     << outcome.err;
  }
  EXPECT_GT(cases, 0);
}

TEST(InputFuzz, SeededMutationsOfTheExamplesEndWithADocumentedStatus) {
  const double seconds = EnvironmentNumber("RUVAK_FUZZ_SECONDS", 60.0);
  const auto seed = static_cast<uint64_t>(EnvironmentNumber("RUVAK_FUZZ_SEED", 1.0));
  const char* foundDir = std::getenv("RUVAK_FUZZ_FOUND");
  const std::vector<std::string> examples = Examples();
  ASSERT_FALSE(examples.empty());
  TempDir dir;
  ReadingChild child(dir.path());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long inputs = 0, findings = 0;
  std::map<int, long> statuses;
  for (uint64_t n = 0; std::chrono::steady_clock::now() < deadline; ++n) {
    // Each input follows from the seed and its number alone, so a finding is replayed by
    // its number.
    std::mt19937_64 random(seed * 1000003u + n);
    std::string input = examples[random() % examples.size()];
    const int mutations = 1 + static_cast<int>(random() % 4);
    for (int m = 0; m < mutations; ++m) input = Mutate(input, random);
    const Outcome outcome = child.Read(input);
    ++inputs;
    ++statuses[outcome.status];
    if (!IsFinding(outcome)) continue;
    ++findings;
    const std::string name = "finding_" + std::to_string(seed) + "_" + std::to_string(n) + ".in";
    const std::string keep =
        (foundDir != nullptr ? std::string(foundDir) : dir.path()) + "/" + name;
    WriteWholeFile(keep, input);
    ADD_FAILURE() << "input " << n << " (seed " << seed << ") ended with status " << outcome.status
                  << ", kept as " << keep << "\n"
                  << outcome.err.substr(0, 2000);
    if (findings >= 5) break;
  }
  std::cout << "# fuzz: " << inputs << " inputs in " << seconds << " s, seed " << seed << ", "
            << findings << " findings; statuses:";
  for (const auto& [status, count] : statuses) std::cout << " " << status << "x" << count;
  std::cout << std::endl;
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace ruvak
