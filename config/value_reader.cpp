#include "config/value_reader.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "config/input.h"
#include "core/error.h"
#include "core/log.h"

namespace ruvak {

namespace {

constexpr char kWhere[] = "Input::ReadParameters";

// Advances over digits; returns how many there were.
int SkipDigits(const std::string& word, size_t& i) {
  int digits = 0;
  while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]))) {
    ++i;
    ++digits;
  }
  return digits;
}

void SkipSign(const std::string& word, size_t& i) {
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
}

}  // namespace

bool IsDecimalNumber(const std::string& word) {
  size_t i = 0;
  SkipSign(word, i);
  int digits = SkipDigits(word, i);
  if (i < word.size() && word[i] == '.') {
    ++i;
    digits += SkipDigits(word, i);
  }
  if (digits == 0) return false;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    SkipSign(word, i);
    if (SkipDigits(word, i) == 0) return false;
  }
  return i == word.size();
}

bool IsDecimalInteger(const std::string& word) {
  size_t i = 0;
  SkipSign(word, i);
  return SkipDigits(word, i) > 0 && i == word.size();
}

// As a formatted stream read of a string: blanks skipped, then every character up to the
// next blank; the line ends passed are counted.
bool ValueReader::ReadRawWord(std::string& word, int& line) {
  word.clear();
  std::istream::int_type c = in_.get();
  while (c != std::istream::traits_type::eof() && std::isspace(static_cast<unsigned char>(c))) {
    if (c == '\n') ++nextLine_;
    c = in_.get();
  }
  if (c == std::istream::traits_type::eof()) {
    atEnd_ = true;
    return false;
  }
  line = nextLine_;
  while (c != std::istream::traits_type::eof() && !std::isspace(static_cast<unsigned char>(c))) {
    word.push_back(static_cast<char>(c));
    c = in_.get();
  }
  if (c == '\n') ++nextLine_;
  in_.clear();
  return true;
}

bool ValueReader::PeekWord(std::string& word) {
  if (!pending_) {
    if (!ReadRawWord(pendingWord_, pendingLine_)) return false;
    pending_ = true;
  }
  word = pendingWord_;
  return true;
}

bool ValueReader::WordOrEnd(std::string& word) {
  if (pending_) {
    word = pendingWord_;
    line_ = pendingLine_;
    pending_ = false;
  } else if (!ReadRawWord(word, line_)) {
    return false;
  }
  if (static_cast<int>(word.size()) > kMaxWordLength) {
    const std::string after =
        keyword_.empty() ? "before the first keyword" : "after the keyword " + keyword_;
    Reject(kStatusMalformedInput, std::string("# Error: ") + kWhere + ", a word longer than " +
                                      std::to_string(kMaxWordLength) + " characters " + after +
                                      " in " + fileName_ + "\n");
  }
  lastWord_ = word;
  return true;
}

bool ValueReader::Word(std::string& word) {
  if (WordOrEnd(word)) return true;
  Stop("is missing at the end of " + fileName_, "");
  return false;
}

bool ValueReader::Number(double& value) {
  std::string word;
  if (!Word(word)) return false;
  errno = 0;
  const double parsed = IsDecimalNumber(word) ? std::strtod(word.c_str(), nullptr) : 0.0;
  if (!IsDecimalNumber(word) || !std::isfinite(parsed)) {
    Stop("is not a number: " + word, word);
    return false;
  }
  value = parsed;
  return true;
}

bool ValueReader::Int(int& value) {
  std::string word;
  if (!Word(word)) return false;
  if (!IsDecimalInteger(word)) {
    Stop("is not an integer: " + word, word);
    return false;
  }
  errno = 0;
  const long parsed = std::strtol(word.c_str(), nullptr, 10);
  if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
    Reject(word + " is beyond the range of a 32-bit integer");
  }
  value = static_cast<int>(parsed);
  return true;
}

bool ValueReader::Vec(Vector& value) {
  Vector read;
  if (!Number(read.x) || !Number(read.y) || !Number(read.z)) return false;
  value = read;
  return true;
}

int ValueReader::Truncated(double value) {
  // Outside this range the conversion to int has no defined result.
  if (!(value > static_cast<double>(INT_MIN) - 1.0 && value < static_cast<double>(INT_MAX) + 1.0)) {
    std::ostringstream text;
    text << value << " is beyond the range of a 32-bit integer";
    Reject(text.str());
  }
  return static_cast<int>(value);
}

void ValueReader::Reject(const std::string& text) const {
  Reject(kStatusMalformedInput, std::string("# Error: ") + kWhere + ", " + keyword_ + ": " + text +
                                    " in " + fileName_ + "\n");
}

void ValueReader::ListTooLong(const std::string& limitName, int limit) const {
  Reject(kStatusListTooLong, std::string("# Error: ") + kWhere + ", " + keyword_ +
                                 " token must end with 0.0\n" + limitName + std::to_string(limit) +
                                 "\n");
}

void ValueReader::Reject(int status, const std::string& text) const {
  throw InputError(status, text, keyword_, Line());
}

void ValueReader::Stop(const std::string& why, const std::string& word) {
  stopReason_ = why;
  stopWord_ = word;
  stopLine_ = word.empty() ? nextLine_ : line_;
}

// The reading ends at a value that cannot be read, keeping what was stored so far, as it
// always has; but a user who wrote "ENERGY 10keV" must learn that the rest of the file
// was not read.
void ValueReader::WarnStop() const {
  LogErr() << "# Warning: " << kWhere << ", value of " << keyword_ << " " << stopReason_
           << "; reading stopped here" << std::endl;
}

}  // namespace ruvak
