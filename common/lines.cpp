#include "common/lines.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv {

namespace {

constexpr size_t kChunk = 64 * 1024;

// Carries a line across chunks; never holds more than maxLine + 1 bytes.
class LineSplitter {
  public:
    LineSplitter(size_t maxLine, const std::function<bool(std::string_view)>& onLine,
                 std::string& why)
        : max_(maxLine), onLine_(onLine), why_(why) {}

    // false when the reading is over (see result()).
    bool Feed(std::string_view chunk) {
        size_t pos = 0;
        while (pos < chunk.size()) {
            size_t stop = chunk.find_first_of(std::string_view("\n\0\x1a", 3), pos);
            size_t end = stop == std::string_view::npos ? chunk.size() : stop;
            if (!Append(chunk.substr(pos, end - pos))) return false;
            if (stop == std::string_view::npos) return true;
            char c = chunk[stop];
            if (c == '\0') return Fail(LinesResult::NotText, "it holds binary data");
            if (c == '\x1a') return false;
            if (!Emit()) return false;
            pos = stop + 1;
        }
        return true;
    }

    // The last line without a line end, unless the reading already ended.
    LinesResult Finish() {
        if (result_ != LinesResult::Read) return result_;
        if (!line_.empty()) Emit(true);
        return result_;
    }

  private:
    bool Append(std::string_view piece) {
        if (piece.empty()) return true;
        // One byte more than the limit is kept: a CR that turns out to be
        // the line end.
        if (line_.size() + piece.size() > max_ + 1) {
            return Fail(LinesResult::NotText,
                        "it has a line longer than " + std::to_string(max_) + " bytes");
        }
        line_.append(piece);
        return true;
    }

    bool Emit(bool last = false) {
        std::string_view line(line_);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > max_) {
            return Fail(LinesResult::NotText,
                        "it has a line longer than " + std::to_string(max_) + " bytes");
        }
        bool go = onLine_(line);
        line_.clear();
        if (!go) return Fail(LinesResult::Stopped, "");
        return true;
    }

    bool Fail(LinesResult r, std::string why) {
        result_ = r;
        if (!why.empty()) why_ = std::move(why);
        return false;
    }

    size_t max_;
    const std::function<bool(std::string_view)>& onLine_;
    std::string& why_;
    std::string line_;
    LinesResult result_ = LinesResult::Read;
};

} // namespace

LinesResult SplitLines(std::string_view bytes, size_t maxLine,
                       const std::function<bool(std::string_view line)>& onLine, std::string& why) {
    LineSplitter split(maxLine, onLine, why);
    split.Feed(bytes);
    return split.Finish();
}

LinesResult ReadLines(const std::string& path, size_t maxLine,
                      const std::function<bool(std::string_view line)>& onLine, std::string& why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return LinesResult::CannotOpen;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        ::close(fd);
        return LinesResult::CannotOpen;
    }
    LineSplitter split(maxLine, onLine, why);
    std::string buf(kChunk, '\0');
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return LinesResult::CannotOpen;
        }
        if (n == 0 || !split.Feed(std::string_view(buf.data(), static_cast<size_t>(n)))) break;
    }
    ::close(fd);
    return split.Finish();
}

} // namespace zorv
