#include "TestHttpServer.h"

#include <httplib.h>

#include <chrono>
#include <thread>

struct TestHttpServer::Running {
    httplib::Server server;
    std::thread thread;
};

TestHttpServer::TestHttpServer() : running_(std::make_unique<Running>()) {
    httplib::Server &server = running_->server;
    server.Get("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("ok", "text/plain");
    });
    server.Get("/found", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("/", 302);
    });
    server.Get("/moved", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("/", 301);
    });
    server.Get("/slow", [](const httplib::Request &, httplib::Response &response) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        response.set_content("late", "text/plain");
    });
    server.Get("/score.jpg", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(knownBytes(5 * 1024 * 1024), "image/jpeg");
    });
    server.Get("/huge", [](const httplib::Request &, httplib::Response &response) {
        const size_t announced = 65 * 1024 * 1024;
        response.set_content_provider(announced, "application/octet-stream",
                                      [](size_t, size_t length, httplib::DataSink &sink) {
                                          const std::string chunk(std::min<size_t>(length, 65536), 'x');
                                          sink.write(chunk.data(), chunk.size());
                                          return true;
                                      });
    });
    port_ = server.bind_to_any_port("127.0.0.1");
    // Bound and listening already: connections wait in the queue until the thread serves them.
    running_->thread = std::thread([this] { running_->server.listen_after_bind(); });
}

TestHttpServer::~TestHttpServer() {
    running_->server.stop();
    if (running_->thread.joinable())
        running_->thread.join();
}

std::string TestHttpServer::knownBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

std::string TestHttpServer::address() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}
