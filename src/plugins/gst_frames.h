#pragma once
// Pictures out of GStreamer for Qt: the media player and the WebRTC engine
// hand decoded or captured I420 samples to QVideoSinks the same way.
#include <QVideoFrame>

typedef struct _GstSample GstSample;

namespace gstframes {

// The one copy of a picture, from an I420 sample into a QVideoFrame, made on
// the streaming thread that has the sample. An invalid frame when the sample
// is not I420 or cannot be read.
QVideoFrame copyPicture(GstSample* sample);

} // namespace gstframes
