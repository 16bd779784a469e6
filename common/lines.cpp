#include "common/lines.h"

#include <algorithm>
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
        // The chunk's first NUL or 0x1A, found once: before it, a line is
        // looked for by its LF alone.
        const size_t stop = std::min(chunk.find('\0'), chunk.find('\x1a'));
        size_t pos = 0;
        while (pos < chunk.size()) {
            const size_t lf = chunk.find('\n', pos);
            if (lf < stop) {
                // A line whole in the chunk goes on as it lies there.
                const std::string_view piece = chunk.substr(pos, lf - pos);
                if (!(line_.empty() ? Emit(piece) : Append(piece) && Emit(line_))) return false;
                pos = lf + 1;
                continue;
            }
            const size_t end = std::min(stop, chunk.size());
            if (!Append(chunk.substr(pos, end - pos))) return false;
            if (stop == std::string_view::npos) return true;
            if (chunk[stop] == '\0') return Fail(LinesResult::NotText, "it holds binary data");
            return false; // 0x1A
        }
        return true;
    }

    // The last line without a line end, unless the reading already ended.
    LinesResult Finish() {
        if (result_ != LinesResult::Read) return result_;
        if (!line_.empty()) Emit(line_, true);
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

    bool Emit(std::string_view line, bool last = false) {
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
