/*
 * Plays a wave from memory: Play stops the sound before, points a read-only buffer at the wave's
 * samples without copying them, and starts a Qt audio sink on the default output. The sink's state
 * handler lets the sink go when playback ends and reports real errors.
 */
#include "sound/ui/uWavePlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include "sound/uWave.h"

namespace movarix {

TWavePlayer::TWavePlayer(TUnavailable onUnavailable) : FOnUnavailable(std::move(onUnavailable)) {}

TWavePlayer::~TWavePlayer() {
  Stop();
}

void TWavePlayer::Stop() {
  if (FSink) {
    // Disconnecting first keeps the state handler from releasing the sink during the stop below.
    FSink->disconnect();
    FSink->stop();
  }
  FSink.reset();
  // The buffer closes after the sink that reads it; the wave goes last because the buffer points
  // into its samples.
  FBuffer.close();
  FWave.reset();
}

void TWavePlayer::Play(std::shared_ptr<const TWave> wave) {
  Stop();
  if (!wave || wave->SampleCount() == 0) return;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    FOnUnavailable("there is no audio output device");
    return;
  }
  const TWaveFormatChunk& f = wave->Format();
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(f.SampleRate));
  format.setChannelCount(f.Channels);
  format.setSampleFormat(QAudioFormat::Int16);
  FWave = std::move(wave);
  FBuffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(FWave->Data()),
                                          static_cast<qsizetype>(FWave->DataBytes())));
  FBuffer.open(QIODevice::ReadOnly);
  FSink = std::make_unique<QAudioSink>(device, format);
  QObject::connect(FSink.get(), &QAudioSink::stateChanged, FSink.get(), [this](QAudio::State state) {
    // Played to its end, or stopped by the device: the sink goes once the toolkit has left it.
    if (state != QAudio::IdleState && state != QAudio::StoppedState) return;
    // An underrun is how the sink ends a buffer that ran dry, so it counts as no failure.
    if (FSink && FSink->error() != QAudio::NoError && FSink->error() != QAudio::UnderrunError)
      FOnUnavailable("the audio output stopped with error " + std::to_string(FSink->error()));
    // Released, not reset, because this runs inside the sink's own signal; deleteLater frees it
    // once the event loop resumes, and Playing turns false at once.
    QAudioSink* ended = FSink.release();
    ended->disconnect();
    ended->stop();
    ended->deleteLater();
  });
  FSink->start(&FBuffer);
  // FSink is checked because the state handler may already have released it during start.
  if (FSink && FSink->error() != QAudio::NoError) {
    FOnUnavailable("the audio output refused to start (error " + std::to_string(FSink->error()) + ")");
    Stop();
  }
}

}  // namespace movarix
