#pragma once

#include <QObject>
#include <QString>

#include <memory>

typedef struct _GstMessage GstMessage;

// Plays one MP3 or WAV file at a time over GStreamer, into the program's audio output
// (AudioService::outputDescription()). Times are milliseconds. Nothing here waits on the pipeline:
// a file that turns out not to play is reported by openFailed, and the end of a song by notify,
// both as queued signals on the thread that owns the player.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    enum class Mode { NotReady, Stopped, Playing, Recording, Seeking, Paused, Open };

    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

    // The file the next open() opens.
    QString fileName() const { return fileName_; }
    void setFileName(const QString &path) { fileName_ = path; }

    // Closes what is open, then opens fileName() at its start (mode Open). Throws with the reason,
    // leaving nothing open, when the file cannot be read; a file that cannot be decoded is found
    // out while it starts and reported by openFailed.
    void open();
    // Plays from the current position (mode Playing). Does nothing when nothing is open.
    void play();
    // Stays at the current position (mode Stopped); the file stays open.
    void stop();
    void pause();
    // Plays on from a pause.
    void resume();
    void close();

    bool isOpen() const;
    Mode mode() const { return mode_; }
    // 0 while unknown or nothing is open; at the end of a song the position equals the length.
    qint64 position() const;
    qint64 length() const;
    // Moves to the time (clamped to the song); playing stays playing.
    void setPosition(qint64 milliseconds);

    // Playback speed in percent, 50-150 in steps of 5 (others are rounded into that range), the
    // pitch kept. Applies at once and to the songs opened later.
    int speedPercent() const { return speedPercent_; }
    void setSpeedPercent(int percent);

    // Playback returns to a on reaching b without a gap, while both are set and b > a. Cleared by
    // clearLoop() and by open().
    void setLoop(qint64 aMilliseconds, qint64 bMilliseconds);
    void clearLoop();
    bool looping() const;

signals:
    // Playback ended: the song played to its end, or an error cut it short.
    void notify();
    // The opened file could not be played (missing decoder, damaged file): the reason.
    void openFailed(const QString &message);
    // The first samples of a play reached the output; CLOCK_MONOTONIC in nanoseconds.
    void firstAudio(qint64 monotonicNanoseconds);

private:
    struct Pipeline;
    // The open pipeline's bus messages and what they tell, on the player's thread (a closed
    // pipeline's news never arrives).
    void handleMessage(GstMessage *message);
    void prerolled();
    void ended();
    void segmentDone();
    void failed(const QString &message);
    void startPlaying();
    void seekTo(qint64 milliseconds);

    std::unique_ptr<Pipeline> pipeline_;
    QString fileName_;
    Mode mode_ = Mode::NotReady;
    int speedPercent_ = 100;
    qint64 loopA_ = 0; // the loop is on while loopB_ > loopA_
    qint64 loopB_ = 0;
};
