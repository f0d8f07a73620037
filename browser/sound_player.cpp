#include "sound_player.h"

#include "plugin_channel.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace {

SwatcheryTestPlayer &InstalledTestPlayer() {
    static SwatcheryTestPlayer player{};
    return player;
}

// Hands starts and stops to the test's callbacks.
class TestSoundPlayer : public SoundPlayer {
public:
    TestSoundPlayer(QObject *parent, const SwatcheryTestPlayer &callbacks) : SoundPlayer(parent), Callbacks(callbacks) {}
    bool play(const QString &name, const QByteArray &file, const QString &ending, QString &error) override {
        stop();
        const QByteArray nameBytes = name.toUtf8(), endingBytes = ending.toUtf8();
        Playing = Callbacks.Play(Callbacks.Context, nameBytes.constData(), file.constData(), size_t(file.size()),
                                 endingBytes.constData()) != 0;
        if (!Playing) error = QStringLiteral("the test player refused it");
        return Playing;
    }
    void stop() override {
        if (!Playing) return;
        Playing = false;
        Callbacks.Stop(Callbacks.Context);
    }

private:
    SwatcheryTestPlayer Callbacks;
    bool Playing = false;
};

// Plays from memory through QMediaPlayer on the default sound output.
class MediaSoundPlayer : public SoundPlayer {
public:
    explicit MediaSoundPlayer(QObject *parent) : SoundPlayer(parent) {}

    bool play(const QString &, const QByteArray &file, const QString &ending, QString &error) override {
        stop();
        if (QMediaDevices::defaultAudioOutput().isNull()) {
            error = QStringLiteral("no sound device");
            // Said once per loaded library: every later try would say the same.
            static bool told = false;
            if (!told) {
                told = true;
                corvane::plugin::warning("no sound device: sounds and music cannot be played");
            }
            return false;
        }
        if (!Player) {
            Player = new QMediaPlayer(this);
            Output = new QAudioOutput(this);
            Player->setAudioOutput(Output);
            connect(Player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia && Active) {
                    Active = false;
                    emit finished(QString());
                }
            });
            connect(Player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
                if (!Active) return;
                Active = false;
                emit finished(text.isEmpty() ? QStringLiteral("the sound does not play") : text);
            });
        }
        Output->setDevice(QMediaDevices::defaultAudioOutput());
        // The buffer lives until the next start; the player reads it while it plays.
        auto *buffer = new QBuffer(this);
        buffer->setData(file);
        buffer->open(QIODevice::ReadOnly);
        Player->setSourceDevice(buffer, QUrl(QStringLiteral("sound") + ending));
        if (Source) Source->deleteLater();
        Source = buffer;
        Active = true;
        Player->play();
        return true;
    }

    void stop() override {
        Active = false;
        if (Player) Player->stop();
    }

private:
    QMediaPlayer *Player = nullptr;
    QAudioOutput *Output = nullptr;
    QBuffer *Source = nullptr;
    bool Active = false;
};

} // namespace

std::unique_ptr<SoundPlayer> makeSoundPlayer() {
    const SwatcheryTestPlayer &test = InstalledTestPlayer();
    if (test.Play && test.Stop) return std::make_unique<TestSoundPlayer>(nullptr, test);
    return std::make_unique<MediaSoundPlayer>(nullptr);
}

extern "C" {

/* Tests only: see SwatcheryTestPlayer. */
CORVANE_PLUGIN_EXPORT void CORVANE_CALL Swatchery_SetTestPlayer(const SwatcheryTestPlayer *player) {
    InstalledTestPlayer() = player ? *player : SwatcheryTestPlayer{};
}

} // extern "C"
