#pragma once

// The recorder's window over the virtual devices, choosing between the test-pattern camera and the
// simulated capture card.
#include "RecorderWindowFixture.h"

#include <QComboBox>

class DeviceWindowTest : public RecorderWindowTest {
protected:
    // The simulated card comes last, the test-pattern camera before it; picked as the user does.
    void selectDevice(bool card) {
        const int device = window->ComboBox2->count() - (card ? 1 : 2);
        window->ComboBox2->setCurrentIndex(device);
        emit window->ComboBox2->activated(device);
        ASSERT_EQ(window->VideoGrabber1->VideoDevice(), device);
    }

    TCaptureEngine &engine() const { return *window->VideoGrabber1; }
};
