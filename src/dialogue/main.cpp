// latcalc: spacing of lattice planes and angles between planes and between
// zone axes, for the seven crystal systems, in a console dialogue.
#include <unistd.h>  // write, isatty

#include <cerrno>
#include <cstring>
#include <iostream>

#include "dialogue.h"

namespace {

// Standard output, buffered, keeping the reason of the first failed write so
// that a full disk or a closed pipe is reported as what it is.
class StandardOutput : public std::streambuf {
 public:
  StandardOutput() { setp(buffer_, buffer_ + sizeof buffer_); }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) sputc(traits_type::to_char_type(ch));
    return traits_type::not_eof(ch);
  }

  int sync() override {
    const char* next = pbase();
    while (next < pptr() && error_ == 0) {
      const ssize_t written = ::write(STDOUT_FILENO, next, std::size_t(pptr() - next));
      if (written >= 0) {
        next += written;
      } else if (errno != EINTR) {
        error_ = errno;
      }
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0 ? 0 : -1;
  }

 private:
  char buffer_[4096];
  int error_ = 0;
};

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);  // std::cin reads through its own buffer
  StandardOutput output;
  std::ostream out(&output);
  if (::isatty(STDOUT_FILENO)) out.setf(std::ios::unitbuf);  // each piece on the screen at once
  std::cin.tie(&out);

  const int status = latcalc::run_dialogue(std::cin, out, std::cerr);
  if (output.error() != 0) {
    std::cerr << "latcalc: error writing standard output: " << std::strerror(output.error()) << '\n';
    return latcalc::incomplete;
  }
  return status;
}
