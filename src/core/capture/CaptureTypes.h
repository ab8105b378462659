#pragma once

#include <QString>
#include <QStringList>

// The capture engine's enumerations, in their ordinal order: radio groups map their item index
// straight to these values.
enum TFrameGrabber { fg_BothStreams, fg_PreviewStream, fg_CaptureStream, fg_Disabled };
enum TCompressionMode { cm_NoCompression, cm_CompressOnTheFly, cm_CompressAfterCapture };
enum TCompressionType { ct_Video, ct_Audio, ct_AudioVideo };
enum TAutoFileName { fn_Sequential, fn_DateTime };
enum TFrameCaptureDest { fc_TBitmap, fc_BmpFile, fc_JpegFile };
enum TTextOnFrameAlign { tf_Left, tf_Center, tf_Right };
enum TAudioFormat {
    af_default,
    af_8000_8b_1ch,
    af_8000_8b_2ch,
    af_8000_16b_1ch,
    af_8000_16b_2ch,
    af_11025_8b_1ch,
    af_11025_8b_2ch,
    af_11025_16b_1ch,
    af_11025_16b_2ch,
    af_22050_8b_1ch,
    af_22050_8b_2ch,
    af_22050_16b_1ch,
    af_22050_16b_2ch,
    af_44100_8b_1ch,
    af_44100_8b_2ch,
    af_44100_16b_1ch,
    af_44100_16b_2ch,
};
inline constexpr int audioFormatCount = 17;

struct AudioFormatSpec {
    int rate = 0; // 0 for af_default: the device's own format
    int bits = 0;
    int channels = 0;
};
AudioFormatSpec audioFormatSpec(TAudioFormat format);

// "default" followed by the 16 formats, each "%u Hz, %u-bit Mono" or "%u Hz, %u-bit Stereo".
QStringList audioFormatNames();

// The engine hands every list over as one text of CR LF separated lines.
QString listText(const QStringList &lines);
QStringList linesOf(const QString &listText);
