// What the player offers beside playing: the picture on screen saved as a
// file, a frame's own time, and the file's sound and subtitle tracks.
#include "platform/media/device.h"

#include "platform/media/engine.h"

#include <QFile>
#include <QImage>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv::media {
namespace {

// A subtitle file beside the movie is read whole by the engine: one larger
// than this is no subtitle file.
constexpr off_t kMaxSubtitleBytes = 64 << 20;

const char* const kSubtitleExtensions[] = {"srt", "ass", "vtt"};

// The value of key in an mpv map node, or nullptr.
const mpv_node* Member(const mpv_node& map, const char* key) {
    if (map.format != MPV_FORMAT_NODE_MAP) return nullptr;
    for (int i = 0; i < map.u.list->num; ++i)
        if (std::strcmp(map.u.list->keys[i], key) == 0) return &map.u.list->values[i];
    return nullptr;
}

std::string Text(const mpv_node& map, const char* key) {
    const mpv_node* v = Member(map, key);
    return v && v->format == MPV_FORMAT_STRING ? v->u.string : "";
}

int64_t Number(const mpv_node& map, const char* key) {
    const mpv_node* v = Member(map, key);
    return v && v->format == MPV_FORMAT_INT64 ? v->u.int64 : 0;
}

bool Flag(const mpv_node& map, const char* key) {
    const mpv_node* v = Member(map, key);
    return v && v->format == MPV_FORMAT_FLAG && v->u.flag;
}

void CopyCut(char* out, size_t size, const std::string& text) {
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

std::string BaseName(const std::string& path) {
    size_t sep = path.rfind('/');
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// The picture as the engine decoded it, before subtitles or anything else
// is drawn over it, in 32-bit BGRX.
struct Node {
    mpv_node node{};
    bool filled = false;
    ~Node() {
        if (filled) Mpv().free_node_contents(&node);
    }
};

MCIERROR WritePng(const QImage& image, const char* path) {
    // Created here, never opened through a link, never an existing file.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? MCIERR_FILE_EXISTS : MCIERR_FILE_NOT_SAVED;
    QFile file;
    bool ok = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
              image.save(&file, "PNG") && file.flush();
    if (!file.isOpen()) ::close(fd);
    file.close();
    if (ok) return 0;
    ::unlink(path); // only what this call created and could not finish
    return MCIERR_FILE_NOT_SAVED;
}

} // namespace

MCIERROR Capture(Device& d, const char* path) {
    if (!path || !*path) return MCIERR_MISSING_PARAMETER;
    // A step or seek asked for just before: the picture it lands on.
    WaitSettled(d);
    Node raw;
    mpv_node args{};
    mpv_node words[2]{};
    mpv_node_list list{2, words, nullptr};
    const char* const text[] = {"screenshot-raw", "video"};
    for (int i = 0; i < 2; ++i) {
        words[i].format = MPV_FORMAT_STRING;
        words[i].u.string = const_cast<char*>(text[i]);
    }
    args.format = MPV_FORMAT_NODE_ARRAY;
    args.u.list = &list;
    if (Mpv().command_node(d.mpv, &args, &raw.node) < 0) return MCIERR_NO_PICTURE;
    raw.filled = true;
    const int64_t w = Number(raw.node, "w"), h = Number(raw.node, "h");
    const int64_t stride = Number(raw.node, "stride");
    const mpv_node* data = Member(raw.node, "data");
    if (Text(raw.node, "format") != "bgr0" || w <= 0 || h <= 0 || stride < w * 4 || !data ||
        data->format != MPV_FORMAT_BYTE_ARRAY ||
        data->u.ba->size < static_cast<size_t>(stride * (h - 1) + w * 4))
        return MCIERR_NO_PICTURE;
    const QImage image(static_cast<const uchar*>(data->u.ba->data), static_cast<int>(w),
                       static_cast<int>(h), static_cast<qsizetype>(stride), QImage::Format_RGB32);
    return WritePng(image, path);
}

uint64_t FrameTimeMicros(const Device& d, DWORD frame) {
    const double t = TimeOfFrame(d, frame);
    return t > 0 ? static_cast<uint64_t>(std::llround(t * 1e6)) : 0;
}

void AddSubtitleFiles(Device& d, const std::string& file) {
    size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot < file.rfind('/')) dot = file.size();
    const std::string stem = file.substr(0, dot);
    for (const char* ext : kSubtitleExtensions) {
        const std::string sub = stem + "." + ext;
        // Only a regular file: a FIFO or device of that name must not block
        // or touch anything.
        struct stat st {};
        if (sub == file || ::stat(sub.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size == 0 || st.st_size > kMaxSubtitleBytes)
            continue;
        // "auto": offered, not chosen; the file's own default stands.
        const char* cmd[] = {"sub-add", sub.c_str(), "auto", nullptr};
        Mpv().command(d.mpv, cmd);
    }
}

MCIERROR ListTracks(Device& d, MCI_TRACKS_PARMS* p) {
    if (!p || (p->capacity > 0 && !p->tracks)) return MCIERR_MISSING_PARAMETER;
    Node tracks;
    p->count = 0;
    if (Mpv().get_property(d.mpv, "track-list", MPV_FORMAT_NODE, &tracks.node) < 0) return 0;
    tracks.filled = true;
    if (tracks.node.format != MPV_FORMAT_NODE_ARRAY) return 0;
    for (int i = 0; i < tracks.node.u.list->num && p->count < p->capacity; ++i) {
        const mpv_node& t = tracks.node.u.list->values[i];
        const std::string type = Text(t, "type");
        const DWORD kind = type == "audio" ? MCI_TRACK_AUDIO
                           : type == "sub" ? MCI_TRACK_SUBTITLE
                                           : 0;
        const int64_t id = Number(t, "id");
        if (kind == 0 || id <= 0) continue;
        MCI_TRACK_INFO& out = p->tracks[p->count++];
        out = {};
        out.kind = kind;
        out.id = static_cast<DWORD>(id);
        out.selected = Flag(t, "selected") ? TRUE : FALSE;
        out.external = Flag(t, "external") ? TRUE : FALSE;
        CopyCut(out.language, sizeof out.language, Text(t, "lang"));
        std::string title = Text(t, "title");
        if (out.external) title = BaseName(Text(t, "external-filename"));
        CopyCut(out.title, sizeof out.title, title);
    }
    return 0;
}

MCIERROR SelectTrack(Device& d, DWORD kind, DWORD id) {
    const char* property = kind == MCI_TRACK_AUDIO      ? "aid"
                           : kind == MCI_TRACK_SUBTITLE ? "sid"
                                                        : nullptr;
    if (!property) return MCIERR_OUTOFRANGE;
    if (id != 0) {
        MCI_TRACK_INFO tracks[64];
        MCI_TRACKS_PARMS list{0, tracks, 64, 0};
        ListTracks(d, &list);
        bool known = false;
        for (DWORD i = 0; i < list.count; ++i)
            known = known || (tracks[i].kind == kind && tracks[i].id == id);
        if (!known) return MCIERR_OUTOFRANGE;
    }
    // Subtitles show on the engine's picture only.
    if (kind == MCI_TRACK_SUBTITLE && id != 0) LeaveStore(d);
    // The engine shows the picture the position names before it switches:
    // a switch while a seek is under way carries the seek on to the next
    // key picture.
    WaitSettled(d);
    const std::string value = id == 0 ? "no" : std::to_string(id);
    if (Mpv().set_property_string(d.mpv, property, value.c_str()) < 0) return MCIERR_OUTOFRANGE;
    return 0;
}

} // namespace zorv::media
