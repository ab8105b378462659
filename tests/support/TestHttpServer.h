#pragma once

#include <chrono>
#include <memory>
#include <string>

// A real HTTP server on 127.0.0.1 at a free port, with the routes the network tests need:
//   /            200 "ok"
//   /found       302 to /
//   /moved       301 to /
//   /slow        200 after holding the answer back for a while (longer than a short stall limit)
//   /score.jpg   200, 5 MB of known bytes with their length announced
//   .../huge     200, announcing more bytes than a download keeps
//   .../dropped  200, announcing 1 MB and closing the connection after 64 KB
//   .../drip     200, announcing dripAnnounced bytes and sending one every dripInterval
//   the files of servedFolder, when one is given
//   anything else 404
// It serves on its own thread from construction to destruction. Its answers can be held back, as by
// a server that takes requests but has stopped answering them.
class TestHttpServer {
public:
    static constexpr size_t dripAnnounced = 100'000;
    static constexpr std::chrono::milliseconds dripInterval{50};

    explicit TestHttpServer(const std::string &servedFolder = {});
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string address() const;
    // The bytes the server's files are made of.
    static std::string knownBytes(size_t size);

    // From hold() to release() (or the server's end) every request is read but not answered.
    void hold();
    void release();
    // The requests for that path (any path: empty) being held now.
    int heldRequests(const std::string &path = {}) const;
    // The requests for that path (any path: empty) received so far, and the User-Agent of the last
    // one for it (empty when it named none).
    int requestCount(const std::string &path = {}) const;
    // From now on a request for that file of the served folder is answered with the file's whole
    // length announced, and the connection is closed once `bytes` of it have been sent.
    void cutAfter(const std::string &path, size_t bytes);
    std::string lastUserAgent(const std::string &path) const;

private:
    struct Running;
    std::unique_ptr<Running> running_;
    int port_ = 0;
};

// A port on 127.0.0.1 that takes connections (the system completes them) but never reads a request
// or answers one.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    // "http://127.0.0.1:<port>"
    std::string address() const;

private:
    int socket_ = -1;
    int port_ = 0;
};
