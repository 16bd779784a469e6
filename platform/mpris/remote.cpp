/*
 * Offers the player on the session bus as an MPRIS media player. State is read as a snapshot
 * through the panel's query callback, and requests go back as messages to its window, so a D-Bus
 * call returns before the player has acted. MediaRemoteStart registers one Remote with its two
 * adaptors for the process, MediaRemoteUpdate compares a new snapshot with the last one announced
 * and signals the differences, and MediaRemoteStop withdraws it all. Between start and stop,
 * Instance holds the object; without one, update and stop do nothing.
 */
#include "platform/mpris/remote.h"

#include "platform/qt/layer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <unistd.h>

namespace zorv::mpris {
namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

std::unique_ptr<Remote>& Instance() {
    static std::unique_ptr<Remote> remote;
    return remote;
}

QString& ServiceName() {
    static QString name;
    return name;
}

} // namespace

MEDIAREMOTEINFO Remote::Info() const {
    // Zeroed first, so without a query callback the snapshot reads as no file. The last byte is
    // forced to zero because the path is later compared and converted as a C string.
    MEDIAREMOTEINFO info{};
    if (r_.query) r_.query(r_.window, &info);
    info.path[sizeof info.path - 1] = '\0';
    return info;
}

QString Remote::Status(const MEDIAREMOTEINFO& info) const {
    // Mode 0 means that no file is loaded. A loaded file in another mode than play, MCI_MODE_STOP
    // included, is told as paused.
    if (info.playMode == MCI_MODE_PLAY) return QStringLiteral("Playing");
    return info.playMode == 0 ? QStringLiteral("Stopped") : QStringLiteral("Paused");
}

qlonglong Remote::Micros(DWORD frames, const MEDIAREMOTEINFO& info) const {
    if (info.frameRate == 0) return 0;
    // frameRate is in thousandths of a frame per second: frame 250 at 25000 gives 10000000, ten
    // seconds.
    return static_cast<qlonglong>(std::llround(frames * 1e9 / info.frameRate));
}

DWORD Remote::Frames(qlonglong micros, const MEDIAREMOTEINFO& info) const {
    if (micros <= 0 || info.frameRate == 0) return 0;
    // Rounds to the nearest frame to undo the rounding in Micros: frame 1 at 30000 is 33333
    // microseconds, which comes back as 0.99999 and would be cut to 0. The clamp below also keeps
    // the cast within a DWORD.
    const double f = std::floor(micros * static_cast<double>(info.frameRate) / 1e9 + 0.5);
    return f >= info.length ? info.length : static_cast<DWORD>(f);
}

QDBusObjectPath Remote::TrackId() const {
    // Update raises track_ for a newly shown file, so an id held by a remote from before no longer
    // matches in SetPosition.
    return QDBusObjectPath(QStringLiteral("/org/zorv/Track/%1").arg(track_));
}

QVariantMap Remote::Metadata(const MEDIAREMOTEINFO& info) const {
    if (info.playMode == 0 || !info.path[0])
        return {{QStringLiteral("mpris:trackid"),
                 QVariant::fromValue(QDBusObjectPath(
                     QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
    const QString path = QString::fromUtf8(info.path);
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackId()));
    m.insert(QStringLiteral("mpris:length"), Micros(info.length, info));
    m.insert(QStringLiteral("xesam:title"), QFileInfo(path).fileName());
    m.insert(QStringLiteral("xesam:url"),
             QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded)));
    return m;
}

void Remote::Click(int id) const {
    if (id) PostMessageA(r_.window, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

void Remote::Type(int edit, DWORD value, int set) const {
    if (!edit || !set) return;
    // The value is in the edit field before the click is posted, so the button's handler finds it
    // there. The field alone would change nothing.
    SetDlgItemInt(r_.window, edit, value, FALSE);
    Click(set);
}

void Remote::SeekTo(DWORD frame) {
    PostMessageA(r_.window, WM_MEDIAREMOTE, MR_SEEK, static_cast<LPARAM>(frame));
    MEDIAREMOTEINFO info = Info();
    // Tells the frame asked for: the posted request may not have run yet, so the snapshot's
    // position could be the old one. The snapshot serves for the frame rate.
    emit Seeked(Micros(frame, info));
}

void Remote::Next() const {
    if (Info().canGoNext) PostMessageA(r_.window, WM_MEDIAREMOTE, MR_NEXT, 0);
}

void Remote::Previous() const {
    if (Info().canGoNext) PostMessageA(r_.window, WM_MEDIAREMOTE, MR_PREVIOUS, 0);
}

namespace {
// The order must follow the MR_LOOP values: SetLoop posts the index as the loop mode, and Loop
// uses the mode as the index.
const QString kLoopNames[] = {QStringLiteral("None"), QStringLiteral("Track"),
                              QStringLiteral("Playlist")};
} // namespace

QString Remote::Loop(const MEDIAREMOTEINFO& info) const {
    return info.loop < std::size(kLoopNames) ? kLoopNames[info.loop] : kLoopNames[MR_LOOP_NONE];
}

// A loop status MPRIS does not name changes nothing.
void Remote::SetLoop(const QString& status) const {
    for (DWORD loop = 0; loop < std::size(kLoopNames); ++loop)
        if (status == kLoopNames[loop])
            PostMessageA(r_.window, WM_MEDIAREMOTE, MR_LOOP, static_cast<LPARAM>(loop));
}

// Like any other new file: the path into the mailbox, then the request.
bool Remote::Open(const QString& uri) const {
    const std::string path = zorv::qt::LocalPathOfFileUri(uri.toStdString());
    if (path.empty() || path[0] != '/') return false; // only local files
    // The mailbox is filled before the message that makes the window look at it. True then means
    // that the request was posted, not that the file has opened.
    SetDlgItemTextA(r_.window, r_.mailbox, path.c_str());
    PostMessageA(r_.window, r_.openMessage, r_.openCode, static_cast<LPARAM>(r_.window));
    return true;
}

void Remote::Close() const {
    PostMessageA(r_.window, WM_CLOSE, 0, 0);
}

void Remote::Raise() const {
    PostMessageA(r_.window, WM_SYSCOMMAND, SC_RESTORE, 0);
}

namespace {
// All that a change signal tells of: not the position, which a remote
// reads when it wants it.
bool SameToTell(const MEDIAREMOTEINFO& a, const MEDIAREMOTEINFO& b) {
    return a.playMode == b.playMode && a.length == b.length && a.speed == b.speed &&
           a.volume == b.volume && (a.canGoNext != FALSE) == (b.canGoNext != FALSE) &&
           a.loop == b.loop && std::strcmp(a.path, b.path) == 0;
}
} // namespace

void Remote::Update() {
    const MEDIAREMOTEINFO now = Info();
    // Forty ticks a second find nothing new to tell while a movie stands.
    if (announced_ && SameToTell(now, last_)) return;
    // A changed length counts as a new file too, which catches the same path loaded again with
    // other contents.
    const bool newFile = !announced_ || std::strcmp(now.path, last_.path) != 0 ||
                         (now.playMode == 0) != (last_.playMode == 0) || now.length != last_.length;
    if (newFile && now.playMode != 0) ++track_;
    QVariantMap changed;
    // Compares the status told, not the mode, as several modes read as paused. The three flags
    // below depend on whether a file is loaded, which cannot change without the status changing.
    if (!announced_ || Status(now) != Status(last_)) {
        changed.insert(QStringLiteral("PlaybackStatus"), Status(now));
        const bool file = now.playMode != 0;
        changed.insert(QStringLiteral("CanPlay"), file);
        changed.insert(QStringLiteral("CanPause"), file);
        changed.insert(QStringLiteral("CanSeek"), file);
    }
    if (newFile) changed.insert(QStringLiteral("Metadata"), Metadata(now));
    if (!announced_ || now.speed != last_.speed)
        changed.insert(QStringLiteral("Rate"), now.speed / 1000.0);
    if (!announced_ || now.volume != last_.volume)
        changed.insert(QStringLiteral("Volume"), now.volume / 65535.0);
    if (!announced_ || (now.canGoNext != FALSE) != (last_.canGoNext != FALSE)) {
        changed.insert(QStringLiteral("CanGoNext"), now.canGoNext != FALSE);
        changed.insert(QStringLiteral("CanGoPrevious"), now.canGoNext != FALSE);
    }
    if (!announced_ || Loop(now) != Loop(last_))
        changed.insert(QStringLiteral("LoopStatus"), Loop(now));
    last_ = now;
    announced_ = true;
    // Two snapshots can differ and still have nothing to tell, as when one paused mode follows
    // another. last_ is already up to date by then.
    if (changed.isEmpty()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The empty list is for properties named without a value; here the new values are sent along.
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

QStringList RootAdaptor::SupportedMimeTypes() const {
    return {QStringLiteral("video/mpeg"),       QStringLiteral("video/mp4"),
            QStringLiteral("video/x-msvideo"),  QStringLiteral("video/quicktime"),
            QStringLiteral("video/x-matroska"), QStringLiteral("video/webm")};
}

PlayerAdaptor::PlayerAdaptor(Remote* remote) : QDBusAbstractAdaptor(remote), remote_(remote) {
    connect(remote, &Remote::Seeked, this, &PlayerAdaptor::Seeked);
}

void PlayerAdaptor::SetRate(double rate) {
    // A rate of 0 means pause; the device takes no speed below 0.01.
    if (!(rate > 0)) {
        // The negated test brings negative rates and NaN here as well.
        Pause();
        return;
    }
    const double r = std::min(std::max(rate, MinimumRate()), MaximumRate());
    remote_->Type(remote_->config().speedEdit, static_cast<DWORD>(std::lround(r * 1000)),
                  remote_->config().speedSet);
}

void PlayerAdaptor::SetVolume(double volume) {
    // NaN is no level at all, not silence (every comparison with it fails).
    if (std::isnan(volume)) return;
    // Full scale is 65535, so 0.5 becomes 32767.5 and is rounded to 32768.
    const double v = std::min(std::max(volume, 0.0), 1.0);
    remote_->Type(remote_->config().volumeEdit, static_cast<DWORD>(std::lround(v * 65535)),
                  remote_->config().volumeSet);
}

qlonglong PlayerAdaptor::Position() const {
    const MEDIAREMOTEINFO info = remote_->Info();
    return remote_->Micros(info.position, info);
}

void PlayerAdaptor::Pause() {
    // The same command starts and pauses, so it is clicked only while playing; otherwise a second
    // Pause would start the movie again.
    if (remote_->Info().playMode == MCI_MODE_PLAY) remote_->Click(remote_->config().playCommand);
}

void PlayerAdaptor::Play() {
    if (remote_->Info().playMode == MCI_MODE_STOP) remote_->Click(remote_->config().playCommand);
}

void PlayerAdaptor::PlayPause() {
    if (HasFile()) remote_->Click(remote_->config().playCommand);
}

void PlayerAdaptor::Stop() {
    Pause();
}

void PlayerAdaptor::Seek(qlonglong offset) {
    const MEDIAREMOTEINFO info = remote_->Info();
    if (info.playMode == 0) return;
    // Saturated: an offset to the end of time goes to the end, not around.
    qlonglong target = 0;
    if (__builtin_add_overflow(remote_->Micros(info.position, info), offset, &target))
        target = offset > 0 ? std::numeric_limits<qlonglong>::max() : 0;
    // Ten seconds in, an offset of -15 s gives -5 s and goes to frame 0. Past the end, Frames
    // stops at the length.
    remote_->SeekTo(remote_->Frames(std::max<qlonglong>(0, target), info));
}

void PlayerAdaptor::OpenUri(const QString& uri, const QDBusMessage& message) {
    if (remote_->Open(uri)) return;
    // The caller hears why nothing opens, rather than an empty success.
    message.setDelayedReply(true);
    // The delayed reply set above holds back Qt's automatic one, so this error is the call's only
    // answer.
    QDBusConnection::sessionBus().send(message.createErrorReply(
        QDBusError::NotSupported, QStringLiteral("only local files open: ") + uri));
}

void PlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    const MEDIAREMOTEINFO info = remote_->Info();
    // A request for another track than the one shown is stale: ignored.
    if (info.playMode == 0 || track != remote_->TrackId() || position < 0) return;
    // Unlike Seek, a position past the end is ignored rather than clamped.
    if (position > remote_->Micros(info.length, info)) return;
    remote_->SeekTo(remote_->Frames(position, info));
}

} // namespace zorv::mpris

using zorv::mpris::Instance;

BOOL MediaRemoteStart(const MEDIAREMOTE* remote) {
    if (!remote) return FALSE;
    // A new panel of the same process takes the object over.
    if (Instance()) {
        Instance()->Reconfigure(*remote);
        return TRUE;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Said once: the program runs on as it would without a desktop.
        static bool said = false;
        if (!said)
            std::fprintf(stderr, "%s: no session bus, so no MPRIS media remote (%s)\n",
                         remote->name, qPrintable(bus.lastError().message()));
        said = true;
        return FALSE;
    }
    auto object = std::make_unique<zorv::mpris::Remote>(*remote);
    // Both adaptors belong to the Remote as Qt children and are deleted with it. They must exist
    // before registerObject, which exports the adaptors it finds there.
    new zorv::mpris::RootAdaptor(object.get());
    new zorv::mpris::PlayerAdaptor(object.get());
    // The object goes up before the name, so a client that sees the name appear finds something
    // behind it.
    if (!bus.registerObject(zorv::mpris::kPath, object.get(), QDBusConnection::ExportAdaptors)) {
        std::fprintf(stderr, "%s: the MPRIS object cannot be registered\n", remote->name);
        return FALSE;
    }
    const QString base =
        QStringLiteral("org.mpris.MediaPlayer2.") + QString::fromUtf8(remote->name);
    QString name = base;
    if (!bus.registerService(name)) {
        // The plain name is taken when another process holds it; the process number makes this one
        // distinct, as in ".instance4242".
        name = base + QStringLiteral(".instance%1").arg(::getpid());
        if (!bus.registerService(name)) {
            bus.unregisterObject(zorv::mpris::kPath);
            std::fprintf(stderr, "%s: no MPRIS name on the session bus\n", remote->name);
            return FALSE;
        }
    }
    zorv::mpris::ServiceName() = name;
    Instance() = std::move(object);
    // With nothing announced yet, this first call sends every property it covers.
    Instance()->Update();
    return TRUE;
}

void MediaRemoteUpdate() {
    if (Instance()) Instance()->Update();
}

void MediaRemoteStop() {
    if (!Instance()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The name obtained at the start, which may be the one with the process number. The object is
    // destroyed last, after the bus has let go of it.
    bus.unregisterService(zorv::mpris::ServiceName());
    bus.unregisterObject(zorv::mpris::kPath);
    Instance().reset();
}
