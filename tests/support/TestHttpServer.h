#pragma once

#include <memory>
#include <string>

// A real HTTP server on 127.0.0.1 at a free port, with the routes the network tests need:
//   /            200 "ok"
//   /found       302 to /
//   /moved       301 to /
//   /slow        200 after holding the answer back for a while (longer than a short stall limit)
//   anything else 404
// It serves on its own thread from construction to destruction.
class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string address() const;

private:
    struct Running;
    std::unique_ptr<Running> running_;
    int port_ = 0;
};
