// The media remote on the session bus: the MPRIS2 object and its two
// interfaces, over what the program reports through its query.
#pragma once

#include "platform/mci.h"
#include "platform/win32.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace zorv::mpris {

// The object at /org/mpris/MediaPlayer2 that both adaptors serve.
class Remote : public QObject {
    Q_OBJECT
  public:
    explicit Remote(const MEDIAREMOTE& r) : r_(r) {}

    // Returned by value, so one snapshot can be passed to Metadata, Status, Micros, Frames and
    // Loop and their answers agree with each other.
    MEDIAREMOTEINFO Info() const;
    const MEDIAREMOTE& config() const { return r_; }
    // Clearing announced_ means that what was sent under the old configuration no longer counts as
    // announced. last_ and track_ are left as they are.
    void Reconfigure(const MEDIAREMOTE& r) {
        r_ = r;
        announced_ = false;
    }
    QVariantMap Metadata(const MEDIAREMOTEINFO& info) const;
    QString Status(const MEDIAREMOTEINFO& info) const;
    // Micros and Frames convert in opposite directions. Bus times are signed 64-bit microseconds
    // while frames are an unsigned DWORD, so a negative time has no frame to stand for it.
    qlonglong Micros(DWORD frames, const MEDIAREMOTEINFO& info) const;
    DWORD Frames(qlonglong micros, const MEDIAREMOTEINFO& info) const;
    QDBusObjectPath TrackId() const;

    // Requests, each as a click would make it.
    void Click(int id) const;
    void Type(int edit, DWORD value, int set) const;
    void SeekTo(DWORD frame);
    void Next() const;
    void Previous() const;
    QString Loop(const MEDIAREMOTEINFO& info) const;
    void SetLoop(const QString& status) const;
    // False for a URI that names no local file (nothing is asked then).
    bool Open(const QString& uri) const;
    void Close() const;
    void Raise() const;

    // Compares with what the bus last heard and sends PropertiesChanged.
    void Update();

  signals:
    void Seeked(qlonglong position);

  private:
    MEDIAREMOTE r_;
    // Starts zeroed, which a real report could also be, so announced_ is needed to tell whether
    // anything has been sent.
    MEDIAREMOTEINFO last_{};
    bool announced_ = false;
    quint64 track_ = 0; // bumped at each new file
};

class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
  public:
    // Qt finds an adaptor as a child of the object put on the bus, so the remote must be its
    // parent. The parent also deletes it: create it with new, and remote_ stays valid for its
    // whole life.
    explicit RootAdaptor(Remote* remote) : QDBusAbstractAdaptor(remote), remote_(remote) {}
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    // Read from the configuration at each call, so a Reconfigure shows at the next read.
    QString Identity() const { return QString::fromUtf8(remote_->config().name); }
    QString DesktopEntry() const { return QString::fromUtf8(remote_->config().desktopId); }
    // Matches Remote::Open, which accepts only URIs that name a local file.
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList SupportedMimeTypes() const;
  public slots:
    void Quit() { remote_->Close(); }
    void Raise() { remote_->Raise(); }

  private:
    Remote* remote_;
};

// Getters such as Rate, Volume and PlaybackStatus keep no state here: each asks the remote for a
// fresh Info(), so two properties read one after the other may describe different moments.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(double MinimumRate READ MinimumRate)
    Q_PROPERTY(double MaximumRate READ MaximumRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
  public:
    explicit PlayerAdaptor(Remote* remote);
    QString PlaybackStatus() const { return remote_->Status(remote_->Info()); }
    // The speed is held in thousandths: 1500 gives 1.5. Dividing by the integer 1000 would drop
    // the fraction and give 1.
    double Rate() const { return remote_->Info().speed / 1000.0; }
    void SetRate(double rate);
    // In the units of Info().speed, the two limits are 10 and 100000.
    double MinimumRate() const { return 0.01; }
    double MaximumRate() const { return 100.0; }
    QVariantMap Metadata() const { return remote_->Metadata(remote_->Info()); }
    // Maps 0..65535 to 0.0..1.0, so 32768 gives about 0.5. Nothing is clamped here.
    double Volume() const { return remote_->Info().volume / 65535.0; }
    void SetVolume(double volume);
    qlonglong Position() const;
    bool CanGoNext() const { return remote_->Info().canGoNext != FALSE; }
    bool CanGoPrevious() const { return remote_->Info().canGoNext != FALSE; }
    QString LoopStatus() const { return remote_->Loop(remote_->Info()); }
    void SetLoopStatus(const QString& status) { remote_->SetLoop(status); }
    // Depends only on a file being present, not on whether it is playing, so it does not flip with
    // each pause.
    bool CanPlay() const { return HasFile(); }
    bool CanPause() const { return HasFile(); }
    bool CanSeek() const { return HasFile(); }
    bool CanControl() const { return true; }
  public slots:
    void Next() { remote_->Next(); }
    void Previous() { remote_->Previous(); }
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    // The offset is relative and may be negative, whereas SetPosition takes an absolute position
    // together with the track it was meant for.
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    // A refused URI is answered with a D-Bus error.
    void OpenUri(const QString& uri, const QDBusMessage& message);
  signals:
    // Has the same signature as Remote::Seeked, but is declared on the adaptor because that is the
    // class carrying the Player interface name.
    void Seeked(qlonglong position);

  private:
    // Play mode 0 counts as no file, and any other value as a file.
    bool HasFile() const { return remote_->Info().playMode != 0; }
    Remote* remote_;
};

} // namespace zorv::mpris
