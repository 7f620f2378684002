/*
 * Reads a wave into the item, converting non-16-bit integer or floating-point samples to 16 bits,
 * then resampling to the item's rate.
 */
#include "sound/uWaveItem.h"

namespace movarix {

void TWaveItem::ReadFromFile(const std::string& fileName) {
  TWave read;
  read.ReadFromFile(fileName);
  const TWaveFormatChunk& format = read.Format();
  // Only integer samples two bytes per channel skip ConvertTo16Bits.
  const bool sixteenBits = read.SampleKind() == skInteger && format.BytesPerSample == 2 * format.Channels;
  if (read.SampleKind() == skNone || sixteenBits) {
    FWave = read.ConvertSampleRate(SampleRate());
    return;
  }
  FWave = read.ConvertTo16Bits()->ConvertSampleRate(SampleRate());
}

}  // namespace movarix
