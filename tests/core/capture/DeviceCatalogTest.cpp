/*
 * Checks that DeviceCatalog::scan adds its virtual devices only when VIRECO_VIRTUAL_DEVICES is
 * set, and that the compressor lists come from the encoders the build installs. With the variable
 * set, two virtual video devices appear: first a bare camera, then a card with every capability. A
 * test-tone microphone is the last audio device.
 */
#include "DeviceCatalog.h"

#include <gtest/gtest.h>

namespace {

class DeviceCatalogTest : public ::testing::Test {
protected:
    // Unsets the variable after every test, so a failed assertion part way through cannot leave
    // virtual devices visible to later tests.
    ~DeviceCatalogTest() override { qunsetenv("VIRECO_VIRTUAL_DEVICES"); }
};

TEST_F(DeviceCatalogTest, VirtualDevicesOnlyWhenAskedFor) {
    qunsetenv("VIRECO_VIRTUAL_DEVICES");
    const DeviceCatalog plain = DeviceCatalog::scan();
    for (const CaptureDevice &device : plain.videoDevices())
        EXPECT_FALSE(device.isVirtual);

    qputenv("VIRECO_VIRTUAL_DEVICES", "1");
    const DeviceCatalog catalog = DeviceCatalog::scan();
    std::vector<const CaptureDevice *> virtualVideo;
    for (const CaptureDevice &device : catalog.videoDevices())
        if (device.isVirtual)
            virtualVideo.push_back(&device);
    ASSERT_EQ(virtualVideo.size(), 2u);
    // Order among the virtual devices matters: index 0 is the camera and index 1 is the card.
    const CaptureCapabilities camera = virtualVideo[0]->capabilities;
    EXPECT_FALSE(camera.digitalVideo || camera.tvTuner || camera.externalTransport);
    const CaptureCapabilities card = virtualVideo[1]->capabilities;
    EXPECT_TRUE(card.videoPort && card.analogVideoDecoder && card.externalTransport && card.digitalVideo &&
                card.videoQuality && card.cameraControl && card.videoControl && card.videoCrossbar &&
                card.tvTuner);
    EXPECT_EQ(virtualVideo[1]->sizes.first(), QStringLiteral("default"));
    EXPECT_FALSE(virtualVideo[1]->analogStandards.isEmpty());
    EXPECT_EQ(catalog.audioDevices().back().name, QStringLiteral("Virtual test-tone microphone"));
}

TEST_F(DeviceCatalogTest, CompressorsComeFromTheInstalledEncoders) {
    const DeviceCatalog catalog = DeviceCatalog::scan();
    // jpegenc and alawenc/mulawenc ship with the plugins the build installs.
    EXPECT_TRUE(catalog.videoCompressors().contains(QStringLiteral("MJPEG")));
    EXPECT_EQ(catalog.videoCompressorElement(catalog.videoCompressors().indexOf(QStringLiteral("MJPEG"))),
              QStringLiteral("jpegenc"));
    EXPECT_TRUE(catalog.audioCompressors().contains(QStringLiteral("A-law")));
    // An index past the list yields an empty element name rather than failing.
    EXPECT_TRUE(catalog.videoCompressorElement(99).isEmpty());
}

} // namespace
