// latcalc: spacing of lattice planes and angles between planes and between
// zone axes, for the seven crystal systems, in a console dialogue.
#include <unistd.h>  // read, write, isatty

#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>

#include "dialogue.h"

// The standard streams are file descriptors 0, 1 and 2 behind small buffers of
// the program's own rather than std::cin and std::cout: a run is short, and
// starting up without the eight standard stream objects makes it cheaper.
namespace {

class FileInput : public std::streambuf {
 public:
  explicit FileInput(int fd) : fd_(fd) {}

 protected:
  int_type underflow() override {
    ssize_t n = 0;
    do n = ::read(fd_, buffer_, sizeof buffer_);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + n);
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  int fd_;
  char buffer_[4096] = {};
};

// Keeps the reason of the first failed write, so that a full disk or a
// closed pipe is reported as what it is.
class FileOutput : public std::streambuf {
 public:
  explicit FileOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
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
      const ssize_t written = ::write(fd_, next, std::size_t(pptr() - next));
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
  int fd_;
  int error_ = 0;
  char buffer_[4096] = {};
};

}  // namespace

int main() {
  FileInput input(STDIN_FILENO);
  FileOutput output(STDOUT_FILENO);
  FileOutput errors(STDERR_FILENO);
  std::istream in(&input);
  std::ostream out(&output);
  std::ostream err(&errors);
  err.setf(std::ios::unitbuf);
  if (::isatty(STDOUT_FILENO)) out.setf(std::ios::unitbuf);  // each piece on the screen at once
  in.tie(&out);                                              // every prompt delivered before its answer is read

  const int status = latcalc::run_dialogue(in, out, err);
  if (output.error() != 0) {
    err << "latcalc: error writing standard output: " << std::strerror(output.error()) << '\n';
    return latcalc::incomplete;
  }
  return status;
}
