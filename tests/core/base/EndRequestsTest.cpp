#include "EndRequests.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The signals that end a program arrive as a notification on the thread that listens, where the
// program can end cleanly; once the listener is gone, they are the system's again.
TEST(EndRequestsTest, EndingSignalsBecomeANotification) {
    EndRequests requests;
    QSignalSpy asked(&requests, &EndRequests::endRequested);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        asked.clear();
        ASSERT_EQ(std::raise(signalNumber), 0);
        ASSERT_TRUE(asked.wait(5000)) << signalNumber;
        EXPECT_EQ(asked.first().at(0).toInt(), signalNumber);
    }
}

} // namespace
