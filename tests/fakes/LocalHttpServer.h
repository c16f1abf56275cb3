#pragma once
// An HTTP server on 127.0.0.1 and an ephemeral port, for the lifetime of a
// test. Records every request it receives; handlers come from the test.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vornix::test {

struct SeenRequest {
    std::string method;
    std::string path;      // with the query, as requested
    httplib::Headers headers;
    std::string body;

    std::size_t HeaderCount(const std::string& name) const { return headers.count(name); }
    std::string Header(const std::string& name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class LocalHttpServer {
public:
    LocalHttpServer()
    {
        server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::string path = req.target.empty() ? req.path : req.target;
            std::lock_guard lock(mutex_);
            open_[&req] = seen_.size();
            seen_.push_back({req.method, path, req.headers, req.body});
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // The body is read after routing starts; note it once the handler ran.
        server_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(mutex_);
            if (auto it = open_.find(&req); it != open_.end()) {
                seen_[it->second].body = req.body;
                open_.erase(it);
            }
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~LocalHttpServer() { Stop(); }

    // Ends listening and waits for every handler still running, e.g. one still
    // writing to a client that gave up.
    void Stop()
    {
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }

    httplib::Server& Server() { return server_; }
    int Port() const { return port_; }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<SeenRequest> Seen() const
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t CountFor(const std::string& path) const
    {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& r : seen_)
            n += r.path == path;
        return n;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
    std::map<const httplib::Request*, std::size_t> open_;
};

// Declared after the locals a test's handlers use: stops the server, and waits
// for its handlers, before those locals go out of scope.
class StopServerFirst {
public:
    explicit StopServerFirst(LocalHttpServer& server) : server_(server) {}
    ~StopServerFirst() { server_.Stop(); }
    StopServerFirst(const StopServerFirst&) = delete;
    StopServerFirst& operator=(const StopServerFirst&) = delete;

private:
    LocalHttpServer& server_;
};

// A file at `path` on the server that trickles in a byte a second, for ten
// minutes at 600 bytes, until Stop(). The handler shares its flag, so it may
// run on after the test's locals are gone.
class TrickleFile {
public:
    TrickleFile(LocalHttpServer& server, const std::string& path, std::size_t size,
                const char* type = "application/octet-stream", char byte = 't')
    {
        server.Server().Get(path, [stop = stop_, size, type, byte](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(size, type, [stop, byte](size_t, size_t, httplib::DataSink& sink) {
                for (int i = 0; i < 10 && !*stop; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return !*stop && sink.write(&byte, 1);
            });
        });
    }
    ~TrickleFile() { Stop(); }
    TrickleFile(const TrickleFile&) = delete;
    TrickleFile& operator=(const TrickleFile&) = delete;

    void Stop() { *stop_ = true; }

private:
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vornix::test
