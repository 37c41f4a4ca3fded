/*
 * Copies an I420 picture from a GStreamer sample into a Qt video frame, plane by plane and row by
 * row. The sample's caps give the size and colour description, and its buffer gives the bytes.
 * Both sides are mapped only while copying, and each failure leads to an invalid frame.
 */
#include "gst_frames.h"

#include <QVideoFrameFormat>
#include <cstring>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace gstframes {

namespace {
QVideoFrameFormat::ColorSpace colorSpace(const GstVideoInfo& info)
{
    // Any matrix not listed, including an unknown one, is treated as BT.601.
    switch (info.colorimetry.matrix) {
    case GST_VIDEO_COLOR_MATRIX_BT709:
        return QVideoFrameFormat::ColorSpace_BT709;
    case GST_VIDEO_COLOR_MATRIX_BT2020:
        return QVideoFrameFormat::ColorSpace_BT2020;
    default:
        return QVideoFrameFormat::ColorSpace_BT601;
    }
}

} // namespace

QVideoFrame copyPicture(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    // The null checks come first because the caps are parsed in the same condition. Caps and
    // buffer are borrowed from the sample, so no path here releases them.
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_I420)
        return {};
    GstVideoFrame in;
    if (!gst_video_frame_map(&in, &info, buffer, GST_MAP_READ))
        return {};
    QVideoFrameFormat format(
        QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)), QVideoFrameFormat::Format_YUV420P);
    format.setColorSpace(colorSpace(info));
    format.setColorRange(info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255 ? QVideoFrameFormat::ColorRange_Full
                                                                               : QVideoFrameFormat::ColorRange_Video);
    QVideoFrame out(format);
    bool copied = false;
    if (out.map(QVideoFrame::WriteOnly)) {
        copied = out.planeCount() == 3;
        for (int plane = 0; copied && plane < 3; ++plane) {
            const auto* src = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&in, plane));
            const int srcStride = GST_VIDEO_FRAME_PLANE_STRIDE(&in, plane);
            uchar* dst = out.bits(plane);
            const int dstStride = out.bytesPerLine(plane);
            // I420 has one byte per sample, so the plane's width is also its byte count. Taking
            // the smallest value keeps a row from running into the next: a chroma plane 320 wide
            // with strides 384 and 320 copies 320 bytes.
            const int rowBytes = qMin(GST_VIDEO_FRAME_COMP_WIDTH(&in, plane), qMin(dstStride, srcStride));
            const int rows
                = qMin(GST_VIDEO_FRAME_COMP_HEIGHT(&in, plane), dstStride > 0 ? out.mappedBytes(plane) / dstStride : 0);
            // The strides may differ, so a plane cannot be copied as one block. With strides 704
            // and 640, row 2 goes to offset 1408 and comes from 1280.
            for (int y = 0; y < rows; ++y)
                std::memcpy(dst + qsizetype(y) * dstStride, src + qsizetype(y) * srcStride, size_t(rowBytes));
        }
        out.unmap();
    }
    // Reached whether or not the output could be mapped, so the input mapping is always released.
    gst_video_frame_unmap(&in);
    return copied ? out : QVideoFrame();
}

} // namespace gstframes
