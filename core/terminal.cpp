#include "core/terminal.h"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <streambuf>

namespace ruvak {

namespace {

bool streamsArePipes = false;

constexpr char kClearLine[] = "\r\033[K";

// Passes everything on to `target`, with kClearLine before the first character of every
// line.
class LineStartBuffer : public std::streambuf {
 public:
  explicit LineStartBuffer(std::streambuf* target) : target_(target) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (atLineStart_ && target_->sputn(kClearLine, std::strlen(kClearLine)) < 0)
      return traits_type::eof();
    atLineStart_ = traits_type::to_char_type(c) == '\n';
    return target_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i)
      if (traits_type::eq_int_type(overflow(traits_type::to_int_type(text[i])), traits_type::eof()))
        return i;
    return count;
  }
  int sync() override { return target_->pubsync(); }

 private:
  std::streambuf* target_;
  bool atLineStart_ = true;
};

}  // namespace

bool StandardOutputIsTerminal() {
  return !streamsArePipes && ::isatty(STDOUT_FILENO) == 1;
}

bool StandardErrorIsTerminal() {
  return !streamsArePipes && ::isatty(STDERR_FILENO) == 1;
}

void TreatStandardStreamsAsPipes() {
  streamsArePipes = true;
}

}  // namespace ruvak

namespace ruvak {

const char* MessageLineStart() {
  return StandardErrorIsTerminal() ? kClearLine : "";
}

void StartMessageLinesOnTheirOwnLine() {
  if (!StandardErrorIsTerminal()) return;
  // Never destroyed: the streams are flushed after every static object has gone.
  static LineStartBuffer* const buffer = new LineStartBuffer(std::cerr.rdbuf());
  std::cerr.rdbuf(buffer);
}

}  // namespace ruvak
