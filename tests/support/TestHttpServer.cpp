/*
 * Runs a cpp-httplib server on a loopback port in a thread of its own. It has fixed routes for
 * redirects and for slow, huge, dropped and dripping downloads, plus files from an optional
 * folder. Every request first passes a pre-routing handler: it logs the path and User-Agent, waits
 * while the test holds requests, and answers by itself for paths given to cutAfter. Running holds
 * the state shared by the server thread and the test thread, guarded by its mutex apart from the
 * two atomics. SilentServer listens but never accepts.
 */
#include "TestHttpServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

// Kept behind a unique_ptr so the handlers can capture a pointer to it that stays fixed while the
// server runs.
struct TestHttpServer::Running {
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> finished{false};
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    std::multiset<std::string> waiting; // the paths of the requests held
    std::multiset<std::string> received;
    std::map<std::string, std::string> agents; // the last User-Agent of each path
    std::map<std::string, size_t> cuts;        // the paths cut short, and after how many bytes
    std::string servedFolder;
};

TestHttpServer::TestHttpServer(const std::string &servedFolder) : running_(std::make_unique<Running>()) {
    httplib::Server &server = running_->server;
    // Every answer closes its connection: a client that keeps connections open (a web page's) would
    // otherwise hold the server's end for seconds after the test.
    server.set_keep_alive_max_count(1);
    running_->servedFolder = servedFolder;
    server.set_pre_routing_handler([running = running_.get()](const httplib::Request &request,
                                                              httplib::Response &response) {
        // The request is recorded under the lock. wait then gives the lock up while held is true,
        // and the request's entry in waiting lets heldRequests count it meanwhile.
        std::unique_lock lock(running->mutex);
        running->received.insert(request.path);
        running->agents[request.path] = request.get_header_value("User-Agent");
        const auto waiting = running->waiting.insert(request.path);
        running->released.wait(lock, [running] { return !running->held; });
        running->waiting.erase(waiting);
        const auto cut = running->cuts.find(request.path);
        if (cut == running->cuts.end())
            return httplib::Server::HandlerResponse::Unhandled;
        // The file is read whole into a shared string, which the content provider keeps alive
        // after this handler has returned.
        std::ifstream file(running->servedFolder + request.path, std::ios::binary);
        auto whole = std::make_shared<std::string>(std::istreambuf_iterator<char>(file),
                                                   std::istreambuf_iterator<char>());
        // For example, a 100000-byte file cut after 40000 announces 100000 bytes but sends 40000.
        // The provider then returns false and the connection closes short.
        const size_t sent = std::min(cut->second, whole->size());
        response.set_content_provider(whole->size(), "application/octet-stream",
                                      [whole, sent](size_t offset, size_t length, httplib::DataSink &sink) {
                                          if (offset >= sent)
                                              return false; // the connection is closed part-way
                                          sink.write(whole->data() + offset, std::min(length, sent - offset));
                                          return true;
                                      });
        return httplib::Server::HandlerResponse::Handled;
    });
    if (!servedFolder.empty() && !server.set_mount_point("/", servedFolder))
        throw std::runtime_error("cannot serve " + servedFolder);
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
    server.Get(R"(.*/huge)", [](const httplib::Request &, httplib::Response &response) {
        // It announces 65 MiB and writes filler in pieces of at most 64 KiB per call until httplib
        // has taken the announced length.
        const size_t announced = 65 * 1024 * 1024;
        response.set_content_provider(announced, "application/octet-stream",
                                      [](size_t, size_t length, httplib::DataSink &sink) {
                                          const std::string chunk(std::min<size_t>(length, 65536), 'x');
                                          sink.write(chunk.data(), chunk.size());
                                          return true;
                                      });
    });
    server.Get(R"(.*/dropped)", [](const httplib::Request &, httplib::Response &response) {
        response.set_content_provider(1024 * 1024, "application/octet-stream",
                                      [](size_t offset, size_t length, httplib::DataSink &sink) {
                                          // Of the announced 1 MiB, only the calls that start
                                          // below 64 KiB write anything. The first call at or past
                                          // it ends the transfer.
                                          if (offset >= 64 * 1024)
                                              return false; // the connection is closed part-way
                                          const std::string chunk(std::min<size_t>(length, 64 * 1024), 'x');
                                          sink.write(chunk.data(), chunk.size());
                                          return true;
                                      });
    });
    server.Get(R"(.*/drip)",
               [running = running_.get()](const httplib::Request &, httplib::Response &response) {
                   response.set_content_provider(dripAnnounced, "application/octet-stream",
                                                 [running](size_t, size_t, httplib::DataSink &sink) {
                                                     std::this_thread::sleep_for(dripInterval);
                                                     // Sends one byte per dripInterval without end.
                                                     // stopping ends the stream, so shutting the server
                                                     // down does not wait on an endless download.
                                                     return !running->stopping && sink.write("x", 1);
                                                 });
               });
    // Binding before the thread starts sets port_ at once, so address() is usable as soon as the
    // constructor returns.
    port_ = server.bind_to_any_port("127.0.0.1");
    // Bound and listening already: connections wait in the queue until the thread serves them.
    running_->thread = std::thread([this] {
        running_->server.listen_after_bind();
        running_->finished = true;
    });
}

TestHttpServer::~TestHttpServer() {
    // stopping ends drip streams and release wakes held requests, so no handler blocks the server
    // thread from finishing.
    running_->stopping = true;
    release();
    // A stop that comes before the thread has begun to listen is lost, and the thread would then
    // wait for a connection for ever: let it begin first.
    while (!running_->server.is_running() && !running_->finished)
        std::this_thread::yield();
    running_->server.stop();
    if (running_->thread.joinable())
        running_->thread.join();
}

void TestHttpServer::hold() {
    const std::lock_guard lock(running_->mutex);
    running_->held = true;
}

void TestHttpServer::release() {
    const std::lock_guard lock(running_->mutex);
    running_->held = false;
    running_->released.notify_all();
}

int TestHttpServer::heldRequests(const std::string &path) const {
    const std::lock_guard lock(running_->mutex);
    // An empty path counts the held requests of every path.
    return int(path.empty() ? running_->waiting.size() : running_->waiting.count(path));
}

void TestHttpServer::cutAfter(const std::string &path, size_t bytes) {
    const std::lock_guard lock(running_->mutex);
    running_->cuts[path] = bytes;
}

int TestHttpServer::requestCount(const std::string &path) const {
    const std::lock_guard lock(running_->mutex);
    return int(path.empty() ? running_->received.size() : running_->received.count(path));
}

std::string TestHttpServer::lastUserAgent(const std::string &path) const {
    const std::lock_guard lock(running_->mutex);
    const auto found = running_->agents.find(path);
    return found == running_->agents.end() ? std::string() : found->second;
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

SilentServer::SilentServer() {
    // The port in address is left at 0, so the kernel picks a free one, which getsockname then
    // reads back.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Nothing ever accepts: clients complete their connection in the backlog of 8 and then get no
    // answer.
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(socket_, 8) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
    ::close(socket_);
}

std::string SilentServer::address() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}
