#pragma once
// Word and number reading for the input reader. A word is a whitespace-delimited token;
// a number is a word that is wholly a decimal number (sign, digits, point, exponent), as
// a formatted stream read of a double accepts it. Every malformed value is reported with
// the keyword it belongs to.

#include <istream>
#include <string>

#include "core/vector.h"

namespace ruvak {

class ValueReader {
 public:
  ValueReader(std::istream& in, const std::string& fileName) : in_(in), fileName_(fileName) {}

  // The keyword whose value is being read (named in every message).
  void SetKeyword(const std::string& keyword) { keyword_ = keyword; }
  const std::string& Keyword() const { return keyword_; }
  const std::string& FileName() const { return fileName_; }

  // The next word; false at the end of the file. A word longer than 255 characters ends
  // the process (status 600).
  bool WordOrEnd(std::string& word);
  // The word WordOrEnd would give next, left to be read; false at the end of the file.
  bool PeekWord(std::string& word);
  // The word read last.
  const std::string& LastWord() const { return lastWord_; }
  // The line of the word read last; at the end of the input, the line the input ends on.
  int Line() const { return atEnd_ ? nextLine_ : line_; }
  // The next word of a value; at the end of the file a warning and false.
  bool Word(std::string& word);
  // A number, an integer, three numbers. A word that is not one gives false: the reading
  // stops there, and StopReason() says why.
  bool Number(double& value);
  bool Int(int& value);
  bool Vec(Vector& value);

  // value truncated toward zero; a value beyond the 32-bit range ends the process.
  int Truncated(double value);

  // Ends the process with status 600: "<keyword>: <text> in <file>".
  [[noreturn]] void Reject(const std::string& text) const;
  // Ends the process with status 601 for a list with more values than `limit`.
  [[noreturn]] void ListTooLong(const std::string& limitName, int limit) const;
  // Throws the InputError of `text` (the whole message) with `status`, naming the current
  // keyword and the line of the word last read.
  [[noreturn]] void Reject(int status, const std::string& text) const;

  // Why the reading stopped ("is not a number: 10keV"), the word it stopped at ("" at the
  // end of the file) and its line.
  const std::string& StopReason() const { return stopReason_; }
  const std::string& StopWord() const { return stopWord_; }
  int StopLine() const { return stopLine_; }
  // The warning of a reading that stopped: the values read so far are kept.
  void WarnStop() const;

 private:
  void Stop(const std::string& why, const std::string& word);
  bool ReadRawWord(std::string& word, int& line);

  std::istream& in_;
  std::string fileName_;
  std::string keyword_;
  std::string lastWord_;
  int line_ = 0;
  int nextLine_ = 1;  // the line the stream stands on
  bool atEnd_ = false;
  bool pending_ = false;
  std::string pendingWord_;
  int pendingLine_ = 0;
  std::string stopReason_;
  std::string stopWord_;
  int stopLine_ = 0;
};

// True when the whole of `word` is a decimal number: [sign] digits [. digits]
// [e|E [sign] digits], with at least one digit before the exponent.
bool IsDecimalNumber(const std::string& word);
// True when the whole of `word` is [sign] digits.
bool IsDecimalInteger(const std::string& word);

}  // namespace ruvak
