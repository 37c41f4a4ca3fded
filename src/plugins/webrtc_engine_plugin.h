#pragma once
// The WebRTC engine on GStreamer's webrtcbin (libnice for ICE): peer
// connections sending VP8 video and Opus audio, local capture (camera and
// microphone, or generated test sources), and video renderers into Qt
// Multimedia sinks.
//
// Threads: GStreamer calls back on its streaming threads; everything the
// engine emits is queued to the UI thread. Pipelines are stopped and freed on
// pool threads, so closing a connection or releasing a capture never blocks
// the UI. GStreamer's headers stay inside the plug-in's sources.
#include "webrtc_engine.h"

class PluginRegistrar;

class GstWebRtcEngine : public WebRtcEngine {
    Q_OBJECT
public:
    explicit GstWebRtcEngine(QObject* parent = nullptr);

    RtcPeerConnection* createPeerConnection(const RtcConfiguration& configuration, QObject* parent) override;
    // The camera is CORVANE_CAMERA_DEVICE when set, else /dev/video0. Test
    // sources stand in for the default devices only: a camera named in the
    // environment is opened even then.
    QCoro::Task<MediaStream*> getUserMedia(RtcMediaConstraints constraints, QObject* parent) override;
    VideoRenderer* createRenderer(QObject* parent) override;
    int openConnections() const override;
};

// Plug-in 1: publishes the engine.
void registerWebRtcEnginePlugin(PluginRegistrar* registrar, QObject* owner);
