#pragma once

#include "PipelineOwner.h"

#include <gst/gst.h>

// Decoded sound played at another rate through scaletempo: scaletempo scales the presentation times
// of what it gives out but hands the decoding times on as they came, and a sink times a buffer by
// its decoding time when it has one. Demuxers that stamp both (AVI does) would then have the sound
// paced along the clip's own timeline, twice as long at twice the speed. Raw sound needs no
// decoding time: this takes it off every buffer entering the pad, so the sink goes by the scaled
// presentation time.
inline void clearDecodingTimes(PipelineOwner &owner, GstPad *pad) {
    owner.addProbe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *info, gpointer) -> GstPadProbeReturn {
            GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            if (buffer && GST_BUFFER_DTS_IS_VALID(buffer)) {
                buffer = gst_buffer_make_writable(buffer);
                GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
                GST_PAD_PROBE_INFO_DATA(info) = buffer;
            }
            return GST_PAD_PROBE_OK;
        },
        std::shared_ptr<void>());
}
