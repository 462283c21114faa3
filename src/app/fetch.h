// Fetching one URL over HTTP(S) or from a file:// path with libcurl: proxies
// from the usual environment variables (libcurl reads them), a conditional
// request from what the last fetch of the URL answered, time and size
// limits, and a progress line when asked.
#pragma once
#include <cstdio>
#include <string>

namespace zorp {

struct FetchLimits {
    long connect_timeout_s = 10;           // to connect (and the TLS handshake)
    long timeout_s = 120;                  // the whole transfer
    long long max_bytes = 64LL << 20;      // the body
    std::string cacert;                    // a CA bundle instead of the system's ("" = the system's)
    std::FILE* progress = nullptr;         // where a progress line goes (a terminal), or none
};

// What the last fetch of a URL answered, for a conditional request.
struct Validators {
    std::string etag;           // the ETag header, as sent
    std::string last_modified;  // the Last-Modified header, as sent
    bool empty() const { return etag.empty() && last_modified.empty(); }
};

enum class FetchStatus { Fetched, NotModified, Failed };

struct FetchResult {
    FetchStatus status = FetchStatus::Failed;
    std::string body;          // Fetched: the whole body
    Validators validators;     // Fetched: the response's own
    std::string error;         // Failed: why ("HTTP 404", "timed out after 120 s", ...)
    long http_code = 0;        // the final response's status (0 for file://)
    long long bytes = 0;       // bytes of body received
    double seconds = 0;        // the whole transfer
};

// Fetches a URL (http, https or file; a redirect may lead to http or https
// only, and from https to https only). A 200 (or a file read) is Fetched, a
// 304 to the validators sent is NotModified, anything else Failed: another
// status, a connection or TLS failure, a timeout, a body past max_bytes, a
// body shorter than its Content-Length.
FetchResult fetch_url(const std::string& url, const Validators& sent, const FetchLimits& limits);

}  // namespace zorp
