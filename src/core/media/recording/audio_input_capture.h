#pragma once

#include "core/media/recording/pcm_capture.h"

#include <memory>

namespace velmo::media {

// The system's default audio input through Qt Multimedia. With no input device, or no sound server,
// start() fails with AudioRecorderError "No audio input device" or "Could not open the audio input".
std::unique_ptr<PcmCapture> createAudioInputCapture();

}  // namespace velmo::media
